// The curve editor with a curve, its marked area and the locator; the curve chooser; the
// import dialog; and the five Z-LNK command editors on commands of the demo show.
#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidgetItem>
#include <filesystem>

#include "UiScreenshots.h"
#include "devices/ZLNK_Command.h"
#include "devices/forms/FlashCommandCurveSelector_DLG.h"
#include "devices/forms/ZLNKFlashCommandEditor_DLG.h"
#include "devices/forms/ZLNKIRCommandEditor_DLG.h"
#include "devices/forms/ZLNKLampCommandEditor_DLG.h"
#include "devices/forms/ZLNKRS232CommandEditor_DLG.h"
#include "devices/forms/ZLNKTransportCommandEditor_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/Curve.h"
#include "project/forms/CurveEditor_Component.h"
#include "project/forms/Form_CurveEditor.h"
#include "project/forms/MD1_CurveImport_DLG.h"

namespace {

// Each maker returns a filled widget that the caller owns. The chooser and the import dialog are
// just constructed and filled, while the curve editor and the command editors first go through
// StartZLNKEditorUnits, which does its work once per process. The curve editor takes its curve
// from a temporary file by way of GlobalCurveManager. The command editors hand
// OpenDemoShowCommandEditor a callback that creates the command in the store it is given, with
// times scaled by kCurveSecond.
constexpr int64_t kCurveSecond = 10000000;

void StartZLNKEditorUnits() {
  // Makers can run in any order and repeatedly; only the first call gets past this flag, so the
  // units are not initialised twice.
  static bool started = false;
  if (started) return;
  started = true;
  StartupManager_InitUnit("ui_screenshots_zlnk_editors");
  InitUnit_Curve();
  InitUnit_ZLNKLampCommandEditor_DLG();
  InitUnit_ZLNKFlashCommandEditor_DLG();
  InitUnit_ZLNKTransportCommandEditor_DLG();
  InitUnit_ZLNKRS232CommandEditor_DLG();
  InitUnit_ZLNKIRCommandEditor_DLG();
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleCurveEditor() {
  StartZLNKEditorUnits();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "ui_screenshots_Fade.CRV";
  // A file left by an earlier run would bring its old curve into the picture. Removing a file that
  // does not exist is no error here.
  std::filesystem::remove(file);
  { TCurve made(nullptr, file.string()); }  // a new file: the default ease curve
  auto editor = std::make_unique<TFormCurveEditor>();
  editor->resize(900, 420);
  // The temporary TCurve above has already been destroyed, so the manager opens a file that no
  // other object here is holding. If it returns null, the editor is returned without a sheet.
  TCurve* curve = GlobalCurveManager->OpenCurve(file.string());
  if (!curve) return editor;
  editor->OpenCurveSheet(curve->GetFileName(), curve);
  if (TCurveEditorPanel* panel = editor->ActivePanel()) {
    // The locator at 70 lies outside the marked area from 30 to 55, so the two can be told apart
    // in the picture.
    panel->SetAreaStart(30);
    panel->SetAreaStop(55);
    panel->SetLocator(70);
  }
  editor->IdleUpdate(nullptr, 0);
  return editor;
}

std::unique_ptr<QWidget> MakeSampleCurveChooser() {
  auto form = std::make_unique<TForm_FlashCommandCurveSelectorDLG>();
  form->setWindowTitle("Select curves to set");
  form->CheckBox_FadeCurve->setChecked(true);
  form->CheckBox_FlashUp->setChecked(true);
  return form;
}

std::unique_ptr<QWidget> MakeSampleCurveImport() {
  auto form = std::make_unique<TForm_MD1_CurveImport_DLG>();
  form->Edit_SourcePath->setText("/media/archive/Meridon1/");
  form->Edit_DestPath->setText("/home/show/Curves/");
  return form;
}

// The kind selects the command: 0 lamp, 1 flash, 2 transport, 3 RS232, and every other value IR,
// so command is set on each path through the switch. The lambda captures kind by value and does
// not depend on this call's stack.
std::unique_ptr<QWidget> MakeSampleZLNKCommandEditor(int kind) {
  StartZLNKEditorUnits();
  return OpenDemoShowCommandEditor([kind](TCommandListmanager& store) -> TCustomCommand* {
    TZLNKCommand* command = nullptr;
    switch (kind) {
      case 0: {
        auto* fade = NewCommand<TZLNKLampCommand>(&store);
        fade->SetDestBrightness(75);
        command = fade;
        break;
      }
      case 1: {
        auto* flash = NewCommand<TZLNKFlashCommand>(&store);
        flash->SetDestBrightness(80);
        command = flash;
        break;
      }
      case 2: {
        auto* transport = NewCommand<TZLNKTransportCommand>(&store);
        transport->SetIsRelative(true);
        transport->SetSlideSteps(-2);
        command = transport;
        break;
      }
      case 3: {
        auto* rs232 = NewCommand<TZLNKRS232Command>(&store);
        // Seven bytes: the six characters of "PWR ON" and a carriage return, 13.
        rs232->SetData({'P', 'W', 'R', ' ', 'O', 'N', 13}, 10);
        command = rs232;
        break;
      }
      default: {
        auto* ir = NewCommand<TZLNKIRCommand>(&store);
        ir->IR_Command_ID = 4;
        command = ir;
        break;
      }
    }
    // Settings common to all kinds go through the base pointer. The start is 40 x 10000000 =
    // 400000000 units, and with 4 seconds of duration the command ends at second 44.
    command->SetAddress(0);
    command->SetStartTime(40 * kCurveSecond);
    command->SetDuration(4 * kCurveSecond);
    command->GetCommandList();
    return command;
  });
}
