/*
 * Runs curves against real files in a temporary directory and checks what they answer in memory
 * and the bytes left on disk. Tests build a file byte by byte, open a TCurve on it, edit or
 * evaluate it, and often read the file back while the curve is still open, since edits are
 * expected to write through at once. A shared fixture captures dialogs, so a rejected file can be
 * checked by the one message it raises. Manager tests open curves by name for command pointers,
 * which count as users; a curve lives until its last user is released.
 */
#include "project/Curve.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Datei_Stream.h"
#include "foundation/UserDialogs.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCurveFixtures = fs::path(ORVEL_FIXTURES_DIR) / "curves";
// Full scale of a raw sample: the largest int32_t, which a double holds exactly, so raw / kMax
// maps 2147483647 to 1.0.
constexpr double kMax = 2147483647.0;

std::string Int32LE(int32_t v) {
  // Shifting the unsigned copy gives the two's complement bytes whatever the host's byte order: -7
  // becomes F9 FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}

// A curve file made by hand: header, header value, samples, then any extra bytes.
std::string CurveBytes(const std::vector<int32_t>& samples, const std::string& tail = {},
                       int32_t headerValue = 0) {
  // 23 is the length of the text behind it. The samples therefore start at 4 + 23 + 4 = 31, the
  // value DataOffset() has to report.
  std::string out = Int32LE(23) + "MOX-Meridon2-Curve-file" + Int32LE(headerValue);
  for (int32_t s : samples) out += Int32LE(s);
  return out + tail;
}

// Only the addresses of these slots matter: they serve as four distinct user identities. No
// TCustomCommand lives there, so a pointer from Command() may be stored and compared but not
// dereferenced, and i must stay in 0..3.
int gCommandSlots[4];
TCustomCommand* Command(int i) { return reinterpret_cast<TCustomCommand*>(&gCommandSlots[i]); }

// Curves are locals of the test bodies, so they are gone before TearDown puts the earlier dialogs
// back and before env_ and dialogs_ are destroyed.
class CurveTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetUserDialogs(&dialogs_); }
  void TearDown() override {
    // Cleared here as well, so a test that ends early cannot leave its open fault active for the
    // next one.
    KELFileStreamOpenFaultHook = nullptr;
    // dialogs_ dies with the fixture; without this the global would keep pointing at it.
    SetUserDialogs(previous_);
  }
  fs::path File(const std::string& name) const { return env_.Root() / name; }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    WriteAll(File(name), bytes);
    return File(name);
  }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previous_ = nullptr;
};

using CurveFileTest = CurveTest;
using CurveValueTest = CurveTest;
using CurveEditTest = CurveTest;
using CurveManagerTest = CurveTest;

// ---- Files ----

