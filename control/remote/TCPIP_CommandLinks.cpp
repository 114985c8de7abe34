#include "control/remote/TCPIP_CommandLinks.h"

#include <QLocale>
#include <QObject>
#include <QTime>

#include <algorithm>

#include "control/remote/KEL_RemoteCommand_InputsPreset.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"

namespace {

constexpr const char* kDefaultPresetName = "unnamed";

std::string PortText(uint16_t port) { return std::to_string(port); }

}  // namespace

TTCPIPCommandLink::TTCPIPCommandLink(TKEL_RemoteCommands_Manager* manager)
    : manager_(manager), shareContext_(std::make_unique<QObject>()) {}

TTCPIPCommandLink::~TTCPIPCommandLink() = default;

std::string TTCPIPCommandLink::TimeStamp() {
  return QLocale().toString(QTime::currentTime(), QLocale::LongFormat).toStdString();
}

void TTCPIPCommandLink::Push(std::deque<std::string>& list, std::string line) {
  list.push_front(std::move(line));
  while (list.size() > MaxListLines) list.pop_back();
  ++listsChanged_;
}

void TTCPIPCommandLink::AddMessageLine(const std::string& text) {
  if (ProgramClosing.load() && ProgramStarted.load()) return;
  Push(messages_, TimeStamp() + "  " + text);
}

void TTCPIPCommandLink::AddSentLine(const std::string& data) { Push(sent_, TimeStamp() + "  " + data); }

void TTCPIPCommandLink::SetAppendIndex(int32_t index) {
  appendIndex_ = std::clamp<int32_t>(index, 0, int32_t(AppendToSendDataChoices.size()) - 1);
}

std::string TTCPIPCommandLink::WithAppended(const std::string& text) const {
  return text + std::string(AppendToSendDataChoices[size_t(appendIndex_)].Text);
}

void TTCPIPCommandLink::SelectInputPreset(const std::string& name) {
  if (!manager_) return;
  if (!name.empty() && UpperCase(name) == UpperCase(presetName_) && preset_) return;
  SetInputPreset(manager_->FindPreset(name.empty() ? kDefaultPresetName : name, true));
  presetName_ = preset_ ? preset_->Name() : std::string();
}

void TTCPIPCommandLink::SetInputPreset(TKEL_RemoteCommand_InputsPreset* preset) {
  if (preset == preset_) return;
  if (preset_) preset_->SaveToFile();
  preset_ = preset;
  if (preset_) presetName_ = preset_->Name();
}

void TTCPIPCommandLink::InputPresetDeleted() {
  // The deleted preset is gone from the manager: no save, straight to the default one.
  preset_ = nullptr;
  presetName_.clear();
  SelectInputPreset(kDefaultPresetName);
}

void TTCPIPCommandLink::HandleText(const std::string& text, const std::string& peer, const std::string& from) {
  if (text.empty()) return;
  bool accepted = false;
  if (preset_ && manager_) accepted = preset_->ExecuteInput(pending_, text, false, manager_);
  if (!accepted && manager_)
    accepted = manager_->ExecuteCommandString(text, nullptr, false, false, TCommandOrigin::Network(peer));
  pending_.clear();
  ++receivedCount_;
  Push(incoming_, TimeStamp() + " #" + std::to_string(receivedCount_) + from + (accepted ? "(OK) [" : "(unknown) [") +
                      text + "]");
}

void TTCPIPCommandLink::HandleFramed(const TLineFramer::TResult& framed, const std::string& peer,
                                     const std::string& from) {
  for (const std::string& text : framed.Texts) Enqueue(text, peer, from);
  if (framed.DroppedLines > 0)
    AddMessageLine("Dropped " + std::to_string(framed.DroppedLines) + " line(s) over " +
                   std::to_string(TLineFramer::MaxLineBytes / 1024) + " KiB from " + peer);
  NoteDrops();
  // A share already waits for the loop's next turn: this read's lines go with it, so each
  // turn runs one share however many reads it brings.
  if (!sharePosted_) DispatchShare();
}

void TTCPIPCommandLink::Enqueue(const std::string& text, const std::string& peer, const std::string& from) {
  if (text.empty()) return;
  if (queue_.size() >= MaxQueuedTexts || queuedBytes_ + text.size() > MaxQueuedBytes) {
    ++droppedTotal_;
    ++droppedUnnoted_;
    droppedPeer_ = peer;
    return;
  }
  queuedBytes_ += text.size();
  queue_.push_back({text, peer, from});
}

