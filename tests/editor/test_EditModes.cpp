// The edit modes and the edit lock with its password digest.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/TimelineFixture.h"
#include "foundation/Globale_ProgramState.h"
#include "project/GlobalMedia_Manager.h"

using namespace timelinetest;

namespace {

// Replaces the password question and the renderer's notification with recorders. A test fills
// answers, switches modes and then checks the mode, the questions asked and the number of mode
// events.
class EditModesTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    SetEditPasswordQueryHook([this](const std::string& caption, const std::string& prompt, std::string& entry) {
      questions.push_back(caption + "|" + prompt);
      // Without a prepared answer the question counts as cancelled. An unexpected question
      // therefore leaves the mode as it was and can still be seen in questions.
      if (answers.empty()) return false;
      const std::pair<bool, std::string> answer = answers.front();
      answers.erase(answers.begin());
      // The entry is handed over even when the answer is a cancel, so a test can show that the
      // text is ignored in that case.
      entry = answer.second;
      return answer.first;
    });
    SetRendererEditingHook([this](bool editing) { rendererEditing.push_back(editing); });
    // Counts the reports of the control, which come for refused changes as well as for accepted
    // ones.
    control_->OnEditModeChanged = [this](TMehrSpurControl*) { ++events; };
    Show();
    track_ = AddTestTrack();
  }
  void TearDown() override {
    // The hooks are global and capture this fixture, so they have to be gone before it is
    // destroyed.
    SetEditPasswordQueryHook(nullptr);
    SetRendererEditingHook(nullptr);
    // The conditions are static and outlive the control. One set by a test may hold references to
    // that test's locals and must not be called by the next.
    for (uint8_t mode : {4, 5, 8}) TMehrSpurControl::SetEditModeCondition(mode, nullptr);
    TimelineTest::TearDown();
  }

  std::vector<std::pair<bool, std::string>> answers;
  std::vector<std::string> questions;
  std::vector<bool> rendererEditing;
  int events = 0;
  TTestSpurControl* track_ = nullptr;
};

TEST_F(EditModesTest, TheTableHoldsEveryMode) {
  // The table is indexed by the mode number, so 23 rows stand for the modes 0 to 22.
  EXPECT_EQ(EditModeTable.size(), 23u);
  EXPECT_STREQ(EditModeTable[0].Description, " Mode: Playback only (Locked) ");
  EXPECT_EQ(EditModeTable[0].Cursor, crLocked);
  EXPECT_STREQ(EditModeTable[22].Description, " DMX512: Insert fade commands ");
  EXPECT_EQ(EditModeTable[22].TrackKind, 5);
  // Mode 4 drops the focused command and mode 8 does not. The test of the refused modes below sees
  // the effect for mode 4.
  EXPECT_EQ(EditModeTable[4].DropFocus, 1);
  EXPECT_EQ(EditModeTable[8].DropFocus, 0);
}

TEST_F(EditModesTest, ModesSwitchAndTheTracksTakeTheirCursors) {
  EXPECT_EQ(control_->GetEditMode(), 1);
  control_->SetEditMode(1);
  EXPECT_EQ(events, 0);  // the same mode again: nothing, not even the event
  control_->SetEditMode(2);
  EXPECT_EQ(control_->GetEditMode(), 2);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(track_->GetWantedCursor(), crMarkArea);
  control_->SetEditMode(3);
  EXPECT_EQ(track_->GetWantedCursor(), crSelectRect);
  control_->SetEditMode(12);  // an insert mode of another track kind
  // The mode is accepted although the test track is of another kind. The mismatch shows in that
  // track's cursor and does not refuse the mode.
  EXPECT_EQ(control_->GetEditMode(), 12);
  EXPECT_EQ(track_->GetWantedCursor(), crNo);
  // One call for each real change, to 2, 3 and 12. Setting mode 1 again at the start added none.
  EXPECT_EQ(rendererEditing, (std::vector<bool>{true, true, true}));
}

