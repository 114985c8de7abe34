// Closing the main window ends the program: the question, the close queries of the projects
// and of every other window, then the shut-down of the subsystems in their fixed order, each
// step logged.
#include <QApplication>
#include <QSessionManager>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/Form_Tools.h"

namespace {
// Written before the step starts, so the last line of the log names the step in which a shut-down
// got stuck.
void LogShutdownStep(const std::string& what) { WriteEditorLogLine("Shutting down... (" + what + ")..."); }
}  // namespace

void TFormMehrspurEditor::ExitProgram() {
  // QueryCloseAndShutdown marks the program busy for its whole run, so a second exit request
  // during the question ends here.
  if (IsProgramBusy()) return;
  close();
}

// A query sent by this window itself means the end of the program. For another sender the editor's
// ordinary query is enough.
void TFormMehrspurEditor::FormCloseQuery(QObject* sender, bool& canClose) {
  if (sender == this)
    QueryCloseAndShutdown(sender, canClose);
  else
    TForm_Editor::FormCloseQuery(sender, canClose);
}

void TFormMehrspurEditor::FormClose(TCloseAction& action) {
  if (FormMehrspurEditor == this) PrepareMainFormClose(action);
}

// Takes effect once and only for the registered main window; later calls leave the action as the
// caller passed it.
void TFormMehrspurEditor::PrepareMainFormClose(TCloseAction& action) {
  if (prepareCloseDone_ || FormMehrspurEditor != this) return;
  prepareCloseDone_ = true;
  action = TCloseAction::caFree;
  ProgramClosing = true;
}

bool TFormMehrspurEditor::WMQueryEndSession() {
  WriteEditorLogLine("WM_QUERYENDSESSION received -> Shutdown system or abort?");
  // Has to be set before the query, which then skips the question. After a refusal it is taken
  // back, so the next ordinary close asks again.
  SessionEnding = true;
  bool canClose = true;
  FormCloseQuery(this, canClose);
  if (!canClose) SessionEnding = false;
  return canClose;
}

// Saves the settings only; the window stays open until HideAndFloatWindow hides it. Null is
// expected, since the caller passes the result of a cast that may fail.
void TFormMehrspurEditor::CloseWindowForShutdown(TFormMOX* form) {
  if (!form) return;
  WriteEditorLogLine("Shutting down... (Closing " + form->GetCaption() + ")...");
  form->SaveSettings();
}

void TFormMehrspurEditor::HideAndFloatWindow(QWidget* form) {
  if (!form || !form->isVisible()) return;
  form->hide();
  if (!form->isWindow()) {
    // Read before undocking, because a new parent changes the geometry. The bounds are put back
    // afterwards.
    const QRect bounds = form->geometry();
    if (TFormMOXToolsContainer* container = GetToolsContainer())
      if (auto* mox = qobject_cast<TFormMOX*>(form)) container->UndockWindow(mox);
    // Needed if the window was not in the tools container or is still embedded after undocking.
    // The second hide() below covers a window that was shown again on the way.
    if (!form->isWindow()) form->setParent(nullptr, Qt::Window);
    form->setGeometry(bounds);
    form->hide();
  }
}

void TFormMehrspurEditor::QueryCloseAndShutdown(QObject* sender, bool& canClose) {
  // The message box runs its own event loop, so another close can arrive in the middle. It is
  // refused while the query runs and accepted once the shut-down is done.
  if (closeQueryRunning_ || shutdownDone_) {
    canClose = shutdownDone_;
    return;
  }
  closeQueryRunning_ = true;
  SetProgramBusy(true);
  // Undoes both flags on every return, so a cancelled close can be repeated.
  TAtExit end{[this] {
    SetProgramBusy(false);
    closeQueryRunning_ = false;
  }};

  // 1. The question (none while the desktop session ends); a time-out answers OK.
  ProgramExitConfirmed = true;
  // Refused without a question while a project loads or closes, even if the session is ending.
  if (ProjectLoadingOrClosing.load()) {
    canClose = false;
  } else if (SessionEnding.load() || WindowsSessionEnding.load()) {
    canClose = true;
  } else {
    const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Really exit ORVEL server?", "Confirm closing software", kExitQuestionTimeOutMs, MB_OKCANCEL);
    canClose = answer == IDOK || answer == IDTIMEOUT;
  }
  ProgramExitConfirmed = canClose;
  // 2. The projects, asked again after a cancelled close.
  if (canClose && !closeQueryDone_) {
    // Prevents the projects from being asked twice. Step 4 sets it to the final answer, so a
    // refusal by a later window clears it again.
    closeQueryDone_ = true;
    TForm_Editor::FormCloseQuery(sender, canClose);
  }
  // 3. Every other program window.
  for (TMainWindowListItem* item : std::vector<TMainWindowListItem*>(MainWindowList)) {
    if (!canClose) break;
    auto* form = dynamic_cast<TFormMOX*>(item);
    if (!form || form == this) continue;
    form->FormCloseQuery(this, canClose);
  }
  // 4.
  ProgramClosing = canClose;
  ShutdownBegun = canClose;
  ProgramExitConfirmed = canClose;
  closeQueryDone_ = canClose;
  if (!canClose) {
    WriteEditorLogLine("Closing cancelled");
    return;
  }

  // 5. The shut-down, in its fixed order.
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // Read once and used only for stopping. The pointer must not be used after FreeEngine() below.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  LogShutdownStep("Saving window arrangement");
  ProgramClosing = false;  // the arrangement is written with the windows as they stand
  PendingWindowArrangement = 0;
  SaveWindowArrangement(-1);
  ProgramClosing = true;
  PendingWindowArrangement = 4;
  LogShutdownStep("Stopping wave editor");
  peers.WaveEditorStopAll();
  LogShutdownStep("Stopping global media manager");
  if (engine) engine->StopAndSaveSettings();
  LogShutdownStep("Closing streamingMEDIA manager");
  peers.SaveStreamingMediaSettings();
  LogShutdownStep("Saving explorer cache");
  peers.SaveExplorerCacheIndex();
  LogShutdownStep("Saving texture cache");
  peers.SaveTextureCacheIndex();
  LogShutdownStep("Closing MOX NET server");
  peers.MoxNetServerSaveSettingsAndStop();
  LogShutdownStep("Closing MOX NET client");
  peers.MoxNetClientSaveSettingsAndDisconnect();
  LogShutdownStep("Closing opened projects");
  CloseAllSheets();
  ProgramClosing = true;
  // This copy serves both loops, so its windows must stay alive until the second one. Both run
  // backwards, last registered window first.
  const std::vector<TMainWindowListItem*> windows = MainWindowList;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) CloseWindowForShutdown(dynamic_cast<TFormMOX*>(*it));
  peers.ResetTextureCacheBookkeeping();
  LogShutdownStep("Closing global media manager");
  // Comes after the projects are closed and the window settings saved, so those steps still find
  // the engine.
  peers.FreeEngine();
  LogShutdownStep("Closing MOX NET adapter manager");
  peers.FreeLANAdapterManager();
  LogShutdownStep("Closing remote commands manager");
  peers.FreeRemoteCommandsManager();
  WriteEditorLogLine("Shutting down... good bye... tschuess... (nearly done now)...");
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (auto* form = dynamic_cast<QWidget*>(*it)) HideAndFloatWindow(form);
  MainWindowList.clear();
  // Set before terminating, so a close query caused by the termination is answered with yes at
  // once.
  shutdownDone_ = true;
  peers.TerminateApplication();
}
