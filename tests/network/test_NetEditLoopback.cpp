// The played project's edit steps reach the NET-editing clients: project, engine, server and
// a loopback client together.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MoxNetServerFixture.h"
#include "project/ProjectTestSupport.h"

namespace {

// Joins two test fixtures: it derives from the project's one and holds the server's one as an
// object, whose SetUp and TearDown it therefore has to call itself.
struct NetEditLoopbackTest : projecttest::ProjectTestBase {
  struct TServerSide : moxtest::TMoxNetServerTest {
    // Needed only so that the fixture can be created as an object; the test runner never runs it.
    void TestBody() override {}
  };
  std::unique_ptr<TServerSide> net;

  void SetUp() override {
    ProjectTestBase::SetUp();
    net = std::make_unique<TServerSide>();
    net->SetUp();
  }
  void TearDown() override {
    // The engine has to let go of its pointer before the server is freed, and the server goes
    // before the project side is taken down. The server's own fixture comes last.
    engine_->SetMoxNetServer(nullptr);
    net->server.reset();
    ProjectTestBase::TearDown();
    net->TearDown();
    net.reset();
  }
  // The messages "^SendNETEditExecute=" that arrived, their payloads in order.
  static std::vector<std::string> EditSteps(const moxtest::TFakeClient& c) {
    std::vector<std::string> steps;
    const std::string name = "^SendNETEditExecute=";
    for (size_t at = c.received.find(name); at != std::string::npos; at = c.received.find(name, at + 1)) {
      const size_t from = at + name.size();
      steps.push_back(c.received.substr(from, c.received.find(moxnet::kTerminator, from) - from));
    }
    return steps;
  }
};

TEST_F(NetEditLoopbackTest, SavedUndoneAndRedoneStepsOfThePlayedProjectReachTheClient) {
  // Two copies of the same file, so the projects differ only in which one the engine plays.
  auto played = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Played.MOX_Project_ORVEL"));
  auto other = Load(CopyFixture("project_v4_97.MOX_Project_ORVEL", "Other.MOX_Project_ORVEL"));
  ASSERT_TRUE(played->loaded && other->loaded);
  engine_->SetActiveMehrSpurControl(played->timeline.get());
  ASSERT_EQ(engine_->ActiveStore(), &played->project->Store());
  played->timeline->EditMode = other->timeline->EditMode = 1;

  net->host.project = played->project->GetFileName();
  net->Define(0, "EDITOR", "127.0.0.2");
  net->Start();
  // Only possible after Start, when the server exists.
  engine_->SetMoxNetServer(net->server.get());
  moxtest::TFakeClient editor("127.0.0.2");
  net->Handshake(editor, "EDITOR", TMOXLANServer::BuildIdentification(""));
  net->StepFor(2100);

  TUndo_Manager& undo = played->project->UndoManager();
  undo.SaveUndoVersion("Edit", true, false, false);
  undo.SaveUndoVersion("Edit", false, true, false);
  ASSERT_EQ(undo.UndoCount(), 2);
  ASSERT_TRUE(WaitFor([&] { return !EditSteps(editor).empty(); })) << editor.received;
  const std::vector<std::string> afterSave = EditSteps(editor);
  // The payload is the undo count and the write slot, as "count;slot", so two saved versions begin
  // with "2;".
  EXPECT_EQ(afterSave.back().substr(0, 2), "2;") << afterSave.back();

  // An edit of a project that is not played sends nothing.
  other->project->UndoManager().SaveUndoVersion("Edit", true, false, false);
  other->project->UndoManager().SaveUndoVersion("Edit", false, true, false);
  // Time in which a wrongly sent step would arrive.
  net->StepFor(300);
  EXPECT_EQ(EditSteps(editor), afterSave);

  undo.Undo(1);
  // The received steps add up, so a longer list is the sign of a new one.
  ASSERT_TRUE(WaitFor([&] { return EditSteps(editor).size() > afterSave.size(); }));
  EXPECT_EQ(EditSteps(editor).back(), std::to_string(undo.UndoCount()) + ";" + std::to_string(undo.WriteSlot()));
  // Redone, the project is where the save left it: the clients get the same step again.
  undo.Redo(1);
  // The undo has added at least one step, hence the + 1 for the redo.
  ASSERT_TRUE(WaitFor([&] { return EditSteps(editor).size() > afterSave.size() + 1; }));
  EXPECT_EQ(EditSteps(editor).back(), afterSave.back());
}

}  // namespace
