#pragma once
// The import of the earlier product's fade and blink tables ("MOX.BLE", "MOX.BLI": nine
// curves of 256 8-bit samples each) into 27 curve files "Fade1.CRV" .. "FlashDown9.CRV".
// Each target is exactly the destination folder's file, opened through the curve manager:
// an existing file keeps its samples beyond the written ones, a missing one starts empty.
#include <cstdint>
#include <string>

class TGlobalCurveManager;

class TImportMD1Curves {
 public:
  static constexpr int32_t kTableOffset = 326;
  static constexpr int32_t kTableSize = 256;
  static constexpr int32_t kTableCount = 9;
  static constexpr int32_t kReadSize = 2650;
  static constexpr const char* kErrorCaption = "Meridon1 Curve import error";

  // Runs the import (folders with a trailing separator, or empty); the errors are told in
  // message boxes without time-out. The manager's FillNewCurves is off meanwhile.
  TImportMD1Curves(TGlobalCurveManager& manager, const std::string& sourcePath, const std::string& destinationPath);

  int32_t ImportedCurves() const { return imported_; }

  // A table byte as a rising and as a falling sample.
  static int32_t RisingSample(uint8_t b) { return int32_t(uint32_t(b) << 23); }
  static int32_t FallingSample(uint8_t b) { return 2147483647 - RisingSample(b); }

 private:
  // The nine tables of the file, or false after its message.
  bool ReadTables(const std::string& fileName, uint8_t (&tables)[kTableCount][kTableSize]);
  // The destination file of that name, created empty when missing; nullptr when it cannot be.
  class TCurve* OpenTarget(const std::string& name);

  TGlobalCurveManager& manager_;
  std::string destination_;
  int32_t imported_ = 0;
};
