/*
 * Checks how project settings travel between the engine, a TProjektSettingsClass object and a
 * section file. The fakes keep their settings as plain values and write many of their calls into
 * one shared log, so a test can compare both the values that arrive and the order of the calls.
 * The settings object reaches the engine through the global GlobalMediaManager pointer, so the
 * fixture publishes its engine there before a test body runs. A typical test puts the engine into
 * one state, fetches or saves it, overwrites the engine with a second state and then applies or
 * loads, so that leftovers cannot pass for a correct result.
 */
#include "project/ProjektSettings.h"

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "support/EngineFakes.h"
#include "support/TempEnvironment.h"

namespace fs = std::filesystem;

namespace {

using TCalls = std::vector<std::string>;

// A manager record of one named value, kept in a section of the manager's name.
struct TRecordPart : IProjectSettingsManager {
  // The log is held by reference and must outlive this object; the fixture declares it ahead of
  // the engine that owns the fakes.
  TRecordPart(std::string n, TEngineCallLog& c) : name(std::move(n)), calls(c) {}
  std::string name;
  TEngineCallLog& calls;
  TManagerSettingsRecord record;
  TManagerSettingsRecord GetSettings() override { return record; }
  // The whole record is replaced rather than merged, so a key missing from r is gone afterwards.
  void ApplySettings(const TManagerSettingsRecord& r) override {
    calls.Add(name + ".ApplySettings");
    record = r;
  }
  void SaveToProject(TSectionItemDatei& f) override {
    calls.Add(name + ".SaveToProject");
    f.WriteString(name, "Value", record["Value"]);
  }
  void LoadFromProject(TSectionItemDatei& f) override {
    calls.Add(name + ".LoadFromProject");
    // A file without the entry gives an empty string, so the key exists after each load and a
    // later at("Value") does not throw.
    record["Value"] = f.ReadString(name, "Value", "");
  }
};

// The two bases log into the same object, one through a pointer and one through a reference, so
// their entries appear in true call order. The name given to TRecordPart serves both as the prefix
// of its log entries and as the section name in the file.
struct FakeMixer : TFakeWaveMixer, TRecordPart {
  explicit FakeMixer(TEngineCallLog& c) : TFakeWaveMixer(&c), TRecordPart("mixer", c) {}
};

struct FakeZLnk : TFakeZLnkManager, TRecordPart {
  explicit FakeZLnk(TEngineCallLog& c) : TFakeZLnkManager(&c), TRecordPart("zlnk", c) {}
};

struct FakeDMX : TFakeDMXManager, TRecordPart {
  explicit FakeDMX(TEngineCallLog& c) : TFakeDMXManager(&c), TRecordPart("dmx", c) {}
};

// Unlike the record managers, this one keeps a single flag and has its own save and load calls.
struct FakeControl : TFakeControlManager, IControlProjectSettings {
  explicit FakeControl(TEngineCallLog& c) : TFakeControlManager(&c) {}
  bool enabled = false;
  bool GetEnabled() override { return enabled; }
  void SetEnabled(bool e) override {
    Record("SetEnabled", e);
    enabled = e;
  }
  void SaveSettings(TSectionItemDatei& f) override {
    Record("SaveSettings");
    f.WriteBool("control", "Enabled", enabled);
  }
  // Loading leaves no entry in the log, while SetEnabled and SaveSettings do.
  void LoadSettings(TSectionItemDatei& f) override { enabled = f.ReadBool("control", "Enabled", false); }
};

// Keeps a few of the settings in the project file.
struct FakeLuma : TFakeLumaGRIDWithProjectSettings {
  explicit FakeLuma(TEngineCallLog& c) : TFakeLumaGRIDWithProjectSettings(&c) {}
  // The base call comes first and supplies the log entry that SectionRoundTrip expects as
  // "luma.SaveToProjectFile"; the writes below add none.
  void SaveToProjectFile(TSectionItemDatei& f) override {
    TFakeLumaGRIDWithProjectSettings::SaveToProjectFile(f);
    f.WriteInt64("luma", "Flags", settings.Flags);
    // Device 5 of kind 2 and value 299 of kind 4 lie deep inside their arrays, so a copy that took
    // only the first elements would be noticed.
    f.WriteString("luma", "K2D5", settings.Kinds[2].Devices[5].Name);
    f.WriteInt64("luma", "K4V299", settings.Kinds[4].Values[299]);
  }
  void LoadFromProjectFile(TSectionItemDatei& f) override {
    // The file interface delivers 64-bit integers, hence the narrowing casts; the tests store only
    // 1 or 2 here.
    settings.Flags = static_cast<uint8_t>(f.ReadInt64("luma", "Flags", 0));
    settings.Kinds[2].Devices[5].Name = f.ReadString("luma", "K2D5", "");
    settings.Kinds[4].Values[299] = static_cast<int32_t>(f.ReadInt64("luma", "K4V299", 0));
  }
};

// Stands in for the project that owns the settings: it supplies the timeline, the length, the
// modified flag and the file type. Type 12 is the default because its bus settings come from the
// file, as LumaGRIDProjectKeepsTheBusSettings shows.
struct FakeOwner : IProjektSettingsOwner {
  cmdtest::TFakeTimeline timeline;
  int64_t length = 0;
  bool modified = false;
  int32_t type = 12;
  TBaseCustomMehrSpurControl* SettingsControl() override { return &timeline; }
  int64_t GetProjectLength() override { return length; }
  void SetProjectLength(int64_t l) override { length = l; }
  bool ProjectModified() override { return modified; }
  void SetProjectModified(bool m) override { modified = m; }
  int32_t ProjectFileType() override { return type; }
};

// One second in the time unit of the grid lengths, which makes a unit 100 ns.
constexpr double kSettingsSecond = 10000000.0;

class ProjektSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobaleDefinitionen();
    // This flag is global to the process, so each test starts from a known value.
    ShutdownBegun = false;
    TEngineOutputManagers m;
    m.WaveMixer = std::make_unique<FakeMixer>(calls);
    m.ZLnk = std::make_unique<FakeZLnk>(calls);
    m.Control = std::make_unique<FakeControl>(calls);
    m.DMX = std::make_unique<FakeDMX>(calls);
    m.LumaGRID = std::make_unique<FakeLuma>(calls);
    engine = std::make_unique<TGlobalMediaManager>(false, std::move(m), false);
    // Published only once the engine is complete, since settings objects read it from here.
    GlobalMediaManager.store(engine.get());
  }
  void TearDown() override {
    // The global is cleared before the engine is destroyed, so it never points at a dead object.
    GlobalMediaManager.store(nullptr);
    engine.reset();
  }
  // These accessors dereference the cast result directly. They hold only while the engine exists
  // and still owns the fakes installed by SetUp.
  FakeMixer& Mixer() { return *dynamic_cast<FakeMixer*>(engine->WaveMixer()); }
  FakeZLnk& ZLnk() { return *dynamic_cast<FakeZLnk*>(engine->ZLnkManager()); }
  FakeDMX& DMX() { return *dynamic_cast<FakeDMX*>(engine->DMXManager()); }
  FakeControl& Control() { return *dynamic_cast<FakeControl*>(engine->ControlManager()); }
  FakeLuma& Luma() { return *dynamic_cast<FakeLuma*>(engine->LumaGRIDManager()); }
  // Derives the values from the tag or the number so that two states differ in each field set
  // here. ("A", 1) gives a grid of 5001, a fade time of 301 and an enabled control; ("B", 2) gives
  // 10001, 302 and a disabled one. Only syncmode 1 enables the control.
  void SetEngineState(const std::string& tag, int syncmode) {
    engine->ProjectBlock.Syncmode = static_cast<uint8_t>(syncmode);
    engine->ProjectBlock.Grid_Length = 5000.0 * syncmode + 1;
    engine->ProjectBlock.ACC_ImageFadeTime = 300 + syncmode;
    Mixer().record["Value"] = "mixer " + tag;
    ZLnk().record["Value"] = "zlnk " + tag;
    DMX().record["Value"] = "dmx " + tag;
    Control().enabled = syncmode == 1;
    Luma().settings.Flags = static_cast<uint8_t>(syncmode);
    Luma().settings.Kinds[2].Devices[5].Name = "luma " + tag;
    Luma().settings.Kinds[4].Values[299] = syncmode;
  }
  fs::path FileName() const { return env.Root() / "project.orvel"; }

  TTempEnvironment env;
  TEngineCallLog calls;
  std::unique_ptr<TGlobalMediaManager> engine;
  FakeOwner owner;
};

