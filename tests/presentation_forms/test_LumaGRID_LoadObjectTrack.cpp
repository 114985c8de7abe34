// The load-object command on an object track: the texts and hint of a connected object,
// the handles a press starts on, the preload and media-button drags over the selected objects,
// and the press that waits for the store's exclusive access before it edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <atomic>
#include <thread>

#include "foundation/InputState.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "project/BaseSpurControl.h"
#include "project/InteractiveEditing.h"
#include "project/MehrSpur_Projekt.h"
#include "renderer/KEL_Renderer_Types.h"

namespace {

using namespace lumagridtracktest;
using TLoadCommand = TLumaGRIDObjectLoadObjectCommand;

// Presses and drags are sent to the track in editing mode, which SetUp switches on after the base
// set-up because it needs control_. The tests place their mouse points with LoadObjectHandles, X
// and LoadRowY rather than fixed pixels, so they follow the layout.
class LumaGRIDLoadObjectTrackTest : public LumaGRIDEditingTest {
 protected:
  void SetUp() override {
    LumaGRIDEditingTest::SetUp();
    control_->SetEditMode(EditModeEditing);
  }
  // The selected, focused object whose handles a press finds.
  TLoadCommand* FocusedObject(int32_t address, int64_t start, int64_t duration) {
    // The new command becomes the whole selection and the focused command. Both are set, since the
    // tests that press handles rely on finding them on a selected and focused object.
    TLoadCommand* load = AddObject(address, start, duration);
    Select({load});
    Store().SetFocusedCommand(load);
    return load;
  }
  int32_t LoadRowY(int32_t address) { return RowY(objects_[address], TLoadCommand::ClassDescriptor()); }
  // A press; the mouse action it entered; the release.
  uint8_t PressAt(int32_t address, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    TLumaGRIDObjectSpurControl* track = objects_[address];
    Move(track, point.x(), point.y());
    Press(track, point.x(), point.y(), button);
    // The action is read while the button is still down, so the result is what the press entered
    // and not what the release leaves behind.
    const uint8_t action = control_->GetMouseAction();
    Release(track, point.x(), point.y(), button);
    Settle();
    return action;
  }
};

TEST_F(LumaGRIDLoadObjectTrackTest, OnlyARealConnectionDrawsAnotherDevicesObject) {
  TLoadCommand* load = AddObject(5, 8 * kSecond, 4 * kSecond);
  // The connection is relative to the object's own address: 2 on device 5 means device 7. An
  // offset of 0 would be the object itself and counts as no connection, just like
  // LumaGRIDNotConnected.
  struct {
    int32_t connection;
    bool drawsOther;
  } const cases[] = {{2, true}, {0, false}, {LumaGRIDNotConnected, false}};
  for (const auto& c : cases) {
    load->SetIndexConnectedObject(c.connection);
    // The same command is reused for all cases, so the texts must follow the current connection
    // and keep nothing from the case before.
    const std::vector<std::string> texts = LoadObjectRowTexts(*load, false);
    const std::string hint = LoadObjectHintText(*load, MouseActionLoadObjectPreloadTime, 2);
    if (c.drawsOther) {
      EXPECT_EQ(texts, std::vector<std::string>{"Draw object of device[7]"});
      EXPECT_NE(hint.find("\r\nDraw object of device[7] (relative: 2)"), std::string::npos) << hint;
      EXPECT_EQ(hint.find("Image: "), std::string::npos) << "nothing more of part 2";
    } else {
      EXPECT_EQ(texts, std::vector<std::string>{"No image"}) << c.connection;
      EXPECT_EQ(hint.find("Draw object"), std::string::npos) << c.connection;
      EXPECT_NE(hint.find("\r\nPreload-time: "), std::string::npos) << hint;
      EXPECT_NE(hint.find("\r\nImage: "), std::string::npos) << hint;
    }
  }
  // With action 0 the result is empty whatever part is asked for, here 7.
  EXPECT_EQ(LoadObjectHintText(*load, 0, 7), "") << "no hint without a drag mode";
  const std::string part1 = LoadObjectHintText(*load, MouseActionLoadObjectFadeInArea, 1);
  const std::string line = "Fade-in area: " + TGlobalMediaManager::TimeToStr(2 * kSecond) + "\r\n";
  // This has to end the test when the hint is too short: the unsigned subtraction in the next line
  // would wrap round and substr would throw.
  ASSERT_GE(part1.size(), line.size());
  EXPECT_EQ(part1.substr(part1.size() - line.size()), line) << "part 1 ends with the drag mode's time";
}

TEST_F(LumaGRIDLoadObjectTrackTest, APressOnAHandleEntersItsMode) {
  // Body 8..16 s, loaded from 5 s.
  TLoadCommand* load = FocusedObject(4, 8 * kSecond, 8 * kSecond);
  // The handles are taken once for all the cases, as each press is released at the point where it
  // went down.
  const TLoadObjectHandles handles = LoadObjectHandles(*load, *objects_[4]);
  const int32_t y = LoadRowY(4);
  // The button matters as much as the place: on the start handle the left button scales the
  // fade-in, while the right one moves it.
  struct {
    const char* what;
    QPoint point;
    Qt::MouseButton button;
    uint8_t action;
  } const cases[] = {
      {"preload", QPoint(X(5 * kSecond) + 3, y), Qt::LeftButton, MouseActionLoadObjectPreloadTime},
      {"start handle", handles.Start.center(), Qt::LeftButton, MouseActionLoadObjectScaleFadeInStart},
      {"start handle, right", handles.Start.center(), Qt::RightButton, MouseActionLoadObjectMoveFadeIn},
      {"fade-in end", handles.FadeInEnd.center(), Qt::RightButton, MouseActionLoadObjectFadeInArea},
      {"fade-out start", handles.FadeOutStart.center(), Qt::LeftButton, MouseActionLoadObjectScaleFadeOutStart},
      {"end handle, right", handles.End.center(), Qt::RightButton, MouseActionLoadObjectMoveFadeOut},
      {"start zone", QPoint(X(8 * kSecond) + 3, handles.Start.bottom() + 6), Qt::LeftButton, MouseActionMoveStart},
  };
  for (const auto& c : cases) {
    // The focus is set again for each case, so that none depends on what the previous press and
    // release left.
    Store().SetFocusedCommand(load);
    EXPECT_EQ(PressAt(4, c.point, c.button), c.action) << c.what;
  }
  // Under 40 pixels only the start zone is offered.
  TLoadCommand* narrow = FocusedObject(7, 10 * kSecond, 3 * kPixel * 10);
  // The narrow body is 3 * 10 = 30 pixels wide. A press on the very centre of its start handle
  // therefore moves the start, where the wide body above answered with scaling.
  const TLoadObjectHandles small = LoadObjectHandles(*narrow, *objects_[7]);
  EXPECT_EQ(PressAt(7, small.Start.center()), MouseActionMoveStart);
}

TEST_F(LumaGRIDLoadObjectTrackTest, TheStartHandleGivesAnObjectWithoutFadeInOneUnitBeforeScaling) {
  TLoadCommand* load = FocusedObject(4, 8 * kSecond, 8 * kSecond);
  // A length of 0 stays 0 under any scale factor, so the press has to supply something to scale.
  // PressAt does not move the mouse while the button is down, which shows that the 1 comes from
  // the press itself.
  load->SetFadeInArea(0);
  const QPoint handle = LoadObjectHandles(*load, *objects_[4]).Start.center();
  EXPECT_EQ(PressAt(4, handle), MouseActionLoadObjectScaleFadeInStart);
  EXPECT_EQ(load->GetFadeInArea(), 1);
}

TEST_F(LumaGRIDLoadObjectTrackTest, APressWaitsForTheStoreToBeFreeBeforeItEdits) {
  TLoadCommand* load = FocusedObject(4, 8 * kSecond, 8 * kSecond);
  // The set-up is that of the test before, where the same press turns the fade-in from 0 to 1.
  // Here the held store must leave it at 0.
  load->SetFadeInArea(0);
  const QPoint handle = LoadObjectHandles(*load, *objects_[4]).Start.center();
  // A reader (the render thread) inside the store for the whole press.
  std::atomic<bool> inside{false}, done{false};
  // The thread sets inside only once it holds the access and keeps it until done is set. The loop
  // after it waits for inside, so the press is certain to meet an occupied store.
  std::thread reader([&] {
    TCommandStoreAccess access(&Store(), false);
    inside = true;
    while (!done) std::this_thread::yield();
  });
  while (!inside) std::this_thread::yield();
  // The reader lets go only after this call has returned, so the wait inside the press has to be
  // limited; an endless one would hang here.
  const uint8_t action = PressAt(4, handle);
  // This must come before the join, or the reader would spin for ever. The checks follow the join,
  // so no failure can leave the function with the thread still running.
  done = true;
  reader.join();
  EXPECT_EQ(load->GetFadeInArea(), 0) << "no edit while another thread reads";
  EXPECT_NE(action, MouseActionLoadObjectScaleFadeInStart);
}

TEST_F(LumaGRIDLoadObjectTrackTest, DraggingThePreloadLengthensItOnEverySelectedObjectWithinItsStart) {
  // With the preload of 3 s that a new command has, the three load times are 5 s, 6 s and 1.5 s.
  // The last object has the least room before 0.
  TLoadCommand* a = AddObject(4, 8 * kSecond, 4 * kSecond);
  TLoadCommand* b = AddObject(7, 9 * kSecond, 4 * kSecond);
  TLoadCommand* c = AddObject(12, 4 * kSecond + kSecond / 2, 4 * kSecond);
  Select({a, b, c});
  Store().SetFocusedCommand(a);
  const int32_t y = LoadRowY(4);
  // The press puts the pointer on the load time; the drag goes on from there.
  const int32_t loadX = X(a->GetStartTime());
  // X(3 * kSecond) serves as a distance here, the pixels of three seconds. The load time of a goes
  // from 5 s to 2 s, which makes its preload 8 - 2 = 6 s.
  Drag(objects_[4], QPoint(loadX + 3, y), QPoint(loadX - X(3 * kSecond), y));
  Settle();
  EXPECT_EQ(a->GetEffectivePreloadTime(), 6 * kSecond);
  // The other selected objects gain the same 3 s on top of their own preload: 3 + 3 = 6 s for b.
  EXPECT_EQ(b->GetEffectivePreloadTime(), 6 * kSecond);
  // The same gain would put this load time at 4.5 - 6 = -1.5 s, so the preload stops at the
  // object's own start of 4.5 s.
  EXPECT_EQ(c->GetEffectivePreloadTime(), 4 * kSecond + kSecond / 2) << "not before 0";
  EXPECT_EQ(LastUndoDescription(), "LoadObject command: Change preload-time");

  // The main window's single mode drags the pressed object alone.
  struct TSingleMode : IProjectEditorWindow {
    // The window answers for single mode alone and lives on the stack, which is why the previous
    // one is kept and put back before the values are checked.
    bool IsSingleModeActive() override { return true; }
  } single;
  IProjectEditorWindow* previous = SetProjectEditorWindow(&single);
  {
    TCommandStoreAccess access(&Store(), true);
    // Both go back to 3 s, so the load time of a is at loadX again and the second drag can use the
    // same points as the first.
    for (TLoadCommand* load : {a, b}) load->SetPreloadTime(3 * kSecond);
  }
  Store().SetFocusedCommand(a);
  Drag(objects_[4], QPoint(loadX + 3, y), QPoint(loadX - X(3 * kSecond), y));
  Settle();
  SetProjectEditorWindow(previous);
  EXPECT_EQ(a->GetEffectivePreloadTime(), 6 * kSecond);
  // All three objects are still selected, so b keeping its 3 s is due to single mode and not to a
  // changed selection.
  EXPECT_EQ(b->GetEffectivePreloadTime(), 3 * kSecond) << "single mode";
}

}  // namespace

