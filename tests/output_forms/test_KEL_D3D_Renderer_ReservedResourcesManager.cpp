// The reserved-resource list frame, its item editor and the assistant, with a renderer
// whose adapter reports the maximum texture width and whose formats size the items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSpinBox>
#include <QTreeView>
#include <filesystem>

#include "foundation/Globale_Definitionen.h"
#include "output/forms/KEL_D3D_Renderer_ReservedResourcesManager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ReservedResources.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"
#include "support/TestFiles.h"
#include "ui/Form_MOX.h"

namespace fs = std::filesystem;

namespace {

using TList = TKELReservedTextureOrSurfaceList;
using TItem = TKELReservedTextureOrSurfaceListItem;

// Runs the item editor, the assistant and the list frame against a fixture that gives them a
// presets path under a temporary root, captured dialogs and a renderer with one adapter
// description. The two modal forms go through hooks: a hook receives the form, fills its controls
// and returns the modal result that stands for the button pressed. The frame is driven by calling
// its click handlers and its model directly. Dialogs, presets path and hooks are global state, so
// the destructor has to put them back before the next test runs.
class ReservedResources : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so env_ and dialogs_ can be used here. The
  // old path has to be saved before the next line redirects it.
  ReservedResources() {
    previousDialogs_ = SetUserDialogs(&dialogs_);
    savedPath_ = ReservedResourcesPresetsPath;
    ReservedResourcesPresetsPath = env_.Root() / "Reserved Resources";
    UseRenderer(2048);
  }
  ~ReservedResources() override {
    // EditItem's hook refers to that call's own parameter, so a hook must not stay installed
    // beyond its test; null takes it away.
    TKEL_D3D_Renderer_ReservedResources_ItemEditor::SetRunForTests(nullptr);
    TReservedResourcesManager_NewProjectSettingsDialog::SetRunForTests(nullptr);
    // The renderer goes while the test's dialogs and presets path are still in place. The members
    // themselves are destroyed after this body, so dialogs_ still exists when the previous dialogs
    // return.
    renderer_.reset();
    ReservedResourcesPresetsPath = savedPath_;
    SetUserDialogs(previousDialogs_);
  }
  void UseRenderer(int32_t maxWidth) {
    // Destroys the old renderer before the new one is constructed. Assignment alone would build
    // the new one first, and both would be alive for a moment.
    renderer_.reset();
    renderer_ = std::make_unique<TKEL_D3D_Renderer>(TRendererEnvironment{});
    // Exactly one adapter, so index 0 on the next line is valid and its maximum is the one a test
    // passes in.
    renderer_->FAdapters.assign(1, TKEL_DirectX_AdapterDescription{});
    renderer_->FAdapters[0].MaxTextureWidth = maxWidth;
    // Both formats take 32 bits per pixel, which is where the 4 bytes in the frame's totals come
    // from.
    renderer_->FEffRGB = D3DFMT_X8R8G8B8;
    renderer_->FEffARGB = D3DFMT_A8R8G8B8;
  }
  // The item editor on the item, OK pressed after `edit`.
  bool EditItem(TItem& item, std::function<void(TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor&)> edit) {
    // The hook captures by reference, which holds because Execute below runs it before this call
    // returns.
    TKEL_D3D_Renderer_ReservedResources_ItemEditor::SetRunForTests(
        [&](TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor& form) {
          // Read before `edit` changes anything, so shownType_ tells what the editor made of the
          // item and not what the test picked.
          shownType_ = form.ComboBox_Type->currentText().toStdString();
          edit(form);
          return mrOk;
        });
    // The hook answers mrOk in any case, so a false result means that the editor itself refused
    // the input.
    return TKEL_D3D_Renderer_ReservedResources_ItemEditor::Execute(&item);
  }
  std::string Total(TFrame_KEL_D3D_Renderer_ReservedResourcesManager& f) {
    return f.Label_TotalSize->text().toStdString();
  }

