// The automatic selection of the commands that follow a load-object command: which end
// each command of its object follows for a drag of the start, the end or the whole, groups
// with and without Alt and Ctrl, the cancel by a mouse move, the 10 s budget, and the run
// holding the store for itself.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "project/InteractiveEditing.h"

namespace {

using namespace lumagridtracktest;
using TAscLoad = TLumaGRIDObjectLoadObjectCommand;
using TAscPosition = TLumaGRIDObjectFadePositionCommand;

// Reads the keys as the test host does; sees whether the store is held exclusively while
// the run reads them, and can act then (the run's first moment inside the store).
class TAscProbeHost : public TTestEditingHost {
 public:
  bool IsAltKeyDown() override {
    exclusiveSeen = store && store->AccessManager().ExclusiveActive();
    if (duringRun) duringRun();
    return TTestEditingHost::IsAltKeyDown();
  }
  TCommandListmanager* store = nullptr;
  bool exclusiveSeen = false;
  std::function<void()> duringRun;
};

class LumaGRIDAutoSelectTest : public LumaGRIDEditingTest {
 protected:
  void SetUp() override {
    LumaGRIDEditingTest::SetUp();
    probe_.store = &Store();
    SetCommandEditingHost(&probe_);
    // Body 8..16 s, loaded from 5 s, fade-in to 10 s, fade-out from 14 s.
    load_ = AddObject(4, 8 * kSecond, 8 * kSecond);
    for (const auto& [name, start, length] : {std::tuple{"in", 85, 10}, {"into body", 90, 20}, {"body", 110, 20},
                                              {"into fade-out", 130, 20}, {"out", 145, 10}})
      fades_[name] = Add<TAscPosition>(4, start * kSecond / 10, length * kSecond / 10);
    Select({load_});
    Store().SetFocusedCommand(load_);
  }
  void TearDown() override {
    SetCommandEditingHost(&host_);
    LumaGRIDEditingTest::TearDown();
  }
  // The in-progress mode of each command (0: not in progress).
  uint8_t ModeOf(TCustomCommand* command) {
    return command->InProgress() ? command->InProgress()->Mode : 0;
  }
  std::map<std::string, uint8_t> FadeModes() {
    std::map<std::string, uint8_t> modes;
    for (const auto& [name, fade] : fades_) modes[name] = ModeOf(fade);
    return modes;
  }
  bool Logged(const std::string& text) {
    FlushProgramLog();
    for (const std::string& line : ProgramLogLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TAscProbeHost probe_;
  TAscLoad* load_ = nullptr;
  std::map<std::string, TAscPosition*> fades_;
};

TEST_F(LumaGRIDAutoSelectTest, EachCommandFollowsTheEndOfTheObjectItLiesIn) {
  struct {
    int32_t mode;
    uint8_t object;
    std::map<std::string, uint8_t> fades;  // 1 moved, 2 its start moves, 3 its end moves
  } const cases[] = {
      {MouseActionLoadObjectScaleFadeInStart, 2,
       {{"in", 1}, {"into body", 2}, {"body", 0}, {"into fade-out", 0}, {"out", 0}}},
      {MouseActionMoveDuration, 3, {{"in", 0}, {"into body", 0}, {"body", 0}, {"into fade-out", 3}, {"out", 1}}},
      {MouseActionMoveCommands, 1, {{"in", 1}, {"into body", 1}, {"body", 1}, {"into fade-out", 1}, {"out", 1}}},
  };
  for (const auto& c : cases) {
    ClearProgramLogLines();
    AutoSelectCommands(*load_, c.mode, objects_[4]);
    EXPECT_EQ(ModeOf(load_), c.object) << c.mode;
    EXPECT_EQ(FadeModes(), c.fades) << c.mode;
    EXPECT_TRUE(Logged("ASC finished OK...")) << c.mode;
  }
  EXPECT_TRUE(probe_.exclusiveSeen) << "the run holds the store for itself";
}

TEST_F(LumaGRIDAutoSelectTest, GroupsAreFollowedUnlessAltIsHeldAndWithCtrlWithoutFurtherObjects) {
  // The body's command is grouped with a command inside the object of address 7.
  TAscLoad* other = AddObject(7, 10 * kSecond, 4 * kSecond);
  TAscPosition* partner = Add<TAscPosition>(7, 11 * kSecond, 1 * kSecond);
  Select({fades_["body"], partner});
  Store().GroupSelected(false, "");
  Select({load_});
  Store().SetFocusedCommand(load_);
  struct {
    Qt::KeyboardModifiers keys;
    uint8_t partner, other;
  } const cases[] = {{{}, 1, 1}, {Qt::AltModifier, 0, 0}, {Qt::AltModifier | Qt::ControlModifier, 1, 0}};
  for (const auto& c : cases) {
    SetKeyboardModifiersForTests(c.keys);
    AutoSelectCommands(*load_, MouseActionMoveCommands, objects_[4]);
    EXPECT_EQ(ModeOf(partner), c.partner) << c.keys.toInt();
    EXPECT_EQ(ModeOf(other), c.other) << c.keys.toInt();
  }
  SetKeyboardModifiersForTests(std::nullopt);
}

TEST_F(LumaGRIDAutoSelectTest, AMouseMoveWithoutButtonsCancelsAndTheBudgetFailsOnce) {
  probe_.duringRun = [] { SetCursorPosForTests(CurrentCursorPos() + QPoint(6, 5)); };
  AutoSelectCommands(*load_, MouseActionMoveCommands, objects_[4]);
  EXPECT_TRUE(Logged("ASC canceled..."));
  EXPECT_EQ(ModeOf(fades_["out"]), 0) << "nothing after the cancel";
  // A run past its 10 s.
  probe_.duringRun = [this] { Wait(10001); };
  dialogs_.messages.clear();
  AutoSelectCommands(*load_, MouseActionMoveCommands, objects_[4]);
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{"BuildCommandsInProgress failed|Needed too long! (Endless recursive call?!)"});
  EXPECT_EQ(dialogs_.lastTimeOutMs, 20000u);
  EXPECT_EQ(ModeOf(fades_["body"]), 0);
}

}  // namespace

namespace {

TEST_F(LumaGRIDAutoSelectTest, DraggingTheStartHandleTakesTheFadeInsCommandsAlong) {
  const QPoint handle = LoadObjectHandles(*load_, *objects_[4]).Start.center();
  // The press puts the pointer on the start; 1 s later from there.
  Drag(objects_[4], handle, QPoint(X(9 * kSecond), handle.y()));
  Settle();
  EXPECT_NEAR(double(load_->StartTime()), double(9 * kSecond), double(kPixel));
  EXPECT_EQ(load_->GetFadeInEndTime(), 10 * kSecond) << "the fade-in's end stays";
  EXPECT_GT(fades_["in"]->StartTime(), 85 * kSecond / 10) << "scaled with the start";
  EXPECT_GT(fades_["into body"]->StartTime(), 9 * kSecond);
  EXPECT_EQ(fades_["into body"]->StartTime() + fades_["into body"]->Duration(), 11 * kSecond) << "its end stays";
  EXPECT_EQ(fades_["body"]->StartTime(), 11 * kSecond);
  EXPECT_EQ(fades_["into fade-out"]->StartTime(), 13 * kSecond);
  EXPECT_EQ(fades_["out"]->StartTime(), 145 * kSecond / 10);
  EXPECT_EQ(LastUndoDescription(), "LoadObject command: Scale fade-in-area startpos");
}

}  // namespace