TEST_F(CurveFileTest, NewFileIsTheDefaultEaseCurveByteExact) {
  TGlobalCurveManager manager;
  const fs::path path = File("new.CRV");
  {
    TCurve curve(&manager, path.string());
    EXPECT_EQ(curve.SampleCount(), 101);
    EXPECT_EQ(curve.HeaderValue(), 0);
    EXPECT_EQ(curve.DataOffset(), 31);
    EXPECT_EQ(curve.GetRawSample(0), 0);
    // The midpoint 2147483647 / 2 = 1073741823.5 rounds to the even 1073741824.
    EXPECT_EQ(curve.GetRawSample(50), 1073741824);
    EXPECT_EQ(curve.GetRawSample(100), 2147483647);
    EXPECT_FALSE(curve.IsReadOnly());
  }
  const std::string bytes = ReadAll(path);
  // 31 header bytes + 101 samples x 4 = 435. The inner scope has closed the curve by now.
  ASSERT_EQ(bytes.size(), 435u);
  EXPECT_TRUE(bytes == ReadAll(kCurveFixtures / "default.CRV")) << "differs from the fixture";
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(CurveFileTest, NewFileWithoutFillHasTheHeaderOnly) {
  TGlobalCurveManager manager;
  manager.FillNewCurves = false;
  const fs::path path = File("empty.CRV");
  {
    TCurve curve(&manager, path.string());
    EXPECT_EQ(curve.SampleCount(), 0);
    EXPECT_EQ(curve.GetValueAt(0.5), 0.0);
    // The run up to 1.0 at the end needs at least one sample; an empty curve stays at 0 even at x
    // = 1.0.
    EXPECT_EQ(curve.GetValueAt(1.0), 0.0);
  }
  EXPECT_EQ(ReadAll(path), CurveBytes({}));
}

TEST_F(CurveFileTest, OpensTheFixtureWithItsHeader) {
  // A curve opens its file for writing where it can, so the test works on a copy and leaves the
  // fixture alone.
  fs::copy_file(kCurveFixtures / "default.CRV", File("copy.crv"));
  TCurve curve(nullptr, File("copy.crv").string());
  EXPECT_EQ(curve.HeaderText(), "MOX-Meridon2-Curve-file");
  EXPECT_EQ(curve.HeaderValue(), 0);
  EXPECT_EQ(curve.DataOffset(), 31);
  EXPECT_EQ(curve.SampleCount(), 101);
  // The ease is symmetric about its middle: samples 25 and 75 add up to 2147483647.
  EXPECT_EQ(curve.GetRawSample(25), 314491699);
  EXPECT_EQ(curve.GetRawSample(75), 1832991948);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(CurveFileTest, HeaderTextIsComparedCaseInsensitivelyAndHeaderValueKept) {
  std::string bytes = Int32LE(23) + "mox-MERIDON2-curve-FILE" + Int32LE(-7) + Int32LE(5);
  TCurve curve(nullptr, Write("lower.crv", bytes).string());
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(curve.HeaderValue(), -7);
  EXPECT_EQ(curve.SampleCount(), 1);
  EXPECT_EQ(curve.GetRawSample(0), 5);
}

TEST_F(CurveFileTest, NotACurveFileShowsTheMessageAndLosesNothing) {
  // Each file exists but must be refused, even the empty one, while a name with no file gets a new
  // curve. The length field must be 23 and the text must match. Behind the length 0x7FFFFFF0 stand
  // only 23 bytes, so a reader that used it as a size would run far past the end.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text", "just some text, no curve at all"},
      {"empty", ""},
      {"short header", Int32LE(22) + "MOX-Meridon2-Curve-fil" + Int32LE(0) + Int32LE(99)},
      {"other header", Int32LE(23) + "MOX-Meridon2-Project-fi" + Int32LE(0) + Int32LE(99)},
      {"huge length", Int32LE(0x7FFFFFF0) + "MOX-Meridon2-Curve-file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.messages.clear();
    const fs::path path = Write("bad.crv", c.bytes);
    {
      TCurve curve(nullptr, path.string());
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0], "TCurve-error|This file is not a curve-file");
      EXPECT_EQ(dialogs_.lastTimeOutMs, 20000u);
      EXPECT_EQ(dialogs_.lastFlags, MB_OK);
      EXPECT_FALSE(curve.HasFile());
      EXPECT_TRUE(curve.IsReadOnly());
      // -1 sets a refused file apart from a valid one without samples, which reports 0.
      EXPECT_EQ(curve.SampleCount(), -1);
      EXPECT_EQ(curve.GetValueAt(0.5), 0.0);
      EXPECT_EQ(curve.GetValueAt(1.0), 0.0);
      EXPECT_EQ(curve.GetRawSample(0), 0);
      // Without a file both edits are ignored; the byte comparison below proves that nothing was
      // written.
      curve.SetRawSample(0, 12345);
      curve.FillEase(0, 100, 0, 2147483647);
      EXPECT_FALSE(curve.SaveCopyAs(File("copy.crv").string()));
    }
    EXPECT_TRUE(ReadAll(path) == c.bytes);
    EXPECT_FALSE(fs::exists(File("copy.crv")));
  }
}

