// The control track on the timeline: one class for the commands and the tracks, cues made
// with the mouse (one undo step each), their drawing and texts, the header's enable button
// and comment, the hint, and a project with its control track saved and opened again.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <map>

#include "ControlFormsTestSupport.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/MehrSpur_Projekt.h"
#include "support/CommandEdits.h"
#include "support/ProgramCommandClasses.h"

using namespace controlformstest;

namespace {

using ControlSpurControlTest = ControlTrackTest;

TEST_F(ControlSpurControlTest, CommandsAndTracksNameOneRegisteredClass) {
  const TTrackClassDescriptor* trackClass = &TControlSpurControl::ClassDescriptor();
  EXPECT_EQ(TControlCommand::ClassDescriptor().GetSpurControlClass(), trackClass);
  EXPECT_EQ(&ControlSpurControlClass(), trackClass);
  EXPECT_EQ(FindTrackClassByName("TControlSpurControl"), trackClass);
  EXPECT_EQ(SpurControlClassOf(trackClass), trackClass);
  EXPECT_EQ(&track_->TrackClass(), trackClass);
  EXPECT_TRUE(trackClass->InheritsFrom(&TCustomSpurControl::ClassDescriptor()));
  EXPECT_TRUE(trackClass->InheritsFrom(&CustomSpurControlClass()));
  EXPECT_EQ(TControlSpurControl::ClassDescriptor().GetTrackTypeName(), "Control");
  EXPECT_EQ(TControlSpurControl::ClassDescriptor().GetMaxTrackAddress(), 0);

  // The timeline finds the track of a cue, and the track shows the cue's list.
  TControlCommand* cue = Cue(2 * kSecond, caPause);
  EXPECT_EQ(control_->FindTrack(cue->GetSpurControlClass(), 0, false), track_);
  EXPECT_EQ(track_->GetCommandListByIndex(0, 0), cue->CommandList());

  // At the unit's end the plain class stands in again, under the same name.
  FinalizeUnit_Control_SpurControl();
  EXPECT_NE(&ControlSpurControlClass(), trackClass);
  EXPECT_EQ(FindTrackClassByName("TControlSpurControl"), &ControlSpurControlClass());
  EXPECT_FALSE(ControlSpurControlClass().CanCreate());
  InitUnit_Control_SpurControl();
  EXPECT_EQ(&ControlSpurControlClass(), trackClass);
}

// In the insert mode the pointer over the track shows the insert cursor, drawn for it; back in
// normal editing the arrow.
TEST_F(ControlSpurControlTest, ThePointerOverTheTrackShowsTheInsertModesCursor) {
  control_->SetEditMode(18);
  track_->EditModeChanged();
  Move(track_, X(3 * kSecond), 40);
  EXPECT_EQ(track_->cursor().shape(), Qt::BitmapCursor);
  EXPECT_TRUE(SameCursor(track_->cursor(), CursorOf(crInsertControlCommands)));
  control_->SetEditMode(1);
  track_->EditModeChanged();
  Move(track_, X(4 * kSecond), 40);
  EXPECT_EQ(track_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ControlSpurControlTest, EachCueInsertedWithTheMouseIsOneUndoStep) {
  control_->SetEditMode(18);
  track_->EditModeChanged();
  const int32_t x1 = X(3 * kSecond), x2 = X(6 * kSecond);
  // Ctrl keeps the insert mode and opens no editor.
  ClickTrack(x1, Qt::ControlModifier);
  ASSERT_EQ(Cues().size(), 1u);
  EXPECT_EQ(Cues()[0]->StartTime(), 3 * kSecond);
  EXPECT_TRUE(Cues()[0]->IsSelected());
  EXPECT_EQ(Cues()[0]->GetComment(), "");
  EXPECT_EQ(Store().GetFocusedCommand(), Cues()[0]);
  EXPECT_EQ(UndoCount(), 2) << "the state before and after: one step";
  EXPECT_EQ(LastUndoDescription(), "Control-track: Create command");
  EXPECT_EQ(control_->GetEditMode(), 18);
  EXPECT_FALSE(IsCommandEditorOpen());

  ClickTrack(x2, Qt::ControlModifier);
  ASSERT_EQ(Cues().size(), 2u);
  EXPECT_EQ(Cues()[1]->StartTime(), 6 * kSecond);
  EXPECT_EQ(UndoCount(), 4);

  // Without Ctrl the mode returns to normal editing and the cue's editor opens.
  ClickTrack(X(9 * kSecond));
  ASSERT_EQ(Cues().size(), 3u);
  EXPECT_EQ(UndoCount(), 6);
  EXPECT_EQ(control_->GetEditMode(), 1);
  ASSERT_TRUE(IsCommandEditorOpen());
  auto* dialog = dynamic_cast<TForm_ControlCommandEditor*>(OpenCommandEditorDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Command, Cues()[2]);
  delete dialog;

  // Each step undoes one cue.
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(Cues().size(), 2u);
  project_->UndoManager().Undo(1);
  Store().RebuildIndexes(true, true);
  EXPECT_EQ(Cues().size(), 1u);
}

// A cue inserted before others renumbers them: what the track shows is what the store holds.
TEST_F(ControlSpurControlTest, AnInsertedCueRenumbersTheCuesAfterItOnScreen) {
  track_->window()->resize(1000, 800);
  control_->resize(1000, 800);
  track_->window()->show();
  Cue(1 * kSecond, caPause, "one");
  Cue(5 * kSecond, caPause, "two");
  Cue(8 * kSecond, caPause, "three");
  control_->InvalidateTracks(false, false);
  Settle();
  ASSERT_TRUE(timelinetest::DifferingColumns(timelinetest::OnScreen(track_), timelinetest::FreshPaint(track_)).empty());
  control_->SetEditMode(18);
  track_->EditModeChanged();
  ClickTrack(X(3 * kSecond), Qt::ControlModifier);
  ASSERT_EQ(Cues().size(), 4u);
  Settle();
  const std::vector<int> stale =
      timelinetest::DifferingColumns(timelinetest::OnScreen(track_), timelinetest::FreshPaint(track_));
  EXPECT_TRUE(stale.empty()) << stale.size() << " columns stale from x " << (stale.empty() ? 0 : stale[0]);
}

TEST_F(ControlSpurControlTest, APressOnACueInInsertModeMovesItInsteadOfMakingAnother) {
  TControlCommand* cue = Cue(3 * kSecond, caPause);
  control_->SetEditMode(18);
  Drag(track_, QPoint(X(3 * kSecond), 40), QPoint(X(3 * kSecond) + 50, 40));
  EXPECT_EQ(Cues().size(), 1u);
  EXPECT_EQ(cue->StartTime(), 3 * kSecond + 50 * kPixel);
  EXPECT_EQ(cue->Duration(), 0);
  EXPECT_EQ(control_->GetEditMode(), 1) << "the insert mode is a one-shot tool";
  EXPECT_FALSE(IsCommandEditorOpen());
}

TEST_F(ControlSpurControlTest, TheTextLinesOfACue) {
  TControlCommand* cue = Cue(1 * kSecond, caGotoIDAndStart, "First line\r\nSecond line", "12");
  cue->SetGotoID("3");
  cue->SetOnJumpHereExecuteCommand(".START");
  cue->SetOnGotoFrom_SyncToVideoEnd(true);
  cue->SetFreezeScreenFadeDurationMS(500);
  EXPECT_EQ(ControlCommandTextLines(*cue),
            (std::vector<std::string>{"#0 First line", "Second line", "[ID: 12]", "[Goto ID: 3  and START]",
                                      "[On jump here: .START]", "[On start from here: Sync to looping video end]",
                                      "[On goto from here: Sync to looping video end]", "[Freeze-screen: Auto@500ms]"}));
  // The plain cue: its number and the default video sync; no freeze line when it is off.
  TControlCommand* plain = Cue(2 * kSecond, caNoAction);
  plain->SetFreezeScreenEnabledMode(fsOff);
  EXPECT_EQ(ControlCommandTextLines(*plain),
            (std::vector<std::string>{"#1 ", "[On start from here: Sync to looping video end]"}));
  // An execute action shows its command; an enable mode out of range reads as "Global".
  plain->SetAction(caExecuteCommand);
  plain->SetGotoID(".STOP");
  plain->SetOnContinue_SyncToVideoEnd(false);
  plain->SetFreezeScreenEnabledMode(7);
  EXPECT_EQ(ControlCommandTextLines(*plain),
            (std::vector<std::string>{"#1 ", "[CMD: .STOP]", "[Freeze-screen: Global@-1ms]"}));
  EXPECT_EQ(FormatControlActionText(caStop, "x"), "STOPx");
  EXPECT_EQ(FormatControlActionText(caGotoIDAndPause, "7"), "Goto ID: 7  and PAUSE");
}

TEST_F(ControlSpurControlTest, ACueDrawsItsLineAndPictureAndItsTextsUpToTheNextCue) {
  const std::string longComment(200, 'W');
  TControlCommand* first = Cue(1 * kSecond, caPause, longComment);
  TControlCommand* last = Cue(4 * kSecond, caStop, longComment);
  const QColor background(128, 128, 128);
  // Draws one cue alone into an image of the track's size.
  auto draw = [&](TControlCommand* cue) {
    QImage image(track_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    TTrackCanvas canvas(painter, image.rect());
    TCommandStoreAccess access(&Store(), false);
    track_->DrawControlCommand(*cue, 0, canvas);
    return image;
  };
  auto textIn = [&](const QImage& image, int from, int to) {
    for (int x = std::max(0, from); x < std::min(to, image.width()); ++x)
      for (int y = 1; y < 16; ++y)
        if (image.pixelColor(x, y) != background) return true;
    return false;
  };
  const int x1 = track_->TimeToPixel(false, first->StartTime());
  const int x2 = track_->TimeToPixel(false, last->StartTime());

  QImage image = draw(first);
  EXPECT_EQ(image.pixelColor(x1, 60), QColor(255, 255, 255)) << "the line of a cue that is not selected";
  EXPECT_NE(image.pixelColor(x1 + 4, 8), background) << "the picture of its action";
  EXPECT_TRUE(textIn(image, x1 + 18, x2));
  EXPECT_FALSE(textIn(image, x2 + 1, image.width())) << "the texts stop at the next cue";

  // The last cue's texts reach past the track's width (they are clipped only by it).
  image = draw(last);
  EXPECT_TRUE(textIn(image, x2 + 18, image.width()));

  Store().SelectCommand(first);
  image = draw(first);
  EXPECT_EQ(image.pixelColor(x1, 60), QColor(255, 0, 0)) << "a selected cue's line is red";
}

TEST_F(ControlSpurControlTest, TheHeaderShowsTheEnabledStateAndTheCommentAtTheLocator) {
  EXPECT_EQ(track_->GetEnableGlyph(), 1);
  EXPECT_EQ(track_->GetEnableButton()->toolTip(), "Enable or disable this track");
  EXPECT_EQ(track_->GetNameButton()->text(), "Control-track");
  EXPECT_FALSE(track_->GetNameButton()->isEnabled());
  track_->GetEnableButton()->click();
  EXPECT_FALSE(manager_->GetEnabled());
  EXPECT_FALSE(track_->IsTrackEnabled());
  EXPECT_EQ(track_->GetEnableGlyph(), 0);
  track_->GetEnableButton()->click();
  EXPECT_TRUE(manager_->GetEnabled());
  EXPECT_EQ(track_->GetEnableGlyph(), 1);

  Cue(1 * kSecond, caNoAction, "Opening\r\nwith two lines");
  Cue(5 * kSecond, caPause, "Pause here");
  control_->SetLocator(3 * kSecond);
  track_->UpdateHeaderAndCursor();
  EXPECT_EQ(track_->GetCommentLabel()->text(), "Opening\nwith two lines");
  control_->SetLocator(5 * kSecond);
  track_->UpdateHeaderAndCursor();
  EXPECT_EQ(track_->GetCommentLabel()->text(), "Pause here");
  EXPECT_EQ(track_->GetCommentLabel()->toolTip(), "Comment at locator-position");
  // Placed below the buttons, as wide as the header.
  EXPECT_EQ(track_->GetCommentLabel()->geometry().topLeft(), QPoint(3, 19));
  EXPECT_TRUE(track_->GetCommentLabel()->isVisible());
}

TEST_F(ControlSpurControlTest, TheHintOfACueNamesItsActionAndID) {
  TControlCommand* cue = Cue(2 * kSecond, caPause, "", "7");
  Move(track_, X(cue->StartTime()), 40);
  EXPECT_EQ(Store().GetFocusedCommand(), cue);
  const std::string hint = track_->GetMouseHint();
  EXPECT_NE(hint.find("\r\nAction: PAUSE"), std::string::npos) << hint;
  EXPECT_NE(hint.find("\r\nID: 7"), std::string::npos) << hint;
  EXPECT_EQ(cue->GetHintText(0, 0xFF), "") << "no hint without a mouse action";
}

TEST_F(ControlSpurControlTest, TheControlTrackAndItsCuesSurviveSavingAndOpening) {
  TControlCommand* cue = Cue(2 * kSecond, caGotoIDAndPause, "Back\r\nto the start\r\nthird line", "4");
  cue->SetGotoID("1");
  cue->SetFreezeScreenEnabledMode(fsOn);
  Cue(1 * kSecond, caNoAction, "Start", "1");
  ASSERT_TRUE(project_->SaveToFile(control_));

  // Opened in a new timeline: the control track comes back with its cues.
  project_->DetachControl();
  const std::string file = project_->GetFileName();
  project_.reset();
  QWidget sheet;
  TMehrSpurControl* timeline = nullptr;
  std::unique_ptr<TMehrSpurProjekt> reopened = OpenProjectFile(file, sheet, timeline);
  ASSERT_TRUE(reopened);
  TControlSpurControl* track = nullptr;
  for (int32_t i = 0; i < timeline->GetTrackCount(); ++i)
    if (auto* t = dynamic_cast<TControlSpurControl*>(timeline->GetTrack(i))) track = t;
  ASSERT_NE(track, nullptr);
  TCommandList* list = reopened->Store().GetCommandList(&TControlCommand::ClassDescriptor(), 0, false);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 2);
  auto* back = dynamic_cast<TControlCommand*>(list->At(1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->StartTime(), 2 * kSecond);
  EXPECT_EQ(back->GetAction(), caGotoIDAndPause);
  EXPECT_EQ(back->GetGotoID(), "1");
  EXPECT_EQ(back->GetID(), "4");
  EXPECT_EQ(back->GetFreezeScreenEnabledMode(), fsOn);
  EXPECT_EQ(back->GetComment(), "Back\r\nto the start\r\nthird line");
  reopened->DetachControl();
}

TEST_F(ControlSpurControlTest, TheDemoShowOpensWithItsCuesOnTheControlTrack) {
  project_->DetachControl();
  project_.reset();
  QWidget sheet;
  TMehrSpurControl* timeline = nullptr;
  std::unique_ptr<TMehrSpurProjekt> demo = OpenProjectFile(DemoShowCopy(), sheet, timeline);
  ASSERT_TRUE(demo);
  ASSERT_EQ(timeline->GetTrackCount(), 1);
  EXPECT_NE(dynamic_cast<TControlSpurControl*>(timeline->GetTrack(0)), nullptr);
  TCommandList* list = demo->Store().GetCommandList(&TControlCommand::ClassDescriptor(), 0, false);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size(), 5);
  std::vector<uint8_t> actions;
  for (int32_t i = 0; i < list->Size(); ++i) actions.push_back(static_cast<TControlCommand*>(list->At(i))->GetAction());
  EXPECT_EQ(actions, (std::vector<uint8_t>{caNoAction, caPause, caNoAction, caGotoIDAndStart, caPause}));
  EXPECT_EQ(static_cast<TControlCommand*>(list->At(3))->GetGotoID(), "3");
  EXPECT_EQ(static_cast<TControlCommand*>(list->At(2))->GetID(), "3");
  demo->DetachControl();
}

// With every command class of the program known, each of the demo's commands loads into
// the class and address its section names, none is dropped, and the 3D objects carry what
// they show (a picture, a text, a clip on a texture) with the fades that make them visible.
TEST_F(ControlSpurControlTest, TheDemoShowLoadsEveryCommandIntoItsClassAndAddress) {
  project_->DetachControl();
  project_.reset();
  RegisterCommandClasses(ProgramCommandClasses());
  // The media objects of the 3D objects are freed by their manager, as in the program.
  InitializeStreamingMediaUnit();
  QWidget sheet;
  TMehrSpurControl* timeline = nullptr;
  std::unique_ptr<TMehrSpurProjekt> demo = OpenProjectFile(DemoShowCopy(), sheet, timeline);
  ASSERT_TRUE(demo);

  std::map<std::pair<int32_t, int32_t>, int> loaded;  // (type, address) -> commands
  std::vector<TLumaGRIDObjectLoadObjectCommand*> objects;
  ForEachLiveCommand(demo->Store(), [&](TCustomCommand* c) {
    ++loaded[{c->Descriptor().GetCommandTypeID(), c->Address()}];
    if (auto* o = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(c)) objects.push_back(o);
  });
  const std::map<std::pair<int32_t, int32_t>, int> expected = {
      {{9, 0}, 5},                              // control cues
      {{2, 0}, 2},  {{3, 0}, 4},                // wave references and volume points
      {{5, 0}, 3},  {{6, 0}, 1}, {{7, 0}, 1}, {{8, 0}, 1},  // projector: fades, flash, slide, shutter
      {{10, 1}, 3},                             // relay adapter
      {{88, 0}, 2}, {{88, 1}, 2}, {{88, 2}, 2},  // DMX channels
      {{73, 0}, 1},                             // 3D background
      {{13, 0}, 1}, {{14, 0}, 1}, {{17, 0}, 2}, {{18, 0}, 1},  // picture object
      {{13, 1}, 1}, {{14, 1}, 1}, {{17, 1}, 1}, {{18, 1}, 1},  // text object
      {{13, 2}, 1}, {{14, 2}, 1}, {{17, 2}, 1}, {{18, 2}, 1},  // clip object
  };
  EXPECT_EQ(loaded, expected);
  int sections = 0;
  for (const auto& [key, count] : expected) sections += count;
  EXPECT_EQ(sections, 40) << "every [Command_n] of the file";

  ASSERT_EQ(objects.size(), 3u);
  std::sort(objects.begin(), objects.end(), [](auto* a, auto* b) { return a->Address() < b->Address(); });
  EXPECT_EQ(objects[0]->GetImageFileName(0), "Demo_Picture.png");
  EXPECT_EQ(objects[0]->LayoutType(), 0);
  EXPECT_EQ(objects[1]->LayoutType(), 2);
  EXPECT_EQ(objects[1]->SurfaceFontText(), "Demo show");
  EXPECT_TRUE(objects[2]->HasVideoStream());
  EXPECT_EQ(std::filesystem::path(objects[2]->MediaData()->GetSourceName()).filename(), "Demo_Clip.avi");
  EXPECT_FALSE(objects[2]->HasAudioStream());
  EXPECT_TRUE(objects[2]->GetVideoPlayback(0));
  for (TLumaGRIDObjectLoadObjectCommand* o : objects) {
    EXPECT_GE(o->GetStartTime(), 0) << "loaded from the show's start at the earliest";
    EXPECT_TRUE(o->DrawObject());
    // Colour and alpha start at 0: each object has both faded up inside its own span.
    for (const TCommandClassDescriptor* fade : {static_cast<const TCommandClassDescriptor*>(
                                                    &TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor()),
                                                static_cast<const TCommandClassDescriptor*>(
                                                    &TLumaGRIDObjectFadeColorACommand::ClassDescriptor())}) {
      TCommandList* list = demo->Store().GetCommandList(fade->GetListClass(), o->Address(), false);
      ASSERT_NE(list, nullptr) << fade->ClassName() << " at " << o->Address();
      auto* first = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(list->At(0));
      ASSERT_NE(first, nullptr);
      for (int32_t v = 0; v < first->GetValueCount(); ++v) EXPECT_GT(first->GetValue(v), 0.0f);
      TLumaGRIDObjectLoadObjectCommand* owner = nullptr;
      EXPECT_TRUE(first->FindOwnLoadObjectCommand(owner));
      EXPECT_EQ(owner, o);
    }
  }
  demo->DetachControl();
  demo.reset();
  FinalizeStreamingMediaUnit();
}

}  // namespace
