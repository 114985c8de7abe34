// Pictures and clips dropped on the object tracks: a new object with its fades, several
// objects cross-fading over three tracks, a picture replacing the one of an object, the
// preview square's menu shown after the drop returns with the store free, ESC between two
// files, a clip fitting its length. Each drop is one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <thread>

#include "foundation/FileTypes.h"
#include "foundation/InputState.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "project/CommandList.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/MOXDialogWithTimeOut.h"
#include "tests/media/MediaClips.h"

namespace {

using namespace lumagridtracktest;
using TDropLoad = TLumaGRIDObjectLoadObjectCommand;
using TDropColour = TLumaGRIDObjectFadeColorRGBCommand;

// Whether another thread takes the store's shared access at once.
bool SharedAccessFree(TCommandListmanager* store) {
  // The try runs on a thread of its own, joined at once, so the answer tells how the store looks
  // to others and not to the calling thread, which may hold access itself.
  bool free = false;
  std::thread([&] {
    TCommandStoreAccess access(store, false, 0);
    // Taken down before the access goes out of scope at the end of the lambda; the join makes the
    // value readable afterwards.
    free = bool(access);
  }).join();
  return free;
}

// The chooser is a free function and can't reach the fixture, so it exchanges its data through
// these globals. SetUp sets only the store; a test that needs the items or the choice sets them
// itself before its drop.
TCommandListmanager* gDropStore = nullptr;
std::vector<std::string> gMenuItems;
int32_t gMenuChoice = 0;
bool gMenuStoreFree = false;
// Takes the place of the popup menu: it keeps the entries offered, probes the store while the menu
// would be open, and answers with gMenuChoice. 0 stands for a menu closed without a choice.
int32_t ChooseFromDropMenu(const std::vector<std::string>& items) {
  gMenuItems = items;
  gMenuStoreFree = SharedAccessFree(gDropStore);
  return gMenuChoice;
}

// The ESC question: answered, and whether the store was free meanwhile.
class TAbortAnswers : public IUserDialogs {
 public:
  // Probes the store from inside the question, the one moment at which its state matters, so Store
  // has to be set before a drop can ask. Answer may be changed between two drops.
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t) override {
    ++Asked;
    Text = text;
    Caption = caption;
    TimeOut = timeOutMs;
    StoreFree = SharedAccessFree(Store);
    return Answer;
  }
  // Any other dialog is declined and leaves Asked as it is.
  int ExecuteDialogWithTimeOut(const std::string&, const std::string&, uint32_t, bool, bool) override { return IDNO; }
  TCommandListmanager* Store = nullptr;
  int Answer = IDYES;
  int Asked = 0;
  uint32_t TimeOut = 0;
  bool StoreFree = false;
  std::string Text, Caption;
};

