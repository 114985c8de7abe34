/*
 * Connects the remote commands to the main window, the commander and the command chooser.
 * InstallRemoteCommandsBindings hands out two adapters and a chooser callback, and
 * RemoveRemoteCommandsBindings takes them back. The main window adapter has no state and looks up
 * its targets on each call, while the commander adapter and the callback keep hold of the manager.
 * Removal therefore has to happen before the manager is destroyed. SelectCommandByMenu serves both
 * the chooser callback and other callers that need a command picked by hand.
 */
#include "control/forms/RemoteCommands_Bindings.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/Form_Comments.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Global_StartupManager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"

namespace {

// Commands can arrive before the main window exists or after it has gone, so the calls to it test
// the global pointer first and otherwise do nothing.
class TRemoteMainWindowBinding : public IRemoteMainWindow {
 public:
  void Activate() override {
    if (!FormMehrspurEditor) return;
    // raise only puts the window on top of the others; activateWindow also asks for the keyboard
    // focus.
    FormMehrspurEditor->raise();
    FormMehrspurEditor->activateWindow();
  }
  void CloseActiveSheet() override {
    if (FormMehrspurEditor) FormMehrspurEditor->CloseActiveSheet();
  }
  void CloseAllSheets() override {
    if (FormMehrspurEditor) FormMehrspurEditor->CloseAllSheets();
  }
  void RequestUpdateFiles() override {
    if (FormMehrspurEditor) FormMehrspurEditor->Project_UpdateFiles();
  }
  void GlobalPositionPrev() override {
    if (FormMehrspurEditor) FormMehrspurEditor->GlobalPosition_Prev();
  }
  void GlobalPositionNext() override {
    if (FormMehrspurEditor) FormMehrspurEditor->GlobalPosition_Next();
  }
  void SetPlayMode(int32_t mode) override {
    // The mode is narrowed to eight bits, so only 0 to 255 arrive unchanged.
    if (FormMehrspurEditor) FormMehrspurEditor->SetPlayMode(uint8_t(mode));
  }
  void PlaybackVolumeDecrement() override {
    if (FormMehrspurEditor) FormMehrspurEditor->Action_PlaybackVolumeDOWNExecute();
  }
  void PlaybackVolumeIncrement() override {
    if (FormMehrspurEditor) FormMehrspurEditor->Action_PlaybackVolumeUPExecute();
  }
  void SystemVolumeDown() override {
    if (FormMehrspurEditor) FormMehrspurEditor->SystemVolume_Down();
  }
  void SystemVolumeUp() override {
    if (FormMehrspurEditor) FormMehrspurEditor->SystemVolume_Up();
  }
  void SetScreenOnly(bool screenOnly) override {
    // Until the output window exists every window of the list is one to hide.
    for (TMainWindowListItem* item : MainWindowList)
      if (auto* form = dynamic_cast<TFormMOX*>(item); form && !form->parentWidget()) form->setVisible(!screenOnly);
  }
  void CloseProgram() override {
    // close sends the window a close event, which it can refuse, so the program may still be
    // running afterwards.
    if (FormMehrspurEditor) FormMehrspurEditor->close();
  }
  bool OpenProject(const std::string& fileName) override {
    // Success means that a project object came back; without a project manager the answer is
    // false.
    return GlobalMehrspurProjektDateiManager &&
           GlobalMehrspurProjektDateiManager->OpenProject(fileName, true, false, false) != nullptr;
  }
  bool OpenWaveFile(const std::string& fileName) override { return MehrspurEditorPeers().OpenWaveFile(fileName); }
  bool OpenCurve(const std::string& fileName) override { return MehrspurEditorPeers().OpenCurve(fileName); }
};

class TCommanderRemoteBinding : public ICommanderRemoteCommands {
 public:
  explicit TCommanderRemoteBinding(TKEL_RemoteCommands_Manager& manager) : manager_(manager) {}
  std::string GetIDString() override { return manager_.GetIDString(); }
  int32_t GetDeleteTimeOutMS() override { return manager_.ParameterStringDeleteTimeOut(); }
  void SetDeleteTimeOutMS(int32_t milliseconds) override { manager_.SetParameterStringDeleteTimeOut(milliseconds); }
  bool GetHideIDString() override { return manager_.HideIDString(); }
  void SetHideIDString(bool hide) override { manager_.SetHideIDString(hide); }

 private:
  // Not owned; it must outlive this binding.
  TKEL_RemoteCommands_Manager& manager_;
};

TRemoteMainWindowBinding gMainWindowBinding;
// Created on installation because it needs a manager, unlike the static object above.
std::unique_ptr<TCommanderRemoteBinding> gCommanderBinding;

}  // namespace

const TKEL_RemoteCommand_CustomCommand* SelectCommandByMenu(TKEL_RemoteCommands_Manager& manager) {
  QMenu menu;
  menu.setToolTipsVisible(true);
  QAction* cancel = menu.addAction("- CANCEL / EXIT -");
  cancel->setToolTip(QString::fromUtf8("Exit and don\xC2\xB4t add anything..."));
  cancel->setData(-1);
  // The menu counts from 1 but each entry carries the manager's index: index 0 is shown as "1.
  // name (command)" and returns 0. The cancel entry carries -1, outside that range.
  for (int32_t i = 0; i < manager.GetCommandCount(); ++i) {
    const TKEL_RemoteCommand_CustomCommand* command = manager.GetCommand(i);
    QAction* item = menu.addAction(QString::fromStdString(std::to_string(i + 1) + ". " + command->DisplayName + " (" +
                                                          command->CommandString + ")"));
    item->setToolTip(QString::fromStdString(command->Description));
    item->setData(i);
  }
  // Blocks in its own event loop until the menu closes, so timers and idle work go on meanwhile.
  // Escape or a click outside gives null.
  QAction* chosen = menu.exec(QCursor::pos());
  if (!chosen) return nullptr;
  return manager.GetCommand(chosen->data().toInt());
}

void InstallRemoteCommandsBindings(TKEL_RemoteCommands_Manager* manager) {
  // Without a manager nothing is installed, and earlier bindings stay as they are.
  if (!manager) return;
  manager->SetMainWindow(&gMainWindowBinding);
  gCommanderBinding = std::make_unique<TCommanderRemoteBinding>(*manager);
  SetCommanderRemoteCommands(gCommanderBinding.get());
  SetControlCommandChooser([manager](std::string& command) {
    const TKEL_RemoteCommand_CustomCommand* chosen = SelectCommandByMenu(*manager);
    // On false the caller's text is left untouched.
    if (!chosen) return false;
    command = chosen->CommandString;
    return true;
  });
}

void RemoveRemoteCommandsBindings(TKEL_RemoteCommands_Manager* manager) {
  SetControlCommandChooser(nullptr);
  // The commander's pointer is cleared before the object behind it is destroyed, so it never
  // points to a freed binding. With a null manager these steps still run, and only the last one is
  // skipped.
  SetCommanderRemoteCommands(nullptr);
  gCommanderBinding.reset();
  if (manager) manager->SetMainWindow(nullptr);
}