// Every cursor of the program's own is a cursor of its own: a drawn picture (made once) or the
// platform's cursor that fits, never the plain arrow and never another id's.
TEST_F(EditModesTest, EachOwnCursorIsAPictureOrPlatformCursorOfItsOwn) {
  std::map<int, std::string> seen;  // what each id shows -> the first resource name showing it
  std::vector<std::pair<QImage, std::string>> pictures;
  for (const TCustomCursorResource& r : CustomCursorResources) {
    const std::string name(r.ResourceName);
    SCOPED_TRACE(name);
    const QCursor c = CursorOf(r.Cursor);
    ASSERT_NE(c.shape(), Qt::ArrowCursor);
    EXPECT_TRUE(SameCursor(c, CursorOf(r.Cursor))) << "made once";
    if (c.shape() != Qt::BitmapCursor) {
      // emplace() reports false when the shape is already in the map, which means an earlier
      // resource shows the same platform cursor. The message then names that resource.
      EXPECT_TRUE(seen.emplace(int(c.shape()), name).second) << "shape shared with " << seen[int(c.shape())];
      continue;
    }
    const QImage picture = c.pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(c.hotSpot(), QPoint(0, 0));
    // The pixel lies just beside the hot spot at (0, 0), where the tip of the drawn arrow has to
    // cover the background.
    EXPECT_NE(picture.pixelColor(1, 2), QColor(Qt::transparent)) << "the arrow";
    // Compares the pixels with those of the pictures collected so far, so each pair is checked
    // once.
    for (const auto& [other, otherName] : pictures) EXPECT_NE(picture, other) << "the picture of " << otherName;
    pictures.emplace_back(picture, name);
  }
  EXPECT_GT(pictures.size(), 30u);
  EXPECT_EQ(CursorOf(crDefault).shape(), Qt::ArrowCursor);
}

// A track takes the mode's own cursor when the mode is chosen, as the pointer sees it.
TEST_F(EditModesTest, ATrackShowsTheCursorOfTheChosenMode) {
  project_->password = SilentLockMarker;  // the lock asks nothing
  // The lock comes last so that the check after the loop finds its cursor still on the track.
  for (const auto& [mode, cursor] : {std::pair{2, crMarkArea}, std::pair{3, crSelectRect}, std::pair{0, crLocked}}) {
    SCOPED_TRACE(mode);
    control_->SetEditMode(mode);
    // Choosing a mode sets the wanted cursor. This call brings it to the widget, whose cursor is
    // read next.
    track_->UpdateHeaderAndCursor();
    EXPECT_TRUE(SameCursor(track_->cursor(), CursorOf(cursor)));
    EXPECT_NE(track_->cursor().shape(), Qt::ArrowCursor);
  }
  EXPECT_EQ(track_->cursor().shape(), Qt::BitmapCursor) << "the lock is drawn";
}

TEST_F(EditModesTest, ModesWithAPreconditionAreRefusedWithoutIt) {
  TTestBoxCommand* command = project_->Add(0, kSecond, kSecond);
  project_->Store().SetFocusedCommand(command);
  control_->SetEditMode(4);  // nothing pasteable
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_EQ(events, 1);  // the refused change still reports
  EXPECT_EQ(project_->Store().GetFocusedCommand(), nullptr);  // ... and drops the focus
  control_->SetEditMode(8);
  EXPECT_EQ(control_->GetEditMode(), 1);
  bool asked = false;
  // The assignment yields true, so the condition both notes that it was asked and lets the mode
  // through.
  TMehrSpurControl::SetEditModeCondition(5, [&](TMehrSpurControl&) { return asked = true; });
  control_->SetEditMode(5);
  EXPECT_TRUE(asked);
  EXPECT_EQ(control_->GetEditMode(), 5);
}

TEST_F(EditModesTest, SilentLockAsksNothingAndLeavesNoPassword) {
  project_->password = SilentLockMarker;
  control_->SetEditMode(0);
  EXPECT_EQ(control_->GetEditMode(), 0);
  EXPECT_TRUE(questions.empty());
  // The marker is used up by the lock. It does not stay behind as a password that unlocking would
  // ask for.
  EXPECT_TRUE(project_->password.empty());
  // No password: leaving the lock asks nothing either.
  control_->SetEditMode(1);
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(std::string(SilentLockMarker).size(), 29u);
}