// Adds to the base fixture a directory for the dropped files, the recording menu chooser and the
// editing mode in which the drops are made.
class LumaGRIDFileDropTest : public LumaGRIDPictureRegistryTest {
 protected:
  void SetUp() override {
    // Goes first, because the store and control_ used below belong to the base fixture.
    LumaGRIDPictureRegistryTest::SetUp();
    // Process id and test name keep tests that run at the same time from writing into each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("lumagrid_drop_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    gDropStore = &Store();
    TDropLoad::SetDropMenuChooser(&ChooseFromDropMenu);
    control_->SetEditMode(EditModeEditing);
  }
  void TearDown() override {
    // Ends the key state that the ESC test fixes, which would otherwise be seen by the tests after
    // it.
    SetKeysDownForTests(std::nullopt);
    TDropLoad::SetDropMenuChooser(nullptr);
    gDropStore = nullptr;
    LumaGRIDPictureRegistryTest::TearDown();
    // The files go last, when the commands naming them have been torn down with the base fixture.
    std::filesystem::remove_all(dir_);
  }
  // Writes count small PNG files into the test's directory and returns their paths in drop order.
  // The names depend on the index alone, so a second call writes the same files again.
  std::vector<std::filesystem::path> Pictures(int32_t count) {
    std::vector<std::filesystem::path> files;
    for (int32_t i = 0; i < count; ++i) {
      QImage picture(64, 48, QImage::Format_RGB32);
      // The red part differs for each of the up to ten pictures used here: 40 * 6 = 240, then 280
      // % 255 = 25 for the eighth.
      picture.fill(QColor(40 * i % 255, 90, 160));
      files.push_back(dir_ / ("picture" + std::to_string(i) + ".png"));
      picture.save(QString::fromStdString(files.back().string()));
    }
    return files;
  }
  // A whole drag by the mouse: enter, then drop at the same point. A negative y stands for the
  // middle of the usual case, the row of the load objects; the result is that of the drop, not of
  // the enter.
  bool DropAt(TLumaGRIDObjectSpurControl* track, int64_t time, const std::vector<std::filesystem::path>& files,
              int32_t y = -1) {
    const auto data = FileList(files);
    const QPoint at(X(time), y >= 0 ? y : RowY(track, TDropLoad::ClassDescriptor()));
    DragEnter(track, at, data.get());
    return Drop(track, at, data.get());
  }
  // The test for 0 or more is needed because commands in no group carry the same negative id and
  // would pass as grouped by comparison alone.
  static bool Grouped(TCustomCommand* a, TCustomCommand* b) {
    return a->GetInnermostGroupID() >= 0 && a->GetInnermostGroupID() == b->GetInnermostGroupID();
  }
  std::filesystem::path dir_;
};

TEST_F(LumaGRIDFileDropTest, OnePictureInEmptySpaceIsOneObjectFadingInAndOut) {
  const auto pictures = Pictures(1);
  const int32_t undoBefore = UndoCount();
  const auto data = FileList(pictures);
  // With a fade time F and a show time S of 2 s each, the object runs from 6 s to 12 s: fade-in 6
  // to 8, shown 8 to 10, fade-out 10 to 12.
  const QPoint at(X(6 * kSecond), RowY(objects_[4], TDropLoad::ClassDescriptor()));
  EXPECT_TRUE(DragEnter(objects_[4], at, data.get()));
  // rfind from position 0 tests for a beginning, so the hint may go on after the file name.
  EXPECT_EQ(objects_[4]->DropHint().rfind("Create Object: Load-object with image: picture0.png", 0), 0u)
      << objects_[4]->DropHint();
  EXPECT_TRUE(Drop(objects_[4], at, data.get()));
  const auto loads = Commands<TDropLoad>(4);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0]->StartTime(), 6 * kSecond);
  EXPECT_EQ(loads[0]->Duration(), 6 * kSecond) << "2 x F + S";
  EXPECT_EQ(loads[0]->GetImageFileName(0), pictures[0].string());
  const auto colours = Commands<TDropColour>(4);
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0]->Duration(), 2 * kSecond);
  EXPECT_EQ(colours[1]->StartTime(), 10 * kSecond);
  EXPECT_EQ(loads[0]->GetEffectiveFadeInArea(), 2 * kSecond);
  // One recorded step raises UndoCount by 2, here and in the tests below.
  EXPECT_EQ(UndoCount(), undoBefore + 2) << "one step";
  EXPECT_EQ(LastUndoDescription(), "lumaGRID-track: Dropping 1 file(s): picture0.png");

}