TEST_F(CurveFileTest, SaveCopyAsCopiesAndKeepsWriting) {
  const fs::path path = Write("a.crv", CurveBytes({1, 2, 3}));
  Write("b.crv", "old contents");
  TCurve curve(nullptr, path.string());
  ASSERT_TRUE(curve.SaveCopyAs(File("b.crv").string()));
  EXPECT_EQ(ReadAll(File("b.crv")), CurveBytes({1, 2, 3}));
  EXPECT_TRUE(curve.SaveCopyAs(path.string()));  // onto itself: nothing lost
  // Index 3 equals the count, so this appends, and it lands in a.crv: copying does not move the
  // curve to the new file.
  curve.SetRawSample(3, 4);
  EXPECT_EQ(ReadAll(path), CurveBytes({1, 2, 3, 4}));
  EXPECT_EQ(ReadAll(File("b.crv")), CurveBytes({1, 2, 3}));

  // A curve whose file was created this run keeps it when copied: its stream reopens the
  // file for writing, never truncating it.
  TCurve fresh(nullptr, File("new.crv").string());
  fresh.SetRawSamples(0, {5, 6});
  const std::string written = ReadAll(File("new.crv"));
  ASSERT_TRUE(fresh.SaveCopyAs(File("c.crv").string()));
  EXPECT_EQ(ReadAll(File("new.crv")), written);
  EXPECT_EQ(ReadAll(File("c.crv")), written);
  EXPECT_EQ(fresh.GetRawSample(1), 6);
}

// ---- Values ----

TEST_F(CurveValueTest, GetValueAtInterpolatesAndLimits) {
  // N = 4: the samples stand at x = 0, 0.25, 0.5, 0.75; past the last one the course
  // moves toward 1.0, and negative values read as 0.
  TCurve curve(nullptr,
               Write("four.crv", CurveBytes({0, 1073741824, 2147483647, -536870912})).string());
  ASSERT_EQ(curve.SampleCount(), 4);
  const double s1 = 1073741824.0 / kMax;  // 0.5 and a little
  const double s3 = -536870912.0 / kMax;  // -0.25 and a little
  // A position is x times 4. x = 0.625 gives 2.5, halfway from 1.0 to -0.25, so 0.375; limiting
  // the sample to 0 first would give 0.5. x = 0.875 gives 3.5, halfway from -0.25 to the 1.0 that
  // stands in for a sample 4.
  struct Case {
    double x, expected;
  } cases[] = {
      {0.0, 0.0},
      {-0.5, 0.0},
      {0.125, s1 / 2},
      {0.25, s1},
      {0.375, (s1 + 1.0) / 2},
      {0.5, 1.0},
      {0.625, 1.0 + (s3 - 1.0) / 2},  // 0.375 and a little
      {0.6875, 1.0 + (s3 - 1.0) * 0.75},  // just below 0: limited
      {0.75, 0.0},                    // the negative sample itself
      {0.875, s3 + (1.0 - s3) / 2},   // toward 1.0 beyond the file
      {1.0, 1.0},
      {2.0, 1.0},
      {std::nan(""), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    // The table holds unlimited course values; the limit is applied here.
    EXPECT_NEAR(curve.GetValueAt(c.x), std::clamp(c.expected, 0.0, 1.0), 1e-15);
  }
}

TEST_F(CurveValueTest, EndsOfTheDefaultCurveAndTrailingBytes) {
  fs::copy_file(kCurveFixtures / "default.CRV", File("d.crv"));
  TCurve def(nullptr, File("d.crv").string());
  EXPECT_EQ(def.GetValueAt(0.0), 0.0);
  EXPECT_EQ(def.GetValueAt(1.0), 1.0);
  EXPECT_EQ(def.GetValueAt(100.0 / 101), 1.0);
  // 50.5 / 101 lies halfway between samples 50 and 51.
  EXPECT_NEAR(def.GetValueAt(50.5 / 101), (1073741824.0 + 1107468869.0) / 2 / kMax, 1e-12);
  EXPECT_EQ(def.GetRawSample(51), 1107468869);
  EXPECT_DOUBLE_EQ(def.GetSampleAt(0.5), 1073741824.0 / kMax);  // Round(50.5) = 50, to even
  // 0.505 x 101 = 51.005, so sample 51: GetSampleAt takes the nearest sample and does not
  // interpolate.
  EXPECT_DOUBLE_EQ(def.GetSampleAt(0.505), 1107468869.0 / kMax);
  // 33 bytes: a valid header and half a sample.
  TCurve none(nullptr, Write("33.crv", CurveBytes({}, "ab")).string());
  EXPECT_EQ(none.SampleCount(), 0);
  EXPECT_EQ(none.GetValueAt(0.0), 0.0);
  EXPECT_EQ(none.GetValueAt(1.0), 0.0);
  // One sample: its value at 0, 1.0 at the end.
  TCurve one(nullptr, Write("1.crv", CurveBytes({536870912}, "xyz")).string());
  EXPECT_EQ(one.SampleCount(), 1);
  EXPECT_NEAR(one.GetValueAt(0.0), 536870912.0 / kMax, 1e-15);
  EXPECT_EQ(one.GetValueAt(1.0), 1.0);
  EXPECT_EQ(one.GetRawSample(7), 536870912);  // the last complete sample, not the tail
  EXPECT_EQ(one.GetRawSample(-3), 536870912);
}

// ---- Editing ----

TEST_F(CurveEditTest, WritesGoThroughToTheFileAndAppendOnlyAtTheEnd) {
  const fs::path path = Write("e.crv", CurveBytes({10, 20}, "zz"));  // a trailing half sample
  TCurve curve(nullptr, path.string());
  int changes = 0;
  // Expected once, for the append that takes the count from 2 to 3; overwriting sample 1 stays
  // silent.
  curve.OnChange = [&](TCurve* sender) {
    EXPECT_EQ(sender, &curve);
    EXPECT_EQ(sender->SampleCount(), 3);  // readable from the handler
    ++changes;
  };
  curve.SetRawSample(1, 21);
  EXPECT_EQ(changes, 0);
  // Index 2 is the only place to append while the count is 2; writing at 3 would leave a gap.
  curve.SetRawSample(3, 99);  // past the end: ignored
  curve.SetRawSample(-1, 99);
  curve.SetRawSample(2, 30);  // overwrites the half sample and appends
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ReadAll(path), CurveBytes({10, 21, 30}));
  curve.SetSample(0, 2.0);   // limited to 1.0
  curve.SetSample(1, -0.5);  // Round(-1073741823.5) = -1073741824
  EXPECT_EQ(ReadAll(path), CurveBytes({2147483647, -1073741824, 30}));
  TCurve again(nullptr, path.string());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(again.GetRawSample(i), curve.GetRawSample(i));
  EXPECT_EQ(again.GetValueAt(0.5), curve.GetValueAt(0.5));
}