TEST_F(ProjektSettingsTest, CreationDefaultsNeedTheEngine) {
  TProjektSettingsClass s(&owner);
  EXPECT_DOUBLE_EQ(s.EngineBlock.Grid_Length, kSettingsSecond);
  EXPECT_DOUBLE_EQ(s.EngineBlock.XFine_Length, kSettingsSecond / 10);
  EXPECT_DOUBLE_EQ(s.EngineBlock.Playbackrate_Min, 0.0);
  EXPECT_DOUBLE_EQ(s.EngineBlock.Playbackrate_Max, 2.0);
  auto made = s.Create(&owner);
  EXPECT_EQ(made->Owner, &owner);

  // The engine object lives on and only the pointer is cleared, so a stray call to one of the
  // fakes would still show up in the log.
  GlobalMediaManager.store(nullptr);
  TProjektSettingsClass none(&owner);
  // The one-second default above depends on an engine; without it the block stays at zero.
  EXPECT_DOUBLE_EQ(none.EngineBlock.Grid_Length, 0.0);
  none.FetchFromEngine();  // nothing without an engine
  none.ApplyToEngine();
  EXPECT_TRUE(calls.Calls().empty());
}

TEST_F(ProjektSettingsTest, FetchAndApplyRoundTrip) {
  SetEngineState("A", 1);
  owner.length = 1234;
  TProjektSettingsClass s(&owner);
  s.FetchFromEngine();
  EXPECT_TRUE(owner.modified) << "the fetched settings differ from the new object's";
  EXPECT_EQ(s.Length, 1234);
  EXPECT_EQ(s.EngineBlock.Syncmode, 1);
  EXPECT_EQ(s.WaveMixerSettings.at("Value"), "mixer A");
  EXPECT_TRUE(s.ControlEnabled);
  EXPECT_EQ(s.LumaGRIDSettings.Kinds[2].Devices[5].Name, "luma A");

  // Everything fetched is overwritten, so the values checked below can only have come back through
  // ApplyToEngine.
  SetEngineState("B", 2);
  owner.length = 99;
  calls.Clear();
  s.ApplyToEngine();
  // The order is part of the check: ports and DMX output are switched off before any manager
  // receives new settings, and the output layout is recalculated only after the LumaGRID settings
  // are in.
  EXPECT_EQ(calls.Calls(), (TCalls{"zlnk.SetPortsOpen 0", "dmx.SetOutputActive 0", "mixer.ApplySettings",
                                   "zlnk.ApplySettings", "dmx.ApplySettings", "control.SetEnabled 1", "luma.SetSettings",
                                   "luma.RecalculateOutputLayout"}));
  // Applying also makes the owner's timeline the engine's active control.
  EXPECT_EQ(engine->ActiveControl(), &owner.timeline);
  EXPECT_EQ(engine->ProjectBlock.Syncmode, 1);
  EXPECT_DOUBLE_EQ(engine->ProjectBlock.Grid_Length, 5001.0);
  EXPECT_EQ(engine->ProjectBlock.ACC_ImageFadeTime, 301);
  EXPECT_EQ(Mixer().record.at("Value"), "mixer A");
  EXPECT_EQ(ZLnk().record.at("Value"), "zlnk A");
  EXPECT_EQ(DMX().record.at("Value"), "dmx A");
  EXPECT_TRUE(Control().enabled);
  EXPECT_EQ(Luma().settings.Kinds[2].Devices[5].Name, "luma A");
  EXPECT_EQ(Luma().settings.Kinds[4].Values[299], 1);
  EXPECT_EQ(owner.length, 1234);

  // In full screen the layout is left alone; during the shut-down the play target stays.
  Luma().fullScreen = true;
  ShutdownBegun = true;
  // Starting from null makes the last check meaningful: had ApplyToEngine set the play target, it
  // would be the owner's timeline again.
  engine->SetActiveMehrSpurControl(nullptr);
  calls.Clear();
  s.ApplyToEngine();
  EXPECT_EQ(calls.Calls({"luma.RecalculateOutputLayout"}), TCalls{});
  EXPECT_EQ(engine->ActiveControl(), nullptr);
  ShutdownBegun = false;
}