// Hovering over empty space: a preview object follows the mouse between its neighbours,
// goes when the mouse reaches an object or the drag leaves, records no step, and the drop
// makes one object where it stood, which one undo takes away.
TEST_F(LumaGRIDFileDropTest, ThePreviewFollowsTheHoverAndGoesWhenTheDragLeaves) {
  // F 1 s and S 2 s: previews of 4 s, within the 8 s in view.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  ASSERT_NE(engine, nullptr);
  const int32_t fade = engine->ProjectBlock.ACC_ImageFadeTime, show = engine->ProjectBlock.ACC_ImageShowTime;
  engine->ProjectBlock.ACC_ImageFadeTime = 1000;
  engine->ProjectBlock.ACC_ImageShowTime = 2000;
  // Puts the project's times back in its destructor, as a failing ASSERT leaves the test body
  // early and the settings outlive the test.
  struct TRestore {
    TGlobalMediaManager* e;
    int32_t f, s;
    ~TRestore() {
      e->ProjectBlock.ACC_ImageFadeTime = f;
      e->ProjectBlock.ACC_ImageShowTime = s;
    }
  } restore{engine, fade, show};
  constexpr int64_t kTenth = kSecond / 10;
  TDropLoad* first = AddObject(4, 5 * kTenth, 10 * kTenth);  // ends at 1.5 s
  // With the 4 s preview this leaves a gap that is only just wide enough: the space from 2.5 s to
  // 7.4 s.
  AddObject(4, 84 * kTenth, 5 * kTenth);  // loading from 7.4 s on at the latest
  TLumaGRIDObjectSpurControl* track = objects_[4];
  const int32_t y = RowY(track, TDropLoad::ClassDescriptor());
  const auto data = FileList(Pictures(1));
  const int32_t undoBefore = UndoCount();
  // Asked anew each time, since the drag may remove its preview or make another one; a pointer
  // kept from before could dangle. Null means that there is no preview.
  auto preview = [&] { return dynamic_cast<TDropLoad*>(control_->DragInsertCommand); };
  auto at = [&](int64_t tenths) { return QPoint(X(tenths * kTenth), y); };
  ASSERT_TRUE(DragEnter(track, at(30), data.get()));
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(preview()->Duration(), 4 * kSecond) << "2 x F + S";
  EXPECT_TRUE(preview()->IsSelected());
  EXPECT_EQ(track->toolTip().toStdString(), track->DropHint()) << "the track shows its hint";
  struct {
    const char* what;
    // A preview at 3 s ends at 7 s and fits. At 2 s it is moved to 2.5 s, one second after the end
    // of the first object. At 4 s it would end at 8 s, past 7.4 s, so it is moved back to 7.4 - 4
    // = 3.4 s.
    int64_t mouse, start;  // tenths of a second
  } const cases[] = {
      {"empty space", 30, 30},
      {"inside the preload after the one before", 20, 25},
      {"reaching the next one", 40, 34},  // ends where the next one loads
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(DragMove(track, at(c.mouse), data.get()));
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(preview()->StartTime(), c.start * kTenth);
    EXPECT_EQ(preview()->Address(), 4);
    // The preview is a real command in the store and counts here beside its two neighbours, which
    // is why its removal is checked by the count as well.
    EXPECT_EQ(Commands<TDropLoad>(4).size(), 3u);
    EXPECT_EQ(track->DropHint().rfind("Create Object: Load-object with image: picture0.png", 0), 0u);
  }
  // 1 s lies on the first object, which runs from 0.5 s to 1.5 s, so the drag now offers a new
  // image for it.
  EXPECT_TRUE(DragMove(track, at(10), data.get()));
  EXPECT_EQ(preview(), nullptr) << "on an object";
  EXPECT_EQ(Commands<TDropLoad>(4).size(), 2u);
  EXPECT_EQ(track->DropHint(), "Change image of Object: Load-object[4]");
  EXPECT_TRUE(DragMove(track, at(30), data.get()));
  ASSERT_NE(preview(), nullptr);
  // On to the next object track (which the timeline lets it keep): it goes with the mouse.
  TLumaGRIDObjectSpurControl* next = objects_[7];
  const QPoint onNext(X(30 * kTenth), RowY(next, TDropLoad::ClassDescriptor()));
  // Track 4 gets no leave event first; entering track 7 alone has to take the preview off the old
  // track, or both would hold one.
  EXPECT_TRUE(DragEnter(next, onNext, data.get()));
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(preview()->Address(), 7);
  EXPECT_EQ(Commands<TDropLoad>(4).size(), 2u);
  EXPECT_EQ(Commands<TDropLoad>(7).size(), 1u);
  // A point far outside the track, so that the leave can't be taken for a move within it.
  DragLeave(next, QPoint(-5000, -5000));
  EXPECT_EQ(Commands<TDropLoad>(7).size(), 0u);
  EXPECT_TRUE(DragEnter(track, at(30), data.get()));
  ASSERT_NE(preview(), nullptr);
  DragLeave(track, QPoint(-5000, -5000));
  EXPECT_EQ(preview(), nullptr) << "the drag left";
  EXPECT_EQ(Commands<TDropLoad>(4).size(), 2u);
  EXPECT_EQ(UndoCount(), undoBefore) << "hovering records nothing";
  EXPECT_EQ(first->Duration(), 10 * kTenth) << "the neighbour keeps its length";

  // Back to the position that was moved: the mouse at 2 s has to give an object at 2.5 s, the same
  // as the hover showed.
  ASSERT_TRUE(DragEnter(track, at(20), data.get()));
  ASSERT_TRUE(Drop(track, at(20), data.get()));
  EXPECT_EQ(preview(), nullptr);
  const auto loads = Commands<TDropLoad>(4);
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1]->StartTime(), 25 * kTenth) << "where the preview stood";
  // The name shows that the drop has loaded its picture into the object and not just left an empty
  // one.
  EXPECT_FALSE(loads[1]->GetImageFileName(0).empty());
  EXPECT_EQ(UndoCount(), undoBefore + 2);
  // Had the preview been recorded in the state before the drop, undoing would bring it back as a
  // third command.
  project_->UndoManager().Undo(1);
  EXPECT_EQ(Commands<TDropLoad>(4).size(), 2u) << "the step before holds no preview";
}

