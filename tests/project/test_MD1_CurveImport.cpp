// The import of the earlier product's fade and blink tables, from fixture tables of our own
// (table 1 of MOX.BLE rises 0..255; MOX.BLI's rising halves step by 2, its table 2 falls
// from 0 and its table 3 from 255 throughout).
#include "project/MD1_CurveImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Datei_Stream.h"
#include "foundation/UserDialogs.h"
#include "project/Curve.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Runs the curve import against private copies of two binary tables and reads the resulting curve
// files back sample by sample. The fixture captures the dialogs, makes source and destination
// folders, and installs a search hook that counts its calls and offers a decoy curve from a third
// folder. Both tests import and open the results through one curve manager, so a second import
// meets the files of the first.
const fs::path kTables = fs::path(ORVEL_FIXTURES_DIR) / "curves";

class MD1CurveImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous dialogs must go back in TearDown, because the global would otherwise point into
    // a destroyed fixture.
    previous_ = SetUserDialogs(&dialogs_);
    source_ = env_.Dir("source");
    dest_ = env_.Dir("dest");
    fs::create_directories(source_);
    fs::create_directories(dest_);
    // Copies are needed because a test shortens one table and deletes the other.
    for (const char* name : {"MOX.BLE", "MOX.BLI"}) fs::copy_file(kTables / name, source_ / name);
    // A search that answered would take a curve of the same name from elsewhere.
    manager_.OnCurveFileMissing = [this](const std::string&, std::string& found) {
      ++searches_;
      found = (env_.Dir("elsewhere") / "Fade1.CRV").string();
      return TGlobalCurveManager::TMissingCurveAnswer::Found;
    };
  }
  void TearDown() override { SetUserDialogs(previous_); }
  int32_t Import() {
    return TImportMD1Curves(manager_, source_.string() + "/", dest_.string() + "/").ImportedCurves();
  }
  TCurve* Curve(const char* name) { return manager_.OpenCurve((dest_ / name).string()); }
  // Writes the header text, one integer 0 and then the samples. The sample count is not stored as
  // a value of its own.
  static void WriteCurve(const fs::path& file, int32_t count, int32_t value) {
    fs::create_directories(file.parent_path());
    TKELFileStream out(file, -1, false, false);
    out.WriteString(CurveFileHeaderText);
    out.WriteInteger(0);
    for (int32_t i = 0; i < count; ++i) out.WriteInteger(value);
    out.Close();
  }

  // Declared first and so destroyed last: the temporary folders outlive the manager that opens
  // curves in them.
  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previous_ = nullptr;
  TGlobalCurveManager manager_;
  fs::path source_, dest_;
  int searches_ = 0;
};

TEST_F(MD1CurveImportTest, TwentySevenCurvesWithTheTablesSamples) {
  const fs::path elsewhere = env_.Dir("elsewhere") / "Fade1.CRV";
  WriteCurve(elsewhere, 10, 7);
  // Nine curves come from the fade table and eighteen from the blink table; the failure test below
  // gets each number alone.
  EXPECT_EQ(Import(), 27);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(searches_, 0) << "the targets are the destination's files";
  EXPECT_TRUE(manager_.FillNewCurves);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dest_)) files += TGlobalCurveManager::IsCurveFileName(entry.path().string());
  EXPECT_EQ(files, 27);

  // A table byte b becomes b << 23 in a rising curve, so 255 gives 2139095040, which still fits an
  // int32_t. A falling curve holds 2147483647 - (b << 23): byte 0 gives 2147483647 and byte 255
  // gives 8388607.
  const struct {
    const char* file;
    int32_t index, sample, count;
  } samples[] = {
      {"Fade1.CRV", 0, 0, 256},
      {"Fade1.CRV", 255, 255 << 23, 256},
      {"Fade2.CRV", 3, 6 << 23, 256},
      {"FlashUp1.CRV", 0, 0, 128},
      {"FlashUp4.CRV", 127, 254 << 23, 128},
      {"FlashDown2.CRV", 0, 2147483647, 128},
      {"FlashDown3.CRV", 127, 8388607, 128},
      {"FlashDown1.CRV", 0, 2147483647 - (255 << 23), 128},
  };
  for (const auto& s : samples) {
    TCurve* curve = Curve(s.file);
    ASSERT_NE(curve, nullptr) << s.file;
    EXPECT_EQ(curve->SampleCount(), s.count) << s.file;
    EXPECT_EQ(curve->GetRawSample(s.index), s.sample) << s.file << " " << s.index;
  }
  TCurve other(nullptr, elsewhere.string());
  EXPECT_EQ(other.SampleCount(), 10);
  EXPECT_EQ(other.GetRawSample(0), 7) << "untouched";
}

TEST_F(MD1CurveImportTest, AnExistingCurveKeepsItsSamplesBeyondAndAShortTableFails) {
  WriteCurve(dest_ / "Fade1.CRV", 300, 5);
  // A fade table one byte short fails; the blink curves come in all the same.
  fs::resize_file(source_ / "MOX.BLE", 2649);
  EXPECT_EQ(Import(), 18);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Meridon1 Curve import error|ReadBuffer failed");
  EXPECT_EQ(dialogs_.lastTimeOutMs, 0u) << "no time-out";
  EXPECT_TRUE(manager_.FillNewCurves);
  // The failed table must not have touched this file: its first byte is 0, so a partial import
  // would show 0 instead of 5.
  EXPECT_EQ(Curve("Fade1.CRV")->GetRawSample(0), 5);

  fs::copy_file(kTables / "MOX.BLE", source_ / "MOX.BLE", fs::copy_options::overwrite_existing);
  fs::remove(source_ / "MOX.BLI");
  dialogs_.messages.clear();
  EXPECT_EQ(Import(), 9);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Meridon1 Curve import error|" + (source_ / "MOX.BLI").string() + " not found");
  // The table replaces samples 0 to 255 of the 300, so 255 is the last imported index and 256 the
  // first that keeps its 5.
  TCurve* fade = Curve("Fade1.CRV");
  EXPECT_EQ(fade->SampleCount(), 300);
  EXPECT_EQ(fade->GetRawSample(255), 255 << 23);
  EXPECT_EQ(fade->GetRawSample(256), 5);
  EXPECT_EQ(fade->GetRawSample(299), 5);
  EXPECT_TRUE(manager_.FillNewCurves);
}

}  // namespace