void TTCPIPCommandLink::DispatchShare() {
  // A command that runs the event loop meets its own link here: the outer share goes on.
  if (dispatching_) return;
  dispatching_ = true;
  const uint32_t start = LinkNow();
  for (size_t n = 0; n < MaxTextsPerPass && !queue_.empty(); ++n) {
    if (n > 0 && uint32_t(LinkNow() - start) >= MaxPassMS) break;
    const TQueuedText next = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= next.Text.size();
    HandleText(next.Text, next.Peer, next.From);
  }
  dispatching_ = false;
  if (queue_.empty() || sharePosted_) return;
  sharePosted_ = true;
  QMetaObject::invokeMethod(
      shareContext_.get(),
      [this] {
        sharePosted_ = false;
        NoteDrops();
        DispatchShare();
      },
      Qt::QueuedConnection);
}

void TTCPIPCommandLink::NoteDrops() {
  if (droppedUnnoted_ == 0) return;
  const uint32_t now = LinkNow();
  if (dropNoted_ && uint32_t(now - lastDropNote_) < DropNoteMS) return;
  dropNoted_ = true;
  lastDropNote_ = now;
  const std::string text = "Dropped " + std::to_string(droppedUnnoted_) + " line(s) from " + droppedPeer_ +
                           ": more than " + std::to_string(MaxQueuedTexts) + " lines waiting";
  droppedUnnoted_ = 0;
  AddMessageLine(text);
  WriteLogLine(text, true, TKEL_RemoteCommands_Manager::LogSource);
}

// ---------------------------------------------------------------------------------------

TTCPIPCommandServer::TTCPIPCommandServer(TKEL_RemoteCommands_Manager* manager, TSocketTickSource tick)
    : TTCPIPCommandLink(manager), Server(std::move(tick)) {
  Server.AllowChangeHostAndPortOnConnection = true;
  Server.SetPort(DefaultPort);
  Server.ReadBufferBytes = ReadBytesPerPass;
  Server.OnClientConnected = [this](TSimpleTCPServer&, TSimpleTCPClient& c) {
    AddMessageLine("Connected: " + c.Host() + "(@" + PortText(c.Port()) + ")");
    pending_.clear();
  };
  Server.OnClientDisconnected = [this](TSimpleTCPServer&, TSimpleTCPClient& c) {
    // The line it left unfinished still runs.
    HandleFramed(c.Framer.Flush(), c.Host(), "  " + c.Host() + "(@" + PortText(c.Port()) + "): ");
    AddMessageLine("Disconnected: " + c.Host() + "(@" + PortText(c.Port()) + ")");
  };
  Server.OnError = [this](TCustomSimpleSocket&, uint32_t socket, int32_t code, const std::string& message) {
    AddMessageLine("Error (Socket " + std::to_string(int32_t(socket)) + "): " + message + " (Code: " +
                   std::to_string(code) + ")");
  };
  Server.OnPeerRefused = [this](TSimpleTCPServer&, const std::string& host) { AddMessageLine("Refused: " + host); };
  Server.OnClientRead = [this](TSimpleTCPServer& server, TSimpleTCPClient* c, const std::string& data) {
    if (c) {
      HandleFramed(c->Framer.Feed(data), c->Host(), "  " + c->Host() + "(@" + PortText(c->Port()) + "): ");
    } else {
      HandleFramed(TLineFramer::SplitDatagram(data), server.LastDatagramPeer(), "  ->UDP: ");
    }
  };
}

TTCPIPCommandServer::~TTCPIPCommandServer() = default;

void TTCPIPCommandServer::LoadSettings() {
  Server.SetPort(uint16_t(ReadGlobalInteger(SettingsSection, "Port", DefaultPort)));
  Server.SetDatagramMode(ReadGlobalBool(SettingsSection, "UDP", false));
  Server.SetBindAddress(ReadGlobalString(SettingsSection, "BindAddress", ""));
  Server.SetAllowedHosts(ReadGlobalString(SettingsSection, "AllowedHosts", "*"));
  Server.MaxConnections = ReadGlobalInteger(SettingsSection, "MaxConnections", TSimpleTCPServer::DefaultMaxConnections);
  SetAppendIndex(ReadGlobalInteger(SettingsSection, "Index_AddChar", 0));
  SelectInputPreset(ReadGlobalString(SettingsSection, "InputPreset", kDefaultPresetName));
  SetServerEnabled(ReadGlobalBool(SettingsSection, "Enabled", false));
}