TEST_F(LumaGRIDFileDropTest, FivePicturesCrossFadeOverThreeTracks) {
  // Objects start F + S apart and last 2 x F + S. With 2 s each, two tracks would leave 8 - 6 = 2
  // s between objects on one track and three leave 12 - 6 = 6 s; three are expected. Two files
  // need no more than two tracks.
  EXPECT_EQ(DropTrackCount(5, 2000, 2000), 3);
  EXPECT_EQ(DropTrackCount(2, 2000, 2000), 2);
  EXPECT_EQ(DropTrackCount(2, 2000, 100), 2) << "none fits: the number of files";
  EXPECT_EQ(DropTrackCount(4, 1000, 9000), 2);
  const auto pictures = Pictures(5);
  const int32_t undoBefore = UndoCount();
  ASSERT_TRUE(DropAt(objects_[7], 2 * kSecond, pictures));
  EXPECT_EQ(UndoCount(), undoBefore + 2) << "one step for the drop";
  EXPECT_EQ(LastUndoDescription(), "lumaGRID-track: Dropping 5 file(s): picture0.png");
  // Down from track 7: 7, 12, then the first object track 4, and back to 7.
  struct {
    // The index counts within the commands of one address. Starts are in seconds and 4 s apart, so
    // each 6 s object overlaps the next by the 2 s of a fade; track 7 is free again from 8 s and
    // takes the fourth picture at 14 s.
    int32_t address;
    size_t index;
    int64_t start;
  } const expected[] = {{7, 0, 2}, {12, 0, 6}, {4, 0, 10}, {7, 1, 14}, {12, 1, 18}};
  // Filled in drop order, so that objects[k] belongs to pictures[k] although the objects lie on
  // three tracks.
  std::vector<TDropLoad*> objects;
  for (const auto& e : expected) {
    const auto loads = Commands<TDropLoad>(e.address);
    ASSERT_GT(loads.size(), e.index) << e.address;
    EXPECT_EQ(loads[e.index]->StartTime(), e.start * kSecond) << e.address;
    EXPECT_EQ(loads[e.index]->Duration(), 6 * kSecond);
    objects.push_back(loads[e.index]);
  }
  for (size_t k = 0; k < pictures.size(); ++k) EXPECT_EQ(objects[k]->GetImageFileName(0), pictures[k].string());
  // Each next object's fade-in is one group with the fade-out of the one before.
  for (size_t k = 1; k < objects.size(); ++k) {
    // Both fades are found by the start of the later object: the first object runs from 2 s to 8 s
    // and fades out from 6 s, exactly where the second one starts and fades in.
    const auto in = Commands<TDropColour>(objects[k]->Address());
    const auto out = Commands<TDropColour>(objects[k - 1]->Address());
    TCustomCommand *fadeIn = nullptr, *fadeOut = nullptr;
    for (TDropColour* c : in)
      if (c->StartTime() == objects[k]->StartTime()) fadeIn = c;
    for (TDropColour* c : out)
      if (c->StartTime() == objects[k]->StartTime()) fadeOut = c;
    // Checked before the grouping, which reads both commands.
    ASSERT_TRUE(fadeIn && fadeOut) << k;
    EXPECT_TRUE(Grouped(fadeIn, fadeOut)) << k;
  }
  for (const auto& [address, track] : objects_) EXPECT_FALSE(track->IsTrackSelected()) << "deselected again";
}

