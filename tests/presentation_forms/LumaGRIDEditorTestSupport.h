#pragma once
// The 3D command editors on the object tracks' project: their units started, the dialogs'
// automatic update off unless a test ticks it, and a command's stored section as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "LumaGRIDTrackTestSupport.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "presentation/forms/LumaGRID_CommandEditors.h"
#include "support/CommandEdits.h"

namespace lumagrideditortest {

using namespace lumagridtracktest;

class LumaGRIDEditorTest : public LumaGRIDEditingTest {
 protected:
  void SetUp() override {
    LumaGRIDEditingTest::SetUp();
    InitUnit_CustomCommandEditor_DLG();
    for (const TLumaGRIDCommandEditorUnit& unit : LumaGRIDCommandEditorUnits) unit.Init();
  }
  void TearDown() override {
    if (TForm_CustomCommandEditor* open = OpenCommandEditorDialog()) delete open;
    SetLumaGRIDEditorDeviceCaps(std::nullopt);
    UpdateParameterCapsFlags(TKEL_DeviceParameterCaps{});  // the renderer's rows as they were
    SetLumaGRIDColorChooser(nullptr);
    SetLumaGRIDCurveFileChooser(nullptr);
    SetLumaGRIDPictureFileChooser(nullptr);
    SetLumaGRID3DModelFileChooser(nullptr);
    SetLumaGRIDFontChooser(nullptr);
    for (auto unit = std::rbegin(LumaGRIDCommandEditorUnits); unit != std::rend(LumaGRIDCommandEditorUnits); ++unit)
      unit->Finalize();
    FinalizeUnit_CustomCommandEditor_DLG();
    LumaGRIDEditingTest::TearDown();
  }
  // Opens the command's editor with its automatic update off.
  template <class D>
  D* Open(TCustomCommand* command) {
    TCustomCommandEditor* editor = FindCommandEditor(command);
    if (!editor) return nullptr;
    editor->EditCommand(command);
    auto* dialog = dynamic_cast<D*>(OpenCommandEditorDialog());
    if (dialog) {
      dialog->CheckBox_AutoUpdate->setChecked(false);
      dialog->CheckBox_AutoUpdateClick();
    }
    return dialog;
  }
  static bool Apply() {
    TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
    return dialog && dialog->Editor && dialog->Editor->ApplyToProject();
  }
  // OK and the close timer's tick.
  void Ok() {
    TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
    ASSERT_NE(dialog, nullptr);
    TCustomCommandEditor* editor = dialog->Editor;
    dialog->Button_OKClick();
    Wait(TCustomCommandEditor::kCloseDelayMs);
    editor->CloseTimerTick(GetMasterTickMS());
  }
  // The command as its section stores it.
  std::string SectionText(TCustomCommand* command) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("lumagrid_editor_" + std::to_string(::getpid()) + ".txt");
    {
      TSectionItemDatei out;
      out.SetFileName(file);
      EXPECT_TRUE(out.OpenForWriting());
      command->SaveToSection(out, "Command");
      EXPECT_TRUE(out.Close());
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    return text.str();
  }
  // The command of class T at the index of its list on the address, after an undo made
  // the commands anew.
  template <class T>
  T* Find(int32_t address, int32_t index = 0) {
    const std::vector<T*> found = Commands<T>(address);
    return index < int32_t(found.size()) ? found[size_t(index)] : nullptr;
  }
  void Undo() { project_->UndoManager().Undo(1); }
};

}  // namespace lumagrideditortest