  TTempEnvironment env_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  fs::path savedPath_;
  std::unique_ptr<TKEL_D3D_Renderer> renderer_;
  std::string shownType_;
};

// Sizes go up to the next power of two and then stop at the adapter's maximum: 3000 becomes 4096
// with 16384 allowed but 2048 with 2048 allowed. The smallest result is 2, for "0" as well as "1",
// and 2147483647 must end at the maximum without overflowing on the way up. Blanks around the
// number are accepted.
TEST_F(ReservedResources, TheItemEditorRoundsTheSizeUpToTheDevicesMaximum) {
  struct Case {
    int32_t max;
    const char* text;
    int32_t size;
  } const cases[] = {
      {16384, "3000", 4096}, {2048, "3000", 2048}, {16384, "0", 2},       {16384, "600", 1024},
      {2048, "1", 2},        {2048, "2147483647", 2048}, {16384, "2147483647", 16384}, {16384, " 512 ", 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << " " << c.text);
    // The limit comes from the renderer, so it has to be replaced before the editor opens.
    UseRenderer(c.max);
    TList list;
    TItem& item = *list.Add();
    ASSERT_TRUE(EditItem(item, [&](auto& form) {
      form.SpinEdit_Number->setValue(7);
      form.ComboBox_Size->setEditText(c.text);
    }));
    EXPECT_EQ(item.Size, c.size);
    EXPECT_EQ(item.Number, 7);
  }
  // A size that is no integer takes nothing, with a box that closes itself.
  TList list;
  TItem& item = *list.Add();
  item.Number = 3;
  // OK is pressed, yet the result is false and the 9 typed beside the bad size is dropped too:
  // Number stays 3. The size must therefore be checked before any field is written. The 1024 below
  // is the size a new item starts with.
  EXPECT_FALSE(EditItem(item, [](auto& form) {
    form.SpinEdit_Number->setValue(9);
    form.ComboBox_Size->setEditText("abc");
  }));
  EXPECT_EQ(item.Number, 3);
  EXPECT_EQ(item.Size, 1024);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // A time-out above zero is what makes the box close itself.
  EXPECT_GT(dialogs_.lastTimeOutMs, 0u);
}

// Type 1 shows as "RGB" and type 0 as "ARGB", while "Video" is a separate flag on the item. What
// the second opening shows proves that the first one stored its choice.
TEST_F(ReservedResources, TheItemEditorShowsAndTakesTheType) {
  TList list;
  TItem& item = *list.Add();
  item.FormatType = 1;
  EditItem(item, [](auto& form) { form.ComboBox_Type->setCurrentIndex(form.ComboBox_Type->findText("Video")); });
  EXPECT_EQ(shownType_, "RGB");
  EXPECT_TRUE(item.IsVideoConverter);
  // Leaving "Video" takes two writes, the flag cleared and the format set to 0.
  EditItem(item, [](auto& form) { form.ComboBox_Type->setCurrentIndex(form.ComboBox_Type->findText("ARGB")); });
  EXPECT_EQ(shownType_, "Video");
  EXPECT_FALSE(item.IsVideoConverter);
  EXPECT_EQ(item.FormatType, 0);
  item.FormatType = 2;  // Bump is not offered: nothing shown, nothing changed
  // OK with no entry selected must not write a default, or opening and confirming would turn type
  // 2 into another one.
  EditItem(item, [](auto&) {});
  EXPECT_EQ(shownType_, "");
  EXPECT_EQ(item.FormatType, 2);
}