TEST_F(LumaGRIDFileDropTest, WhenTheObjectTracksRunOutNewOnesAreAdded) {
  // Without show time P = 4: from track 12 on to 4 and 7, then one track more.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  ASSERT_NE(engine, nullptr);
  const int32_t showTime = engine->ProjectBlock.ACC_ImageShowTime;
  // Without show time the objects last 4 s and start every 2 s, so on three tracks the fourth
  // would follow the first after only 6 - 4 = 2 s. That takes four tracks where the project has
  // three for objects.
  engine->ProjectBlock.ACC_ImageShowTime = 0;
  const int32_t tracksBefore = control_->GetTrackCount();
  const bool dropped = DropAt(objects_[12], 0, Pictures(4));
  // Put back before the first assertion on the drop, which may end the test.
  engine->ProjectBlock.ACC_ImageShowTime = showTime;
  ASSERT_TRUE(dropped);
  ASSERT_EQ(control_->GetTrackCount(), tracksBefore + 1);
  // The new track is looked for at the end of the track list; its address isn't known beforehand
  // and is asked from the track itself.
  auto* added = dynamic_cast<TLumaGRIDObjectSpurControl*>(control_->GetTrack(control_->GetTrackCount() - 1));
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->IsTrackSelected());
  for (const int32_t address : {12, 4, 7, added->GetTrackAddress()})
    EXPECT_EQ(Commands<TDropLoad>(address).size(), 1u) << address;
}

TEST_F(LumaGRIDFileDropTest, APictureOnAnObjectReplacesItsImageOrOnItsPreviewGoesThroughTheMenuAfterTheDrop) {
  TDropLoad* load = AddObject(4, 4 * kSecond, 8 * kSecond);
  {
    // Changing a command needs the exclusive access. The block ends it before the drop, which
    // works on the store itself.
    TCommandStoreAccess access(&Store(), true);
    load->SetImageFileName(0, "old.png");
  }
  const auto pictures = Pictures(1);
  TLumaGRIDObjectSpurControl* track = objects_[4];
  const int32_t y = RowY(track, TDropLoad::ClassDescriptor());

  // Elsewhere on the command: its picture, its duration kept.
  int32_t undoBefore = UndoCount();
  // 6 s lies on the object, which runs from 4 s to 12 s, but off its preview square, so the image
  // is changed without a menu.
  ASSERT_TRUE(DropAt(track, 6 * kSecond, pictures, y));
  EXPECT_EQ(load->GetImageFileName(0), pictures[0].string());
  EXPECT_EQ(load->Duration(), 8 * kSecond);
  EXPECT_EQ(Commands<TDropLoad>(4).size(), 1u) << "no new object";
  EXPECT_EQ(UndoCount(), undoBefore + 2);

  // On the preview square: the drop returns first, with the store free, and the menu follows.
  const QRect square = LoadObjectPreviewRect(*load, *track);
  // An empty square has no usable centre, and the drops below would then test some other place on
  // the track.
  ASSERT_FALSE(square.isEmpty());
  const auto data = FileList(pictures);
  // Emptied so that entries found later can only come from this drop's menu.
  gMenuItems.clear();
  gMenuChoice = 3;  // "Replace mask1 "
  undoBefore = UndoCount();
  DragEnter(track, square.center(), data.get());
  EXPECT_EQ(track->DropHint(), "Change mask of Object: Load-object 4");
  ASSERT_TRUE(Drop(track, square.center(), data.get()));
  // The drop has been accepted, but nothing is changed yet: the choice is still pending, and only
  // the events handled by Settle bring up the menu.
  EXPECT_TRUE(track->DropMenuPending());
  EXPECT_TRUE(gMenuItems.empty()) << "no menu inside the drop event";
  EXPECT_TRUE(SharedAccessFree(&Store()));
  EXPECT_EQ(UndoCount(), undoBefore) << "the step waits for the choice";
  Settle();
  EXPECT_FALSE(track->DropMenuPending());
  ASSERT_FALSE(gMenuItems.empty());
  EXPECT_TRUE(gMenuStoreFree) << "the menu waits with the store free";
  // Image 1 is the mask the chosen entry replaces; image 0 is the object's own picture.
  EXPECT_EQ(load->GetImageFileName(1), pictures[0].string());
  EXPECT_EQ(UndoCount(), undoBefore + 2) << "one step after the choice";

  // Closed without a choice: nothing changes, no step.
  gMenuChoice = 0;
  undoBefore = UndoCount();
  DragEnter(track, square.center(), data.get());
  Drop(track, square.center(), data.get());
  Settle();
  EXPECT_EQ(UndoCount(), undoBefore);
}

