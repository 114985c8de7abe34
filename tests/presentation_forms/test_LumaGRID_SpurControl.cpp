// The 3D tracks on the timeline: their classes over the plain descriptors, the rows of a new
// object track and its group buttons (also across selected tracks), enabling and selecting
// reaching the devices of the address, the headers, and the commands painted in their rows.
#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <set>
#include <memory>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/InputState.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "project/CommandList.h"
#include "project/ProjektSettings.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "ui/KEL_Components.h"

namespace {

using namespace lumagridtracktest;

// Works the 3D tracks through a fixture with one global track, object tracks kept by address and
// the device manager behind them. State runs both ways: enabling, selecting and button clicks on a
// track reach devices, project settings or other selected tracks, while values set on a device
// show on the track after a header update or a render. Button handlers look at the cursor, so the
// tests place a test cursor before each click. The first test stops the unit and starts it again
// before it ends.
TEST_F(LumaGRIDSpurControlTest, TheTrackClassesStandInForThePlainOnesWhileTheUnitRuns) {
  const TTrackClassDescriptor* global = &TLumaGRIDGlobalSpurControl::ClassDescriptor();
  const TTrackClassDescriptor* object = &TLumaGRIDObjectSpurControl::ClassDescriptor();
  EXPECT_EQ(FindTrackClassByName("TLumaGRIDGlobalSpurControl"), global);
  EXPECT_EQ(FindTrackClassByName("TLumaGRIDObjectSpurControl"), object);
  // The same descriptor must be reached from both sides, by class name and from a command class,
  // so the pointers themselves are compared.
  EXPECT_EQ(TLumaGRIDGlobalFadeBackgroundAlphaCommand::ClassDescriptor().GetSpurControlClass(), global);
  EXPECT_EQ(TLumaGRIDObjectFadeColorACommand::ClassDescriptor().GetSpurControlClass(), object);
  EXPECT_EQ(TLumaGRIDGlobalSpurControl::ClassDescriptor().GetTrackTypeName(), "lumaGRID Global");
  EXPECT_EQ(TLumaGRIDObjectSpurControl::ClassDescriptor().GetTrackTypeName(), "lumaGRID Object");
  EXPECT_EQ(global->GetMaxTrackAddress(), 0);
  EXPECT_EQ(object->GetMaxTrackAddress(), 299);
  EXPECT_EQ(global_->GetCommandClassCount(), 3);
  // An object track has 44 rows, and the first has no command class, which leaves 43.
  EXPECT_EQ(objects_[4]->GetCommandClassCount(), 43) << "the empty row has no class";
  FinalizeUnit_LumaGRID_SpurControl();
  EXPECT_FALSE(LumaGRIDObjectSpurControlClass().CanCreate()) << "the plain class stands in again";
  // Started again within the test, so that whatever runs after it finds the 3D classes in place.
  // The next line checks that the same descriptor is back.
  InitUnit_LumaGRID_SpurControl();
  EXPECT_EQ(&LumaGRIDObjectSpurControlClass(), object);
}

TEST_F(LumaGRIDSpurControlTest, ANewObjectTrackShowsItsFixedRowsAndTheObjectGroup) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  TSubTrackSettings* rows = track->Settings();
  // The test stops here on a wrong count, since the lines below read rows by index.
  ASSERT_EQ(rows->GetSubTrackCount(), 44);
  EXPECT_EQ(rows->GetSubTrackCommandClass(0), nullptr);
  EXPECT_EQ(rows->GetSubTrackHeight(0), 16);
  // The tolerance leaves room for rounding: one and a half times a row of 15 pixels is 22.5, which
  // no whole height can meet.
  EXPECT_NEAR(rows->GetSubTrackHeight(1), 1.5 * rows->GetSubTrackHeight(2), 2.0) << "whole pixels";
  for (int32_t i = 0; i <= 2; ++i) EXPECT_TRUE(rows->IsAlwaysVisible(i)) << i;
  // The empty name stands for the rows outside the named groups. It stays in the visible set
  // whichever groups are switched.
  EXPECT_EQ(VisibleGroups(track), (std::set<std::string>{"", "Object"}));
  // One button per group, its caption the group's first letter, down while it shows.
  ASSERT_EQ(int32_t(track->GroupButtons().size()), rows->GetGroupCount());
  const int32_t light = GroupOf(track, "Light");
  // A negative index would become a huge one in the size_t casts below, so the test ends here if
  // the group is not found.
  ASSERT_GE(light, 0);
  EXPECT_EQ(track->GroupButtons()[size_t(light)]->text(), "L");
  Render(track->GetHeaderPanel());
  EXPECT_TRUE(track->GroupButtons()[size_t(GroupOf(track, "Object"))]->GetDown());
  EXPECT_FALSE(track->GroupButtons()[size_t(light)]->GetDown());
  EXPECT_EQ(global_->Settings()->GetSubTrackCount(), 3);
}