TEST_F(CurveEditTest, ReadOnlyFileReadsButIgnoresWrites) {
  const std::string bytes = CurveBytes({0, 2147483647});
  const fs::path path = Write("ro.crv", bytes);
  // The hook returns 0 to let an open go on or an errno to fail it. Refusing all but O_RDONLY
  // makes the curve fall back to reading; O_ACCMODE masks out other flag bits.
  KELFileStreamOpenFaultHook = [](const fs::path&, int flags) {
    return (flags & O_ACCMODE) == O_RDONLY ? 0 : EACCES;
  };
  TCurve curve(nullptr, path.string());
  KELFileStreamOpenFaultHook = nullptr;
  ASSERT_TRUE(curve.HasFile());
  EXPECT_TRUE(curve.IsReadOnly());
  // 0.25 x 2 = 0.5, halfway between samples 0 and 1.
  EXPECT_DOUBLE_EQ(curve.GetValueAt(0.25), 0.5);
  curve.SetRawSample(0, 5);
  curve.SetRawSample(2, 5);
  curve.FillLinear(0, 4, 1, 2);
  EXPECT_EQ(curve.GetRawSample(0), 0);
  EXPECT_EQ(curve.SampleCount(), 2);
  EXPECT_TRUE(ReadAll(path) == bytes);
}