namespace {

TEST_F(LumaGRIDLoadObjectTrackTest, TheHeaderShowsWhatTheDrawnDevicesObjectLoads) {
  TLoadCommand* own = AddObject(4, 2 * kSecond, 4 * kSecond);
  TLoadCommand* drawn = AddObject(7, 2 * kSecond, 4 * kSecond);
  // 3 is relative to device 4 and leads to device 7. The render target, size and form are set on
  // the drawn object alone, so device 4 can get them from nowhere else.
  own->SetIndexConnectedObject(3);
  drawn->SetRendertarget(0, true);
  drawn->SetTextureSize(0, 9);  // 2^9
  drawn->SetImageForm(1);
  // 3 s lies inside both commands, which run from 2 s to 6 s. The drawn device is updated before
  // the one that draws it.
  for (const int32_t address : {7, 4}) manager_->GetObjectDevice(address)->UpdateLoadObject(&Store(), true, 3 * kSecond);
  const std::string format = GetD3DFormatName(uint32_t(drawn->GetRenderTargetTextureFormat(0)));
  // The drawing object repeats the lines of device 7 and adds which device it draws; device 7
  // itself has no such line.
  EXPECT_EQ(objects_[4]->StatusLines(),
            (std::vector<std::string>{"RT[0]: 512x512 @" + format, std::string(LumaGRIDBasicFormNames[1]), "Draw[7]"}));
  EXPECT_EQ(objects_[7]->StatusLines(), (std::vector<std::string>{"RT[0]: 512x512 @" + format,
                                                                  std::string(LumaGRIDBasicFormNames[1])}));
}

}  // namespace