TEST_F(LumaGRIDSpurControlTest, RightClickingLOnASelectedTrackShowsOnlyLightOnAllThree) {
  // With all the tracks selected, a group button pressed on one of them acts on the others too.
  for (auto& [address, track] : objects_) track->SetTrackSelected(true);
  TLumaGRIDObjectSpurControl* track = objects_[7];
  TKELSpeedButton* button = track->GroupButtons()[size_t(GroupOf(track, "Light"))];
  // The handler is called directly, with no mouse event behind it, so the cursor has to be put
  // over the button by hand.
  SetCursorPosForTests(button->mapToGlobal(button->rect().center()));
  ASSERT_TRUE(button->OnRightClick);
  button->OnRightClick(button);
  for (auto& [address, other] : objects_)
    EXPECT_EQ(VisibleGroups(other), (std::set<std::string>{"", "Light"})) << address;
  // A click off the button does nothing; on it, the group's rows come back.
  TKELSpeedButton* object = track->GroupButtons()[size_t(GroupOf(track, "Object"))];
  SetCursorPosForTests(QPoint(-5000, -5000));
  // click() fires wherever the cursor is. The position set just before is what makes the handler
  // ignore it.
  object->click();
  EXPECT_EQ(VisibleGroups(track), (std::set<std::string>{"", "Light"}));
  SetCursorPosForTests(object->mapToGlobal(object->rect().center()));
  object->click();
  // The left click adds Object beside Light, where the right click had replaced the whole set. It
  // is read on track 12, which was not the one clicked.
  EXPECT_EQ(VisibleGroups(objects_[12]), (std::set<std::string>{"", "Light", "Object"}));
}

TEST_F(LumaGRIDSpurControlTest, EnablingAndSelectingReachEveryDeviceOfTheAddress) {
  TLumaGRIDObjectSpurControl* track = objects_[12];
  track->SetTrackEnabled(true);
  track->SetTrackSelected(true);
  // The list holds the devices of several kinds that share the address, so each is checked and
  // named by its class on failure.
  for (TLumaGRID_Device* d : track->AddressDevices()) {
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Enabled()) << d->ClassName();
    EXPECT_TRUE(d->Selected()) << d->ClassName();
  }
  track->SetTrackEnabled(false);
  for (TLumaGRID_Device* d : track->AddressDevices()) EXPECT_FALSE(d->Enabled()) << d->ClassName();
  EXPECT_FALSE(track->IsTrackEnabled());
  EXPECT_FALSE(manager_->GetObjectDevice(4)->Selected()) << "other addresses keep theirs";
  // A selection made elsewhere shows on the global track at its next header update.
  manager_->GetGlobalDevice().SetSelected(true);
  global_->UpdateHeaderAndCursor();
  EXPECT_TRUE(global_->IsTrackSelected());
  global_->SetTrackEnabled(false);
  EXPECT_FALSE(manager_->GetGlobalDevice().Enabled());
}