TEST_F(LumaGRIDFileDropTest, TheRealDropMenuOpensAtThePointerAndEscapeClosesItUnchosen) {
  // Takes the place of the recording chooser from SetUp, so this drop opens a popup; TearDown
  // clears the hook again.
  InstallLoadObjectTrackHooks();  // the tracks' own chooser
  TDropLoad* load = AddObject(4, kSecond, 3 * kSecond);  // the menu fits on the screen there
  TLumaGRIDObjectSpurControl* track = objects_[4];
  const QRect square = LoadObjectPreviewRect(*load, *track);
  ASSERT_FALSE(square.isEmpty());
  const auto data = FileList(Pictures(1));
  DragEnter(track, square.center(), data.get());
  ASSERT_TRUE(Drop(track, square.center(), data.get()));
  // Taken after the drop, as the drop itself records nothing while its menu is pending.
  const int32_t undoBefore = UndoCount();
  bool shown = false;
  QPoint shownAt;
  // The open menu holds up Settle until it closes, so no later line of the test could close it.
  // The timer goes on firing meanwhile, finds the popup, notes its place and sends it Escape.
  QTimer guard;
  guard.setInterval(20);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      shown = true;
      shownAt = popup->pos();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(popup, &press);
    }
  });
  guard.start();
  Settle();
  guard.stop();
  // Without this check a menu that failed to open would pass the two tests for nothing chosen.
  EXPECT_TRUE(shown);
  // Two pixels in all, across and down, are allowed between the pointer and the menu's corner.
  EXPECT_LE((shownAt - track->mapToGlobal(square.center())).manhattanLength(), 2) << "at the pointer";
  EXPECT_EQ(load->GetImageFileName(1), "") << "nothing chosen";
  EXPECT_EQ(UndoCount(), undoBefore);
}

TEST_F(LumaGRIDFileDropTest, ARealEscDuringATenFileDropStopsAtTheQuestion) {
  // The key state comes from events here and not from SetKeysDownForTests, and the question is the
  // program's own dialog, so the whole way from the key to the box is tested.
  InstallKeyStateTracker();
  IUserDialogs* previous = SetUserDialogs(&MOXUserDialogs());
  TLumaGRIDObjectSpurControl* track = objects_[4];
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // A press without its release: ESC counts as held during the whole drop.
  QApplication::sendEvent(track, &press);
  ASSERT_TRUE(IsKeyDown(Qt::Key_Escape));
  int32_t asked = 0;
  // The question is modal and blocks the drop until it is answered, so the click has to come from
  // a timer. A tick without an open box does nothing.
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->text().remove('&') == "Yes") {
        ++asked;
        button->click();
        return;
      }
  });
  answer.start();
  const bool dropped = DropAt(track, 0, Pictures(10));
  answer.stop();
  // Releases the key and gives back the dialogs before any assertion can leave the test, so that
  // later tests start without a held ESC.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(track, &release);
  SetUserDialogs(previous);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(asked, 1);
  // Yes after the first file leaves one object in all; the other nine files are dropped from the
  // list.
  EXPECT_EQ(Commands<TDropLoad>(4).size() + Commands<TDropLoad>(7).size() + Commands<TDropLoad>(12).size(), 1u);
}