// A count of n for one size yields two items with Number n, first a video converter and then a
// plain one, both with FormatType 0. A count of 0 yields none, so {1, 0, 2} gives four items: two
// of 2048, then two of 512.
TEST_F(ReservedResources, TheAssistantFillsTheListBySize) {
  struct Case {
    int high, standard, low;
    std::vector<std::tuple<int, int, bool>> items;
  } const cases[] = {
      {1, 0, 2, {{1, 2048, true}, {1, 2048, false}, {2, 512, true}, {2, 512, false}}},
      {0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    TList list;
    // An item that is there beforehand shows that the assistant replaces the contents: with three
    // zeros the list ends empty, not with this item.
    list.Add();
    TReservedResourcesManager_NewProjectSettingsDialog::SetRunForTests([&](auto& form) {
      form.SpinEdit_Number_2048->setValue(c.high);
      form.SpinEdit_Number_1024->setValue(c.standard);
      form.SpinEdit_Number_512->setValue(c.low);
      return mrOk;
    });
    ASSERT_TRUE(TReservedResourcesManager_NewProjectSettingsDialog::Execute(&list));
    // Stops the test on a wrong count, before the loop asks for items that do not exist.
    ASSERT_EQ(list.Count(), static_cast<int>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      TItem* item = list.GetItem(static_cast<int>(i));
      EXPECT_EQ(item->Number, std::get<0>(c.items[i]));
      EXPECT_EQ(item->Size, std::get<1>(c.items[i]));
      EXPECT_EQ(item->IsVideoConverter, std::get<2>(c.items[i]));
      EXPECT_EQ(item->FormatType, 0);
    }
  }
  // Without players nothing shows; CANCEL changes nothing.
  int shown = 0;
  // Counts the openings through the comma operator and then answers CANCEL.
  TReservedResourcesManager_NewProjectSettingsDialog::SetRunForTests([&](auto&) { return ++shown, mrCancel; });
  TList list;
  list.Add();
  // With 0 as second argument the hook must not run at all; the call further down leaves the
  // argument out and does open the form.
  EXPECT_FALSE(TReservedResourcesManager_NewProjectSettingsDialog::Execute(&list, 0));
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(TReservedResourcesManager_NewProjectSettingsDialog::Execute(&list));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(list.Count(), 1);
}

// Edits go to the frame's own list and reach the bound one through ApplyChanges, so the bound list
// still counts 0 after four additions.
TEST_F(ReservedResources, TheFrameEditsACopyAndShowsTheTotal) {
  TList bound;
  TFrame_KEL_D3D_Renderer_ReservedResourcesManager frame;
  EXPECT_TRUE(fs::is_directory(ReservedResourcesPresetsPath));
  frame.SetList(&bound);
  EXPECT_EQ(Total(frame), "Total: 0 MB");
  for (int i = 0; i < 4; ++i) frame.AddClick();  // 2 x 1024 x 1024 x 4 bytes each: 8 MB
  EXPECT_TRUE(frame.Modified());
  EXPECT_EQ(Total(frame), "Total: 32 MB");
  EXPECT_EQ(bound.Count(), 0);
  // The item is changed behind the frame's back, so UpdateTotal has to be called by hand. Three
  // untouched items give 3 x 8 = 24 MB, and 1 x 256 x 256 x 4 bytes adds a quarter MB that the
  // whole number drops.
  frame.EditedList().GetItem(3)->Number = 1;
  frame.EditedList().GetItem(3)->Size = 256;  // 256 KB: the total goes on in whole MB
  frame.UpdateTotal();
  EXPECT_EQ(Total(frame), "Total: 24 MB");
  // Two selected rows go with their items; the others keep theirs.
  QTreeView* tree = frame.VirtualStringTree_ReservedResourcesList;
  // Marks row 0, so that the survivors can be told apart by their values after the removal.
  frame.EditedList().GetItem(0)->Number = 5;
  tree->setCurrentIndex(frame.Model->index(1, 0));
  // The Rows flag extends the selection to the whole row, and Select adds to what is already
  // selected instead of replacing it.
  tree->selectionModel()->select(frame.Model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  tree->selectionModel()->select(frame.Model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Row 3 moves up to row 1. Removing rows 1 and 2 in rising order without allowing for the shift
  // would delete the old row 3 and keep the old row 2, which the size of 256 below would reveal.
  frame.RemoveClick();
  ASSERT_EQ(frame.EditedList().Count(), 2);
  EXPECT_EQ(frame.EditedList().GetItem(0)->Number, 5);
  EXPECT_EQ(frame.EditedList().GetItem(1)->Size, 256);
  EXPECT_EQ(frame.Model->data(frame.Model->index(1, 2), Qt::DisplayRole).toString(), "ARGB");
  // The cells are not edited in place.
  EXPECT_FALSE(frame.Model->flags(frame.Model->index(0, 0)).testFlag(Qt::ItemIsEditable));
  // 1536 MB groups its digits with ".".
  frame.EditedList().GetItem(0)->Number = 384;
  // 384 x 1024 x 1024 x 4 bytes is 1536 MB; the other item gets Number 0 and adds nothing.
  frame.EditedList().GetItem(0)->Size = 1024;
  frame.EditedList().GetItem(1)->Number = 0;
  frame.UpdateTotal();
  EXPECT_EQ(Total(frame), "Total: 1.536 MB");
  frame.ApplyChanges();
  EXPECT_TRUE(bound.IsEqual(&frame.EditedList()));
  // Edits that come back to the bound items leave the bound list as it is.
  TItem* first = bound.GetItem(0);
  frame.EditedList().GetItem(0)->Number = 1;
  frame.EditedList().GetItem(0)->Number = 384;
  frame.ApplyChanges();
  EXPECT_EQ(bound.GetItem(0), first);
  // Detaches the frame from the local list; null has to be accepted as "no list".
  frame.SetList(nullptr);
}

TEST_F(ReservedResources, ListFilesRoundTripAndAnUnreadableOneChangesNothing) {
  const fs::path fixture = fs::path(ORVEL_FIXTURES_DIR) / "renderer" / "Reserved.MOX_ReservedResourcesList";
  TFrame_KEL_D3D_Renderer_ReservedResourcesManager frame;
  // Before any file is chosen, the frame starts from the name "unnamed" in the presets folder.
  EXPECT_EQ(frame.OpenFileName, (ReservedResourcesPresetsPath / "unnamed").string());
  // Stands in for the file dialog: `open` tells loading from saving, and true means that a name
  // was accepted. Saving is sent to a copy, so the fixture file is not overwritten.
  frame.ChooseFile = [&](bool open, std::string& name) {
    name = open ? fixture.string() : (ReservedResourcesPresetsPath / "Copy.MOX_ReservedResourcesList").string();
    return true;
  };
  frame.LoadClick();
  ASSERT_EQ(frame.EditedList().Count(), 2);
  EXPECT_TRUE(frame.Modified());
  // A loaded file becomes the name for the next save.
  EXPECT_EQ(frame.SaveFileName, fixture.string());
  frame.SaveClick();
  // Compares the whole contents, so a change in the order or the formatting of what is written
  // fails here even if it could still be read back.
  EXPECT_EQ(ReadAll(ReservedResourcesPresetsPath / "Copy.MOX_ReservedResourcesList"), ReadAll(fixture));
  TList reread;
  TFrame_KEL_D3D_Renderer_ReservedResourcesManager second;
  // A second frame reads the copy without the chooser, so its items can have come from the file
  // alone.
  ASSERT_TRUE(second.LoadListFile((ReservedResourcesPresetsPath / "Copy.MOX_ReservedResourcesList").string()));
  EXPECT_TRUE(second.EditedList().IsEqual(&frame.EditedList()));

  // A folder of a list file's name cannot be read, whoever runs the test.
  const fs::path locked = env_.Root() / "folder.MOX_ReservedResourcesList";
  fs::create_directories(locked);
  // A third item that is not in any file: had a failed load cleared or reloaded the list, the
  // count at the end would not be 3.
  frame.AddClick();
  EXPECT_FALSE(frame.LoadListFile(locked.string()));
  EXPECT_FALSE(frame.LoadListFile((env_.Root() / "missing.MOX_ReservedResourcesList").string()));
  EXPECT_EQ(frame.EditedList().Count(), 3);
}

}  // namespace
