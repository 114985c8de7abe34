/*
 * Builds head configuration messages from a server preset and feeds them to the connection
 * manager's ApplyHeadConfigMessage. The fixture's target routes the manager's two side effects,
 * fetching a file and switching multihead, into recording vectors, while the client's preset
 * manager receives the resulting preset. The tests cover a full message, a message of no heads,
 * malformed ones, and one that arrives from inside the fetch callback of another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

namespace {

using THeadCfgPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

// A server preset of two heads and a client that takes its configuration: the files it asks
// for and the output switches it makes are recorded.
struct THeadConfigApplyTest : ::testing::Test {
  THeadCfgPreset server;
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager client;
  TMOX_LANConnectionManager manager;
  THeadConfigTarget target;
  std::vector<std::string> asked;
  std::vector<bool> multihead;

  // Both heads name one warp in different spellings, with and without a folder and neither with an
  // extension, so the fetch list shows whether names are reduced before duplicates are dropped.
  // "Local" marks the preset that a refused message must leave selected.
  void SetUp() override {
    server.Name = "Wall";
    server.SetHeadCount(2);
    server.Heads[1].HeadDescription = "right";
    server.Heads[1].Offset_ViewZoomX = 0.5f;
    server.Heads[1].WARP_Enabled = true;
    server.Heads[1].WARP_Name = "E:\\Cfg\\right";
    server.Heads[0].WARP_Enabled = true;
    server.Heads[0].WARP_Name = "right";  // the same file: asked for once
    client.CurrentPreset().Name = "Local";
    target.Presets = &client;
    // The returned path is what ends up in WARP_Name, so the "/root/" prefix proves that the
    // answer is used and not the requested name.
    target.FetchFile = [this](const std::string& name) {
      asked.push_back(name);
      return "/root/" + name;
    };
    target.SetMultihead = [this](bool on) { multihead.push_back(on); };
  }
  // The announced count and the head texts are independent, so a test can make them disagree. Each
  // entry of heads indexes the server's two heads and must be 0 or 1; its order is the order in
  // the message.
  std::string Payload(int32_t count, std::vector<int32_t> heads) {
    std::string main;
    std::vector<std::string> lines;
    EXPECT_TRUE(PresetLineTexts(server, main, lines));
    std::string text = "#Name:(x) of Wall#NumHeads:" + std::to_string(count) + "#" + main;
    for (int32_t h : heads) text += lines[size_t(h)];
    return text + "]";
  }
};

TEST_F(THeadConfigApplyTest, TheHeadsBecomeTheSelectedPresetWithTheirFilesMappedAndFetchedOnce) {
  // The heads are sent in reverse: server head 1, "right", becomes client head 0.
  ASSERT_TRUE(manager.ApplyHeadConfigMessage(Payload(2, {1, 0}), target));
  EXPECT_EQ(asked, std::vector<std::string>{"right.MOX_Warp"});
  EXPECT_EQ(multihead, std::vector<bool>{true});
  const THeadCfgPreset& p = client.CurrentPreset();
  EXPECT_EQ(p.GetName(), "MOX-NET client head");
  EXPECT_EQ(p.Description, std::vector<std::string>{"(x) of Wall"});
  ASSERT_EQ(p.AdaptersCount(), 2);
  EXPECT_EQ(p.Heads[0].HeadDescription, "right");
  EXPECT_FLOAT_EQ(p.Heads[0].Offset_ViewZoomX, 0.5f);
  EXPECT_EQ(p.Heads[0].WARP_Name, "/root/right.MOX_Warp");
  EXPECT_EQ(p.Heads[1].WARP_Name, "/root/right.MOX_Warp");
  EXPECT_TRUE(p.ReceivedFromServer);
  EXPECT_EQ(client.EffectivePreset().AdaptersCount(), 2);
  // The received preset is gone: a heads-to-show change rebuilds from the manager's own copy.
  client.SetHeadsToShowCount(1);
  client.SetHeadToShow(0, 1);
  EXPECT_EQ(client.EffectivePreset().Heads[0].HeadDescription, "right");
}

TEST_F(THeadConfigApplyTest, NoHeadsSwitchMultiheadOffAndFaultyTextsChangeNothing) {
  ASSERT_TRUE(manager.ApplyHeadConfigMessage(Payload(0, {}), target));
  EXPECT_EQ(multihead, std::vector<bool>{false});
  // The valid message of no heads has recorded one switch; clearing it lets the check after the
  // loop cover the faulty texts alone.
  multihead.clear();
  std::string good = Payload(2, {1, 0});
  const std::string noMain = "#Name:(x) of Wall#NumHeads:1#<MOX_NET_PresetConfig_1.004>zz;]";
  const struct {
    const char* what;
    std::string payload;
  } cases[] = {
      {"empty", ""},
      {"no closing bracket", good.substr(0, good.size() - 1)},
      {"no head count", "#Name:(x) of Wall#]"},
      {"a count that is no number", "#Name:(x) of Wall#NumHeads:two#]"},
      {"more heads than a preset holds", Payload(101, {0})},
      {"a broken main text", noMain},
      {"fewer head texts than heads", Payload(3, {1, 0})},
  };
  // "Local" is still selected here, so the message of no heads did not replace the preset either.
  for (const auto& c : cases) {
    EXPECT_FALSE(manager.ApplyHeadConfigMessage(c.payload, target)) << c.what;
    EXPECT_EQ(client.CurrentPreset().GetName(), "Local") << c.what;
  }
  EXPECT_TRUE(multihead.empty());
  // While the program closes nothing is applied.
  target.ProgramClosing = true;
  EXPECT_FALSE(manager.ApplyHeadConfigMessage(good, target));
}

TEST_F(THeadConfigApplyTest, AConfigurationArrivingWhileOneIsAppliedIsRefused) {
  // Starts as true so that the test also fails if the callback never runs. Server head 1 is sent
  // because it has a warp enabled, which is what brings the manager to FetchFile in the middle of
  // applying.
  bool inner = true;
  const std::string payload = Payload(1, {1});
  target.FetchFile = [&](const std::string& name) {
    inner = manager.ApplyHeadConfigMessage(payload, target);
    return name;
  };
  EXPECT_TRUE(manager.ApplyHeadConfigMessage(payload, target));
  EXPECT_FALSE(inner);
  // Once done, the next one runs again.
  target.FetchFile = nullptr;
  EXPECT_TRUE(manager.ApplyHeadConfigMessage(payload, target));
  // A file the client may not write keeps the bare name.
  EXPECT_EQ(client.CurrentPreset().Heads[0].WARP_Name, "right");
}

}  // namespace
