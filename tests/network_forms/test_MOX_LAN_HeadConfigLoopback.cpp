#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../network/MoxNetClientFixture.h"
#include "network/forms/MOX_LAN_ClientProgramHost.h"
#include "network/forms/MOX_LAN_ServerProgramHost.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "project/SearchPath_Manager.h"
#include "support/TestFiles.h"

using namespace moxtest;

namespace {

// The program's own hosts on both ends: the server's preset manager and texts, the
// client's preset manager; the rest of each program is the fixtures'.
struct THeadConfigLoopbackTest : TMoxNetClientTest {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager serverPresets{nullptr, true, "Server"};
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager clientPresets;
  TMoxNetServerProgramHost serverHeads{nullptr};
  TMoxNetClientProgramHost clientHeads{nullptr};
  bool wasClosing = ProgramClosing.load();

  void SetUp() override {
    TMoxNetClientTest::SetUp();
    ProgramClosing = false;  // the program runs: a closing one takes no configuration
    TKEL_MultiAdapterPresentationConfiguration_Preset& p = serverPresets.CurrentPreset();
    p.Name = "Stage wall";
    p.SetHeadCount(2);
    p.Heads[0].HeadDescription = "left";
    p.Heads[1].HeadDescription = "right";
    p.Heads[1].Offset_CamDirectionX = 12.5f;
    p.Heads[1].WARP_Enabled = true;
    p.Heads[1].WARP_Name = (presets / "right.MOX_Warp").string();
    p.Heads[1].SoftedgeActive[1] = true;
    p.Heads[1].SoftedgeMask_Name[1] = "blend";
    p.Heads[1].SoftedgeMaskWarp_Enabled[2] = true;
    p.Heads[1].SoftedgeMaskWarp_Name[2] = "bend";
    serverHeads.Presets = &serverPresets;
    serverHeads.PresetConfigTexts = PresetLineTexts;
    host.heads = &serverHeads;
    clientHeads.Presets = &clientPresets;
    program.heads = &clientHeads;
  }
  // The client of a server whose one defined client shows the preset's second head.
  void TakeTheServersHeads() {
    Define(0, "A", "127.0.0.1", 1);
    Start();
    server->List()->Items(0)->SetHeadAssignment(0, 1);
    MakeClient();
    ASSERT_TRUE(TickUntil([&] { return client->StatusLabel.find("Updating Multihead configuration") != std::string::npos; }))
        << client->StatusLabel;
    EXPECT_EQ(client->StatusLabel, "Updating Multihead configuration OK");
  }
  void TearDown() override {
    ProgramClosing = wasClosing;
    TMoxNetClientTest::TearDown();
  }
};

TEST_F(THeadConfigLoopbackTest, TheServerSendsItsPresetsHeadsAndTheClientSelectsThem) {
  ASSERT_NO_FATAL_FAILURE(TakeTheServersHeads());
  const TKEL_MultiAdapterPresentationConfiguration_Preset& got = clientPresets.CurrentPreset();
  EXPECT_EQ(got.GetName(), "MOX-NET client head");
  EXPECT_EQ(got.Description, std::vector<std::string>{"(1) of Stage wall"});
  ASSERT_EQ(got.AdaptersCount(), 1);
  const TKEL_SingleAdapterPresentationConfiguration& head = got.Heads[0];
  EXPECT_EQ(head.HeadDescription, "right");
  EXPECT_FLOAT_EQ(head.Offset_CamDirectionX, 12.5f);
  // Each file the head names is kept under the download root.
  EXPECT_EQ(head.WARP_Name, (root / "MOX" / "Warps" / "right.MOX_Warp").string());
  EXPECT_EQ(head.SoftedgeMask_Name[1], (root / "MOX" / "SoftedgeMasks" / "blend.MOX_Softedge_mask").string());
  EXPECT_EQ(head.SoftedgeMaskWarp_Name[2], (root / "MOX" / "Warps" / "bend.MOX_Softedge_warp").string());
  EXPECT_TRUE(got.ReceivedFromServer);
  // A soft-edge warp saved on the server goes to this client, whose head uses it; one no
  // head uses does not.
  const fs::path bend = presets / "bend.MOX_Softedge_warp";
  const fs::path other = presets / "other.MOX_Softedge_warp";
  WriteFile(bend, "bend-v2");
  WriteFile(other, "other");
  server->PushWarpFileToClients(other.string());
  server->PushWarpFileToClients(bend.string());
  const fs::path local = root / "MOX" / "Warps" / "bend.MOX_Softedge_warp";
  ASSERT_TRUE(TickUntil([&] { return fs::exists(local); }));
  EXPECT_EQ(ReadAll(local), "bend-v2");
  EXPECT_FALSE(fs::exists(root / "MOX" / "Warps" / "other.MOX_Softedge_warp"));
}

// Another preset chosen here gives way to the server's heads again at its next message;
// a disabled client shows its own preset again, as its current preset file holds it.
TEST_F(THeadConfigLoopbackTest, AnotherPresetHereTakesTheServersHeadsAgainAndDisabledTheOwnPresetReturns) {
  clientPresets.SelectPreset(clientPresets.GetPreset(3));
  clientPresets.SaveCurrentPreset(true, true, false);
  const std::string own = clientPresets.CurrentPreset().GetName();
  ASSERT_TRUE(fs::exists(clientPresets.GetCurrentPresetFileName()));
  ASSERT_NO_FATAL_FAILURE(TakeTheServersHeads());

  clientPresets.SelectPreset(clientPresets.GetPreset(1));
  ASSERT_NE(clientPresets.CurrentPreset().GetName(), "MOX-NET client head");
  EXPECT_TRUE(TickUntil([&] { return clientPresets.CurrentPreset().GetName() == "MOX-NET client head"; }));

  client->SetEnabled(false);
  Tick();
  EXPECT_EQ(clientPresets.CurrentPreset().GetName(), own);
  EXPECT_FALSE(clientPresets.CurrentPreset().ReceivedFromServer);
  EXPECT_FALSE(clientPresets.EffectivePreset().ReceivedFromServer);
  EXPECT_EQ(clientPresets.EffectivePreset().AdaptersCount(), clientPresets.GetPreset(3)->AdaptersCount());
}

TEST_F(THeadConfigLoopbackTest, DisabledWithoutACurrentPresetFileTheDefaultPresetReturns) {
  std::error_code ec;
  fs::remove(clientPresets.GetCurrentPresetFileName(), ec);
  ASSERT_NO_FATAL_FAILURE(TakeTheServersHeads());
  client->SetEnabled(false);
  Tick();
  EXPECT_EQ(clientPresets.CurrentPreset().GetName(), clientPresets.GetPreset(1)->GetName());
  EXPECT_FALSE(clientPresets.EffectivePreset().ReceivedFromServer);
}

}  // namespace