namespace {

TEST_F(LumaGRIDLoadObjectTrackTest, ASelectedFocusedObjectIsDrawnWithItsHandles) {
  TLoadCommand* load = FocusedObject(4, 3 * kSecond, 5 * kSecond);  // within the grabbed view
  TLumaGRIDObjectSpurControl* track = objects_[4];
  for (TTestSpurControl* other : tracks_) other->GetTrackPanel()->SetRowHeight(16);  // the track in view
  // Repaints, grabs the whole control and reads one pixel. The point is in track coordinates, so
  // it and the control's origin are both mapped to the window, and their difference is the place
  // in the grabbed picture. Each call paints anew and thus shows the current state.
  const auto pixel = [&](QPoint at) {
    control_->InvalidateTracks(false, false);
    Settle();
    const QImage image = control_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.pixelColor(track->mapTo(track->window(), at) - control_->mapTo(track->window(), QPoint(0, 0)));
  };
  const TLoadObjectHandles handles = LoadObjectHandles(*load, *track);
  for (const QRect& handle : {handles.Start, handles.FadeInEnd, handles.FadeOutStart, handles.End})
    EXPECT_EQ(pixel(handle.center()), QColor(255, 230, 0)) << handle.x();
  // Moved as a whole by the automatic selection, its whole life is marked.
  const QPoint inPreload(X(load->GetStartTime()) + 20,
                         track->GetSubTrackBottomOn(&TLoadCommand::ClassDescriptor()) + 4);
  // The background colour under the preload is not known beforehand, so the same pixel is read
  // before the marking, during it and after it, and compared with itself.
  const QColor unmarked = pixel(inPreload);
  AutoSelectCommands(*load, MouseActionMoveCommands, track);
  // Without this a failed automatic selection would look like a missing mark in the drawing.
  ASSERT_NE(load->InProgress(), nullptr);
  EXPECT_NE(pixel(inPreload), unmarked);
  Store().ClearInProgress(nullptr);
  EXPECT_EQ(pixel(inPreload), unmarked);
  // Deselected, it shows no handles.
  Select({});
  EXPECT_NE(pixel(handles.Start.center()), QColor(255, 230, 0));
}

}  // namespace

