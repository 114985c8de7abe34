// The load commands' context menu ("Reload image(s)", "Rebuild image(s)" for the selected
// load commands) and the automatic selection's refresh at the store's tick.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <memory>
#include <string>

#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation_forms/LumaGRIDTrackTestSupport.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "support/MesaRendererSupport.h"
#include "support/TempEnvironment.h"

namespace {

using namespace lumagridtracktest;

// The menu commands act on prepared pictures, so the fixture gives them real PNG files in a
// temporary folder and a texture cache of its own. Members are destroyed in reverse order: the
// cache goes first, while the folder its pictures came from still exists.
class LumaGRIDLoadCommandMenuTest : public LumaGRIDPictureRegistryTest {
 protected:
  // Writes an opaque green 32x32 PNG and returns its full path. A failed save is recorded without
  // ending the test, and the path is returned all the same.
  std::string MenuPicture(const char* name) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(0xFF00FF00);
    const std::string path = (files_.Root() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
  }
  TTempEnvironment files_;
  TScratchTextureCache cache_;
};

TEST_F(LumaGRIDLoadCommandMenuTest, ARightClickOnALoadCommandOpensItsMenu) {
  control_->SetEditMode(EditModeEditing);
  TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, 2 * kSecond, 4 * kSecond);
  Select({load});
  Store().SetFocusedCommand(load);
  TLumaGRIDObjectSpurControl* track = objects_[4];
  // The command lives from 2 s to 6 s, so a click at 4 s falls in the middle of its box.
  const int32_t x = X(4 * kSecond), y = RowY(track, TLumaGRIDObjectLoadObjectCommand::ClassDescriptor());
  Move(track, x, y);
  Press(track, x, y, Qt::RightButton);
  Release(track, x, y, Qt::RightButton);
  Settle();
  QMenu* menu = LumaGRIDLoadImageCommandPopupMenu();
  EXPECT_TRUE(menu->isVisible());
  std::vector<std::string> captions;
  // Separators are left out, so the comparison fixes the order and completeness of the captions
  // but not where the dividing lines stand.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) captions.push_back(a->text().toStdString());
  const std::vector<std::string> expected = {"- Load-object command - ", "Edit...", "Unselect", "Group",
                                             "Total UnGroup", "Save as macro...", "Cut", "Copy", "Paste",
                                             "Delete", "Reload image(s)", "Rebuild image(s)"};
  EXPECT_EQ(captions, expected);
  menu->hide();
}

TEST_F(LumaGRIDLoadCommandMenuTest, ReloadTellsTheDevicesAndRebuildPreparesThePicturesAgain) {
  TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, 2 * kSecond, 4 * kSecond);
  TLumaGRIDObjectLoadObjectCommand* unselected = AddObject(7, 2 * kSecond, 4 * kSecond);
  auto* modifier = Add<TLumaGRIDModifierLoadObjectCommand>(9, 2 * kSecond, 4 * kSecond);
  {
    // The edits run under a store access in a block of its own, so it is released before the
    // commands are selected and reloaded.
    TCommandStoreAccess access(&Store(), true);
    for (TLumaGRIDObjectLoadObjectCommand* l : {load, unselected}) {
      // The second pass writes the same green.png again, so the selected and the unselected
      // command name one file.
      l->SetImageFileName(0, MenuPicture("green.png"));
      l->UpdateImageFiles(false, false);
    }
    modifier->SetModifierImage(MenuPicture("wave.png"));
    modifier->UpdateModifierImage(false);
  }
  TKEL_Bitmap* picture = LumaGRIDPreparedBitmap(load->GetImageFileObject(0));
  TKEL_Bitmap* wave = LumaGRIDPreparedBitmap(modifier->ImageFile());
  ASSERT_TRUE(picture && picture->IsPrepared() && wave && wave->IsPrepared());
  // Device 7 stays out of the selection as the control: its flag must remain false in both passes.
  Select({load, modifier});
  TLumaGRID_ObjectDevice* device = manager_->GetObjectDevice(4);
  TLumaGRID_ObjectDevice* other = manager_->GetObjectDevice(7);
  for (const bool rebuild : {false, true}) {
    // Taking the flags here discards what the first preparation or the previous pass left, so the
    // takes further down report on this pass alone.
    picture->TakeRepreparedFlag();
    wave->TakeRepreparedFlag();
    device->ReloadRequested = other->ReloadRequested = false;
    ReloadSelectedCommands(rebuild);
    EXPECT_TRUE(device->ReloadRequested) << rebuild;
    EXPECT_FALSE(other->ReloadRequested) << "not selected";
    EXPECT_EQ(picture->TakeRepreparedFlag(), rebuild) << "an unchanged file is prepared again only on a rebuild";
    EXPECT_EQ(wave->TakeRepreparedFlag(), rebuild);
  }
}

TEST_F(LumaGRIDLoadCommandMenuTest, TheTickRefreshesTheFocusedObjectsSelectionWhileUpdatesAreOn) {
  TLumaGRIDObjectLoadObjectCommand* load = AddObject(4, 8 * kSecond, 8 * kSecond);
  // The fade runs from 11 s to 13 s, inside the load command's 8 s to 16 s, so a move of the load
  // command takes it along.
  auto* fade = Add<TLumaGRIDObjectFadePositionCommand>(4, 11 * kSecond, 2 * kSecond);
  Select({load});
  Store().SetFocusedCommand(load);
  // A run for a move leaves the fade following; the refresh with the mouse idle drops it.
  AutoSelectCommands(*load, MouseActionMoveCommands, objects_[4]);
  ASSERT_NE(fade->InProgress(), nullptr);
  // The request has to outlive a tick during which updates are held. The first Tick leaves it
  // pending, and the one after BeginOrEndUpdate(true) carries it out and clears it.
  RequestAutoSelectionRefresh();
  Store().BeginOrEndUpdate(false);
  Store().Tick(0);
  EXPECT_NE(fade->InProgress(), nullptr) << "no run while the store's updates are held";
  EXPECT_TRUE(AutoSelectionRefreshRequested());
  Store().BeginOrEndUpdate(true);
  Store().Tick(0);
  EXPECT_EQ(fade->InProgress(), nullptr) << "the refresh ran at the tick";
  EXPECT_EQ(Store().EditedCommand(), load);
  EXPECT_FALSE(AutoSelectionRefreshRequested());
}

}  // namespace