TEST_F(LumaGRIDFileDropTest, APictureOnTheModifierRowChangesThatModifierOrMakesOne) {
  using TModifier = TLumaGRIDModifierLoadObjectCommand;
  TLumaGRIDObjectSpurControl* track = objects_[4];
  // The modifier rows have to be shown first, as a hidden row has no height and can't be hit by a
  // drop.
  track->Settings()->BeginUpdate();
  track->Settings()->ShowSubTracksByGroupName("Modifier", true);
  track->Settings()->EndUpdate(true);
  // Makes the track high enough for its rows; Settle lets the new layout take effect before
  // positions are read.
  track->GetTrackPanel()->SetRowHeight(400);
  Settle();
  ASSERT_GT(track->GetSubTrackHeightOn(&TModifier::ClassDescriptor()), 0) << "the row is shown";
  const int32_t y = RowY(track, TModifier::ClassDescriptor());
  const auto pictures = Pictures(2);
  int32_t undoBefore = UndoCount();
  {
    // Hovering shows a modifier preview, which goes when the drag leaves.
    const auto hovered = FileList({pictures[0]});
    // The kind of the preview follows from the row under the mouse: the same picture gives a load
    // object on the other row.
    ASSERT_TRUE(DragEnter(track, QPoint(X(3 * kSecond), y), hovered.get()));
    EXPECT_NE(dynamic_cast<TModifier*>(control_->DragInsertCommand), nullptr);
    EXPECT_EQ(Commands<TModifier>(4).size(), 1u);
    DragLeave(track, QPoint(-5000, -5000));
    EXPECT_TRUE(Commands<TModifier>(4).empty());
  }
  ASSERT_TRUE(DropAt(track, 3 * kSecond, {pictures[0]}, y));
  auto modifiers = Commands<TModifier>(4);
  ASSERT_EQ(modifiers.size(), 1u);
  EXPECT_EQ(modifiers[0]->StartTime(), 3 * kSecond);
  EXPECT_EQ(modifiers[0]->Duration(), 6 * kSecond) << "2 x F + S";
  EXPECT_EQ(modifiers[0]->ModifierImage(), pictures[0].string());
  EXPECT_TRUE(Commands<TDropLoad>(4).empty());
  EXPECT_EQ(UndoCount(), undoBefore + 2);
  // The modifier runs from 3 s to 9 s, so a drop at 5 s lies on it and changes its image, where
  // the first drop found empty space and made a command.
  const auto data = FileList({pictures[1]});
  DragEnter(track, QPoint(X(5 * kSecond), y), data.get());
  EXPECT_EQ(track->DropHint(), "Change image of Modifier: Load-modifier-image[4]");
  ASSERT_TRUE(Drop(track, QPoint(X(5 * kSecond), y), data.get()));
  modifiers = Commands<TModifier>(4);
  // Still one command: the second picture went into the existing modifier.
  ASSERT_EQ(modifiers.size(), 1u);
  EXPECT_EQ(modifiers[0]->ModifierImage(), pictures[1].string());
}