namespace {

TEST_F(LumaGRIDLoadObjectTrackTest, DraggingThePlayFromButtonLeftPlaysFromLaterInSecondsOrXFineSteps) {
  TLoadCommand* load = FocusedObject(4, 3 * kSecond, 5 * kSecond);
  // A source name alone is not what the button needs: the object must count as having a video
  // stream, which the assertion below makes sure of before the handles are read.
  load->SetStreamVideo(true);
  load->MediaData()->SetSourceName("clip.avi");
  ASSERT_TRUE(load->HasVideoStream());
  const QRect button = LoadObjectHandles(*load, *objects_[4]).PlayFrom;
  // The 25 pixels count as two steps. A step is one second, giving 2 s, or with xFine the
  // XFine_Length of a tenth of a second, giving 0.2 s.
  struct {
    bool xFine;
    int64_t moved;
  } const cases[] = {{false, 2 * kSecond}, {true, 2 * kSecond / 10}};
  engine_->ProjectBlock.XFine_Length = double(kSecond / 10);
  for (const auto& c : cases) {
    host_.xFine = c.xFine;
    // The position is reset so the second drag does not add to the 2 s of the first.
    load->MediaData()->SetPlayFromPosRefTime(0);
    Store().SetFocusedCommand(load);
    // Dragging to the left raises the position, since the media then begins further on in its own
    // time.
    Drag(objects_[4], button.topLeft() + QPoint(4, 4), button.topLeft() + QPoint(4 - 25, 4));
    Settle();
    EXPECT_EQ(load->MediaData()->GetPlayFromPosRefTime(), c.moved) << c.xFine;
  }
}

TEST_F(LumaGRIDLoadObjectTrackTest, DraggingTheRateOrVolumeButtonUpRaisesItOnTheSelectedObjectsThatPlayIt) {
  TLoadCommand* video = AddObject(3, 3 * kSecond, 5 * kSecond);
  video->SetStreamVideo(true);
  video->MediaData()->SetSourceName("clip.avi");
  TLoadCommand* audio = FocusedObject(4, 3 * kSecond, 5 * kSecond);
  audio->SetStreamAudio(true);
  audio->MediaData()->SetSourceName("song.wav");
  // The volume case rests on this difference: both objects have a rate, but only one of them has
  // sound.
  ASSERT_TRUE(audio->HasAudioStream() && !video->HasAudioStream());
  const TLoadObjectHandles handles = LoadObjectHandles(*audio, *objects_[4]);
  // The expected values after a drag of 25 pixels upwards: the rate rises by 0.02 on both objects,
  // the volume by 0.02 on the one with an audio stream.
  struct {
    QRect button;
    double videoRate, audioRate, audioVolume;
  } const cases[] = {{handles.Rate, 1.02, 1.02, 1.0}, {handles.Volume, 1.0, 1.0, 1.02}};
  for (const auto& c : cases) {
    // Both values go back to 1.0 on both objects before each drag, so a change left by the rate
    // case cannot pass for one of the volume case.
    for (TLoadCommand* load : {video, audio}) {
      load->MediaData()->SetPlaybackRate(1.0);
      load->MediaData()->SetAudioMasterVolumeFactor(1.0);
    }
    Select({video, audio});
    Store().SetFocusedCommand(audio);
    const QPoint down = c.button.topLeft() + QPoint(3, 3);
    Move(objects_[4], down.x(), down.y());
    Press(objects_[4], down.x(), down.y());
    Wait(250);
    Move(objects_[4], down.x(), down.y() - 25);
    // Although the mouse was moved 25 pixels up, the track's MousePoint is at the height of the
    // press again, on the button's left edge. The release is sent to that same point.
    EXPECT_EQ(objects_[4]->MousePoint, QPoint(c.button.left(), down.y())) << c.audioVolume;
    Release(objects_[4], c.button.left(), down.y());
    Settle();
    EXPECT_DOUBLE_EQ(video->MediaData()->GetPlaybackRate(), c.videoRate) << c.audioVolume;
    EXPECT_DOUBLE_EQ(audio->MediaData()->GetPlaybackRate(), c.audioRate) << c.audioVolume;
    EXPECT_DOUBLE_EQ(audio->MediaData()->GetAudioMasterVolumeFactor(), c.audioVolume);
    // The video is selected too, yet its volume stays at 1.0 even when the volume button is
    // dragged.
    EXPECT_DOUBLE_EQ(video->MediaData()->GetAudioMasterVolumeFactor(), 1.0);
  }
}

// The main window's hint, as the drop-action menu leaves it.
class TDropHintWindow : public IMehrSpurEditorWindow {
 public:
  // Hints are kept in the order they arrive, so the last entry is what the window would be
  // showing.
  void TrackHintChanged(const std::string& hint) override { hints.push_back(hint); }
  std::vector<std::string> hints;
};

// A picture dropped on an object pops up the drop-action menu at the mouse; the item
// clicked (or none, on Escape) decides which of its pictures the file replaces.
TEST_F(LumaGRIDLoadObjectTrackTest, ADroppedPicturePopsUpTheDropMenuAtTheMouse) {
  TDropHintWindow window;
  window.hints = {"Change mask of Object: Load-object 4"};
  SetMehrSpurEditorWindow(&window);
  SetCursorPosForTests(QPoint(200, 150));
  struct {
    // Counted from 1 and returned by DropAction as it is, which leaves 0 free for a menu closed
    // without a choice.
    int32_t item;  // 0: Escape
    const char* image;
    const char* mask1;
    const char* zImage;
  } const cases[] = {
      {1, "new.png", "", ""},
      {3, "stage.png", "new.png", ""},
      {7, "stage.png", "", "new.png"},
      {0, "stage.png", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // The start depends on the item so the commands on device 4 do not overlap: item 0 starts at 8
    // s, item 1 at 16 s, item 3 at 32 s and item 7 at 64 s, each lasting 4 s.
    TLoadCommand* load = AddObject(4, 8 * kSecond * (c.item + 1), 4 * kSecond);
    load->SetImageFileName(0, "stage.png");
    QStringList names;
    QPoint shownAt;
    // DropFile does not return until the menu is closed, so the answer must be queued beforehand.
    // The timer fires in the menu's own event loop, and the captured locals are still alive then.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // With no menu open nothing is recorded, and the check for seven names reports it.
      if (!menu) return;
      shownAt = menu->pos();
      for (QAction* action : menu->actions()) names << action->objectName();
      // Items count from 1 and actions from 0: item 7 is the action at index 6. Return triggers
      // the active action, while Escape closes the menu without one.
      if (c.item > 0) menu->setActiveAction(menu->actions().at(c.item - 1));
      QKeyEvent key(QEvent::KeyPress, c.item > 0 ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(menu, &key);
    });
    // Without a fresh hint in each pass, the empty one from the pass before would still be last,
    // and the check for a cleared hint would prove nothing.
    window.hints.push_back("Change image");
    load->DropFile("new.png");
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names.front(), "PopupMenu_FileDropping_MenuItem1");
    EXPECT_EQ(names.back(), "PopupMenu_FileDropping_MenuItem7");
    EXPECT_EQ(shownAt, QPoint(200, 150));
    EXPECT_EQ(window.hints.back(), "") << "the drag's hint is cleared";
    EXPECT_EQ(load->DropAction(), c.item);
    EXPECT_EQ(load->GetImageFileName(0), c.image);
    EXPECT_EQ(load->GetImageFileName(1), c.mask1);
    EXPECT_EQ(load->ZImageFile(), c.zImage);
  }
  SetCursorPosForTests(std::nullopt);
  SetMehrSpurEditorWindow(nullptr);
}

}  // namespace