TEST_F(ProjektSettingsTest, FetchMarksModifiedOnlyOnAChange) {
  SetEngineState("A", 1);
  TProjektSettingsClass s(&owner);
  s.FetchFromEngine();
  // The first fetch differs from a new object's defaults and raises the flag, so it is lowered
  // before the fetch that should find nothing new.
  owner.modified = false;
  s.FetchFromEngine();
  EXPECT_FALSE(owner.modified) << "nothing changed";

  // Each row alters one value in the engine. The lambdas capture by reference and run later,
  // inside the loop, after the engine has been put back to state A.
  struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"engine block", [&] { engine->ProjectBlock.YFine_Multiplikator = 0.7; }},
      {"auto value", [&] { engine->ProjectBlock.ACC_FitCommandLengthToVideo_MaxLength = 5; }},
      {"mixer", [&] { Mixer().record["Value"] = "x"; }},
      {"dmx", [&] { DMX().record["Other"] = "y"; }},
      {"control", [&] { Control().enabled = false; }},
      // Not only the first device of a kind: any device's change is the project's.
      {"3D device 5", [&] { Luma().settings.Kinds[1].Devices[5].Enabled = true; }},
      {"3D value 299", [&] { Luma().settings.Kinds[3].Values[299] = 8; }},
      {"3D global device", [&] { Luma().settings.GlobalDeviceSettings["Reserved"] = "tex"; }},
  };
  for (auto& c : cases) {
    SetEngineState("A", 1);
    // SetEngineState does not undo every row: YFine_Multiplikator stays 0.7 and the DMX key
    // "Other" remains. This fetch absorbs such leftovers, and clearing the flag afterwards leaves
    // only the row's own change to be detected.
    s.FetchFromEngine();
    owner.modified = false;
    c.change();
    s.FetchFromEngine();
    EXPECT_TRUE(owner.modified) << c.what;
    owner.modified = false;
    s.FetchFromEngine();
    EXPECT_FALSE(owner.modified) << c.what << ": fetched once, no longer a change";
  }
  // Comparing with null counts as no difference.
  EXPECT_FALSE(s.Differs(nullptr));
  TProjektSettingsClass copy(nullptr);
  copy.Assign(s);
  EXPECT_FALSE(s.Differs(&copy));
}

