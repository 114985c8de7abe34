/*
 * Keeps this machine in step with a MOX-NET server over two TCP connections, one for commands and
 * one, on the next port, for file data. Command text is gathered as it is read and split into
 * messages by DispatchServerMessages; HandleMessage acts at once or notes the effect in a TBatch,
 * which ApplyBatch carries out in a fixed order. Files go from Announce through
 * TransferDataReceived into a temporary file, which CompleteDownload renames. Tick drives the
 * rest: reconnecting, finishing or dropping downloads, status requests and, through SyncWork, one
 * piece of queued work at a time. Deadlines are 32-bit tick values, with 0 used for no wait.
 */
#include "network/moxnet/MOX_LAN_Client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/FileTypes.h"
#include "foundation/InputState.h"
#include "foundation/UserDialogs.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "network/MOX_LAN_Helpers.h"
#include "network/moxnet/MOX_LAN_PathMapping.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "network/moxnet/MOX_LAN_Server.h"
#include "platform/PlatformPaths.h"

namespace fs = std::filesystem;
using namespace moxnet;

namespace {

// Server to client, longer names before the names they start with.
const std::vector<TMessageName> kServerToClientMessages = {
    {"^RequestClientName", false},
    {"^RequestAuthentification", false},
    {"^RequestFullscreenResolutions", false},
    {"^SetFullscreenResolutionIndex=", true},
    {"^SetFullscreenRefreshrate=", true},
    {"^Authentification:", true},
    {"^ResetStreamingClient", false},
    {"^SendHeadConfig=[", true},
    {"^DeliverCompleteStatus:", true},
    {"^Send_AVLoopAPLPlayer_Timecode", true},
    {"^SendPlaybackStatus=", true},
    {"^SendStatus=", true},
    {"^SendPlayPosition=", true},
    {"^SendPlaybackRate=", true},
    {"^SendFullscreen=", true},
    {"^SendInfoMode=", true},
    {"^SendBlackScreenMode=", true},
    {"^SendNETEditBaseLevelIndex=", true},
    {"^SendNETEditExecute=", true},
    {"^SendStringFileInPlace=", true},
    {"^CloseProjectName=", true},
    {"^SendProjectName=", true},
    {"^ReloadObjects", false},
    {"^ForceClientFilesUpdate", false},
    {"^AddFileToSyncList=", true},
    {"^ForceFileUpload=", true},
    {"^DeliverFileInfos=", true},
    {"^DeliverFileInfosBREAK", false},
    {"^SendFileBREAKProcessed", false},
    {"^SendFileBREAK", false},
    {"^SendSystemPowerOFF", false},
    {"^SendFileFrom=", true},
    {"^SendFile=", true},
    {"^SendFreezeScreenModeBegin=", true},
    {"^SendFreezeScreenModeEnd=", true},
    {"^SendFreezeScreenMode=", true},
};

// The place in this table is the transport state value, so 3 is msPlaying; SyncPlayPosition relies
// on the same numbers.
const char* const kStateNames[] = {"msClosed", "msStopped", "msPaused", "msPlaying", "msRecording"};

std::string StateName(int32_t state) {
  // Messages may carry states up to 255, so a value outside the table is printed as a number: 7
  // becomes "state 7".
  return state >= 0 && state <= 4 ? kStateNames[state] : "state " + std::to_string(state);
}

std::string FileNameOf(const std::string& path) {
  // Both separators are accepted, because a name may come from a machine that writes paths the
  // other way. A path ending in a separator gives an empty name.
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Compares the last path part alone, since the same file lies in different folders on the server
// and here.
bool SameFileName(const std::string& a, const std::string& b) { return SameTextLocked(FileNameOf(a), FileNameOf(b)); }

bool Exists(const std::string& path) {
  std::error_code ec;
  // Folders and paths that cannot be examined count as not existing.
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Rounds down to whole KB, so 1023 bytes show as 0.
std::string KB(int64_t bytes) { return std::to_string(bytes / 1024); }

bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text has to be a number: "1.5x" is refused, and so are infinities and NaN, which
  // strtod accepts but a playback rate cannot use. On failure the caller's value is unchanged.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// "day.month.year hours:minutes:seconds" in local time.
bool ParseStatusDate(const std::string& text, std::time_t& when) {
  std::tm t{};
  int d = 0, m = 0, y = 0, hh = 0, mm = 0, ss = 0;
  // All six numbers must be there. A tm counts months from 0 and years from 1900, so 5.3.2024
  // becomes month 2 and year 124.
  if (std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d", &d, &m, &y, &hh, &mm, &ss) != 6) return false;
  t.tm_mday = d;
  t.tm_mon = m - 1;
  t.tm_year = y - 1900;
  t.tm_hour = hh;
  t.tm_min = mm;
  t.tm_sec = ss;
  // A negative value lets mktime find out whether summer time applies on that day; 0 would put
  // summer dates an hour off.
  t.tm_isdst = -1;
  when = std::mktime(&t);
  return when != std::time_t(-1);
}

// The next ";"-field of a status text: only when it ends with ";" and is not empty.
bool TakeStatusField(std::string& text, std::string& field) {
  const size_t at = text.find(';');
  // For example "3;500;" gives the field "3" and leaves "500;". A last field that was cut off
  // before its semicolon is refused and the text stays unchanged.
  if (at == std::string::npos || at == 0) return false;
  field = text.substr(0, at);
  text.erase(0, at + 1);
  return true;
}

std::string Field(std::string& rest) {
  std::string f;
  SplitFirstField(rest, ';', f);
  if (f == rest && rest.find(';') == std::string::npos) rest.clear();
  return f;
}

// Writes bytes to a temporary file beside target, flushes it and renames it over the
// target; the old target stays until the new one is complete.
bool WriteFileInPlace(const std::string& target, const std::string& bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  // Lies in the target's folder because a rename replaces a file in one step just within one file
  // system.
  const std::string temp = (fs::path(target).parent_path() / ("." + FileNameOf(target) + ".MOX_Receiving.tmp")).string();
  // O_TRUNC drops what an earlier attempt left behind, and O_NOFOLLOW makes the call fail if the
  // temporary name is a symbolic link. A folder that could not be created shows up here as a
  // failure too.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + temp;
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += size_t(n);
  }
  // The data must reach the disk before the rename; otherwise a power loss could leave the final
  // name on an incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // close stands on the left of the && so that it runs even after a write error and the descriptor
  // is not leaked.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    error = "write error";
  }
  return ok;
}

}  // namespace

// Names that CompareTextLocked counts as equal form one key in a container ordered by this.
bool TFileNameLess::operator()(const std::string& a, const std::string& b) const { return CompareTextLocked(a, b) < 0; }

// ---------------------------------------------------------------------------------------
// Settings

void TMoxNetClientSettings::Load() {
  // Host and Port fall back to the values already in the object, the others to fixed ones. Both
  // permissions for the server are off unless the settings say otherwise.
  Enabled = ReadGlobalBool(Section, "Enabled", false);
  Host = ReadGlobalString(Section, "Host", Host);
  Port = ReadGlobalString(Section, "Port", Port);
  ClientName = ReadGlobalString(Section, "ClientName", "");
  SharedSecret = ReadGlobalString(Section, "SharedSecret", "");
  AllowPowerOffFromServer = ReadGlobalBool(Section, "AllowPowerOffFromServer", false);
  AllowClockSetFromServer = ReadGlobalBool(Section, "AllowClockSetFromServer", false);
}

void TMoxNetClientSettings::Save() const {
  // Lives to the end of the function, so its scope covers all the writes below.
  TGlobalSettingsBatch batch;
  WriteGlobalBool(Section, "Enabled", Enabled);
  WriteGlobalString(Section, "Host", Host);
  WriteGlobalString(Section, "Port", Port);
  WriteGlobalString(Section, "ClientName", ClientName);
  WriteGlobalString(Section, "SharedSecret", SharedSecret);
  WriteGlobalBool(Section, "AllowPowerOffFromServer", AllowPowerOffFromServer);
  WriteGlobalBool(Section, "AllowClockSetFromServer", AllowClockSetFromServer);
}

// ---------------------------------------------------------------------------------------

struct TMOXLANClient::TBatch {
  // Collects the effects of the messages handled in one pass. A later message of a kind overwrites
  // an earlier one, so out of three positions received together just the last is sought. The Set
  // flags tell a value of 0 or false that was sent from one that was not.
  bool powerOff = false;
  // The second flag records whether an answer was being waited for when the message was handled;
  // without a request there is no time to measure the round trip from.
  bool statusTaken = false, statusWasPending = false;
  std::string status;
  bool blackSet = false, black = false;
  int32_t blackFade = 0;
  bool fullscreenSet = false, fullscreen = false;
  bool headSet = false;
  std::string head;
  bool positionSet = false;
  int64_t position = 0;
  bool rateSet = false;
  bool stateSet = false;
  uint8_t state = 0;
  std::string closeProject;
  bool projectNameSet = false;
  std::string projectName;
};

// Both sockets share one tick source with the client, so their times can be compared. The
// callbacks capture this object, which the destructor has to take into account.
TMOXLANClient::TMOXLANClient(IMoxNetClientHost& host, TSocketTickSource tick)
    : host_(host), tick_(std::move(tick)), command_(tick_), transfer_(tick_) {
  // A host or port taken while connected reconnects to the new one.
  command_.AllowChangeHostAndPortOnConnection = transfer_.AllowChangeHostAndPortOnConnection = true;
  command_.OnConnected = [this](TSimpleTCPClient&) { CommandConnected(); };
  command_.OnDisconnected = [this](TSimpleTCPClient&) { CommandDisconnected(); };
  // Messages are taken as a posted event, not inside the socket's read notification: a
  // blocking download started by one of them waits for further messages of this socket,
  // which its notification would hold back until it returns.
  readContext_ = std::make_unique<QObject>();
  command_.OnRead = [this](TSimpleTCPClient&, const std::string& data) {
    pendingRead_ += data;
    // The event is tied to readContext_: Qt drops it if that object is destroyed before it is
    // delivered.
    QMetaObject::invokeMethod(readContext_.get(), [this] {
      std::string data;
      // Several reads may each have posted an event. The first one delivered takes all the text,
      // and the others find it empty and do nothing.
      data.swap(pendingRead_);
      if (!data.empty()) DispatchServerMessages(data);
    }, Qt::QueuedConnection);
  };
  command_.OnError = [this](TCustomSimpleSocket&, uint32_t, int32_t, const std::string& message) {
    Log("Client error: " + message);
    // State 1 asks CheckConnections to reset the connection and open it again.
    reconnectState_ = 1;
    command_.SetConnected(false);
    StatusLabel = Stamp() + ": " + message;
    nextUIRefresh_ = 0;
  };
  transfer_.OnConnected = [this](TSimpleTCPClient&) { TransferConnected(); };
  transfer_.OnDisconnected = [this](TSimpleTCPClient&) { TransferDisconnected(); };
  transfer_.OnRead = [this](TSimpleTCPClient&, const std::string& data) { TransferDataReceived(data); };
  transfer_.OnError = [this](TCustomSimpleSocket&, uint32_t, int32_t, const std::string& message) {
    DownloadStatusLabel = Stamp() + " " + message;
    // The data socket is not closed here; the next due CheckConnections does that when it sees
    // state 1.
    transferReconnectState_ = 1;
    nextUIRefresh_ = 0;
  };
  // The dialog appears while Escape is held down, because the key is tested first. The blocking
  // download asks this in its wait loop, and an unanswered dialog must not stop it for good, hence
  // the time-out.
  AbortRequested = [] {
    return IsKeyDown(Qt::Key_Escape) &&
           TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Abort download ?", "You pressed ESC", 20000,
                                                        MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  StatusLabel = "disabled";
  DownloadStatusLabel = "disabled";
  DownloadInformation = "...";
  ServerToLocalTimeDiff = "...";
  ClientSyncState = "...";
}

TMOXLANClient::~TMOXLANClient() {
  // Removes the temporary file of a download that was cut short.
  CloseStream(true);
  // The sockets are members and are destroyed after this body; without clearing the handlers,
  // their closing could call back into an object that is already half gone.
  command_.OnDisconnected = nullptr;
  transfer_.OnDisconnected = nullptr;
}

std::string TMOXLANClient::DefaultDownloadRoot() {
  return (platform::UserDocumentsFolder() / "MOX-NET Projects").string();
}

std::string TMOXLANClient::DownloadRoot() const {
  // Strips trailing slashes so that the path checks get one spelling: "/media/show//" becomes
  // "/media/show". A lone "/" is kept.
  std::string root = ClientProjectsPath.string();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

void TMOXLANClient::LoadSettings() {
  initialized_ = true;
  receiveText_.clear();
  ping_ = -1;
  serverRate_ = 1.0;
  accuracy_ = 0;
  accepted_ = false;
  reconnectState_ = transferReconnectState_ = 0;
  nextReconnectCheck_ = nextTransferReconnectCheck_ = 0;
  lastDataTime_ = 0;
  connectTime_ = lastHandshakeTime_ = 0;
  // Starts as a copy because Load uses the present host and port as its defaults.
  TMoxNetClientSettings s = settings_;
  s.Load();
  if (ClientProjectsPath.empty()) SetClientProjectsPath(DefaultDownloadRoot());
  ApplySettings(s);
}

void TMOXLANClient::ApplySettings(const TMoxNetClientSettings& s) {
  initialized_ = true;
  settings_ = s;
  // Host and port go to the sockets before SetEnabled, which may connect at once.
  SetHost(settings_.Host);
  SetPortText(settings_.Port);
  SetEnabled(settings_.Enabled);
}

void TMOXLANClient::SaveSettingsAndDisconnect() {
  if (shutDown_) return;
  // Makes the call take effect once, and also stops Tick and the dispatcher, so nothing reconnects
  // after the sockets are closed.
  shutDown_ = true;
  settings_.Save();
  CloseStream(true);
  transfer_.SetConnected(false);
  command_.SetConnected(false);
}

void TMOXLANClient::SetEnabled(bool on) {
  // Stored before the sockets are switched, because the disconnect handlers read it to decide
  // whether to reconnect.
  settings_.Enabled = on;
  if (on && ClientProjectsPath.empty()) SetClientProjectsPath(DefaultDownloadRoot());
  transfer_.SetConnected(on);
  command_.SetConnected(on);
  reconnectState_ = transferReconnectState_ = 0;
  // Gives a fresh connection three seconds before CheckConnections judges it.
  nextReconnectCheck_ = nextTransferReconnectCheck_ = Now() + 3000;
}

void TMOXLANClient::SetHost(const std::string& host) {
  settings_.Host = UpperCase(host);
  command_.SetHost(settings_.Host);
  transfer_.SetHost(settings_.Host);
}

bool TMOXLANClient::SetPortText(const std::string& text) {
  int32_t port = 0;
  // The data connection uses the port after this one, so 65534 is the highest accepted; 65535
  // would wrap to 0. When the text is refused, the old port stays in force.
  if (!ParseInt32(text, port) || port <= 0 || port >= 65535) return false;
  settings_.Port = text;
  port_ = uint16_t(port);
  command_.SetPort(port_);
  transfer_.SetPort(uint16_t(port_ + 1));
  return true;
}

bool TMOXLANClient::IsConnectedAndAccepted() const { return command_.Connected() && accepted_; }
bool TMOXLANClient::IsConnectedOn() const { return settings_.Enabled && command_.Connected(); }
bool TMOXLANClient::IsConnectedStable() const {
  // The unsigned difference stays right when the tick counter wraps: connected at 4294967000 and
  // now 3000 gives 3296 ms. A connect time of 0 means there was no connection yet.
  return IsConnectedOn() && connectTime_ != 0 && uint32_t(Now() - connectTime_) > 3000;
}

bool TMOXLANClient::SendClientStatusInfos(const std::string& text) {
  if (!command_.Connected()) return false;
  SendCommand(MakeMessage("^SendClientStatusInfos=", text));
  return true;
}

std::string TMOXLANClient::ConnectedCaption() const {
  // The ping is -1 until a first status answer has been measured.
  if (!command_.Connected() || ping_ < 0) return "Connected";
  return "Connected (" + connectedTimeText_ + " Ping: " + std::to_string(ping_) + "ms)";
}

std::string TMOXLANClient::Stamp() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

void TMOXLANClient::Log(const std::string& text) const { WriteLogLine(text, true, "MOX-NET Client"); }

void TMOXLANClient::SendCommand(const std::string& text) {
  // Text is dropped silently without a connection, so callers that need an answer must have a
  // time-out of their own.
  if (command_.Connected()) command_.SendAll(text);
}

// ---------------------------------------------------------------------------------------
// Connection events

void TMOXLANClient::CommandConnected() {
  const uint32_t now = Now();
  Log("Client Connected");
  StatusLabel = Stamp() + ": Connected";
  reconnectState_ = 0;
  connectTime_ = lastHandshakeTime_ = now;
  nextReconnectCheck_ = now + 3000;
  receiveDeadline_ = now + ReceiveTimeoutMS;
  // From here on, what was known from the last session is forgotten, since the server may be
  // another one or may have been restarted.
  statusRequestPending_ = false;
  // Stays false until Authentification has compared the protocol version; Tick sends no status
  // requests before that.
  accepted_ = false;
  serverMarker_ = false;
  // Makes the next tick report the screen state even if it has not changed, as the new session has
  // not heard it.
  forceScreenReady_ = true;
  netEditRebase_ = true;
  netEditReapply_ = false;
  lastPresetIndex_ = 0;
  // An empty text differs from a real configuration, so the server's heads are applied again even
  // if they equal the previous ones.
  lastHeadConfig_.clear();
  headConfigPending_ = false;
  // A question the lost connection left unanswered goes back to the sync list. If the name stayed
  // here, SyncWork would wait on it and start nothing more.
  if (!infoRequest_.empty()) {
    sync_.insert(infoRequest_);
    infoRequest_.clear();
  }
}

void TMOXLANClient::CommandDisconnected() {
  accepted_ = false;
  // While the program closes, a lost connection is expected and must not start a reconnect.
  if (host_.ProgramClosing()) return;
  Log("Client Disconnected");
  StatusLabel = Stamp() + ": Disconnected";
  if (settings_.Enabled) reconnectState_ = 1;
}

void TMOXLANClient::TransferConnected() {
  const uint32_t now = Now();
  DownloadStatusLabel = Stamp() + ": connected";
  transferReconnectState_ = 0;
  nextTransferReconnectCheck_ = now + 3000;
  projectNameRequest_ = now + 4000;
  // 0 means that no request is planned, so a sum that wraps to exactly 0 is moved by one
  // millisecond.
  if (projectNameRequest_ == 0) projectNameRequest_ = 1;
}

void TMOXLANClient::TransferDisconnected() {
  if (host_.ProgramClosing()) return;
  DownloadStatusLabel = Stamp() + ": disconnected";
  transferReconnectState_ = settings_.Enabled ? 1 : 0;
}

void TMOXLANClient::ResetCommandConnection() {
  // Set before closing, so CheckConnections brings the connection back when its next check is due.
  reconnectState_ = 1;
  command_.SetConnected(false);
  nextUIRefresh_ = 0;
}

void TMOXLANClient::Authentification(const std::string& payload) {
  std::string rest = payload;
  std::string first;
  SplitFirstField(rest, ';', first);
  int32_t version = 0;
  // An unreadable version counts as 0 and is treated as a mismatch.
  if (!ParseInt32(first, version)) version = 0;
  // The marker may stand in any field. It decides whether live editing is followed, not whether
  // the server is accepted.
  serverMarker_ = false;
  for (const std::string& f : SplitFields(payload))
    if (f == kBuildMarker) serverMarker_ = true;
  if (version == kProtocolVersion) {
    accepted_ = true;
    StatusLabel = Stamp() + ": Connected and authentified...";
  } else {
    accepted_ = false;
    char server[32];
    std::snprintf(server, sizeof server, "%.1f", version / 100.0);
    StatusLabel = Stamp() + ": Version mismatch [Self: 4.97  Server: " + server + "] disconnecting...";
    ResetCommandConnection();
  }
  // Tick asks for a reconnect when this time is older than HandshakeTimeoutMS, so the server has
  // to repeat the handshake while connected.
  lastHandshakeTime_ = Now();
}

// ---------------------------------------------------------------------------------------
// Dispatcher

void TMOXLANClient::DispatchServerMessages(const std::string& data) {
  // Text that arrives before the engine runs or while the program shuts down is dropped, not
  // stored.
  if (host_.ProgramClosing() || !host_.ProgramStarted() || shutDown_) return;
  const uint32_t now = Now();
  receiveText_ += data;
  // Incoming data of whatever kind counts as a sign of life; CheckConnections resets a connection
  // whose deadline passes in silence.
  receiveDeadline_ = now + ReceiveTimeoutMS;
  // A peer that never ends its message must not grow this without bound.
  if (receiveText_.size() > MaxReceiveText) {
    receiveText_.clear();
    Log("Received text over 16 MiB without a complete message: cleared, connection reset");
    StatusLabel = Stamp() + ": Received text too long: resetting connection";
    ResetCommandConnection();
    return;
  }
  TBatch batch;
  // The text is passed by reference, so what is not consumed as a message stays in receiveText_
  // and is completed by the next read.
  const int32_t taken = RunReceiveLoop(receiveText_, kServerToClientMessages,
                                       [&](const std::string& name, const std::string& payload) {
                                         HandleMessage(name, payload, batch);
                                         bufferDiscardTime_ = Now() + BufferDiscardMS;
                                       });
  // A handler may have closed the connection, as a version mismatch does; the effects gathered in
  // the same pass are then not applied.
  if (taken > 0 && command_.Connected() && settings_.Enabled) {
    ApplyBatch(batch);
  } else if (taken == 0 && !receiveText_.empty() && Due(bufferDiscardTime_, now)) {
    // Text that yields no message is given time to be completed, counted from the last message
    // handled, before it is thrown away.
    receiveText_.clear();
  }
}

// Values that do not parse leave the program as it is. Playback, fullscreen, head configuration
// and project changes are noted in the batch; the other messages act immediately.
void TMOXLANClient::HandleMessage(const std::string& name, const std::string& payload, TBatch& b) {
  const uint32_t now = Now();
  int32_t i = 0;
  bool flag = false;
  if (name == "^RequestClientName") {
    // The computer name is put into the settings the first time, so it is saved with them and
    // stays the same later.
    if (settings_.ClientName.empty()) settings_.ClientName = UpperCase(host_.LocalComputerName());
    SendCommand(MakeMessage("^SendClientName=", settings_.ClientName));
  } else if (name == "^RequestAuthentification") {
    SendCommand(MakeMessage("^DeliverAuthentification:", TMOXLANServer::BuildIdentification(settings_.SharedSecret)));
  } else if (name == "^RequestFullscreenResolutions") {
    const std::string text = host_.FullscreenResolutionsMessage();
    if (!text.empty()) SendCommand(text);
  } else if (name == "^SetFullscreenResolutionIndex=") {
    if (ParseInt32(payload, i)) host_.SelectFullscreenMode(i);
  } else if (name == "^SetFullscreenRefreshrate=") {
    if (ParseInt32(payload, i)) host_.SetFullscreenRefreshRate(i);
  } else if (name == "^Authentification:") {
    Authentification(payload);
  } else if (name == "^ResetStreamingClient") {
    transferReconnectState_ = 1;
  } else if (name == "^SendHeadConfig=[") {
    // Once set, this stays true until ApplyHeadConfig succeeds, so a configuration that failed is
    // tried again when the server repeats it. An unchanged one that was applied is not applied
    // twice.
    headConfigPending_ = headConfigPending_ || !SameTextLocked(payload, lastHeadConfig_);
    b.headSet = true;
    b.head = payload;
  } else if (name == "^DeliverCompleteStatus:") {
    b.statusTaken = true;
    b.status = payload;
    b.statusWasPending = statusRequestPending_;
    forceScreenReady_ = true;
  } else if (name == "^SendStatus=") {
    // The range is checked before the cast to one byte, where 256 would turn into 0.
    if (ParseInt32(payload, i) && i >= 0 && i <= 255) {
      StatusLabel = "Received SendStatus: " + StateName(i);
      b.stateSet = true;
      b.state = uint8_t(i);
    }
  } else if (name == "^SendPlayPosition=") {
    b.positionSet = ParseInt64(payload, b.position);
  } else if (name == "^SendPlaybackRate=") {
    double rate = 1.0;
    if (ParseDouble(payload, rate)) {
      // Kept beyond the batch: Tick returns to this rate when a temporary correction ends.
      serverRate_ = rate;
      b.rateSet = true;
    }
  } else if (name == "^SendFullscreen=") {
    b.fullscreenSet = ParseBool(payload, b.fullscreen);
  } else if (name == "^SendInfoMode=") {
    if (ParseBool(payload, flag)) host_.SetInfoMode(flag);
  } else if (name == "^SendBlackScreenMode=") {
    std::string rest = payload;
    const std::string on = Field(rest);
    if (ParseBool(on, b.black)) {
      b.blackSet = true;
      // A fade time that is absent or unreadable means switching without a fade.
      if (!ParseInt32(rest, b.blackFade)) b.blackFade = 0;
    }
  } else if (name == "^SendNETEditBaseLevelIndex=" || name == "^SendNETEditExecute=") {
    NetEditMessage(name, payload);
  } else if (name == "^SendStringFileInPlace=") {
    ReceiveInlineFile(payload);
  } else if (name == "^CloseProjectName=") {
    b.closeProject = DecodePayload(payload);
  } else if (name == "^SendProjectName=") {
    // While a file is announced, open or recently active, the project name is ignored, since
    // handling it could start another request.
    if (!announced_ && fd_ < 0 && Due(transferActivity_, now)) {
      b.projectNameSet = true;
      b.projectName = DecodePayload(payload);
    }
  } else if (name == "^ForceClientFilesUpdate") {
    if (scanIndex_ < 0) {
      // A start mark that is at least as large as a command count can be; WalkCommands replaces it
      // with the last command's index. A scan already under way is not restarted.
      scanIndex_ = INT32_MAX;
      if (Due(infoRequestTimeout_, now)) host_.ResetCommandCursor();
    }
  } else if (name == "^AddFileToSyncList=") {
    const std::string file = DecodePayload(payload);
    if (!file.empty()) sync_.insert(file);
  } else if (name == "^ForceFileUpload=") {
    // The name is checked before it is queued, and a refused one is answered with a break so that
    // the server hears of it.
    const TReceivedTarget t = CheckReceivedTarget(DecodePayload(payload), DownloadRoot(), host_.UndoFolder());
    if (t.Allowed) {
      forced_.insert(DecodePayload(payload));
    } else {
      Log("Refused forced download of " + CleanPeerText(payload) + ": " + t.Refusal);
      SendCommand(MakeMessage("^SendFileBREAK"));
    }
  } else if (name == "^DeliverFileInfos=") {
    FileInfos(payload);
  } else if (name == "^DeliverFileInfosBREAK") {
    Break(true);
  } else if (name == "^SendFileBREAKProcessed" || name == "^SendFileBREAK") {
    // The server confirms that it has stopped, so the next bytes belong to a new file and need not
    // be dropped any more.
    if (name == "^SendFileBREAKProcessed") discardTransfer_ = false;
    Break(false);
  } else if (name == "^SendSystemPowerOFF") {
    b.powerOff = true;
  } else if (name == "^SendFileFrom=") {
    std::string rest = payload;
    int64_t position = 0;
    // The resume position may not lie beyond what is on disk, or a gap would remain in the file.
    // With 4000 bytes written, 4000 continues at the end and 3000 writes the last 1000 again.
    if (announced_ && fd_ >= 0 && ParseInt64(Field(rest), position) && position >= 0 && position <= written_ &&
        SameFileName(DecodePayload(rest), announcedFile_)) {
      writeAt_ = position;
      reRequestGuard_ = 0;
    }
  } else if (name == "^SendFile=") {
    Announce(payload);
  } else if (name == "^SendFreezeScreenModeBegin=") {
    std::string rest = payload;
    int32_t timeOut = 0, fade = 0;
    if (ParseInt32(Field(rest), timeOut) && ParseInt32(rest, fade)) host_.ActivateFreezeScreen(timeOut, fade, 2);
    forceScreenReady_ = true;
  } else if (name == "^SendFreezeScreenModeEnd=") {
    if (ParseInt32(payload, i)) host_.ReleaseFreezeScreen(i, 1);
  } else if (name == "^SendFreezeScreenMode=") {
    std::string rest = payload;
    int32_t fade = 0;
    if (ParseBool(Field(rest), flag) && ParseInt32(rest, fade)) {
      // The message is compared with what is shown, so a repeated one does not start the fade
      // again.
      const bool shown = host_.IsFreezeScreenShown();
      if (flag && !shown) {
        host_.ActivateFreezeScreen(host_.FreezeScreenTimeOut(), fade, 2);
        forceScreenReady_ = true;
      } else if (!flag && shown) {
        host_.ReleaseFreezeScreen(fade, 1);
      }
    }
  } else if (name == "^ReloadObjects") {
    host_.ReloadAllObjects();
  } else if (name == "^Send_AVLoopAPLPlayer_Timecode") {
    LoopSync(payload);
  }
}

// The order matters: power-off first, then the status, the outputs, the transport, and at the end
// closing and opening projects, which would change the project that the transport values were
// meant for.
void TMOXLANClient::ApplyBatch(TBatch& b) {
  const uint32_t now = Now();
  if (b.powerOff) {
    if (settings_.AllowPowerOffFromServer) {
      Log("Power-off requested by the server");
      host_.ExecuteCommandString(".SHUTDOWN_SYSTEM");
      // After the shutdown command nothing else of the batch is applied.
      return;
    }
    // The server must not switch a machine off that did not agree to it.
    Log("Power-off request from the server ignored (AllowPowerOffFromServer is off)");
  }
  // The answer counts if a request was open both when the message came and now, because the round
  // trip is measured from that request's time.
  if (b.statusTaken && b.statusWasPending && statusRequestPending_) ProcessCompleteStatus(b.status, statusRequestTime_);
  if (b.blackSet) host_.SetBlackScreen(b.black, b.blackFade);
  // Compared first, so a repeated message does not switch the output again.
  if (b.fullscreenSet && b.fullscreen != host_.Fullscreen()) host_.SetFullscreen(b.fullscreen);
  if (headConfigPending_ && b.headSet) {
    StatusLabel = "Updating Multihead configuration...";
    if (host_.ApplyHeadConfig(b.head)) {
      headConfigPending_ = false;
      lastHeadConfig_ = b.head;
      // Selecting the server's heads may count as a preset change here; only another one is.
      lastPresetIndex_ = host_.PresetNumber();
      StatusLabel = "Updating Multihead configuration OK";
    } else {
      // Cleared so that the same text counts as new when the server sends it again.
      lastHeadConfig_.clear();
      StatusLabel = "Updating Multihead configuration FAILED";
    }
  }
  const std::string open = host_.OpenProjectFile();
  // Position, rate and state are followed only when the server's project is the one open here;
  // they would make no sense for another.
  if (!open.empty() && (sameProject_ || SameTextLocked(open, serverProjectName_))) {
    sameProject_ = true;
    if (b.positionSet && b.position != host_.ShowPosition()) {
      host_.SetPosition(b.position);
      // The jump may have taken time, so a new status is asked for without waiting.
      if (!statusRequestPending_) nextStatusRequest_ = 0;
    }
    if (b.rateSet) {
      host_.SetPlaybackRate(serverRate_);
      // Cancels a pending return from a catch-up rate, as the server's rate is now set directly.
      rateResetTime_ = 0;
    }
    if (b.stateSet && b.state != host_.TransportState()) {
      StatusLabel = "Processing SendStatus: " + StateName(b.state);
      host_.SetTransportState(b.state);
      StatusLabel = "Processed SendStatus: " + StateName(b.state);
      if (!statusRequestPending_) nextStatusRequest_ = 0;
    }
  }
  if (!b.closeProject.empty()) {
    const std::string local = MapServerPathToLocal(b.closeProject, false, DownloadRoot(), host_.UndoFolder());
    if (SameFileName(open, local)) {
      host_.CloseProjectIfOpen(open);
      // A project name that came in the same pass is dropped, so the project just closed is not
      // opened again at once.
      b.projectNameSet = false;
    }
  }
  if (b.projectNameSet) ProjectName(b.projectName);
  (void)now;
}

// ---------------------------------------------------------------------------------------
// Following the server

bool TMOXLANClient::ProcessCompleteStatus(std::string text, uint32_t requestTime) {
  // Takes a text such as "CS3;50000000;1.0;5.3.2024 20:15:00;1;0;": state, position, rate and
  // server time, then two optional switches. The request counts as answered even when the text
  // turns out to be unreadable.
  statusRequestPending_ = false;
  if (text.rfind("CS", 0) != 0) return false;
  text.erase(0, 2);
  std::string f;
  int32_t state = 0;
  int64_t position = 0;
  double rate = 1.0;
  std::time_t serverTime = 0;
  if (!TakeStatusField(text, f) || !ParseInt32(f, state)) return false;
  if (!TakeStatusField(text, f) || !ParseInt64(f, position)) return false;
  if (!TakeStatusField(text, f) || !ParseDouble(f, rate)) return false;
  serverRate_ = rate;
  if (!TakeStatusField(text, f) || !ParseStatusDate(f, serverTime)) return false;
  const uint32_t now = Now();
  // The full round trip, from sending the request to handling the answer, not half of it.
  ping_ = int32_t(now - requestTime);
  connectedTimeText_ = Stamp();
  const std::time_t local = std::time(nullptr);
  // The server's time comes in whole seconds, so a difference of one second can be mere rounding.
  // With a round trip of half a second or more the time would be too old to set a clock by.
  if (ping_ >= 0 && ping_ < 500 && std::llabs(int64_t(local) - int64_t(serverTime)) > 1) {
    if (settings_.AllowClockSetFromServer) {
      const bool ok = host_.SetSystemClock(serverTime);
      DownloadInformation = Stamp() + (ok ? ": Adjusted local-time to server-time " : ": Adjusting local-time to server-time ") +
                            StatusDateText(serverTime) + (ok ? " OK" : " FAILED");
    } else if (!clockRefusalLogged_) {
      // Logged once, since the difference would otherwise be reported with each status.
      clockRefusalLogged_ = true;
      Log("Clock of the server differs; not set (AllowClockSetFromServer is off)");
    }
  }
  bool flag = false;
  // The last two fields may be absent; the position is then still synchronised.
  if (TakeStatusField(text, f) && ParseBool(f, flag)) {
    host_.SetStretchOutputToScreen(flag);
    if (TakeStatusField(text, f) && ParseBool(f, flag) && flag != host_.ExternalClockMode()) {
      host_.SetExternalClockMode(flag);
      // After a change of clock mode the position in this status is not used; a later status is
      // compared under the new mode.
      return true;
    }
  }
  SyncPlayPosition(uint8_t(state), requestTime, rate, position);
  return true;
}

void TMOXLANClient::SyncPlayPosition(uint8_t state, uint32_t requestTime, double rate, int64_t position) {
  const uint32_t now = Now();
  // A loading project or a running transfer delays playback here, and corrections made meanwhile
  // would chase a wrong difference.
  if (host_.ProgramBusy() || host_.ProjectLoading() || announced_ || fd_ >= 0 || blockingDownload_) return;
  if (transferActivity_ != 0 && !Due(transferActivity_, now)) return;
  const std::string open = host_.OpenProjectFile();
  if (open.empty()) return;
  // With no server project known yet, the open project is taken to be the same one.
  if (!sameProject_ && !serverProjectName_.empty() && !SameTextLocked(open, serverProjectName_)) return;
  sameProject_ = true;
  const int32_t roundTrip = int32_t(now - requestTime);
  std::string report = "Error...";
  std::string sync;
  // With a round trip of a second or more the position is too old to follow; the report then stays
  // "Error..." and is still sent.
  if (roundTrip >= 0 && roundTrip < 1000) {
    const bool localPlaying = host_.TransportState() == 3;
    if (state == 3 && localPlaying) {
      // Positions count 10000 units per millisecond. A positive result means this machine is
      // ahead: 3000000 units are 300 ms.
      accuracy_ = int32_t((host_.ShowPosition() - position) / 10000);
      report = Stamp() + ": Playing, Accuracy: " + std::to_string(accuracy_) + "ms +-" + std::to_string(roundTrip);
      double r = rate;
      // Keeps the division below away from zero while preserving the sign of the rate.
      if (r >= 0 && r < 0.0001) r = 0.0001;
      if (r < 0 && r > -0.0001) r = -0.0001;
      // Turns a distance in the show into playing time: 200 ms at a rate of 2.0 are made up in 100
      // ms. Dividing by a negative rate also turns the sign, so ahead and behind hold for backward
      // play.
      const int64_t d = std::llround(accuracy_ / r);
      struct TStep {
        int64_t Beyond;
        double Factor;
        const char* Label;
      };
      // The rows run from large to small, and the first one exceeded is used: 600 ms gives 1.5,
      // exactly 500 gives 1.2, and 4 or less falls through to 1.0025. Another order would pick too
      // weak a step.
      static constexpr TStep kSteps[] = {{1000, 2.0, "100%"}, {500, 1.5, "50%"}, {100, 1.2, "20%"},
                                         {50, 1.1, "10%"},    {10, 1.01, "1%"},  {4, 1.005, "0.5%"}};
      auto step = [&](int64_t magnitude) {
        for (const TStep& s : kSteps)
          if (magnitude > s.Beyond) return s;
        return TStep{0, 1.0025, "0.25%"};
      };
      if (std::abs(accuracy_) > 5000) {
        // More than five seconds off is not worth chasing. After this stop, a following status
        // that says playing finds the transport idle and starts it at the right place.
        host_.SetTransportState(1);
      } else if (d < -2 * roundTrip && d < -2) {
        const TStep s = step(-d);
        // Example: 300 ms behind with a round trip of 20 ms exceeds the tolerance of 40, so a rate
        // of 1.0 becomes 1.2.
        host_.SetPlaybackRate(rate * s.Factor);
        sync = std::string("Catching up with ") + s.Label;
        // The correction ends after a second unless another status renews it, so lost answers
        // cannot leave the show running fast.
        rateResetTime_ = now + 1000;
      } else if (d > 2 * roundTrip && d > 2) {
        const TStep s = step(d);
        // Dividing reduces the speed in either direction of play.
        host_.SetPlaybackRate(rate / s.Factor);
        sync = std::string("Slowing down with ") + s.Label;
        rateResetTime_ = now + 1000;
      } else if (std::llabs(d) >= 20) {
        // The difference lies within twice the round trip, so it may be travel time and the rate
        // is left alone. With a round trip of 40 ms this covers 20 to 80 ms.
        sync = "High ping";
      } else {
        // Sets the server's exact rate again and ends a correction that may still be running.
        host_.SetPlaybackRate(rate);
        rateResetTime_ = 0;
        sync = "In sync.";
      }
      ServerToLocalTimeDiff = report;
      ClientSyncState = Stamp() + ": " + sync;
    } else if (state == 3) {
      // The start is moved ahead to make up for the round trip: 30 ms at a rate of 1.0 add 300000
      // units. Position and rate are set before playing begins, so no wrong frame is played first.
      host_.SetPosition(position + std::llround(host_.PlaybackRate() * roundTrip) * 10000);
      host_.SetPlaybackRate(rate);
      host_.SetTransportState(3);
      accuracy_ = 0;
      report = Stamp() + ": Starting, Accuracy: 0ms +-" + std::to_string(roundTrip);
      ServerToLocalTimeDiff = report;
    } else {
      // When the server is not playing, the state is set if it differs, while the position is set
      // with each status.
      if (state != host_.TransportState()) host_.SetTransportState(state);
      host_.SetPosition(position);
      host_.SetPlaybackRate(rate);
      report = Stamp() + ": Locator = " + host_.TimeToText(position);
      sync = "In sync.";
      ServerToLocalTimeDiff = report;
    }
  }
  if (command_.Connected()) SendCommand(MakeMessage("^SendClientStatusInfos=", report + " (" + sync + ")"));
}

// ---------------------------------------------------------------------------------------
// Live editing

void TMOXLANClient::NetEditMessage(const std::string& name, const std::string& payload) {
  const uint32_t now = Now();
  // Live editing depends on both machines numbering their undo steps alike, which is assumed just
  // for a server that sent the marker.
  if (!serverMarker_) {
    NetEditInfo = "NET editing off: the server is of another version";
    return;
  }
  std::vector<int32_t> v;
  for (const std::string& f : SplitFields(payload)) {
    int32_t x = 0;
    // One unreadable field drops the whole message, because the fields are told apart by their
    // place.
    if (!ParseInt32(f, x)) return;
    v.push_back(x);
  }
  if (name == "^SendNETEditBaseLevelIndex=") {
    if (v.size() < 5) return;
    if (host_.ProjectLoading() || !host_.UndoManagerReady()) {
      // The base cannot be set now. The flag makes NetEditTick ask the server for it again, a
      // second later at the earliest.
      netEditRebase_ = true;
      netEditRetryTime_ = now + 1000;
      return;
    }
    // Goes back to the starting step before the base is moved, so the edits applied so far are not
    // counted on top of the new base.
    host_.GotoUndoStep(0, 0);
    // The last value is sent relative to the target step: with 5 in the fourth field and 2 in the
    // fifth, the highest step is 7.
    host_.SetNetEditBase(v[0], v[1], v[2], v[3], v[4] + v[3]);
    targetStep_ = v[3];
    targetRing_ = v[2];
    // Makes NetEditTick go to the target even if its numbers equal those applied last, as they now
    // refer to another base.
    netEditReapply_ = true;
    netEditRetryTime_ = 0;
    NetEditInfo.clear();
    return;
  }
  if (v.size() < 2) return;
  if (host_.ProjectLoading() || !host_.UndoManagerReady()) {
    netEditRebase_ = true;
    netEditRetryTime_ = now + 1000;
    return;
  }
  // While a base is still wanted, a single step would land in the wrong place, so the message just
  // causes the base to be requested. Here the step comes first and the ring second, unlike in the
  // base message.
  if (!netEditRebase_ && Due(netEditRetryTime_, now)) {
    netEditReapply_ = true;
    targetStep_ = v[0];
    targetRing_ = v[1];
  } else {
    netEditRebase_ = true;
    netEditRetryTime_ = now + 1000;
  }
}

void TMOXLANClient::NetEditTick() {
  const uint32_t now = Now();
  if (!serverMarker_ || host_.OpenProjectFile().empty()) return;
  // Negative targets mean that none was received yet. The request is repeated after five seconds
  // at the earliest.
  if (Due(netEditRetryTime_, now) && (netEditRebase_ || targetStep_ < 0 || targetRing_ < 0)) {
    netEditRebase_ = false;
    netEditRetryTime_ = now + 5000;
    netEditReapply_ = true;
    SendCommand(MakeMessage("^RequestNETEditRestoreBaseLevelIndex"));
  } else if (targetStep_ >= 0 && targetRing_ >= 0 &&
             (netEditReapply_ || targetStep_ != appliedStep_ || targetRing_ != appliedRing_)) {
    // Cleared before the jump. The step and ring are noted afterwards, so the same target is not
    // applied on the next tick again.
    netEditReapply_ = false;
    host_.GotoUndoStep(targetStep_, targetRing_);
    appliedStep_ = targetStep_;
    appliedRing_ = targetRing_;
  }
}

// ---------------------------------------------------------------------------------------
// Tick

void TMOXLANClient::CheckConnections(uint32_t now) {
  // The state is 0 when settled, 1 when a reset is wanted and 2 when closed and waiting to reopen.
  // After an error, 1 closes the socket and gives 2, two seconds later it is opened with 1, and
  // CommandConnected sets 0. If that does not happen within five seconds, the round starts again.
  if (Due(nextReconnectCheck_, now)) {
    // Connected, and data came within the time allowed: nothing to do. A connection that has gone
    // silent falls through to the reset below.
    if (reconnectState_ == 0 && command_.Connected() && !Due(receiveDeadline_, now)) {
    } else if (reconnectState_ == 1 || command_.Connected()) {
      nextReconnectCheck_ = now + 2000;
      StatusLabel = Stamp() + ": Resetting client for reconnection...";
      command_.SetConnected(false);
      reconnectState_ = 2;
    } else {
      nextReconnectCheck_ = now + 5000;
      StatusLabel = Stamp() + ": Reconnecting client...";
      command_.SetConnected(true);
      reconnectState_ = 1;
    }
  }
  // The data connection follows the command connection: while that is down, this one is kept
  // closed and is opened after it. The states have the same meaning as above.
  if (Due(nextTransferReconnectCheck_, now) &&
      !(transferReconnectState_ <= 0 && command_.Connected() && transfer_.Connected())) {
    if (transferReconnectState_ == 1 || !command_.Connected() ||
        (!transfer_.Connected() && transferReconnectState_ != 2)) {
      nextTransferReconnectCheck_ = now + 2000;
      DownloadStatusLabel = Stamp() + ": Resetting streaming client for reconnection...";
      transfer_.SetConnected(false);
      transferReconnectState_ = 2;
    } else if (command_.Connected()) {
      nextTransferReconnectCheck_ = now + 5000;
      DownloadStatusLabel = Stamp() + ": Reconnecting streaming client...";
      transfer_.SetConnected(true);
      transferReconnectState_ = 1;
    }
  }
}

void TMOXLANClient::Tick(uint32_t now) {
  if (!host_.ProgramStarted() || host_.ProgramClosing() || shutDown_) return;
  // A blocking download calls Tick from inside Tick. The counter goes down on whichever return is
  // taken, so the depth stays right.
  struct TDepth {
    int32_t& d;
    ~TDepth() { --d; }
  } depth{++tickDepth_};
  if (!initialized_) {
    // Settings are loaded, and the first connection tried, after a number of ticks rather than
    // immediately.
    if (--startupCountdown_ <= 0) LoadSettings();
    return;
  }
  if (!settings_.Enabled) {
    if (command_.Connected()) {
      command_.SetConnected(false);
      StatusLabel = "disabled";
    }
    if (transfer_.Connected()) {
      transfer_.SetConnected(false);
      DownloadStatusLabel = "disabled";
    }
    // Called on each tick while disabled; the host does nothing once its own preset is back.
    host_.RestoreOwnPreset();
  } else {
    CheckConnections(now);
  }
  {
    // Other threads leave names in queued_; they move to sync_ here, so that the lock is needed
    // for the queue alone.
    std::lock_guard<std::mutex> lock(queuedLock_);
    for (const std::string& name : queued_) sync_.insert(name);
    queued_.clear();
  }
  if (rateResetTime_ != 0 && Due(rateResetTime_, now)) {
    rateResetTime_ = 0;
    // The catch-up rate has run its time without being renewed, so the server's rate applies
    // again.
    host_.SetPlaybackRate(serverRate_);
    ClientSyncState.clear();
  }
  // Download completion and stalls.
  if (fd_ >= 0) {
    // A full file is finished here and not in the socket's handler, so closing and opening
    // projects does not run inside a read.
    if (written_ == announcedSize_ && announced_) {
      CompleteDownload();
    } else if (lastDataTime_ == 0 || (Due(lastDataTime_ + TransferIdleMS, now) && Due(transferActivity_, now))) {
      if (transferReconnectState_ != 2) {
        if (lastDataTime_ != 0) {
          // A stall is handled in two stages. First a new data connection is asked for and the
          // time cleared; if a later pass still finds it cleared, the file is given up and its
          // temporary copy removed.
          lastDataTime_ = 0;
          transferReconnectState_ = 1;
          nextUIRefresh_ = 0;
        } else if (Due(transferActivity_, now)) {
          DownloadInformation = Stamp() + ": Download stalled: " + FileNameOf(announcedFile_);
          CloseStream(true);
          ClearAnnouncement();
        }
      }
    }
  } else if (announced_ && Due(transferActivity_, now) && Due(infoRequestTimeout_, now)) {
    // An announcement for which no data came expires, or it would block SyncWork for good.
    announced_ = false;
  }
  // A nested tick runs inside a blocking download, which must not start further work of its own.
  if (tickDepth_ <= 1) SyncWork();
  if (IsConnectedAndAccepted()) {
    if (!blockingDownload_) {
      if (HasElapsed(now, lastHandshakeTime_, HandshakeTimeoutMS + 1)) {
        reconnectState_ = 1;
        nextUIRefresh_ = 0;
      }
      if (Due(nextStatusRequest_, now) && !statusRequestPending_) {
        statusRequestPending_ = true;
        nextStatusRequest_ = now + 500;
        statusRequestTime_ = now;
        SendCommand(MakeMessage("^RequestCompleteStatus"));
      } else if (statusRequestPending_ && uint32_t(now - nextStatusRequest_) > 5000) {
        statusRequestPending_ = false;
      }
    }
    const bool loading = host_.IsLoadingObjects();
    // The value last sent equals "loading" exactly when the state has changed: ready was sent and
    // loading has begun, or the other way round.
    if (forceScreenReady_ || lastScreenReady_ == loading) {
      forceScreenReady_ = false;
      lastScreenReady_ = !loading;
      SendCommand(MakeMessage("^SendScreenReady=", BoolText(!loading)));
    }
  }
  if (Due(nextUIRefresh_, now)) {
    if (settings_.Enabled && Due(nextOutputRestore_, now) && !host_.ProgramBusy() && !host_.ProjectLoading() &&
        host_.FullscreenOutputMinimized()) {
      // At most one attempt in twenty seconds, so a window that someone keeps minimising is not
      // pulled up constantly.
      nextOutputRestore_ = now + 20000;
      host_.RestoreOutputWindow();
    }
    // Another preset chosen here: the server's heads are applied again with its next message.
    const int32_t preset = host_.PresetNumber();
    if (preset != lastPresetIndex_) {
      lastPresetIndex_ = preset;
      lastHeadConfig_.clear();
    }
    nextUIRefresh_ = now + 2000;
  }
}

void TMOXLANClient::SyncWork() {
  const uint32_t now = Now();
  // Work starts when nothing is announced, open, asked for or waiting, since the protocol state
  // holds one file at a time. The branches below are in order of priority and each ends the tick.
  if (!IsConnectedAndAccepted() || announced_ || blockingDownload_ || host_.ProjectLoading() || fd_ >= 0 ||
      !infoRequest_.empty() || !transfer_.Connected() || !Due(transferActivity_, now) ||
      !Due(reRequestGuard_, now) || !Due(infoRequestTimeout_, now))
    return;
  if (!forced_.empty()) {
    std::string file = *forced_.begin();
    if (file.empty()) {
      forced_.erase(forced_.begin());
      return;
    }
    DownloadInformation = Stamp() + ": Downloading file: " + FileNameOf(file);
    // The download may change file to the local path, so the name as queued is kept for removing
    // it from the set. After success, CompleteDownload removes the entry by its file name.
    const std::string wanted = file;
    if (!DownloadFileFromServer(file, 20000, false, true)) forced_.erase(wanted);
    return;
  }
  if (!sync_.empty()) {
    std::string file = *sync_.begin();
    // Taken out before it is handled, so a name that fails is not tried over and over.
    sync_.erase(sync_.begin());
    // An undo file that is not here is fetched directly; asking for its size and time first would
    // bring nothing to compare with.
    if (IsUndoFile(file) && !Exists(file)) {
      DownloadInformation = Stamp() + ": Downloading file: " + FileNameOf(file);
      DownloadFileFromServer(file, 20000, false, true);
      return;
    }
    // May replace the name with the local path, which is then sent and kept in infoRequest_ to
    // match the answer.
    host_.FindFile(file);
    DownloadInformation = Stamp() + ": Requesting file infos: " + FileNameOf(file);
    infoRequest_ = file;
    transferActivity_ = infoRequestTimeout_ = now + 10000;
    SendCommand(MakeMessage("^RequestFileInfos=", file));
    return;
  }
  if (scanIndex_ >= 0) {
    WalkCommands();
    return;
  }
  if (projectNameRequest_ != 0 && Due(projectNameRequest_, now)) {
    // Cleared before the test, so a connection that is not stable yet does not get the request
    // later from here.
    projectNameRequest_ = 0;
    if (IsConnectedStable()) SendCommand(MakeMessage("^RequestProjectName"));
    return;
  }
  NetEditTick();
}

// The files of the open project's commands go to the sync list, from the last command
// down, a slice a tick so a large show does not hold the user-interface thread; the walk
// waits while the list has names to check.
void TMOXLANClient::WalkCommands() {
  if (!host_.BeginCommandWalk()) {
    // Without a project or access to its commands the scan ends; -1 means that none is running.
    host_.ResetCommandCursor();
    scanIndex_ = -1;
    return;
  }
  const int32_t count = host_.CommandCount();
  if (scanIndex_ >= count) {
    const std::string project = host_.OpenProjectFile();
    if (!project.empty()) sync_.insert(project);
    // The first pass just adds the project and sets the start: 500 commands give 499, and none
    // gives -1, which ends the scan. The same happens if the list became shorter than the index.
    scanIndex_ = count - 1;
  } else {
    std::vector<std::string> files;
    // Stops at the first command that adds names, so the list is worked off before more are
    // gathered.
    for (int32_t visited = 0; visited < ScanCommandsPerTick && scanIndex_ >= 0 && sync_.empty(); ++visited) {
      files.clear();
      host_.CommandUsedFiles(scanIndex_--, files);
      for (const std::string& f : files)
        if (!f.empty()) sync_.insert(f);
    }
  }
  host_.EndCommandWalk();
}

void TMOXLANClient::LoopSync(const std::string& payload) {
  std::string rest = payload;
  int32_t player = 0, flag = 0;
  int64_t time1 = 0, time2 = 0, time3 = 0;
  double rate = 0;
  // Nothing is passed on unless all six values can be read. The flag is limited to 0 to 255
  // because it is handed over as one byte.
  if (!ParseInt32(Field(rest), player) || !ParseInt64(Field(rest), time1) || !ParseDouble(Field(rest), rate) ||
      !ParseInt32(Field(rest), flag) || flag < 0 || flag > 255 || !ParseInt64(Field(rest), time2) ||
      !ParseInt64(rest, time3))
    return;
  // The ping goes along as last measured and is -1 if no status has been answered yet.
  host_.ApplyLoopSyncFromMaster(ping_, player, time1, float(rate), uint8_t(flag), time2, time3);
}

// ---------------------------------------------------------------------------------------
// Receiving files

void TMOXLANClient::Announce(const std::string& payload) {
  // One file at a time: a second announcement is ignored until the first is finished or dropped.
  if (announced_) return;
  const uint32_t now = Now();
  std::string rest = payload;
  int64_t size = 0;
  if (!ParseInt64(Field(rest), size)) size = 0;
  const std::string name = DecodePayload(rest);
  if (size <= 0 || name.empty()) {
    announcedSize_ = 0;
    announcedFile_.clear();
    return;
  }
  // The check comes before a file is opened, and its local path, not the server's name, is what is
  // written to.
  const TReceivedTarget t = CheckReceivedTarget(name, DownloadRoot(), host_.UndoFolder());
  if (!t.Allowed) {
    Log("Refused file from the server: " + CleanPeerText(name) + " (" + t.Refusal + ")");
    DownloadInformation = Stamp() + ": Refused file: " + CleanPeerText(name) + " (" + t.Refusal + ")";
    // Both flags end a blocking download that waits for this file.
    downloadBroken_ = fileBreakReceived_ = true;
    SendBreak();
    return;
  }
  CloseStream(true);
  announced_ = true;
  completed_ = false;
  announcedSize_ = size;
  announcedFile_ = t.LocalPath;
  progress_ = 0;
  // The first data must arrive within ten seconds, or Tick lets the announcement lapse.
  transferActivity_ = now + 10000;
  if (!held_.empty()) {
    std::string early;
    // Taken out of held_ before it is processed, so the early bytes are not written again for a
    // later file.
    early.swap(held_);
    TransferDataReceived(early);
  }
}

// The temporary file gets a leading dot and lies beside its target, so that the final rename stays
// within one file system: a.mov is received as .a.mov.MOX_DownloadInProgress.tmp. A new file
// starts with both positions at 0.
bool TMOXLANClient::OpenTemporaryFile() {
  std::error_code ec;
  const fs::path target(announcedFile_);
  fs::create_directories(target.parent_path(), ec);
  tempFile_ = (target.parent_path() / ("." + target.filename().string() + ".MOX_DownloadInProgress.tmp")).string();
  fd_ = ::open(tempFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  written_ = writeAt_ = 0;
  return fd_ >= 0;
}

void TMOXLANClient::TransferDataReceived(const std::string& data) {
  if (data.empty()) {
    DownloadInformation = Stamp() + " Incoming data...";
    return;
  }
  const uint32_t now = Now();
  // 0 means that a stall was already noticed, so a tick value of exactly 0 is stored as 1.
  lastDataTime_ = now == 0 ? 1 : now;
  transferActivity_ = reRequestGuard_ = now + 10000;
  // The number of bytes is confirmed before the checks below, so also for data that is then
  // dropped.
  if (transfer_.Connected()) transfer_.SendAll("[MOX-Recevied" + std::to_string(data.size()) + "bytes]");
  // The rest of a broken transfer must not become the start of the next file.
  if (discardTransfer_ && !Due(discardUntil_, now)) return;
  discardTransfer_ = false;
  if (!announced_) {
    // Data may come before its announcement on the other connection; some is held.
    if (int64_t(held_.size() + data.size()) > MaxUnannouncedBytes) {
      held_.clear();
      FailDownload("unannounced data beyond 10 MiB", true);
      return;
    }
    held_ += data;
    return;
  }
  // Checked before writing, so the file cannot outgrow its announcement: with 1000 announced and
  // 900 written, a chunk of 200 ends the download.
  if (writeAt_ + int64_t(data.size()) > announcedSize_) {
    FailDownload("more data than announced", true);
    return;
  }
  if (fd_ < 0 && !OpenTemporaryFile()) {
    FailDownload("cannot create the temporary file", true);
    return;
  }
  size_t done = 0;
  while (done < data.size()) {
    // Writes at an explicit offset, which lets a resumed transfer go over earlier bytes. Short
    // writes are continued by the loop.
    const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, off_t(writeAt_ + int64_t(done)));
    if (n <= 0) {
      FailDownload("write error", true);
      return;
    }
    done += size_t(n);
  }
  writeAt_ += int64_t(data.size());
  // The highest point reached is kept: with 4000 written and a restart at 3000, a chunk of 500
  // gives a write position of 3500 and still 4000 written.
  written_ = std::max(written_, writeAt_);
  if (OnChunkWritten) OnChunkWritten(written_);
  // Counted in hundredths of a percent, so half a file is 5000 and a whole one 10000.
  progress_ = announcedSize_ > 0 ? int32_t(std::llround(double(written_) / double(announcedSize_) * 10000.0)) : 0;
  DownloadInformation = Stamp() + " Receiving data: (" + KB(written_) + " KB of " + KB(announcedSize_) + " KB)  " +
                        FileNameOf(announcedFile_);
}

void TMOXLANClient::SendBreak() {
  SendCommand(MakeMessage("^SendFileBREAK"));
  held_.clear();
  // Bytes already on their way are dropped until the server confirms the break or TransferIdleMS
  // has passed.
  discardTransfer_ = true;
  discardUntil_ = Now() + TransferIdleMS;
}

// May be called with nothing open. Passing false keeps the temporary file on disk but forgets its
// name.
void TMOXLANClient::CloseStream(bool removeTemp) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (removeTemp && !tempFile_.empty()) ::unlink(tempFile_.c_str());
  tempFile_.clear();
  written_ = writeAt_ = 0;
}

// Leaves announcedFile_ as it is; FailDownload and the blocking download clear it themselves.
// Setting the times to 0 lets the next work start without waiting.
void TMOXLANClient::ClearAnnouncement() {
  announced_ = false;
  announcedSize_ = 0;
  transferActivity_ = infoRequestTimeout_ = 0;
}

void TMOXLANClient::FailDownload(const std::string& why, bool sendBreak) {
  // Logged first, because the file name is cleared at the end.
  Log("Download failed: " + why + (announcedFile_.empty() ? "" : ": " + announcedFile_));
  DownloadInformation += " FAILED";
  progress_ = 0;
  if (sendBreak) SendBreak();
  downloadBroken_ = fileBreakReceived_ = true;
  CloseStream(true);
  ClearAnnouncement();
  announcedFile_.clear();
}

void TMOXLANClient::CompleteDownload() {
  const uint32_t now = Now();
  const std::string target = announcedFile_;
  // The data is forced to disk before the rename gives it the final name, and the descriptor is
  // closed whatever the result.
  bool ok = ::fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  const std::string temp = tempFile_;
  // Forgotten so that a later CloseStream does not touch this file.
  tempFile_.clear();
  written_ = writeAt_ = 0;
  // A project must not stay open while its file is replaced underneath it.
  if (IsProjectFile(target, false) && SameTextLocked(host_.OpenProjectFile(), target)) host_.CloseProjectIfOpen(target);
  if (!ok) {
    DownloadInformation = Stamp() + ": Saving " + target + " FAILED (file saving error)";
  } else if (::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    DownloadInformation = Stamp() + ": Replacing " + target + " FAILED (file replace error)";
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Log(DownloadInformation);
  } else {
    int64_t size = 0;
    uint64_t time = 0;
    // Success is judged by the file now in place: it must be readable and have the announced size.
    if (!ReadFileFacts(target, size, time)) {
      ok = false;
      DownloadInformation = Stamp() + ": " + target + " FAILED (file infos error)";
    } else if (size != announcedSize_) {
      ok = false;
      DownloadInformation = Stamp() + ": " + target + " FAILED (file size mismatch)";
    } else {
      lastDownloadedFile_ = target;
      DownloadInformation = Stamp() + ": Received OK " + KB(size) + " KB, " + FileNameOf(target);
      // Matched by file name alone, as the queued name is the server's path and the target a local
      // one.
      for (auto it = forced_.begin(); it != forced_.end(); ++it)
        if (SameFileName(*it, target)) {
          forced_.erase(it);
          break;
        }
      // This is what a waiting DownloadFileFromServer looks for.
      completed_ = true;
    }
  }
  progress_ = 10000;
  // Has to come before a project is opened below, because the transfer state still set would hold
  // up the next work.
  ClearAnnouncement();
  if (!ok) return;
  if (IsUndoFile(target)) {
    // An undo file is of use when its project is open on a known base. If not, the base is
    // requested; otherwise the current step is applied again with the new file.
    if (host_.ProjectLoading() || host_.OpenProjectFile().empty() || netEditRebase_) {
      netEditRebase_ = true;
      netEditRetryTime_ = now + 1000;
    } else {
      netEditReapply_ = true;
    }
  } else if (IsProjectFile(target, false)) {
    if (!host_.ProgramBusy() && !host_.ProjectLoading()) {
      // The old relation to the server's project holds just if the path is the same; otherwise it
      // has to be established again.
      sameProject_ = sameProject_ && SameTextLocked(serverProjectName_, target);
      serverProjectName_ = target;
      bool rebase = false;
      host_.OpenDownloadedProject(target, rebase);
      if (rebase) netEditRetryTime_ = now + 1000;
      nextStatusRequest_ = now + 500;
    }
  } else if (IsSoftedgeMaskFile(target)) {
    host_.ReloadMaskFile(target);
  } else if (IsWarpFile(target)) {
    host_.ReloadWarpFile(target);
  }
}

void TMOXLANClient::ReceiveInlineFile(const std::string& payload) {
  // Split at the first semicolon, so the file's own bytes may contain more of them.
  const size_t semi = payload.find(';');
  const std::string name = DecodePayload(payload.substr(0, semi == std::string::npos ? payload.size() : semi));
  const std::string bytes = semi == std::string::npos ? std::string() : payload.substr(semi + 1);
  DownloadInformation = Stamp() + ": Q-Receiving file: (" + KB(int64_t(bytes.size())) + " KB): " + CleanPeerText(name);
  if (name.empty() || bytes.empty()) {
    // Confirmed although there is nothing to write, so that the server gets its answer.
    SendCommand(MakeMessage("^ReceivedStringFileInPlaceOK"));
    return;
  }
  const TReceivedTarget t = CheckReceivedTarget(name, DownloadRoot(), host_.UndoFolder(), true);
  if (!t.Allowed) {
    Log("Refused inline file from the server: " + CleanPeerText(name) + " (" + t.Refusal + ")");
    DownloadInformation = Stamp() + ": Refused file: " + CleanPeerText(name) + " (" + t.Refusal + ")";
    SendBreak();
    return;
  }
  // Confirms that the text arrived, not that it was saved; a write error is shown and logged on
  // this machine.
  SendCommand(MakeMessage("^ReceivedStringFileInPlaceOK"));
  std::string error;
  if (!WriteFileInPlace(t.LocalPath, bytes, error)) {
    DownloadInformation = Stamp() + ": Q-Receiving file FAILED (" + error + "): " + t.LocalPath;
    Log(DownloadInformation);
    return;
  }
  DownloadInformation = Stamp() + ": Q-Received file OK: (" + KB(int64_t(bytes.size())) + " KB): " + t.LocalPath;
  // Masks and warps are in use while the show runs, so a changed file is loaded again right away.
  if (IsSoftedgeMaskFile(t.LocalPath)) host_.ReloadMaskFile(t.LocalPath);
  else if (IsWarpFile(t.LocalPath)) host_.ReloadWarpFile(t.LocalPath);
}

void TMOXLANClient::Break(bool info) {
  // Ends a blocking download for both kinds of break.
  downloadBroken_ = true;
  if (info) {
    infoBreakReceived_ = true;
    DownloadInformation = Stamp() + ": Received file infos BREAK !";
    // New work waits one second after a refused question about file facts.
    infoRequestTimeout_ = Now() + 1000;
    infoRequest_.clear();
  } else {
    fileBreakReceived_ = true;
    announced_ = false;
    held_.clear();
    DownloadInformation = Stamp() + ": Received BREAK !";
  }
  transferActivity_ = 0;
}

void TMOXLANClient::FileInfos(const std::string& payload) {
  // An answer nobody asked for is ignored.
  if (infoRequest_.empty()) return;
  const uint32_t now = Now();
  infoRequestTimeout_ = 0;
  std::string rest = payload;
  int64_t size = 0;
  int64_t time = 0;
  const bool ok = ParseInt64(Field(rest), size) && ParseInt64(Field(rest), time);
  const std::string name = DecodePayload(rest);
  DownloadInformation = Stamp() + ": Received file infos: " + FileNameOf(name);
  const std::string request = infoRequest_;
  // Cleared even if the answer proves unusable, as SyncWork waits while a name stands here.
  infoRequest_.clear();
  if (!ok || !SameFileName(name, request)) return;
  // A local file is current if it is at least as new as the server's and equally large. With time
  // 1000 and size 500 on the server, a local 1200 and 500 passes, while 1200 and 480 does so only
  // with anySize.
  auto upToDate = [&](const std::string& file, bool anySize) {
    int64_t localSize = 0;
    uint64_t localTime = 0;
    return ReadFileFacts(file, localSize, localTime) && localTime >= uint64_t(time) && (anySize || localSize == size);
  };
  std::string wanted = request;
  bool current = upToDate(request, false);
  if (!current) {
    // If the file under its own name is not current, the copy in the download folder is looked at.
    // For a project there the size may differ, as long as it is not older.
    const std::string mapped = MapServerPathToLocal(request, false, DownloadRoot(), host_.UndoFolder());
    if (mapped != request) {
      wanted = mapped;
      current = upToDate(mapped, IsProjectFile(mapped, false));
    }
  }
  if (current) {
    transferActivity_ = 0;
    return;
  }
  if (announced_ || fd_ >= 0) {
    // A transfer has begun in the meantime; the file is remembered and fetched when that is over.
    forced_.insert(request);
    return;
  }
  transferActivity_ = infoRequestTimeout_ = now + 10000;
  SendCommand(MakeMessage("^RequestFile=", request));
  forced_.erase(request);
}

void TMOXLANClient::ProjectName(const std::string& text) {
  const uint32_t now = Now();
  if (host_.ProgramBusy() || host_.ProjectLoading() || announced_ || fd_ >= 0 || !Due(transferActivity_, now) ||
      !Due(infoRequestTimeout_, now))
    return;
  std::string rest = text;
  // The server has no project to name, so no difference between the projects is assumed.
  if (rest.empty() || rest == "0;0;0;") {
    sameProject_ = true;
    return;
  }
  if (rest.find(';', 1) == std::string::npos || !Due(reRequestGuard_, now)) return;
  int64_t size = 0, fileTime = 0, saveTime = 0;
  if (!ParseInt64(Field(rest), size) || !ParseInt64(Field(rest), fileTime) || !ParseInt64(Field(rest), saveTime)) return;
  const std::string name = rest;
  if (name.empty() || size <= 0 || fileTime == 0) return;
  DownloadInformation = Stamp() + ": Active project: " + FileNameOf(name);
  progress_ = 10000;
  std::string local;
  const std::string open = host_.OpenProjectFile();
  // The local copy is looked for in the order last download, open project, mapped path in the
  // download folder, and finally the search paths.
  if (!lastDownloadedFile_.empty() && SameFileName(lastDownloadedFile_, name) && Exists(lastDownloadedFile_))
    local = lastDownloadedFile_;
  else if (!open.empty() && SameFileName(open, name))
    local = open;
  else {
    std::string found = MapServerPathToLocal(name, false, DownloadRoot(), host_.UndoFolder());
    if (Exists(found) || host_.FindFile(found = name)) local = found;
  }
  if (local.empty()) {
    transferActivity_ = infoRequestTimeout_ = now + 10000;
    SendCommand(MakeMessage("^RequestFile=", name));
    return;
  }
  int64_t localSize = 0;
  uint64_t localTime = 0;
  const bool present = ReadFileFacts(local, localSize, localTime);
  const bool openIsThis = SameTextLocked(open, local);
  // The save time is known for an open project alone; for a closed file the comparison has to rest
  // on the file time.
  const uint64_t localSave = openIsThis ? host_.ProjectLastSaveTime() : 0;
  if (openIsThis && localSave == uint64_t(saveTime)) return;  // that version is open
  // The local copy is opened without a download when the server could not give the file's facts,
  // or when it is not open yet and is at least as new as the server's file.
  if (!present || infoBreakReceived_ || (!openIsThis && localTime >= uint64_t(fileTime))) {
    bool rebase = false;
    host_.OpenDownloadedProject(local, rebase);
    if (rebase) netEditRetryTime_ = now + 1000;
    sameProject_ = sameProject_ && SameTextLocked(serverProjectName_, local);
    serverProjectName_ = local;
    return;
  }
  if (openIsThis)
    DownloadInformation = "Downloading new project from server:  Server-Version: " + FileTimeText(uint64_t(saveTime)) +
                          " (File: " + FileTimeText(uint64_t(fileTime)) + ") Local-Version: " + FileTimeText(localSave) +
                          " (File: " + FileTimeText(localTime) + ")";
  else
    DownloadInformation = "Downloading new project from server (no version info):  Server-Time: " +
                          FileTimeText(uint64_t(fileTime)) + " Server-Time: " + FileTimeText(localTime);
  Log(DownloadInformation);
  transferActivity_ = infoRequestTimeout_ = now + 10000;
  // The version here is older or was saved at another time, so the server's file is requested
  // under the server's own name.
  SendCommand(MakeMessage("^RequestFile=", name));
}

// ---------------------------------------------------------------------------------------
// The blocking download

void TMOXLANClient::Request(const std::string& name, const std::string& fileName) {
  SendCommand(MakeMessage(name, fileName));
}

bool TMOXLANClient::DownloadFileFromServer(std::string& fileName, uint32_t timeoutMs, bool foundLocally,
                                           bool forceDownload) {
  // Remembers whether the file was here beforehand; a forced download that brings nothing new may
  // still count as successful then.
  bool result = Exists(fileName);
  if (fileName.empty()) return false;
  // Sockets and transfer state belong to the owner thread. Another thread just queues the name,
  // which Tick later moves to the sync list, and returns at once.
  if (std::this_thread::get_id() != owner_) {
    std::lock_guard<std::mutex> lock(queuedLock_);
    queued_.push_back(fileName);
    return result || foundLocally;
  }
  downloadBroken_ = infoBreakReceived_ = fileBreakReceived_ = false;
  // The wait loop runs events and ticks, so this method can be entered again; a second download is
  // turned away here.
  if (blockingDownload_ || !settings_.Enabled || announced_) return result || foundLocally;
  // This machine's own server has the files; only another host is asked for them.
  std::string ownHost;
  // The request goes ahead if this machine runs no server, or if the client is connected to a host
  // other than its own.
  if (host_.OwnServerHost(ownHost) && !(command_.Connected() && !SameTextLocked(command_.Host(), ownHost)))
    return result || foundLocally;
  auto wait = [&](uint32_t ms) {
    if (Wait) {
      Wait(ms);
    } else {
      QEventLoop loop;
      QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
      // Runs an event loop so that the sockets are read during the wait; Tick then finishes or
      // drops the transfer. A Wait function set from outside replaces both and has to do this
      // itself.
      loop.exec();
      Tick(Now());
    }
  };
  blockingDownload_ = true;
  bool abandoned = false;
  auto stop = [&] {
    // Once set, abandoned stays set, so the dialog is not shown again after a yes.
    if (host_.ProgramClosing() || !settings_.Enabled || shutDown_) abandoned = true;
    if (!abandoned && AbortRequested && AbortRequested()) abandoned = true;
    return abandoned;
  };
  bool received = false;
  const uint32_t start = Now();
  while (!abandoned && !downloadBroken_) {
    while (!command_.Connected() && !stop()) {
      DownloadInformation = Stamp() + ": Waiting for connection to server... ";
      wait(500);
      if (uint32_t(Now() - start) > timeoutMs) break;
    }
    if (abandoned || !command_.Connected()) break;
    // Every attempt starts without leftovers of an earlier transfer, whose completed_ flag would
    // otherwise end the wait too soon.
    reRequestGuard_ = 0;
    CloseStream(true);
    ClearAnnouncement();
    announcedFile_.clear();
    completed_ = false;
    if (forceDownload || !Exists(fileName)) {
      DownloadInformation = Stamp() + ": Requesting file: " + FileNameOf(fileName);
      Request("^RequestFile=", fileName);
    } else {
      // A file that is already here is compared first; FileInfos requests it if the server's is
      // newer or of another size.
      DownloadInformation = Stamp() + ": Requesting file infos: " + FileNameOf(fileName);
      infoRequest_ = fileName;
      Request("^RequestFileInfos=", fileName);
    }
    uint32_t now = Now();
    transferActivity_ = infoRequestTimeout_ = reRequestGuard_ = now + 10000;
    uint32_t deadline = now + timeoutMs;
    bool done = false;
    for (;;) {
      wait(10);
      if (stop() || downloadBroken_) break;
      now = Now();
      // While a transfer shows activity the deadline moves along, so timeoutMs limits waiting for
      // a reaction and not the length of a large file. The signed difference keeps the comparison
      // right when the counter wraps.
      if (transferActivity_ != 0 && int32_t(transferActivity_ + 300000 - deadline) > 0) deadline = transferActivity_ + 300000;
      if (infoRequestTimeout_ != 0 && int32_t(infoRequestTimeout_ + 60000 - deadline) > 0)
        deadline = infoRequestTimeout_ + 60000;
      // After ten seconds without progress the request is repeated. With 4096 bytes on disk it
      // asks for the rest from 4096, otherwise for the whole file.
      if (command_.Connected() && transfer_.Connected() && Due(reRequestGuard_, now) && Due(transferActivity_, now) &&
          !completed_) {
        if (fd_ >= 0) {
          DownloadInformation = Stamp() + ": Re-requesting file (from " + KB(written_) + " KB): " + FileNameOf(fileName);
          Request("^RequestFileFrom=", std::to_string(written_) + ";" + fileName);
        } else {
          DownloadInformation = Stamp() + ": Re-requesting file: " + FileNameOf(fileName);
          Request("^RequestFile=", fileName);
        }
        infoRequestTimeout_ = reRequestGuard_ = transferActivity_ = now + 10000;
      }
      if (!announced_ && completed_) {
        received = true;
        done = true;
        break;
      }
      // No transfer began and no question is open, but the file exists: the comparison found it
      // current. The loop ends without marking it as received.
      if (!announced_ && announcedFile_.empty() && infoRequest_.empty() && Due(infoRequestTimeout_, now) &&
          Due(transferActivity_, now) && Exists(fileName)) {
        done = true;
        break;
      }
      if (Due(deadline, now)) break;
    }
    if (done || abandoned || downloadBroken_) break;
    // A partial file is dropped before the next attempt; if no data came at all, a new data
    // connection is asked for instead.
    if (fd_ >= 0) CloseStream(true);
    else transferReconnectState_ = 1;
    if (uint32_t(Now() - start) > timeoutMs) break;
  }
  // The caller's name is changed to where the file really lies, which may be the mapped path in
  // the download folder.
  if (received && SameFileName(lastDownloadedFile_, fileName) && Exists(lastDownloadedFile_))
    fileName = lastDownloadedFile_;
  CloseStream(true);
  announced_ = false;
  blockingDownload_ = false;
  // A forced download needs a received file, unless one was there at the start. Being stopped or
  // broken off counts as failure in either case.
  result = !abandoned && !downloadBroken_ && Exists(fileName) && (received || !forceDownload || result);
  if (result) transferActivity_ = infoRequestTimeout_ = 0;
  // A file the server broke off is removed from the forced list, or the next tick would ask for it
  // again.
  if (!result && downloadBroken_) {
    for (auto it = forced_.begin(); it != forced_.end(); ++it)
      if (SameFileName(*it, fileName)) {
        forced_.erase(it);
        break;
      }
  }
  return result || foundLocally;
}