TEST_F(LumaGRIDSpurControlTest, TheHeadersShowTitleAddressAndStatusLines) {
  auto* address = global_->GetHeaderPanel()->findChild<QWidget*>("AddressButton");
  ASSERT_NE(address, nullptr);
  EXPECT_FALSE(address->isEnabled());
  EXPECT_EQ(address->toolTip().toStdString(), TLumaGRIDGlobalSpurControl::kAddressHint);
  TKELSpeedButton* bt = global_->BTButton();
  TKELSpeedButtonNoSubClassing* enable = global_->GetEnableButton();
  // The button sits one pixel below the enable button and is 20 wide. With an enable button at y
  // 10 and 16 high, it starts at y 27.
  EXPECT_EQ(bt->geometry(), QRect(enable->x(), enable->y() + enable->height() + 1, 20, enable->height()));
  manager_->GetGlobalDevice().Settings["BackbufferTextureEnabled"] = "1";
  // The setting is written past the track, so this flag goes with it before the header update that
  // brings the button down.
  manager_->GetGlobalDevice().SettingsChanged = true;
  global_->UpdateHeaderAndCursor();
  EXPECT_TRUE(bt->GetDown());
  EXPECT_EQ(global_->HeaderHint, "lumaGRID Global-track");
  // A click reaches the project and the engine only with the cursor on the button.
  TProjektSettingsClass* settings = control_->GetProjectSettings();
  ASSERT_NE(settings, nullptr);
  // Cleared first, so that a modified project after the click can only come from the click.
  control_->SetProjectModified(false);
  SetCursorPosForTests(QPoint(-5000, -5000));
  bt->click();
  EXPECT_FALSE(control_->ProjectModified());
  EXPECT_EQ(manager_->GetGlobalDevice().Settings["BackbufferTextureEnabled"], "1");
  // Puts the button down again, whatever the click outside did to its look, so that the next click
  // is the one that releases it.
  bt->SetDown(true);
  SetCursorPosForTests(bt->mapToGlobal(bt->rect().center()));
  bt->click();  // up
  EXPECT_FALSE(bt->GetDown());
  // One click has three effects: the value 0 in the project's settings, the same value in the
  // running device, and the project marked as modified.
  EXPECT_EQ(settings->LumaGRIDSettings.GlobalDeviceSettings["BackbufferTextureEnabled"], "0");
  EXPECT_EQ(manager_->GetGlobalDevice().Settings["BackbufferTextureEnabled"], "0");
  EXPECT_TRUE(control_->ProjectModified());

  TLumaGRIDObjectSpurControl* track = objects_[7];
  manager_->SetSelectedObjectDevice(manager_->GetObjectDevice(7));
  manager_->GetSceneDevice(7)->FreeCamera = true;
  Render(track->GetHeaderPanel());
  // The actual track comes first and the free camera second. The header hint repeats both in this
  // order, each on a line of its own after the title.
  EXPECT_EQ(track->StatusLines(), (std::vector<std::string>{"Actual track", "Free camera"}));
  EXPECT_EQ(track->HeaderHint, "lumaGRID Object-track 7\r\n Actual track\r\n Free camera");
  EXPECT_EQ(track->GetHeaderHighlight(), 3);
  EXPECT_EQ(objects_[4]->GetHeaderHighlight(), 0);
  // The renderer's forced-visible object shows the actual look too.
  manager_->Renderer().SetForcedVisibleObjectID(4);
  EXPECT_EQ(objects_[4]->GetHeaderHighlight(), 3);
  // With -1 no object is forced visible, and track 4 loses the highlight again.
  manager_->Renderer().SetForcedVisibleObjectID(-1);
  EXPECT_EQ(objects_[4]->GetHeaderHighlight(), 0);
  // Group buttons share the room right of the enable button, 12..20 pixels each.
  const auto& buttons = track->GroupButtons();
  // Guards the access to the second button below.
  ASSERT_GE(buttons.size(), 2u);
  EXPECT_GE(buttons[0]->width(), 12);
  EXPECT_LE(buttons[0]->width(), 20);
  // The buttons follow one another without a gap, the first starting right at the edge of the
  // enable button.
  EXPECT_EQ(buttons[1]->x() - buttons[0]->x(), buttons[0]->width());
  EXPECT_EQ(buttons[0]->x(), track->GetEnableButton()->x() + track->GetEnableButton()->width());
}