TEST_F(ProjektSettingsTest, SectionRoundTrip) {
  SetEngineState("saved", 1);
  // Both rates lie in the range that loading accepts, a minimum not above 0 and a maximum not
  // below 1, so they must return unclamped.
  engine->ProjectBlock.Playbackrate_Min = -0.5;
  engine->ProjectBlock.Playbackrate_Max = 3.5;
  engine->ProjectBlock.Grid_Offset = 42;
  engine->ProjectBlock.XFine_Length = 250000.0;
  engine->ProjectBlock.YFine_Multiplikator = 0.25;
  engine->ProjectBlock.AutoFadeDown_FadeUpEnd = 777;
  engine->ProjectBlock.ACC_FitCommandLengthToVideo = false;
  engine->ProjectBlock.ACC_FitCommandLengthToVideo_MaxLength = 123456;
  TProjektSettingsClass saved(&owner);
  saved.FetchFromEngine();
  {
    TSectionItemDatei f;
    f.SetFileName(FileName());
    ASSERT_TRUE(f.OpenForWriting());
    // Cleared after the fetch so that the list below holds only what saving causes.
    calls.Clear();
    saved.SaveToSection(f);
    ASSERT_TRUE(f.Close());
  }
  EXPECT_EQ(calls.Calls(), (TCalls{"mixer.SaveToProject", "control.SaveSettings", "zlnk.SaveToProject",
                                   "dmx.SaveToProject", "luma.SaveToProjectFile"}));
  EXPECT_EQ(ReadGlobalInteger("GlobalMediaManager", "AutoFadeDown_FadeUpEnd", 0), 777)
      << "automatic-command values go to the global settings";

  // The engine now holds other values, so a load that took them from the engine instead of the
  // file would differ from the saved object.
  SetEngineState("other", 2);
  TProjektSettingsClass loaded(&owner);
  TSectionItemDatei f;
  f.SetFileName(FileName());
  ASSERT_TRUE(f.OpenForReading());
  loaded.LoadFromSection(f);
  EXPECT_FALSE(loaded.Differs(&saved));
  EXPECT_DOUBLE_EQ(loaded.EngineBlock.Playbackrate_Min, -0.5);
  EXPECT_EQ(loaded.EngineBlock.Grid_Offset, 42);
  EXPECT_EQ(loaded.EngineBlock.ACC_FitCommandLengthToVideo_MaxLength, 123456);
  EXPECT_EQ(loaded.ZLNKManagerSettings.at("Value"), "zlnk saved");
  EXPECT_EQ(loaded.LumaGRIDSettings.Kinds[2].Devices[5].Name, "luma saved");
}