namespace {

// The search paths find a head's file that is not here by asking the client to fetch it, as
// the program wires them.
TEST_F(THeadConfigLoopbackTest, AHeadFileMissingHereIsFetchedThroughTheSearchPaths) {
  WriteFile(presets / "right.MOX_Warp", "right-warp");
  host.project.clear();  // no project download runs meanwhile: the fetch would wait for none
  host.findByName = true;
  SearchPathManager = std::make_unique<TSearchPathManager>(env.Dir("config"), env.Dir("prog"));
  struct TForget {
    ~TForget() { SearchPathManager.reset(); }
  } forget;
  std::vector<std::string> asked;
  SearchPathManager->OnDownloadFromServer = [&](std::string& fileName, bool foundLocally, uint32_t timeoutMs) {
    asked.push_back(fileName);
    return client->DownloadFileFromServer(fileName, timeoutMs, foundLocally, false);
  };
  ASSERT_NO_FATAL_FAILURE(TakeTheServersHeads());
  const fs::path local = root / "MOX" / "Warps" / "right.MOX_Warp";
  EXPECT_NE(std::find(asked.begin(), asked.end(), local.string()), asked.end());
  EXPECT_EQ(ReadAll(local), "right-warp") << client->DownloadInformation;
  EXPECT_EQ(clientPresets.CurrentPreset().Heads[0].WARP_Name, local.string());
}

}  // namespace