TEST_F(LumaGRIDSpurControlTest, CommandsArePaintedInTheirOwnRows) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  const auto& alpha = TLumaGRIDObjectFadeColorACommand::ClassDescriptor();
  const auto& colour = TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor();
  for (TTestSpurControl* other : tracks_) other->GetTrackPanel()->SetRowHeight(16);  // the track in view
  // The box reaches from 2 to 4 seconds, so the sample at 3 seconds falls inside it and the one at
  // 1 second before it.
  Add<TLumaGRIDObjectFadeColorACommand>(4, 2 * kSecond, 2 * kSecond)->SetValue(0, 0.0f);
  control_->InvalidateTracks(false, false);
  Settle();
  const QImage image = control_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Reads the picture at the middle of a row's height. The picture is of the control, not the
  // track, so both are mapped to their common window and subtracted: a track point at (50, 200)
  // with the control at (10, 30) is pixel (40, 170).
  auto pixel = [&](int64_t time, const TCommandClassDescriptor& row) {
    const int32_t y = track->GetSubTrackTopOn(&row) + track->GetSubTrackHeightOn(&row) / 2;
    const QPoint p = track->mapTo(track->window(), QPoint(track->TimeToPixel(false, time), y)) -
                     control_->mapTo(track->window(), QPoint(0, 0));
    return image.pixelColor(p);
  };
  // A hidden row would give no usable place to sample.
  ASSERT_TRUE(track->IsSubTrackVisibleOn(&alpha));
  // Two times in the same row are compared, so the test needs no knowledge of the colours
  // themselves.
  EXPECT_NE(pixel(3 * kSecond, alpha), pixel(1 * kSecond, alpha)) << "the box lies in the alpha row";
  EXPECT_EQ(pixel(3 * kSecond, colour), pixel(1 * kSecond, colour)) << "and not in the colour row";
}

}  // namespace

namespace {

TEST_F(LumaGRIDSpurControlTest, RowHintsTellWhatTheDeviceShowsForTheRow) {
  TLumaGRIDObjectSpurControl* track = objects_[4];
  // Brings the rows of all groups into view first, because the hint is asked for by a point inside
  // the row.
  track->ShowAllSubTracks(true);
  Settle();
  // Points 5 pixels into the label and 1 pixel below the row's top. The hint does not come back
  // from the call but is read from the header panel's tooltip.
  const auto hintOf = [&](TCustomSubTracksSpurControl* t, const TCommandClassDescriptor& row) {
    t->ShowSubTrackHint(t->GetLabelX() + 5, t->GetSubTrackTopOn(&row) + 1);
    return t->GetHeaderPanel()->toolTip().toStdString();
  };
  struct {
    const TCommandClassDescriptor* row;
    std::string ends;
  } const cases[] = {
      {&TLumaGRIDstreamingMEDIAVideoOffsetCommand::ClassDescriptor(), "\r\n???"},
      {&TLumaGRIDObjectRenderTargetClearColorACommand::ClassDescriptor(), "\r\n???"},
      {&TLumaGRIDObjectFadeColorACommand::ClassDescriptor(), "\r\n - Alpha: 0.0"},
      {&TLumaGRIDObjectFadeScaleCommand::ClassDescriptor(), "\r\n - (X/Y/Z): 1.0 / 1.0 / 1.0"},
      {&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(),
       "\r\nNo active " + TLumaGRIDObjectLoadObjectCommand::ClassDescriptor().GetCommandName() +
           " command at locator-position"},
  };
  for (const auto& c : cases) {
    const std::string hint = hintOf(track, *c.row);
    // A hint shorter than the expected ending would make the unsigned difference below wrap
    // around, and substr would throw.
    ASSERT_GE(hint.size(), c.ends.size()) << hint;
    EXPECT_EQ(hint.substr(hint.size() - c.ends.size()), c.ends) << c.row->GetCommandName();
    // A find result of 0 means that the hint begins with this text, so the start and the end of
    // each hint are both fixed.
    EXPECT_EQ(hint.find(c.row->GetCommandName() + "\r\n (No commands into this subtrack)"), 0u) << hint;
  }
  // The test's output was never started: its screen is off.
  const std::string global = hintOf(global_, TLumaGRIDGlobalFadeBackgroundAlphaCommand::ClassDescriptor());
  EXPECT_NE(global.find("\r\nScreen is disabled"), std::string::npos) << global;
}

}  // namespace
