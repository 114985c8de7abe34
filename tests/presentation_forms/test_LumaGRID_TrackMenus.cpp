// The LumaGRID tracks' own popups: the track menu with the three insert entries, and the
// header menu whose camera entries follow and set the scene device of the header's address.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStringList>

#include "presentation/LumaGRID_Devices.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"

namespace {

using namespace lumagridtracktest;

QStringList TrackMenuCaptions(QMenu* menu) {
  QStringList captions;
  for (QAction* entry : menu->actions())
    if (!entry->isSeparator()) captions << entry->text();
  return captions;
}

TEST_F(LumaGRIDSpurControlTest, EveryLumaGRIDTrackHasTheTrackMenu) {
  for (TLumaGRIDCustomSpurControl* track : {static_cast<TLumaGRIDCustomSpurControl*>(global_),
                                            static_cast<TLumaGRIDCustomSpurControl*>(objects_[7])})
    EXPECT_EQ(track->PopupMenu.data(), LumaGRIDSpurPopupMenu());
  EXPECT_EQ(TrackMenuCaptions(LumaGRIDSpurPopupMenu()).join("|").toStdString(),
            "- lumaGRID-track -|Normal editing|Insert a single command|Insert a group of commands|"
            "Insert all commands (complete status)|Rectangle select|Area|Save as macro...|Cut|Copy|Paste|Delete");
}

TEST_F(LumaGRIDSpurControlTest, TheHeaderMenuShowsAndSetsTheCameraOfItsTracksAddress) {
  QMenu* menu = LumaGRIDSpurHeaderPopupMenu();
  QAction* enable = menu->findChild<QAction*>("MI_EnableCameraSynctoproject");
  QAction* actual = menu->findChild<QAction*>("MI_ActualCamera");
  ASSERT_TRUE(enable && actual);
  EXPECT_TRUE(TrackMenuCaptions(menu).contains("(un)select all lumaGRID-tracks"));
  TLumaGRID_SceneDevice* camera = manager_->GetSceneDevice(7);
  ASSERT_NE(camera, nullptr);
  camera->SetEnabled(false);
  const auto popUpOn = [&](int32_t address) {
    TLumaGRIDObjectSpurControl* track = objects_[address];
    emit track->GetHeaderPanel()->customContextMenuRequested(QPoint(4, 4));
    Settle();
    menu->hide();
  };
  popUpOn(7);
  EXPECT_FALSE(enable->isChecked());
  EXPECT_EQ(actual->text().toStdString(), "Actual camera (Device[0])");
  EXPECT_FALSE(actual->isChecked());

  actual->trigger();
  EXPECT_EQ(manager_->ActualSceneDevice(), camera);
  popUpOn(7);
  EXPECT_EQ(actual->text().toStdString(), "Actual camera (Device[7])");
  EXPECT_TRUE(actual->isChecked());
  popUpOn(4);
  EXPECT_FALSE(actual->isChecked()) << "another track's camera";

  // With the output off the camera is not enabled; enabled, the entry shows it.
  popUpOn(7);
  enable->trigger();
  EXPECT_FALSE(camera->Enabled());
  camera->SetEnabled(true);
  popUpOn(7);
  EXPECT_TRUE(enable->isChecked());
}

}  // namespace

namespace {

using namespace lumagridtracktest;

// A set or fade command of a 3D track opens the set-status popup, built as the other
// commands' popups; a load-object command keeps its own.
TEST_F(LumaGRIDEditingTest, ASetOrFadeCommandOpensTheSetStatusPopup) {
  auto* fade = Add<TLumaGRIDObjectFadeColorRGBCommand>(7, 2 * kSecond, kSecond);
  auto* load = AddObject(7, 0, 10 * kSecond);
  QMenu* menu = LumaGRIDSetStatusCommandPopupMenu();
  EXPECT_EQ(menu->objectName().toStdString(), "PopupMenu_LumaGRID_SetStatusCommand");
  EXPECT_EQ(TrackMenuCaptions(menu).join("|").toStdString(),
            "- Set-status command - |Edit...|Unselect|Group|Total UnGroup|Save as macro...|Cut|Copy|Paste|Delete");
  fade->PopupAtCursor();
  Settle();
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  load->PopupAtCursor();
  Settle();
  EXPECT_FALSE(menu->isVisible());
  EXPECT_TRUE(LumaGRIDLoadImageCommandPopupMenu()->isVisible());
  LumaGRIDLoadImageCommandPopupMenu()->hide();
}

}  // namespace
