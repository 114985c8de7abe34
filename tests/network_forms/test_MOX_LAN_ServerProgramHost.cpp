#include "network/forms/MOX_LAN_ServerProgramHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Globale_Definitionen.h"
#include "network/moxnet/MOX_LAN_ServerClients.h"
#include "support/TempEnvironment.h"

namespace {

// The program's folders in a set of their own for one test, made before the preset manager
// reads its current preset file and ended after it wrote the file back.
struct TOwnProgramFolders {
  TTempEnvironment env;
  TOwnProgramFolders() { InitGlobaleDefinitionen(); }
  ~TOwnProgramFolders() { FinalizeGlobaleDefinitionen(); }
};

// A server preset of three heads; the middle one warps.
struct TServerHostHeadsTest : ::testing::Test {
  TOwnProgramFolders folders;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager presets;
  TMoxNetServerProgramHost host{nullptr};
  TMOXLANServerClientsListItem entry;
  void SetUp() override {
    TKEL_MultiAdapterPresentationConfiguration_Preset& preset = presets.CurrentPreset();
    preset.Name = "Stage wall";
    preset.Heads.resize(3);
    preset.Heads[1].WARP_Enabled = true;
    preset.Heads[1].WARP_Name = "E:\\Cfg\\left.MOX_Warp";
    preset.Heads[2].WARP_Name = "E:\\Cfg\\unused.MOX_Warp";  // named but off
    host.Presets = &presets;
  }
  void Texts() {
    host.PresetConfigTexts = [](const TKEL_MultiAdapterPresentationConfiguration_Preset& preset, std::string& main,
                                std::vector<std::string>& heads) {
      main = "M;";
      for (int32_t h = 0; h < preset.AdaptersCount(); ++h) heads.push_back("H" + std::to_string(h) + ";");
      return true;
    };
  }
};

TEST_F(TServerHostHeadsTest, HeadConfigNamesTheAssignedPresetHeadsUpToTheSmallerCount) {
  entry.SetHeadCount(2);
  entry.SetHeadAssignment(0, 2);
  entry.SetHeadAssignment(1, 0);
  // Without the presets' texts there is nothing to send.
  EXPECT_EQ(host.HeadConfigPayload(entry), "");
  Texts();
  EXPECT_EQ(host.HeadConfigPayload(entry), "#Name:(2, 0) of Stage wall#NumHeads:2#M;H2;H0;]");
  // More client heads than the preset has: the preset's count.
  entry.SetHeadCount(4);
  EXPECT_EQ(host.HeadConfigPayload(entry), "#Name:(2, 0, 0, 0) of Stage wall#NumHeads:3#M;H2;H0;H0;]");
  // An assignment the preset no longer has sends nothing rather than a wrong layout.
  entry.SetHeadAssignment(1, 7);
  EXPECT_EQ(host.HeadConfigPayload(entry), "");
  // Texts that do not match the preset's heads are not sent either.
  entry.SetHeadAssignment(1, 0);
  host.PresetConfigTexts = [](const TKEL_MultiAdapterPresentationConfiguration_Preset&, std::string& main,
                              std::vector<std::string>& heads) {
    main = "M;";
    heads = {"H0;"};
    return true;
  };
  EXPECT_EQ(host.HeadConfigPayload(entry), "");
}

TEST_F(TServerHostHeadsTest, HeadFilesAreTheEnabledWarpOfThatHead) {
  EXPECT_EQ(host.PresetHeadCount(), 3);
  struct {
    int32_t head;
    bool warp;
    std::vector<std::string> files;
  } const cases[] = {
      {1, true, {"E:\\Cfg\\left.MOX_Warp"}},
      {1, false, {}},  // no mask files in the preset
      {2, true, {}},   // named, not enabled
      {0, true, {}},
      {3, true, {}},
      {-1, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(host.HeadFiles(c.head, c.warp), c.files) << c.head << " " << c.warp;
}

}  // namespace

namespace {

TEST_F(TServerHostHeadsTest, HeadFilesAddTheEnabledSoftedgeWarpsAndTheMasksOfActiveEdges) {
  TKEL_SingleAdapterPresentationConfiguration& h = presets.CurrentPreset().Heads[1];
  h.SoftedgeMaskWarp_Enabled[2] = true;
  h.SoftedgeMaskWarp_Name[2] = "bend";
  h.SoftedgeMaskWarp_Name[3] = "named-off";
  h.SoftedgeActive[1] = true;
  h.SoftedgeMask_Name[1] = "blend";
  h.SoftedgeMask_Name[4] = "inactive-edge";
  EXPECT_EQ(host.HeadFiles(1, true), (std::vector<std::string>{"E:\\Cfg\\left.MOX_Warp", "bend"}));
  EXPECT_EQ(host.HeadFiles(1, false), std::vector<std::string>{"blend"});
}

}  // namespace