void TTCPIPCommandServer::SaveSettings() {
  WriteGlobalInteger(SettingsSection, "Port", Server.Port());
  WriteGlobalBool(SettingsSection, "UDP", Server.DatagramMode());
  WriteGlobalBool(SettingsSection, "Enabled", Server.Listen());
  WriteGlobalInteger(SettingsSection, "Index_AddChar", AppendIndex());
  WriteGlobalString(SettingsSection, "InputPreset", presetName_);
  WriteGlobalString(SettingsSection, "BindAddress", Server.BindAddress());
  WriteGlobalString(SettingsSection, "AllowedHosts", Server.AllowedHosts().List());
  WriteGlobalInteger(SettingsSection, "MaxConnections", Server.MaxConnections);
}

void TTCPIPCommandServer::SetServerEnabled(bool enabled) {
  if (enabled != Server.Listen()) Server.SetListen(enabled);
}

void TTCPIPCommandServer::SendData(const std::string& text) {
  if (!Server.Listen()) return;
  const std::string data = WithAppended(text);
  Server.SendToAll(data);
  AddSentLine(data);
}

// ---------------------------------------------------------------------------------------

TTCPIPCommandClient::TTCPIPCommandClient(TKEL_RemoteCommands_Manager* manager, TSocketTickSource tick)
    : TTCPIPCommandLink(manager), Client(std::move(tick)) {
  nextConnectAttempt_ = Client.Now();
  Client.AllowChangeHostAndPortOnConnection = true;
  Client.SetPort(DefaultPort);
  Client.OnConnected = [this](TSimpleTCPClient& c) {
    AddMessageLine("Connected (" + c.Host() + ":" + PortText(c.Port()) + ")");
    pending_.clear();
  };
  Client.OnDisconnected = [this](TSimpleTCPClient& c) {
    AddMessageLine("Disconnected (" + c.Host() + ":" + PortText(c.Port()) + ")");
  };
  Client.OnError = [this](TCustomSimpleSocket&, uint32_t socket, int32_t code, const std::string& message) {
    AddMessageLine("Error (Socket " + std::to_string(int32_t(socket)) + "): " + message + " (Code: " +
                   std::to_string(code) + ")");
  };
  Client.OnRead = [this](TSimpleTCPClient& c, const std::string& data) {
    const TLineFramer::TResult framed = c.DatagramMode() ? TLineFramer::SplitDatagram(data) : c.Framer.Feed(data);
    HandleFramed(framed, c.Host(), "  ");
  };
}

TTCPIPCommandClient::~TTCPIPCommandClient() {
  Client.OnConnected = nullptr;
  Client.OnDisconnected = nullptr;
  Client.OnError = nullptr;
  Client.OnRead = nullptr;
}

void TTCPIPCommandClient::LoadSettings() {
  Client.SetPort(uint16_t(ReadGlobalInteger(SettingsSection, "Port", DefaultPort)));
  Client.SetHost(ReadGlobalString(SettingsSection, "Host", Client.Host()));
  Client.SetDatagramMode(ReadGlobalBool(SettingsSection, "UDP", false));
  SetAppendIndex(ReadGlobalInteger(SettingsSection, "Index_AddChar", 0));
  SelectInputPreset(ReadGlobalString(SettingsSection, "InputPreset", kDefaultPresetName));
  SetClientEnabled(ReadGlobalBool(SettingsSection, "Enabled", false));
}

void TTCPIPCommandClient::SaveSettings() {
  WriteGlobalInteger(SettingsSection, "Port", Client.Port());
  WriteGlobalString(SettingsSection, "Host", Client.Host());
  WriteGlobalBool(SettingsSection, "UDP", Client.DatagramMode());
  WriteGlobalBool(SettingsSection, "Enabled", Client.AutoTryReconnect);
  WriteGlobalInteger(SettingsSection, "Index_AddChar", AppendIndex());
  WriteGlobalString(SettingsSection, "InputPreset", presetName_);
}

void TTCPIPCommandClient::SetClientEnabled(bool enabled) {
  if (enabled == Client.AutoTryReconnect) return;
  Client.AutoTryReconnect = enabled;
  Client.SetConnected(enabled);
}

void TTCPIPCommandClient::IdleUpdate(uint32_t nowMs) {
  Client.Tick();
  if (Client.AutoTryReconnect != Client.Connected() && TickPassed(nowMs, nextConnectAttempt_)) {
    // A connect still under way (or waiting for its spacing) is left to finish.
    Client.SetConnected(Client.AutoTryReconnect);
    nextConnectAttempt_ = nowMs + ConnectRetryMS;
  }
}

void TTCPIPCommandClient::SendData(const std::string& text) {
  if (!Client.Connected()) return;
  const std::string data = WithAppended(text);
  Client.SendAll(data);
  AddSentLine(data);
}