TEST_F(LumaGRIDFileDropTest, EscBetweenTwoFilesAsksWithTheStoreFreeAndYesKeepsTheObjectsSoFar) {
  TAbortAnswers answers;
  answers.Store = &Store();
  IUserDialogs* previous = SetUserDialogs(&answers);
  // ESC stays down for the whole test, so the question comes up at every gap between two files
  // where the drop goes on.
  SetKeysDownForTests(std::set<int>{Qt::Key_Escape});
  const auto pictures = Pictures(10);
  const int32_t undoBefore = UndoCount();
  ASSERT_TRUE(DropAt(objects_[4], 0, pictures));
  SetUserDialogs(previous);
  // The question comes after the first file is in place. Yes stops there, so it is asked once and
  // nine files are left out.
  EXPECT_EQ(answers.Asked, 1);
  EXPECT_EQ(answers.Text, TLumaGRIDObjectSpurControl::kAbortDropQuestion);
  EXPECT_EQ(answers.Caption, TLumaGRIDObjectSpurControl::kAbortDropCaption);
  EXPECT_EQ(answers.TimeOut, 20000u);
  EXPECT_TRUE(answers.StoreFree);
  EXPECT_EQ(Commands<TDropLoad>(4).size(), 1u) << "the first object stays";
  EXPECT_EQ(Commands<TDropLoad>(7).size() + Commands<TDropLoad>(12).size(), 0u);
  EXPECT_EQ(UndoCount(), undoBefore + 2);

  // No (or the box timing out) goes on with every file.
  answers.Answer = IDTIMEOUT;
  answers.Asked = 0;
  SetUserDialogs(&answers);
  // Far behind the object of the first drop, so the two drops don't get in each other's way.
  ASSERT_TRUE(DropAt(objects_[4], 200 * kSecond, Pictures(3)));
  SetUserDialogs(previous);
  // Three files have two gaps between them, and each one asks, as ESC is still held.
  EXPECT_EQ(answers.Asked, 2);
  // The one object kept from the first drop and three from this one.
  EXPECT_EQ(Commands<TDropLoad>(4).size() + Commands<TDropLoad>(7).size() + Commands<TDropLoad>(12).size(), 4u);
}

TEST_F(LumaGRIDFileDropTest, AClipFitsItsLengthWithinTheSettingsLimit) {
  BuildFileTypeTables();
  TClipContent content;
  content.frames = 75;  // 3 s
  const std::filesystem::path clip = dir_ / "clip.avi";
  MakeClip(clip, content);
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  ASSERT_NE(engine, nullptr);
  // A copy of the settings, from which both values are put back after each drop.
  const TAutomaticCommandValues kept = engine->ProjectBlock;
  // The 3 s clip keeps its length under a high limit, is cut to 1 s by a limit of 1000 ms, and
  // gets the 6 s of a picture when fitting is off.
  struct {
    bool fit;
    int64_t maxMs;
    int64_t expected;
  } const cases[] = {{true, 36000000, 3 * kSecond}, {true, 1000, kSecond}, {false, 36000000, 6 * kSecond}};
  int64_t at = 2 * kSecond;
  for (const auto& c : cases) {
    engine->ProjectBlock.ACC_FitCommandLengthToVideo = c.fit;
    engine->ProjectBlock.ACC_FitCommandLengthToVideo_MaxLength = c.maxMs;
    const bool dropped = DropAt(objects_[4], at, {clip});
    // Put back before the assertion on the drop, which may end the test.
    engine->ProjectBlock.ACC_FitCommandLengthToVideo = kept.ACC_FitCommandLengthToVideo;
    engine->ProjectBlock.ACC_FitCommandLengthToVideo_MaxLength = kept.ACC_FitCommandLengthToVideo_MaxLength;
    ASSERT_TRUE(dropped);
    TDropLoad* load = nullptr;
    // Objects of the earlier cases stay on the track, so this one is found by its start time.
    for (TDropLoad* l : Commands<TDropLoad>(4))
      if (l->StartTime() == at) load = l;
    ASSERT_NE(load, nullptr) << c.maxMs;
    // A tenth of a second is allowed, as the length read from the clip needn't match its frame
    // count exactly.
    EXPECT_NEAR(double(load->Duration()), double(c.expected), double(kSecond / 10)) << c.fit << " " << c.maxMs;
    EXPECT_TRUE(load->GetVideoPlayback(0));
    EXPECT_TRUE(load->HasVideoStream());
    EXPECT_TRUE(load->HasAudioStream());
    EXPECT_EQ(load->MediaData()->GetSourceName(), clip.string());
    // 20 s further on is past the longest object made here, so each drop lands in empty space.
    at += 20 * kSecond;
  }
}

}  // namespace