TEST_F(CurveEditTest, FillOperations) {
  TGlobalCurveManager manager;
  manager.FillNewCurves = false;
  TCurve curve(&manager, File("f.crv").string());
  curve.FillLinear(0, 4, 0, 1000);
  EXPECT_EQ(ReadAll(File("f.crv")), CurveBytes({0, 250, 500, 750, 1000}));
  curve.FillLinear(2, 2, 77, 5000);  // a single index takes FromValue
  curve.FillLinear(3, 2, 1, 1);      // To < From: nothing
  curve.FillEase(4, 4, 1, 1);        // From >= To: nothing
  EXPECT_EQ(ReadAll(File("f.crv")), CurveBytes({0, 250, 77, 750, 1000}));
  curve.FillEase(0, 2, -100, 100);  // -100, Round(0) = 0, 100
  EXPECT_EQ(curve.GetRawSample(0), -100);
  EXPECT_EQ(curve.GetRawSample(1), 0);
  EXPECT_EQ(curve.GetRawSample(2), 100);
  // The whole range: no overflow in ToValue - FromValue.
  curve.FillLinear(0, 1, -2147483647, 2147483647);
  EXPECT_EQ(curve.GetRawSample(0), -2147483647);
  EXPECT_EQ(curve.GetRawSample(1), 2147483647);
}

TEST_F(CurveEditTest, MirrorTurnsAboutTheDiagonalAndStaysInRange) {
  // Diagonal D(k) = Round(k / 4 x Max): 0, 536870912, 1073741824, 1610612735.
  TCurve curve(nullptr, Write("m.crv", CurveBytes({0, 0, 0, 0})).string());
  // With all samples 0, result k is D(k) + D(3 - k): 0 + 1610612735 at the ends, 536870912 +
  // 1073741824 = 1610612736 in the middle.
  curve.Mirror(0, 3);
  EXPECT_EQ(curve.GetRawSample(0), 1610612735);
  EXPECT_EQ(curve.GetRawSample(1), 1610612736);
  EXPECT_EQ(curve.GetRawSample(2), 1610612736);
  EXPECT_EQ(curve.GetRawSample(3), 1610612735);
  // Far below the line the sum passes the Int32 range: limited, not wrapped to negative.
  TCurve low(nullptr,
             Write("low.crv", CurveBytes({-2147483647, -2147483647})).string());
  // 0 + 1073741824 + 2147483647 = 3221225471 does not fit an int32_t, so both samples stop at the
  // maximum.
  low.Mirror(0, 1);
  EXPECT_EQ(low.GetRawSample(0), 2147483647);
  EXPECT_EQ(low.GetRawSample(1), 2147483647);
}

TEST_F(CurveEditTest, SmoothKeepsAConstantCourse) {
  TCurve curve(nullptr, Write("s.crv", CurveBytes({1073741824, 1073741824, 1073741824,
                                                    1073741824, 1073741824})).string());
  curve.Smooth(0, 4);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(curve.GetRawSample(i), 1073741824) << i;
}

TEST_F(CurveEditTest, ReadersSeeWholeValuesWhileTheEditorAppends) {
  TGlobalCurveManager manager;
  manager.FillNewCurves = false;
  TCurve curve(&manager, File("t.crv").string());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!done.load())
        for (double x = 0; x <= 1.0; x += 0.01) {
          const double v = curve.GetValueAt(x);
          // Written as a negated range test so that NaN counts as bad too; v < 0.0 || v > 1.0
          // would let it pass.
          if (!(v >= 0.0 && v <= 1.0)) ++bad;
        }
    });
  for (int i = 0; i < 2000; ++i) curve.SetRawSample(i, i * 1000);
  // Must come before the joins, or the readers would loop forever.
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(curve.SampleCount(), 2000);
  EXPECT_EQ(fs::file_size(File("t.crv")), 31u + 2000 * 4);
}

// ---- Manager ----

