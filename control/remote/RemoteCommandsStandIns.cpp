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

void Note(const std::string& text) { WriteLogLine("(not yet available) " + text, false, TKEL_RemoteCommands_Manager::LogSource); }

ILumaGRIDManager* Output() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->LumaGRIDManager() : nullptr;
}

std::string Flag(bool value) { return value ? "on" : "off"; }

}  // namespace

void TRemoteMainWindowStandIn::Activate() { Note("activate"); }
void TRemoteMainWindowStandIn::CloseActiveSheet() { Note("close the active project"); }
void TRemoteMainWindowStandIn::CloseAllSheets() { Note("close all projects"); }
void TRemoteMainWindowStandIn::RequestUpdateFiles() { Note("update project files"); }
void TRemoteMainWindowStandIn::GlobalPositionPrev() { Note("position back"); }
void TRemoteMainWindowStandIn::GlobalPositionNext() { Note("position forward"); }
void TRemoteMainWindowStandIn::SetPlayMode(int32_t mode) { Note("play mode " + std::to_string(mode)); }
void TRemoteMainWindowStandIn::PlaybackVolumeDecrement() { Note("playback volume -"); }
void TRemoteMainWindowStandIn::PlaybackVolumeIncrement() { Note("playback volume +"); }
void TRemoteMainWindowStandIn::SystemVolumeDown() { Note("system volume -"); }
void TRemoteMainWindowStandIn::SystemVolumeUp() { Note("system volume +"); }
void TRemoteMainWindowStandIn::SetScreenOnly(bool screenOnly) { Note("screen only " + Flag(screenOnly)); }
void TRemoteMainWindowStandIn::CloseProgram() { Note("close the program"); }
bool TRemoteMainWindowStandIn::OpenProject(const std::string& fileName) {
  Note("open project " + fileName);
  return false;
}
bool TRemoteMainWindowStandIn::OpenWaveFile(const std::string& fileName) {
  Note("open wave file " + fileName);
  return false;
}
bool TRemoteMainWindowStandIn::OpenCurve(const std::string& fileName) {
  Note("open curve " + fileName);
  return false;
}

void TRemoteScreenStandIn::SetIDText(const std::string&) {}
void TRemoteScreenStandIn::GlobalFreezeScreen() {
  if (ILumaGRIDManager* output = Output()) output->GlobalFreezeScreen();
}
void TRemoteScreenStandIn::SetNextBlackScreenFadeDuration(int32_t ms) { Note("black-screen fade " + std::to_string(ms) + " ms"); }
void TRemoteScreenStandIn::SetBlackScreen(bool on) { Note("black screen " + Flag(on)); }
void TRemoteScreenStandIn::ToggleBlackScreen() { Note("black screen toggled"); }
bool TRemoteScreenStandIn::ScreenEnabled() {
  ILumaGRIDManager* output = Output();
  return output && output->ScreenEnabled();
}
void TRemoteScreenStandIn::SetScreenEnabled(bool enabled) {
  if (ILumaGRIDManager* output = Output()) output->SetScreenEnabled(enabled);
}
void TRemoteScreenStandIn::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  Note("fullscreen " + Flag(fullscreen));
}
void TRemoteScreenStandIn::SetNoBordersIfWindowed(bool noBorders) { Note("no borders " + Flag(noBorders)); }
void TRemoteScreenStandIn::SetOutputWindowHidden(bool hidden) { Note("output window hidden " + Flag(hidden)); }
void TRemoteScreenStandIn::MaximizeOutputWindow() { Note("output window maximized"); }
void TRemoteScreenStandIn::MinimizeOutputWindow() { Note("output window minimized"); }
void TRemoteScreenStandIn::RestoreOutputWindow() { Note("output window restored"); }
void TRemoteScreenStandIn::SetScreenInfos(bool on) {
  screenInfos_ = on;
  Note("screen informations " + Flag(on));
}
bool TRemoteScreenStandIn::SetFullscreenModeFromDescription(const std::string& description) {
  Note("fullscreen mode " + description);
  return true;
}
void TRemoteScreenStandIn::SetOutputWindowTopmostPosition(int32_t x, int32_t y) {
  Note("output window at " + std::to_string(x) + "," + std::to_string(y));
}
void TRemoteScreenStandIn::SetOutputWindowTopmostSize(int32_t w, int32_t h) {
  Note("output window size " + std::to_string(w) + "x" + std::to_string(h));
}
void TRemoteScreenStandIn::SetScreenOnTop(bool onTop) { Note("output window on top " + Flag(onTop)); }

void TRemoteTCPIPStandIn::ClientSendData(const std::string& text) { Note("TCP/IP client send " + text); }
void TRemoteTCPIPStandIn::ServerSendData(const std::string& text) { Note("TCP/IP server send " + text); }

void TRemoteLaterPeersStandIn::SendLANAdapterText(const std::string& text) { Note("LAN adapter send " + text); }
void TRemoteLaterPeersStandIn::AddFileToSyncList(const std::string& fileName) { Note("MOX-NET sync file " + fileName); }
void TRemoteLaterPeersStandIn::SendSystemPowerOff() { Note("MOX-NET clients power off"); }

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