TEST_F(EditModesTest, ThePasswordLockHoldsAgainstAWrongEntry) {
  answers = {{true, "Secret"}};
  control_->SetEditMode(0);
  ASSERT_EQ(control_->GetEditMode(), 0);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "Lock editing with a password?|Enter a password");
  // Only the salted digest is kept.
  EXPECT_TRUE(IsEditPasswordDigest(project_->password));
  EXPECT_EQ(project_->password.find("Secret"), std::string::npos);

  // Counted from here, the three wrong entries and the cancel below make four events.
  events = 0;
  // One differs in case, one is empty and one has a trailing space: the entry is neither folded
  // nor trimmed before it is compared.
  for (const char* wrong : {"secret", "", "Secret "}) {
    answers = {{true, wrong}};
    control_->SetEditMode(1);
    EXPECT_EQ(control_->GetEditMode(), 0) << wrong;
  }
  // The right password with a cancel still keeps the lock, as the answer counts before the text
  // does.
  answers = {{false, "Secret"}};  // cancelled
  control_->SetEditMode(2);
  EXPECT_EQ(control_->GetEditMode(), 0);
  EXPECT_EQ(events, 4);  // every refusal reports the mode that stays
  EXPECT_EQ(questions.back(), "Password check|Enter the password to disable locked-mode");

  answers = {{true, "Secret"}};
  control_->SetEditMode(1);
  EXPECT_EQ(control_->GetEditMode(), 1);
}

TEST_F(EditModesTest, LockingWithAnEmptyEntrySetsNoPasswordAndCancelKeepsTheMode) {
  answers = {{false, "x"}};
  control_->SetEditMode(0);
  EXPECT_EQ(control_->GetEditMode(), 1);
  answers = {{true, ""}};
  control_->SetEditMode(0);
  EXPECT_EQ(control_->GetEditMode(), 0);
  EXPECT_TRUE(project_->password.empty());
  // Emptied so that the last check covers unlocking alone and not the two questions asked while
  // locking.
  questions.clear();
  control_->SetEditMode(1);
  EXPECT_EQ(control_->GetEditMode(), 1);
  EXPECT_TRUE(questions.empty());
}

TEST_F(EditModesTest, LockingDeselectsAndSetsTheEnginesLockedFlag) {
  // The engine lives on the stack, so the global pointer has to be cleared again before the test
  // returns.
  TGlobalMediaManager engine(false, TEngineOutputManagers{}, false);
  GlobalMediaManager.store(&engine);
  TTestBoxCommand* command = project_->Add(0, kSecond, kSecond);
  project_->Store().SelectCommand(command);
  project_->password = SilentLockMarker;
  control_->SetEditMode(0);
  EXPECT_TRUE(engine.LowerUiPriority);
  EXPECT_EQ(project_->Store().SelectedCount(), 0);
  EXPECT_EQ(track_->GetWantedCursor(), crLocked);
  control_->SetEditMode(1);
  EXPECT_FALSE(engine.LowerUiPriority);
  GlobalMediaManager.store(nullptr);
}

TEST(EditPasswordDigest, SaltedOneWayAndCaseSensitive) {
  const std::string a = EditPasswordDigest("Show 2024");
  const std::string b = EditPasswordDigest("Show 2024");
  // Two digests of one password differ, so they cannot be compared as strings.
  // EditPasswordMatches() has to be given the entry and the stored digest.
  EXPECT_NE(a, b);  // a new salt each time
  EXPECT_TRUE(EditPasswordMatches("Show 2024", a));
  EXPECT_TRUE(EditPasswordMatches("Show 2024", b));
  EXPECT_FALSE(EditPasswordMatches("show 2024", a));
  EXPECT_FALSE(EditPasswordMatches("Show 2024", "Show 2024"));  // a password text is no digest
  EXPECT_TRUE(IsEditPasswordDigest(a));
  EXPECT_FALSE(IsEditPasswordDigest("Show 2024"));
  EXPECT_FALSE(IsEditPasswordDigest(SilentLockMarker));
  // The prefix and the separators alone do not make a digest: this text has both and is still
  // refused.
  EXPECT_FALSE(IsEditPasswordDigest("pbkdf2-sha256$0$00$00"));
}

}  // namespace