TEST_F(CurveManagerTest, IsCurveFileName) {
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {{"a.crv", true},     {"B/C.CRV", true},        {"x.Crv", true},
               {"a.crv.bak", false}, {"a", false},             {"crv", false},
               {"a.wav", false},     {"http://h/p/f.CRV", true}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(TGlobalCurveManager::IsCurveFileName(c.name), c.expected) << c.name;
}

TEST_F(CurveManagerTest, OneCurvePerNameFreedWithItsLastUser) {
  TGlobalCurveManager manager;
  fs::create_directories(File("dir"));
  Write("dir/Fade.CRV", CurveBytes({0, 2147483647}));
  int sheets = 0;
  manager.OnShowCurveInEditor = [&](TCurve*) { ++sheets; };

  TCurve* a = manager.OpenCurve(File("dir/Fade").string(), Command(0));
  ASSERT_NE(a, nullptr);
  // The extension is replaced and case is ignored, so all three names reach the curve already open
  // as Fade.CRV.
  TCurve* b = manager.OpenCurve(File("dir/fade.crv").string(), Command(1));
  TCurve* c = manager.OpenCurve(File("dir/FADE.wav").string(), Command(2));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(manager.Count(), 1);
  EXPECT_EQ(a->UserCount(), 3);
  EXPECT_EQ(sheets, 3);
  EXPECT_EQ(a->SampleCount(), 2);
  EXPECT_EQ(manager.OpenCurve(File("dir/fade").string()), a);  // no user added
  EXPECT_EQ(a->UserCount(), 3);

  a->ReleaseUser(Command(1));
  a->ReleaseUser(Command(0));
  EXPECT_EQ(manager.Count(), 1);
  // From here a, b and c dangle; only the manager and the file may be looked at.
  a->ReleaseUser(Command(2));  // the last one frees it
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(ReadAll(File("dir/Fade.CRV")), CurveBytes({0, 2147483647}));
}

TEST_F(CurveManagerTest, MissingFilesGoThroughTheSearchHook) {
  TGlobalCurveManager manager;
  EXPECT_EQ(manager.OpenCurve(""), nullptr);
  EXPECT_EQ(manager.OpenCurve(File(".crv").string()), nullptr);
  // No search yet: a missing file is not found, and nothing is created.
  EXPECT_EQ(manager.OpenCurve(File("gone").string(), Command(0)), nullptr);
  EXPECT_FALSE(fs::exists(File("gone.CRV")));

  std::vector<std::string> asked;
  TGlobalCurveManager::TMissingCurveAnswer answer = TGlobalCurveManager::TMissingCurveAnswer::Cancel;
  std::string found;
  // answer and found are captured by reference, so the test steers later calls by assigning to
  // them.
  manager.OnCurveFileMissing = [&](const std::string& name, std::string& foundName) {
    asked.push_back(fs::path(name).filename().string());
    foundName = found;
    return answer;
  };
  EXPECT_EQ(manager.OpenCurve(File("gone").string()), nullptr);

  answer = TGlobalCurveManager::TMissingCurveAnswer::Found;
  found = Write("moved.crv", CurveBytes({7})).string();
  TCurve* moved = manager.OpenCurve(File("gone").string(), Command(0));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetRawSample(0), 7);

  answer = TGlobalCurveManager::TMissingCurveAnswer::Create;
  TCurve* created = manager.OpenCurve(File("brandnew.crv").string(), Command(1));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(fs::path(created->GetFileName()).filename(), "brandnew.CRV");
  EXPECT_EQ(ReadAll(created->GetFileName()), ReadAll(kCurveFixtures / "default.CRV"));
  // gone is asked for twice because a cancelled search is not remembered; the names arrive with
  // .CRV already set.
  EXPECT_EQ((std::vector<std::string>{"gone.CRV", "gone.CRV", "brandnew.CRV"}), asked);
  EXPECT_EQ(manager.Count(), 2);
}

TEST_F(CurveManagerTest, UnitCreatesAndFreesTheProgramManager) {
  InitUnit_Curve();
  TGlobalCurveManager* first = GlobalCurveManager;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->FillNewCurves.load());
  InitUnit_Curve();
  EXPECT_EQ(GlobalCurveManager, first);
  // One call undoes both InitUnit_Curve calls: they are not counted.
  FinalizeUnit_Curve();
  EXPECT_EQ(GlobalCurveManager, nullptr);
}

}  // namespace