TEST_F(ProjektSettingsTest, LoadClampsAndFollowsTheFileVersion) {
  // The first four numbers are written to the file and the last four are expected after loading. A
  // minimum of 0.5 becomes 0, a maximum of 0.5 becomes 1, and step lengths of 0 become 1. With
  // version 4.90 a grid of 5000 is replaced by one second while XFine_Length keeps its 100; from
  // 4.91 the stored grid counts.
  struct {
    const char* what;
    // The L suffix keeps the table values from being rounded to double first; where long double is
    // wider, 4.90 and 4.90L are different numbers.
    long double version;
    double min, max, grid, xfine;
    double expMin, expMax, expGrid, expXFine;
  } cases[] = {
      {"min above 0", 4.97L, 0.5, 2.0, 5000, 100, 0.0, 2.0, 5000, 100},
      {"max below 1", 4.97L, 0.0, 0.5, 5000, 100, 0.0, 1.0, 5000, 100},
      {"version 4.90: grid 1 s", 4.90L, 0.0, 2.0, 5000, 100, 0.0, 2.0, kSettingsSecond, 100},
      {"version 4.91 keeps it", 4.91L, 0.0, 2.0, 5000, 100, 0.0, 2.0, 5000, 100},
      {"zero steps", 4.97L, 0.0, 2.0, 0, 0, 0.0, 2.0, 1, 1},
  };
  for (const auto& c : cases) {
    {
      TSectionItemDatei f;
      f.SetFileName(FileName());
      ASSERT_TRUE(f.OpenForWriting());
      f.WriteFloat("GlobalMediaManager", "Playbackrate_Min", c.min);
      f.WriteFloat("GlobalMediaManager", "Playbackrate_Max", c.max);
      f.WriteFloat("GlobalMediaManager", "Grid_Length", c.grid);
      f.WriteFloat("GlobalMediaManager", "XFine_Length", c.xfine);
      ASSERT_TRUE(f.Close());
    }
    TProjektSettingsClass s(&owner);
    TSectionItemDatei f;
    f.SetFileName(FileName());
    ASSERT_TRUE(f.OpenForReading());
    // Set after opening and before loading, because LoadFromSection chooses the grid rule by this
    // version.
    f.Version = c.version;
    s.LoadFromSection(f);
    EXPECT_DOUBLE_EQ(s.EngineBlock.Playbackrate_Min, c.expMin) << c.what;
    EXPECT_DOUBLE_EQ(s.EngineBlock.Playbackrate_Max, c.expMax) << c.what;
    EXPECT_DOUBLE_EQ(s.EngineBlock.Grid_Length, c.expGrid) << c.what;
    EXPECT_DOUBLE_EQ(s.EngineBlock.XFine_Length, c.expXFine) << c.what;
  }
}

TEST_F(ProjektSettingsTest, LumaGRIDProjectKeepsTheBusSettings) {
  {
    SetEngineState("file", 1);
    TProjektSettingsClass s(&owner);
    s.FetchFromEngine();
    TSectionItemDatei f;
    f.SetFileName(FileName());
    ASSERT_TRUE(f.OpenForWriting());
    s.SaveToSection(f);
    ASSERT_TRUE(f.Close());
  }
  // Types 3 and 10 keep the machine's ZLnk and DMX settings, but only while a project is loading:
  // type 3 with loading off takes them from the file, as types 12 and 0 do.
  struct {
    int32_t type;
    bool loading;
    const char* expectedBus;
  } cases[] = {{3, true, "zlnk machine"}, {10, true, "zlnk machine"}, {12, true, "zlnk file"},
               {0, true, "zlnk file"},    {3, false, "zlnk file"}};
  for (const auto& c : cases) {
    SetEngineState("machine", 2);
    owner.type = c.type;
    engine->ProjectLoading = c.loading;
    TProjektSettingsClass s(&owner);
    TSectionItemDatei f;
    f.SetFileName(FileName());
    ASSERT_TRUE(f.OpenForReading());
    s.LoadFromSection(f);
    EXPECT_EQ(s.ZLNKManagerSettings.at("Value"), c.expectedBus) << c.type;
    // The live manager is checked too, since loading passes through it: where the machine's
    // settings are kept, the manager must hold them as well as the settings object.
    EXPECT_EQ(ZLnk().record.at("Value"), c.expectedBus) << c.type;
    // Swaps the four letters "zlnk" for "dmx", so "zlnk machine" becomes "dmx machine".
    EXPECT_EQ(s.DMXManagerSettings.at("Value"), std::string(c.expectedBus).replace(0, 4, "dmx")) << c.type;
    // The mixer is no bus setting and follows the file in every row.
    EXPECT_EQ(s.WaveMixerSettings.at("Value"), "mixer file") << c.type;
  }
  engine->ProjectLoading = false;
}

}  // namespace