namespace {

TEST_F(LumaGRIDLoadObjectTrackTest, TheLastLoadShowsAsBarsFromTheLoadTime) {
  TLoadCommand* load = AddObject(4, 6 * kSecond, 6 * kSecond);  // loads from 3 s
  TLumaGRIDObjectSpurControl* track = objects_[4];
  for (TTestSpurControl* other : tracks_) other->GetTrackPanel()->SetRowHeight(16);  // the track in view
  const int32_t top = track->GetSubTrackTopOn(&TLoadCommand::ClassDescriptor());
  // Writes the three times, in milliseconds, straight into the command's statistics and grabs the
  // repainted control. No real load is needed, so the bars are the same on every run.
  const auto shot = [&](int32_t total, int32_t pass, int32_t picture) {
    TKEL_D3D_ImageLoadStatistics& info = *load->LoadInfo();
    info.RequestToLoadedTime = total;
    info.LoadTime = pass;
    info.PictureTime = picture;
    control_->InvalidateTracks(false, false);
    Settle();
    return control_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  // Reads the pixel at a time on the track and dy pixels below the top of the load command's row,
  // mapped into the grabbed picture through the window.
  const auto at = [&](const QImage& image, int64_t time, int32_t dy) {
    const QPoint point(X(time), top + dy);
    return image.pixelColor(track->mapTo(track->window(), point) - control_->mapTo(track->window(), QPoint(0, 0)));
  };
  // Compares how far green exceeds red instead of exact colours, so the check holds whatever
  // background the bar is blended with.
  const auto greener = [](QColor a, QColor b) { return a.green() - a.red() > b.green() - b.red(); };
  // With all times 0 no bar is drawn; this picture is the reference for the others.
  const QImage none = shot(0, 0, 0);
  const int64_t ms = kSecond / 1000;

  // 1 s in all, the last 400 ms the load pass, its first 100 ms the picture: done before the start.
  const QImage green = shot(1000, 400, 100);
  // The load runs from 3.0 s to 4.0 s, its pass from 3.6 s to 4.0 s and the picture from 3.6 s to
  // 3.7 s. So 3.2 s meets the whole time alone, 3.65 s the picture, 3.85 s the pass after it, and
  // 4.2 s nothing.
  EXPECT_TRUE(greener(at(green, 3200 * ms, 2), at(none, 3200 * ms, 2))) << "the whole time, 2 pixels high";
  EXPECT_EQ(at(green, 3200 * ms, 5), at(none, 3200 * ms, 5));
  EXPECT_TRUE(greener(at(green, 3850 * ms, 5), at(none, 3850 * ms, 5))) << "the pass, 5 pixels high";
  EXPECT_LT(at(green, 3650 * ms, 7).lightness(), at(none, 3650 * ms, 7).lightness()) << "the picture's band";
  EXPECT_EQ(at(green, 3850 * ms, 7), at(none, 3850 * ms, 7)) << "after the picture";
  EXPECT_EQ(at(green, 4200 * ms, 2), at(none, 4200 * ms, 2)) << "after the load";

  // Loaded past the start: red; a time of a minute or more is not shown.
  EXPECT_TRUE(greener(at(none, 3200 * ms, 2), at(shot(4000, 0, 0), 3200 * ms, 2)));
  // 4000 ms from 3 s end at 7 s, past the start at 6 s, hence the red above, tested with the
  // arguments swapped. 60000 ms are exactly the minute, the first value left out.
  EXPECT_EQ(at(shot(60000, 0, 0), 3200 * ms, 2), at(none, 3200 * ms, 2));
}

}  // namespace
