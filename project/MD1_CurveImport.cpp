/*
 * Turns two binary table files into curve files. The constructor does the whole import: ReadTables
 * fills one shared local buffer from each source in turn, and OpenTarget gets the curve to write
 * into from the manager. The fade file gives one curve per table, the blink file two, from the
 * first and second half of each table. A target that cannot be opened is skipped and not counted.
 */
#include "project/MD1_CurveImport.h"

#include <filesystem>
#include <fstream>

#include "foundation/Datei_Stream.h"
#include "foundation/UserDialogs.h"
#include "project/Curve.h"

namespace {

// FillNewCurves is on again however the import ends.
class TFillNewCurvesOff {
 public:
  explicit TFillNewCurvesOff(TGlobalCurveManager& manager) : manager_(manager) { manager_.FillNewCurves = false; }
  ~TFillNewCurvesOff() { manager_.FillNewCurves = true; }

 private:
  TGlobalCurveManager& manager_;
};

void ImportError(const std::string& text) {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, TImportMD1Curves::kErrorCaption, 0, MB_OK);
}

}  // namespace

TImportMD1Curves::TImportMD1Curves(TGlobalCurveManager& manager, const std::string& sourcePath,
                                   const std::string& destinationPath)
    : manager_(manager), destination_(destinationPath) {
  const TFillNewCurvesOff fillOff(manager_);
  uint8_t tables[kTableCount][kTableSize];
  // A missing fade file does not stop the blink import, nor the reverse.
  if (ReadTables(sourcePath + "MOX.BLE", tables))
    for (int32_t k = 0; k < kTableCount; ++k)
      if (TCurve* curve = OpenTarget("Fade" + std::to_string(k + 1) + ".CRV")) {
        // The shift by 23 bits spreads a byte over the positive 32-bit range: 1 becomes 8388608
        // and 255 becomes 2139095040, so no sample turns negative.
        for (int32_t i = 0; i < kTableSize; ++i) curve->SetRawSample(i, RisingSample(tables[k][i]));
        ++imported_;
      }
  if (ReadTables(sourcePath + "MOX.BLI", tables)) {
    constexpr int32_t half = kTableSize / 2;
    for (int32_t k = 0; k < kTableCount; ++k)
      if (TCurve* curve = OpenTarget("FlashUp" + std::to_string(k + 1) + ".CRV")) {
        for (int32_t i = 0; i < half; ++i) curve->SetRawSample(i, RisingSample(tables[k][i]));
        ++imported_;
      }
    for (int32_t k = 0; k < kTableCount; ++k)
      if (TCurve* curve = OpenTarget("FlashDown" + std::to_string(k + 1) + ".CRV")) {
        // The second half of the table is written to samples 0 to 127 and turned over in value:
        // byte 0 gives 2147483647, byte 255 gives 8388607.
        for (int32_t i = 0; i < half; ++i) curve->SetRawSample(i, FallingSample(tables[k][half + i]));
        ++imported_;
      }
  }
}

bool TImportMD1Curves::ReadTables(const std::string& fileName, uint8_t (&tables)[kTableCount][kTableSize]) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    ImportError(fileName + " not found");
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  std::string bytes(size_t(kReadSize), '\0');
  in.read(bytes.data(), kReadSize);
  // A shorter file is refused whole, which keeps the indexes below inside the buffer: the last one
  // is 326 + 256 * 8 + 255 = 2629.
  if (in.gcount() < kReadSize) {
    ImportError("ReadBuffer failed");
    return false;
  }
  for (int32_t k = 0; k < kTableCount; ++k)
    for (int32_t i = 0; i < kTableSize; ++i)
      tables[k][i] = uint8_t(bytes[size_t(kTableOffset + kTableSize * k + i)]);
  return true;
}

TCurve* TImportMD1Curves::OpenTarget(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(destination_) / name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // Created here, empty, so the manager opens this file and never searches for another.
    TKELFileStream out(path, -1, false, false);
    if (!out.IsOpen()) return nullptr;
    out.WriteString(CurveFileHeaderText);
    out.WriteInteger(0);
    out.Close();
  }
  return manager_.OpenCurve(path.string());
}
