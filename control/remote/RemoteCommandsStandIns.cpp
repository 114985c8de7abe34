#include "control/remote/RemoteCommandsStandIns.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Program_Log.h"
#include "platform/SystemPower.h"
#include "project/GlobalMedia_Manager.h"
#include "project/OutputManagerInterfaces.h"

namespace {

// A manager without the program (tests, tools) logs what a row would have done, and which
// of the program's parts it lacks.
void Missing(const char* part, const std::string& text) {
  WriteLogLine(std::string("(no ") + part + ") " + text, false, TKEL_RemoteCommands_Manager::LogSource);
}
void Note(const std::string& text) { Missing("LAN adapter", text); }
void NoMainWindow(const std::string& text) { Missing("main window", text); }
void NoScreen(const std::string& text) { Missing("screen", text); }
void NoTCPIP(const std::string& text) { Missing("TCP/IP window", text); }
void NoMoxNetServer(const std::string& text) { Missing("MOX-NET server", text); }

ILumaGRIDManager* Output() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->LumaGRIDManager() : nullptr;
}

std::string Flag(bool value) { return value ? "on" : "off"; }

}  // namespace

void TRemoteMainWindowStandIn::Activate() { NoMainWindow("activate"); }
void TRemoteMainWindowStandIn::CloseActiveSheet() { NoMainWindow("close the active project"); }
void TRemoteMainWindowStandIn::CloseAllSheets() { NoMainWindow("close all projects"); }
void TRemoteMainWindowStandIn::RequestUpdateFiles() { NoMainWindow("update project files"); }
void TRemoteMainWindowStandIn::GlobalPositionPrev() { NoMainWindow("position back"); }
void TRemoteMainWindowStandIn::GlobalPositionNext() { NoMainWindow("position forward"); }
void TRemoteMainWindowStandIn::SetPlayMode(int32_t mode) { NoMainWindow("play mode " + std::to_string(mode)); }
void TRemoteMainWindowStandIn::PlaybackVolumeDecrement() { NoMainWindow("playback volume -"); }
void TRemoteMainWindowStandIn::PlaybackVolumeIncrement() { NoMainWindow("playback volume +"); }
void TRemoteMainWindowStandIn::SystemVolumeDown() { NoMainWindow("system volume -"); }
void TRemoteMainWindowStandIn::SystemVolumeUp() { NoMainWindow("system volume +"); }
void TRemoteMainWindowStandIn::SetScreenOnly(bool screenOnly) { NoMainWindow("screen only " + Flag(screenOnly)); }
void TRemoteMainWindowStandIn::CloseProgram() { NoMainWindow("close the program"); }
bool TRemoteMainWindowStandIn::OpenProject(const std::string& fileName) {
  NoMainWindow("open project " + fileName);
  return false;
}
bool TRemoteMainWindowStandIn::OpenWaveFile(const std::string& fileName) {
  NoMainWindow("open wave file " + fileName);
  return false;
}
bool TRemoteMainWindowStandIn::OpenCurve(const std::string& fileName) {
  NoMainWindow("open curve " + fileName);
  return false;
}

void TRemoteScreenStandIn::SetIDText(const std::string&) {}
void TRemoteScreenStandIn::GlobalFreezeScreen() {
  if (ILumaGRIDManager* output = Output()) output->GlobalFreezeScreen();
}
void TRemoteScreenStandIn::SetNextBlackScreenFadeDuration(int32_t ms) { NoScreen("black-screen fade " + std::to_string(ms) + " ms"); }
void TRemoteScreenStandIn::SetBlackScreen(bool on) { NoScreen("black screen " + Flag(on)); }
void TRemoteScreenStandIn::ToggleBlackScreen() { NoScreen("black screen toggled"); }
bool TRemoteScreenStandIn::ScreenEnabled() {
  ILumaGRIDManager* output = Output();
  return output && output->ScreenEnabled();
}
void TRemoteScreenStandIn::SetScreenEnabled(bool enabled) {
  if (ILumaGRIDManager* output = Output()) output->SetScreenEnabled(enabled);
}
void TRemoteScreenStandIn::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  NoScreen("fullscreen " + Flag(fullscreen));
}
void TRemoteScreenStandIn::SetNoBordersIfWindowed(bool noBorders) { NoScreen("no borders " + Flag(noBorders)); }
void TRemoteScreenStandIn::SetOutputWindowHidden(bool hidden) { NoScreen("output window hidden " + Flag(hidden)); }
void TRemoteScreenStandIn::MaximizeOutputWindow() { NoScreen("output window maximized"); }
void TRemoteScreenStandIn::MinimizeOutputWindow() { NoScreen("output window minimized"); }
void TRemoteScreenStandIn::RestoreOutputWindow() { NoScreen("output window restored"); }
void TRemoteScreenStandIn::SetScreenInfos(bool on) {
  screenInfos_ = on;
  NoScreen("screen informations " + Flag(on));
}
bool TRemoteScreenStandIn::SetFullscreenModeFromDescription(const std::string& description) {
  NoScreen("fullscreen mode " + description);
  return true;
}
void TRemoteScreenStandIn::SetOutputWindowTopmostPosition(int32_t x, int32_t y) {
  NoScreen("output window at " + std::to_string(x) + "," + std::to_string(y));
}
void TRemoteScreenStandIn::SetOutputWindowTopmostSize(int32_t w, int32_t h) {
  NoScreen("output window size " + std::to_string(w) + "x" + std::to_string(h));
}
void TRemoteScreenStandIn::SetScreenOnTop(bool onTop) { NoScreen("output window on top " + Flag(onTop)); }

void TRemoteTCPIPStandIn::ClientSendData(const std::string& text) { NoTCPIP("TCP/IP client send " + text); }
void TRemoteTCPIPStandIn::ServerSendData(const std::string& text) { NoTCPIP("TCP/IP server send " + text); }

void TRemoteLaterPeersStandIn::SendLANAdapterText(const std::string& text) { Note("LAN adapter send " + text); }
void TRemoteLaterPeersStandIn::AddFileToSyncList(const std::string& fileName) { NoMoxNetServer("MOX-NET sync file " + fileName); }
void TRemoteLaterPeersStandIn::SendSystemPowerOff() { NoMoxNetServer("MOX-NET clients power off"); }

std::string TRemoteSystem::StartProgram(const std::string& program, const std::string& arguments,
                                        int32_t /*showState*/) {
  // The show state (hidden, maximized, ...) is the started program's own business here:
  // nothing on this platform sets another program's first window state.
  const QString name = QString::fromStdString(program);
  const QFileInfo info(name);
  bool started = false;
  if (info.isFile() && info.isExecutable()) {
    started = QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(QString::fromStdString(arguments)));
    if (!started) return "SE_ERR_ACCESSDENIED: The operating system denied access to the specified file";
    return "OK";
  }
  if (!info.exists() && !name.contains("://")) return "ERROR_FILE_NOT_FOUND: The specified file was not found";
  // A document or an address: the desktop's handler opens it.
  QStringList handlerArgs{info.exists() ? info.absoluteFilePath() : name};
  started = QProcess::startDetached("xdg-open", handlerArgs);
  if (!started)
    return "SE_ERR_NOASSOC: There is no application associated with the given file name extension. This error will "
           "also be returned if you attempt to print a file that is not printable";
  return "OK";
}

bool TRemoteSystem::PowerOff() {
  if (PowerOffHook) return PowerOffHook();
  std::string error;
  if (platform::RequestPowerOff(&error)) return true;
  WriteLogLine("Power off refused: " + error, true, TKEL_RemoteCommands_Manager::LogSource);
  return false;
}
