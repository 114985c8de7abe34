/*
 * Runs the server end of MOX-NET on two listening sockets: one carries control messages, the
 * other, one port higher, carries file bytes. ServerTick is the driver: it loads the settings on
 * first use, matches live connections to client entries, keeps both sockets listening, gives each
 * entry its timed step and feeds running uploads. Socket handlers file status texts, update
 * entries and hand received text to ParseClientMessages, which queues requests that later ticks
 * carry out. Broadcast methods write straight to the served clients. The entries hold plain
 * pointers to connections, so a released connection must be cleared from them through
 * ConnectionReleased.
 */
#include "network/moxnet/MOX_LAN_Server.h"

#include <QCryptographicHash>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "network/FileInformationCache.h"
#include "network/MOX_LAN_Helpers.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "network/moxnet/MOX_LAN_Protocol.h"

namespace fs = std::filesystem;
using namespace moxnet;

namespace {

// The signed difference keeps the test right when the 32-bit tick wraps: now 5 against a deadline
// of 0xFFFFFFF0 gives 21, so it has passed. It holds as long as the two ticks lie less than 2^31
// ms, about 24 days, apart.
bool Passed(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }

// A control connection's Tag carries the address of its entry, or 0 while it has none. Whoever
// moves a connection to another entry must rewrite the Tag too, or received text goes to the old
// entry.
TMOXLANServerClientsListItem* EntryOf(const TSimpleTCPClient& connection) {
  return reinterpret_cast<TMOXLANServerClientsListItem*>(connection.Tag);
}

// The name part of a server path ("\" and "/" both separate).
std::string NamePart(const std::string& name) {
  // Clients may send either separator, whatever this system uses: "media\clips/a.avi" gives
  // "a.avi". A name without a separator comes back whole, one that ends in a separator gives an
  // empty text.
  const size_t at = name.find_last_of("/\\");
  return at == std::string::npos ? name : name.substr(at + 1);
}

// Whole kilobytes, rounded down: 2047 bytes show as 1. For status texts only; the wire carries
// exact byte counts.
std::string ServerKB(int64_t bytes) { return FormatThousands(bytes / 1024); }

// Resolves links and ".." so that two spellings of one place compare equal. weakly_canonical also
// accepts a path whose last parts do not exist. An error gives an empty text, which callers must
// treat as no match.
std::string CanonicalText(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  if (ec) return {};
  return c.lexically_normal().string();
}

// The added slash keeps sibling folders apart: a file in "/show/warp2" does not count as inside
// "/show/warp". Both arguments must already be canonical, as the test is purely textual. The
// folder itself is not inside itself, because the file text must be longer than the prefix.
bool IsInsideFolder(const std::string& file, const std::string& folder) {
  if (file.empty() || folder.empty()) return false;
  std::string prefix = folder;
  if (prefix.back() != '/') prefix += '/';
  return file.size() > prefix.size() && SameTextLocked(std::string_view(file).substr(0, prefix.size()), prefix);
}

// Used for the status line of an entry only; SendStatus puts the number itself on the wire. State
// 3, playing, is also the value ClientTick tests before it repeats a head configuration.
const char* ServerStateName(uint8_t state) {
  switch (state) {
    case 1: return "msStopped";
    case 2: return "msPaused";
    case 3: return "msPlaying";
    default: return "?";
  }
}

}  // namespace

// Both sockets share one tick source with the server, so their times and the deadlines kept here
// can be compared. The handlers capture this, so the server object must stay at one address for as
// long as the sockets can call back.
TMOXLANServer::TMOXLANServer(IMoxNetServerHost& host, TSocketTickSource tick)
    : host_(host), tick_(std::move(tick)), control_(tick_), transfer_(tick_) {
  control_.AllowChangeHostAndPortOnConnection = true;
  // Position and status messages are small and timed: no coalescing delay.
  control_.NoDelay = true;
  transfer_.AllowChangeHostAndPortOnConnection = true;
  hostField_ = GetLocalComputerName();

  control_.OnAccept = [this](TSimpleTCPServer& server, TSimpleTCPClient& client, bool& accept) {
    // A second connection with the same host and port as one already held is refused. Another port
    // on the same host is accepted, so one machine can hold several connections.
    for (int32_t i = 0; i < server.ClientCount(); ++i) {
      TSimpleTCPClient* other = server.Client(i);
      if (other && other->Host() == client.Host() && other->Port() == client.Port()) accept = false;
    }
  };
  control_.OnClientConnected = [this](TSimpleTCPServer&, TSimpleTCPClient& client) {
    status_ = TimeStamp() + ": Client connected [" +
              GetLANConnectionManager().GetComputerNameForIP(client.Host(), true, Now()) + ":" +
              std::to_string(client.Port()) + "]";
    refreshDeadline_ = Now() + 100;
    // An entry is found here only when a definition already matches the host. Any other connection
    // waits for the refresh set 100 ms ahead, where AddOrFind creates its entry.
    if (TMOXLANServerClientsListItem* entry = FindEntryForConnection(&client, false)) {
      entry->IdentificationPending = false;
      entry->NextResolutionRequest = Now();
      entry->HeadConfigDue = 0;
      entry->NameRequestPending = true;
    }
  };
  control_.OnClientDisconnected = [this](TSimpleTCPServer&, TSimpleTCPClient& client) {
    std::string name = client.Host();
    // The pointer is cleared only if the entry still refers to this connection, as it may have
    // been given a newer one meanwhile. The name is copied out first, because the Tag that leads
    // to the entry is reset next.
    if (TMOXLANServerClientsListItem* entry = EntryOf(client)) {
      if (entry->ControlConnection == &client) entry->ControlConnection = nullptr;
      if (!entry->Name.empty()) name = entry->Name;
    }
    client.Tag = 0;
    status_ = TimeStamp() + ": Client disconnected [" + name + ":" + std::to_string(client.Port()) + "]";
    refreshDeadline_ = Now() + 100;
  };
  control_.OnClientRead = [this](TSimpleTCPServer&, TSimpleTCPClient* client, const std::string& data) {
    if (!client) return;
    TMOXLANServerClientsListItem* entry = EntryOf(*client);
    if (!entry) entry = FindEntryForConnection(client, false);
    if (!entry) return;  // not filed yet: dropped
    inControlHandler_ = true;
    ParseClientMessages(*entry, data);
    inControlHandler_ = false;
  };
  control_.OnError = [this](TCustomSimpleSocket&, uint32_t, int32_t code, const std::string& message) {
    // WouldBlock only says that the socket cannot take more at the moment. It is shown in the
    // status and must not reach the retry code below, which is meant for real errors.
    if (code == TCustomSimpleSocket::WouldBlock) {
      status_ = TimeStamp() + " Client-Message: " + message;
      return;
    }
    status_ = TimeStamp() + " Client-ERROR: " + message;
    if (!control_.Listen() && enabled_) listenRetry_ = refreshDeadline_ + 5000;
    refreshDeadline_ = Now() + 100;
  };
  control_.OnPeerRefused = [this](TSimpleTCPServer&, const std::string& peer) {
    status_ = TimeStamp() + ": Client refused (not an allowed host) [" + peer + "]";
  };
  control_.OnConnectionReleased = [this](TCustomSimpleSocket&, TSimpleTCPClient& c) { ConnectionReleased(c); };

  transfer_.OnClientConnected = [this](TSimpleTCPServer&, TSimpleTCPClient& client) {
    status_ = TimeStamp() + ": Streaming client connected [" + client.Host() + ":" + std::to_string(client.Port()) + "]";
    refreshDeadline_ = Now() + 100;
    // A client that has just opened its transfer connection gets its head configuration again: due
    // tick 0 lifts the limit that ClientTick applies during playback.
    if (TMOXLANServerClientsListItem* entry = FindEntryForConnection(&client, true)) entry->HeadConfigDue = 0;
  };
  transfer_.OnClientDisconnected = [this](TSimpleTCPServer&, TSimpleTCPClient& client) {
    status_ = TimeStamp() + ": Streaming client disconnected [" + client.Host() + ":" +
              std::to_string(client.Port()) + "]";
  };
  transfer_.OnClientRead = [](TSimpleTCPServer&, TSimpleTCPClient*, const std::string&) {
    // The client's receipts: read and dropped.
  };
  transfer_.OnError = [this](TCustomSimpleSocket&, uint32_t socket, int32_t code, const std::string& message) {
    if (code == TCustomSimpleSocket::WouldBlock) {
      status_ = TimeStamp() + " Streaming-message: " + message;
      return;
    }
    // The failed socket is known by its number alone, so the entries are searched for it. The flag
    // makes ClientTick ask the client, over the control connection, to reset its streaming side.
    if (list_) {
      for (int32_t i = 0; i < list_->Count(); ++i) {
        TMOXLANServerClientsListItem* e = list_->Items(i);
        if (e->TransferConnection && e->TransferConnection->SocketNumber() == socket) e->TransferResetPending = true;
      }
    }
    status_ = TimeStamp() + " Streaming-ERROR: " + message;
    if (!transfer_.Listen() && enabled_) transferRetry_ = refreshDeadline_ + 2000;
    refreshDeadline_ = Now() + 100;
  };
  transfer_.OnPeerRefused = control_.OnPeerRefused;
  // Both sockets share one release handler, which compares the connection with the control and the
  // transfer pointer of each entry.
  transfer_.OnConnectionReleased = control_.OnConnectionReleased;
}

// The release handlers are cut off first, so closing the sockets does not walk the entries through
// ConnectionReleased. The entries still exist at this point, since members are destroyed after the
// destructor body.
TMOXLANServer::~TMOXLANServer() {
  // The connections go before the entries that point at them.
  control_.OnConnectionReleased = nullptr;
  transfer_.OnConnectionReleased = nullptr;
  control_.SetListen(false);
  transfer_.SetListen(false);
}

std::string TMOXLANServer::TimeStamp() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

// ---------------------------------------------------------------------------------------
// Settings

void TMOXLANServer::LoadEntry(TMOXLANServerClientsListItem& entry, const std::string& section) {
  // Each read passes the entry's present value as the default, so a key that is absent leaves the
  // field as it was. Names are kept in upper case, which MergeNames relies on when it compares a
  // reported name.
  entry.Name = UpperCase(ReadGlobalString(section, "Name", entry.Name));
  const std::string host = ReadGlobalString(section, "Host", entry.Host);
  if (!host.empty()) GetLANConnectionManager().AddRememberedHost(host);
  // The host becomes an address only if the server is already enabled at this moment; otherwise
  // the text stays as stored and later lookups resolve it.
  entry.Host = enabled_ ? GetLANConnectionManager().GetIPForComputerName(host) : host;
  entry.Enabled = ReadGlobalBool(section, "Enabled", entry.Enabled);
  entry.Fullscreen = ReadGlobalBool(section, "Fullscreen", entry.Fullscreen);
  entry.SameProjectAsServer = ReadGlobalBool(section, "SameProjectAsServer", entry.SameProjectAsServer);
  entry.MOXNetEditing = ReadGlobalBool(section, "MOXNetEditing", entry.MOXNetEditing);
  entry.MediaSync = ReadGlobalBool(section, "MediaSync", entry.MediaSync);
  entry.StretchToExtentsMode = ReadGlobalBool(section, "StretchToExtentsMode", entry.StretchToExtentsMode);
  entry.SyncToPCClockMode = ReadGlobalBool(section, "SyncToPCClockMode", entry.SyncToPCClockMode);
  entry.Delay = ReadGlobalInteger(section, "Delay", entry.Delay);
  // The head count must be set before the assignments, because it bounds the loop that reads
  // Head0_Assignment, Head1_Assignment and so on.
  entry.SetHeadCount(ReadGlobalInteger(section, "NumHeads", entry.GetHeadCount()));
  for (int32_t i = 0; i < entry.GetHeadCount(); ++i) {
    const std::string key = "Head" + std::to_string(i) + "_Assignment";
    entry.SetHeadAssignment(i, ReadGlobalInteger(section, key, entry.GetHeadAssignment(i)));
  }
}

void TMOXLANServer::SaveEntry(const TMOXLANServerClientsListItem& entry, const std::string& section) {
  WriteGlobalString(section, "Name", entry.Name);
  WriteGlobalString(section, "Host", entry.Host);
  WriteGlobalBool(section, "Enabled", entry.Enabled);
  WriteGlobalBool(section, "Fullscreen", entry.Fullscreen);
  WriteGlobalBool(section, "SameProjectAsServer", entry.SameProjectAsServer);
  WriteGlobalBool(section, "MOXNetEditing", entry.MOXNetEditing);
  WriteGlobalBool(section, "MediaSync", entry.MediaSync);
  WriteGlobalBool(section, "StretchToExtentsMode", entry.StretchToExtentsMode);
  WriteGlobalBool(section, "SyncToPCClockMode", entry.SyncToPCClockMode);
  WriteGlobalInteger(section, "Delay", entry.Delay);
  WriteGlobalInteger(section, "NumHeads", entry.GetHeadCount());
  for (int32_t i = 0; i < entry.GetHeadCount(); ++i)
    WriteGlobalInteger(section, "Head" + std::to_string(i) + "_Assignment", entry.GetHeadAssignment(i));
}

void TMOXLANServer::LoadSettings() {
  settingsLoaded_ = true;
  // All deadlines start at the present tick and so count as passed at once: the first tick
  // refreshes, tries to listen and serves the clients without delay.
  refreshDeadline_ = listenRetry_ = transferRetry_ = clientTickDeadline_ = Now();
  const std::string s = SettingsSection;
  MultiheadPreviewMode = ReadGlobalBool(s, "MultiheadPreviewMode", false);
  MultiheadPreviewALLHeads = ReadGlobalBool(s, "MultiheadPreviewALLHeads", false);
  SimulateMultiheadInWindowedMode = ReadGlobalBool(s, "SimulateMultiheadInWindowedMode", false);
  LocalScreenPreviewMode = ReadGlobalBool(s, "LocalScreen_PreviewMode", false);
  // SetPortText rejects text that is no number or is out of range and then changes nothing, so the
  // default port is set explicitly.
  if (!SetPortText(ReadGlobalString(s, "Port", portText_))) SetPortText("47001");
  control_.SetBindAddress(ReadGlobalString(s, "BindAddress", ""));
  // The transfer socket takes its bind address and host list from the control socket, after that
  // one has processed them, so both accept the same peers.
  transfer_.SetBindAddress(control_.BindAddress());
  control_.SetAllowedHosts(ReadGlobalString(s, "AllowedHosts", "*"));
  transfer_.SetAllowedHosts(control_.AllowedHosts().List());
  sharedSecret_ = ReadGlobalString(s, "SharedSecret", "");

  local_ = std::make_unique<TMOXLANServerClientsListItem>();
  local_->ServerFrame = this;
  LoadEntry(*local_, "MOX_LAN_SERVER_LocalClient");

  list_ = std::make_unique<TMOXLANServerClientsList>(this);
  const int32_t count = ReadGlobalInteger(s, "NumDefinedClients", 0);
  // Every definition gets its own entry, also several without a host.
  for (int32_t n = count - 1; n >= 0; --n) {
    TMOXLANServerClientsListItem* entry = list_->AddBlank(false);
    LoadEntry(*entry, "MOX_LAN_SERVER_DefinedClient" + std::to_string(n));
  }
  list_->Resort();
  liveEditing_ = ReadGlobalBool(s, "LiveEditingEnabled", true);
  // Enabling comes last because it may open the sockets at once. By then the port, bind address,
  // allowed hosts, shared secret and client list are all in place.
  SetServerEnabled(ReadGlobalBool(s, "Enabled", false));
}

void TMOXLANServer::SaveSettingsAndStop() {
  if (stopped_) return;
  // Set before anything else, so a second call does nothing and ServerTick, ApplyListen,
  // ForEachReceiver and the message parser all refuse work while the server shuts down.
  stopped_ = true;
  // Before the first load the fields hold only their initial values; writing them would overwrite
  // the stored settings.
  if (!settingsLoaded_) {
    StopListening();
    return;
  }
  {
    TGlobalSettingsBatch batch;
    const std::string s = SettingsSection;
    WriteGlobalBool(s, "Enabled", enabled_);
    WriteGlobalBool(s, "LiveEditingEnabled", liveEditing_);
    WriteGlobalString(s, "Port", portText_);
    WriteGlobalBool(s, "MultiheadPreviewMode", MultiheadPreviewMode);
    WriteGlobalBool(s, "MultiheadPreviewALLHeads", MultiheadPreviewALLHeads);
    WriteGlobalBool(s, "SimulateMultiheadInWindowedMode", SimulateMultiheadInWindowedMode);
    WriteGlobalBool(s, "LocalScreen_PreviewMode", LocalScreenPreviewMode);
    WriteGlobalString(s, "BindAddress", control_.BindAddress());
    WriteGlobalString(s, "AllowedHosts", control_.AllowedHosts().List());
    WriteGlobalString(s, "SharedSecret", sharedSecret_);
    if (local_) SaveEntry(*local_, "MOX_LAN_SERVER_LocalClient");
    if (list_) {
      list_->Resort();
      // The count decides what the next load reads. After going from three definitions to two, the
      // section numbered 2 may still be stored, but LoadSettings stops at number 1.
      WriteGlobalInteger(s, "NumDefinedClients", list_->Count());
      for (int32_t i = 0; i < list_->Count(); ++i)
        SaveEntry(*list_->Items(i), "MOX_LAN_SERVER_DefinedClient" + std::to_string(i));
    }
  }
  StopListening();
  // The connections let go of the entries before these are freed.
  list_.reset();
  local_.reset();
}

void TMOXLANServer::StopListening() {
  control_.SetListen(false);
  transfer_.SetListen(false);
}

bool TMOXLANServer::SetPortText(const std::string& text) {
  int32_t port = 0;
  // An empty text counts as success and keeps the current port. The upper limit is 65534, not
  // 65535, because the transfer socket takes the next port: 47001 for control gives 47002 for
  // files.
  if (text.empty()) return true;
  if (!ParseInt32(text, port) || port < 0 || port > 65534) return false;
  portText_ = text;
  controlPort_ = uint16_t(port);
  control_.SetPort(controlPort_);
  transfer_.SetPort(uint16_t(controlPort_ + 1));
  return true;
}

void TMOXLANServer::SetServerEnabled(bool on) {
  enabled_ = on;
  ApplyListen();
}

// Brings both sockets to the wanted state and can be called on every tick. A socket that already
// listens ignores its retry deadline; one that failed is left alone for 5 seconds (control) or 2
// seconds (transfer). Transfer listens only while control does, since files are asked for and
// announced there.
void TMOXLANServer::ApplyListen() {
  if (stopped_) return;
  const uint32_t now = Now();
  const bool wantControl = enabled_ && (Passed(now, listenRetry_) || control_.Listen());
  control_.SetListen(wantControl);
  if (wantControl && !control_.Listen()) listenRetry_ = now + 5000;
  const bool wantTransfer = wantControl && control_.Listen() && (Passed(now, transferRetry_) || transfer_.Listen());
  transfer_.SetListen(wantTransfer);
  if (wantTransfer && !transfer_.Listen()) transferRetry_ = now + 2000;
}

std::string TMOXLANServer::ConnectedCaption() const {
  return std::to_string(control_.ClientCount()) + " client(s) connected";
}

void TMOXLANServer::AddClient() {
  if (list_) list_->AddBlank(true);
  if (OnPanelsChanged) OnPanelsChanged();
}

void TMOXLANServer::DeleteSelected() {
  if (!list_) return;
  // Runs from the end so that a deletion does not shift the entries still to be looked at. A
  // connected entry stays even when selected, as its connection still refers to it.
  for (int32_t i = list_->Count() - 1; i >= 0; --i)
    if (list_->Items(i)->Selected && !list_->Items(i)->IsConnected()) list_->Delete(i);
  if (OnPanelsChanged) OnPanelsChanged();
}

// ---------------------------------------------------------------------------------------
// Connections and entries

TMOXLANServerClientsListItem* TMOXLANServer::FindEntryForConnection(TSimpleTCPClient* connection, bool isTransfer) {
  if (!connection || connection->Host().empty() || !list_) return nullptr;
  // A Tag settles the search at once. Without one, a transfer connection is matched to an entry
  // whose control connection comes from the same host, and a control connection to an unconnected
  // definition whose host resolves to the peer's address. Only a control match is written into the
  // entry and the Tag; UploadStep picks the transfer connection itself.
  if (TMOXLANServerClientsListItem* entry = EntryOf(*connection)) {
    if (!isTransfer) entry->ControlConnection = connection;
    return entry;
  }
  // An untagged connection that has already closed must not be attached to an entry, which would
  // then keep a pointer to it.
  if (!connection->Connected()) return nullptr;
  for (int32_t i = list_->Count() - 1; i >= 0; --i) {
    TMOXLANServerClientsListItem* e = list_->Items(i);
    if (isTransfer) {
      if (e->ControlConnection && SameTextLocked(e->ControlConnection->Host(), connection->Host())) return e;
      continue;
    }
    const bool match = e->ControlConnection == connection ||
                       (!e->ControlConnection && !e->Host.empty() &&
                        SameTextLocked(GetLANConnectionManager().GetIPForComputerName(e->Host), connection->Host()));
    if (match) {
      e->ControlConnection = connection;
      connection->Tag = reinterpret_cast<intptr_t>(e);
      return e;
    }
  }
  return nullptr;
}

// The last point at which the connection may be referred to. Every entry is checked, not just the
// tagged one, because transfer connections usually carry no Tag and several entries may have
// picked the same one.
void TMOXLANServer::ConnectionReleased(TSimpleTCPClient& connection) {
  connection.Tag = 0;
  auto letGo = [&](TMOXLANServerClientsListItem* e) {
    if (!e) return;
    if (e->ControlConnection == &connection) e->ControlConnection = nullptr;
    if (e->TransferConnection == &connection) {
      e->TransferConnection = nullptr;
      // The open file goes with its connection, and the pause stops UploadStep from starting again
      // by itself. A new ^RequestFile= or ^RequestFileFrom= from the client lifts the pause.
      if (e->UploadStream) {
        e->UploadStream.reset();
        e->UploadPaused = true;
      }
    }
  };
  if (list_)
    for (int32_t i = 0; i < list_->Count(); ++i) letGo(list_->Items(i));
  letGo(local_.get());
}

void TMOXLANServer::RequestIdentification(TMOXLANServerClientsListItem& entry) {
  const uint32_t now = Now();
  // Each refresh comes through here for every live connection, so an answered client is asked
  // again and its ping renewed. While an answer is outstanding, the request is repeated only once
  // the retry tick has passed.
  if (entry.IdentificationPending && !Passed(now, entry.IdentificationRetryTick)) return;
  if (entry.IdentificationPending) {
    // Only the retry tick moves on. IdentificationRequestTick stays at the first request, so
    // repeats do not postpone the moment when ClientTick drops a client that never answers.
    entry.IdentificationRetryTick += IdentificationRetryMS;
  } else {
    entry.IdentificationRetryTick = now + IdentificationRetryMS;
    entry.IdentificationRequestTick = now;
  }
  entry.IdentificationPending = true;
  Send(entry, MakeMessage("^RequestAuthentification"));
}

TMOXLANServerClientsListItem* TMOXLANServer::AddOrFind(TSimpleTCPClient& connection, uint32_t generation) {
  // RefreshClients already holds this lock when it calls here, which works because the mutex is
  // recursive.
  std::lock_guard<std::recursive_mutex> guard(list_->Lock());
  // The search goes from exact to loose: the resolved address, then the host text as the
  // connection gives it, then free definitions whose host name resolves to that address. Only when
  // all three fail is a new entry made.
  const std::string key = UpperCase(GetLANConnectionManager().GetIPForComputerName(connection.Host()));
  TMOXLANServerClientsListItem* entry = list_->FindByKey(key);
  if (!entry && key != UpperCase(connection.Host())) entry = list_->FindByKey(UpperCase(connection.Host()));
  if (!entry) {
    // A definition by name whose name resolves to the connection's address.
    for (int32_t i = 0; i < list_->Count() && !entry; ++i) {
      TMOXLANServerClientsListItem* e = list_->Items(i);
      if (!e->ControlConnection && !e->Host.empty() &&
          SameTextLocked(GetLANConnectionManager().GetIPForComputerName(e->Host), connection.Host()))
        entry = e;
    }
  }
  if (entry) {
    entry->ControlConnection = &connection;
    entry->Host = key;
    entry->Generation = generation;
    // A connection new to this entry starts unidentified, whatever an earlier one on the same
    // entry had proved. An unchanged connection keeps its state, so a routine refresh does not
    // interrupt service.
    if (EntryOf(connection) != entry) {
      connection.Tag = reinterpret_cast<intptr_t>(entry);
      entry->Identified = false;
      entry->IdentificationPending = false;
    }
    list_->Resort();
    RequestIdentification(*entry);
    return entry;
  }
  entry = list_->AddKeyed(key);
  // A host no definition names follows the show (with warp and mask files) and gets no other
  // file until the operator ticks its boxes.
  entry->MediaSync = false;
  entry->SameProjectAsServer = false;
  entry->MOXNetEditing = false;
  entry->ControlConnection = &connection;
  entry->Generation = generation;
  connection.Tag = reinterpret_cast<intptr_t>(entry);
  RequestIdentification(*entry);
  entry->NameRequestPending = true;
  if (OnPanelsChanged) OnPanelsChanged();
  return entry;
}

// Moves a connection from the entry made for its address to the definition that bears the reported
// name. Without a fitting definition the entry just takes the name. The outer loop restarts after
// each merge because deleting an entry shifts the indexes; it ends because NameReceived is cleared
// as soon as a report is looked at.
void TMOXLANServer::MergeNames() {
  bool again = true;
  while (again) {
    again = false;
    for (int32_t i = 0; i < list_->Count() && !again; ++i) {
      TMOXLANServerClientsListItem* e = list_->Items(i);
      if (!e->NameReceived) continue;
      e->NameReceived = false;
      const std::string reported = UpperCase(e->ReportedName);
      if (reported.empty() || SameTextLocked(reported, e->Name)) continue;
      TMOXLANServerClientsListItem* target = nullptr;
      for (int32_t j = 0; j < list_->Count(); ++j) {
        TMOXLANServerClientsListItem* t = list_->Items(j);
        // Only a definition without any connection can be taken over, so a second client reporting
        // the same name cannot push out the one that holds it.
        if (t == e || t->ControlConnection || t->TransferConnection || UpperCase(t->Name) != reported) continue;
        target = t;
        break;
      }
      // A definition takes the connection only when it names no host or one that resolves to
      // the connection's address: a claimed name alone moves nobody into its rights.
      const std::string address = e->ControlConnection ? e->ControlConnection->Host() : e->Host;
      if (target && !target->Host.empty() &&
          !SameTextLocked(GetLANConnectionManager().GetIPForComputerName(target->Host), address)) {
        e->StatusText = "Name " + reported + " belongs to a client defined with another host";
        target = nullptr;
      }
      if (!target) {
        e->Name = reported;
        continue;
      }
      target->Name = reported;
      target->ControlConnection = e->ControlConnection;
      target->TransferConnection = e->TransferConnection;
      // The Tags must follow the pointers, otherwise EntryOf would lead to the entry that is
      // deleted below.
      if (target->ControlConnection) target->ControlConnection->Tag = reinterpret_cast<intptr_t>(target);
      if (target->TransferConnection) target->TransferConnection->Tag = reinterpret_cast<intptr_t>(target);
      target->Host = UpperCase(address);
      target->IdentificationPending = e->IdentificationPending;
      target->IdentificationRequestTick = e->IdentificationRequestTick;
      target->IdentificationRetryTick = e->IdentificationRetryTick;
      target->NextResolutionRequest = e->NextResolutionRequest;
      // With the generation copied, RefreshClients sees the target as live in this pass and does
      // not clear the connection it has just received.
      target->Generation = e->Generation;
      // The client has to identify itself again under the definition before it gets any of that
      // definition's rights.
      target->Identified = false;
      target->HeadConfigDue = 0;
      // Cleared before the deletion so that the removed entry no longer refers to connections that
      // now belong to the target.
      e->ControlConnection = nullptr;
      e->TransferConnection = nullptr;
      list_->Delete(list_->IndexOf(e));
      list_->Resort();
      again = true;
    }
  }
}

void TMOXLANServer::RefreshClients() {
  if (!list_) return;
  std::lock_guard<std::recursive_mutex> guard(list_->Lock());
  // Each pass has its own number. AddOrFind stamps it on the entry of every live connection;
  // whatever still bears an older number afterwards has lost its connection and is reset. Merging
  // must come between the two steps, as it moves stamped connections to other entries.
  ++generation_;
  // Counts live control connections, identified or not. ForEachReceiver uses it to leave early
  // when nobody is connected.
  servedCount_ = 0;
  for (int32_t i = control_.ClientCount() - 1; i >= 0; --i) {
    TSimpleTCPClient* c = control_.Client(i);
    if (c && c->Connected() && !c->Host().empty()) {
      AddOrFind(*c, generation_);
      ++servedCount_;
    }
  }
  MergeNames();
  for (int32_t i = 0; i < list_->Count(); ++i) {
    TMOXLANServerClientsListItem* e = list_->Items(i);
    if (e->Generation != generation_) {
      e->ControlConnection = nullptr;
      e->Identified = false;
      e->Ping = -1;
    }
  }
  if (OnPanelsChanged) OnPanelsChanged();
}

void TMOXLANServer::DropConnections(TMOXLANServerClientsListItem& entry) {
  if (TSimpleTCPClient* c = entry.ControlConnection) {
    // The pointer is cleared before the disconnect, because that call can run the disconnect and
    // release handlers, which look at this same entry.
    entry.ControlConnection = nullptr;
    control_.DisconnectClient(*c);
  }
  if (TSimpleTCPClient* t = entry.TransferConnection) {
    entry.TransferConnection = nullptr;
    transfer_.DisconnectClient(*t);
  }
}

// ---------------------------------------------------------------------------------------
// Ticks

void TMOXLANServer::ServerTick(uint32_t nowMs) {
  // A call that arrives while a tick is still running returns at once, so entries are not changed
  // under the loops below. Nothing happens either before the engine has started or once the
  // program is closing.
  if (stopped_ || inTick_ || !host_.EngineStarted() || host_.ProgramClosing()) return;
  inTick_ = true;
  if (!settingsLoaded_) LoadSettings();
  // The refresh comes before the client steps, so they work with entries whose connections were
  // matched in this pass or an earlier one, and the deadline is moved first so that handlers can
  // bring it forward again.
  if (Passed(nowMs, refreshDeadline_)) {
    refreshDeadline_ = nowMs + RefreshPeriodMS;
    RefreshClients();
  }
  ApplyListen();
  // The request is carried over here, and headConfigChanged_ stays set until a client pass really
  // runs. A change announced between two client passes is therefore not lost.
  if (multiheadChangePending_) {
    multiheadChangePending_ = false;
    headConfigChanged_ = true;
  }
  if (control_.Listen() && Passed(nowMs, clientTickDeadline_) && list_) {
    std::lock_guard<std::recursive_mutex> guard(list_->Lock());
    for (int32_t i = list_->Count() - 1; i >= 0; --i) {
      TMOXLANServerClientsListItem* e = list_->Items(i);
      if (!e) continue;
      if (headConfigChanged_ && e->IsConnected()) e->HeadConfigDue = 0;
      ClientTick(*e, nowMs);
    }
    headConfigChanged_ = false;
    clientTickDeadline_ = nowMs + ClientTickPeriodMS;
  }
  // Runs on every tick, not just at the client period, so a budget granted by UploadStep drains in
  // small portions between client steps.
  if (list_) {
    for (int32_t i = 0; i < list_->Count(); ++i)
      if (list_->Items(i)->UploadBudget > 0) SendUploadSlices(*list_->Items(i));
  }
  inTick_ = false;
}

void TMOXLANServer::ClientTick(TMOXLANServerClientsListItem& e, uint32_t now) {
  // The name is asked for before all other checks, even of clients not yet identified, because
  // MergeNames may need it to find the right definition. The rest of the step waits for the next
  // pass.
  if (e.NameRequestPending && e.IsConnected()) {
    e.NameRequestPending = false;
    Send(e, MakeMessage("^RequestClientName"));
    return;
  }
  // Two cases end a connection here: the operator disabled the entry, or the identification stayed
  // unanswered too long since its first request. The state is reset so that a later connection
  // starts afresh.
  if (!e.Enabled || (e.IdentificationPending && HasElapsed(now, e.IdentificationRequestTick, IdentificationDropMS))) {
    e.Identified = false;
    e.IdentificationPending = false;
    DropConnections(e);
    return;
  }
  // Everything below needs an identified client with no identification outstanding, whose
  // connection points back to this very entry. Parsing is checked because a message handler
  // further up the call chain may be in the middle of changing the entry.
  if (e.Parsing || !e.ControlConnection || EntryOf(*e.ControlConnection) != &e || !e.IsConnected() || !e.Identified ||
      e.IdentificationPending)
    return;
  if (e.TransferResetPending) {
    e.TransferResetPending = false;
    Send(e, MakeMessage("^ResetStreamingClient"));
    return;
  }
  if (Passed(now, e.NextResolutionRequest)) {
    Send(e, MakeMessage("^RequestFullscreenResolutions"));
    e.NextResolutionRequest = now + 10000;
  }
  if (e.SelectedResolution >= 0) {
    Send(e, MakeMessage("^SetFullscreenResolutionIndex=", std::to_string(e.SelectedResolution)));
    e.SelectedResolution = -1;
  }
  if (!e.RefreshRateText.empty()) {
    Send(e, MakeMessage("^SetFullscreenRefreshrate=", e.RefreshRateText));
    e.RefreshRateText.clear();
  }
  if (e.BlackScreenChanged) {
    e.BlackScreenChanged = false;
    Send(e, MakeMessage("^SendBlackScreenMode=", BoolText(e.BlackScreen) + ";" + std::to_string(host_.BlackScreenFadeMs())));
  }
  // The request stays in place until UploadStep returns true, which means finished or given up;
  // false brings it back in the next pass. A transfer connection that has been idle for 30 seconds
  // with no request is closed.
  if (!e.RequestedFile.empty() && transfer_.Listen()) {
    if (UploadStep(e, e.RequestedFile)) e.RequestedFile.clear();
  } else if (e.TransferConnection && HasElapsed(now, e.LastUploadActivity, 30000)) {
    TSimpleTCPClient* t = e.TransferConnection;
    e.TransferConnection = nullptr;
    transfer_.DisconnectClient(*t);
    e.ClearUpload();
  }
  if (e.ForceFilesUpdate) {
    e.ForceFilesUpdate = false;
    if (e.MediaSync) Send(e, MakeMessage("^ForceClientFilesUpdate"));
  }
  if (e.ReloadObjects) {
    e.ReloadObjects = false;
    Send(e, MakeMessage("^ReloadObjects"));
  }
  // One pushed file at a time: the next leaves only after the client's
  // ^ReceivedStringFileInPlaceOK has set PushWait to 0, or when the 5 second wait has run out.
  if (!e.PushQueue.empty() && (e.PushWait == 0 || Passed(now, e.PushWait))) {
    const std::string file = e.PushQueue.front();
    e.PushQueue.pop_front();
    // With no upload or request in progress, one queued name goes out per pass. Forced uploads
    // come before the sync list, and they leave 500 ms after the last upload activity.
    PushFile(e, file);
  } else if (!uploadBusy_ && !e.UploadPaused && e.UploadSource.empty() && e.RequestedFile.empty() && !e.UploadStream) {
    if (e.ForcedUploadQueue.empty()) {
      if (!e.SyncQueue.empty()) {
        Send(e, MakeMessage("^AddFileToSyncList=", e.SyncQueue.front()));
        e.SyncQueue.pop_front();
      }
    } else if (HasElapsed(now, e.LastUploadActivity, 500)) {
      Send(e, MakeMessage("^ForceFileUpload=", e.ForcedUploadQueue.front()));
      e.ForcedUploadQueue.pop_front();
    }
  }
  // The configuration is repeated every 10 seconds, but not while playing, state 3. There only a
  // due tick of 0, set by a new transfer connection, a merge or a changed configuration, gets past
  // the first test.
  if ((e.HeadConfigDue == 0 || host_.TransportState() != 3) && Passed(now, e.HeadConfigDue)) {
    e.HeadConfigDue = now + 10000;
    const std::string payload = host_.HeadConfigPayload(e);
    if (!payload.empty()) Send(e, MakeMessage("^SendHeadConfig=[", payload));
  }
}

// ---------------------------------------------------------------------------------------
// Messages from a client

std::string TMOXLANServer::SecretDigest(const std::string& sharedSecret) {
  // SHA-256 as 64 lower-case hex digits. HandleMessage compares the text exactly, so both peers
  // must write it the same way.
  return QCryptographicHash::hash(QByteArray::fromStdString(sharedSecret), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// Produces the text that the ^DeliverAuthentification: branch of HandleMessage takes apart:
// "MOX-NET client;marker=CMDREC64;" and, with a secret set, a digest field after it. Fields are
// found by their prefix, not by position.
std::string TMOXLANServer::BuildIdentification(const std::string& sharedSecret) {
  std::string text = "MOX-NET client;marker=" + std::string(kBuildMarker) + ";";
  if (!sharedSecret.empty()) text += "digest=" + SecretDigest(sharedSecret) + ";";
  return text;
}

void TMOXLANServer::ParseClientMessages(TMOXLANServerClientsListItem& entry, const std::string& text) {
  if (host_.ProgramClosing() || entry.Parsing || !entry.List || stopped_) return;
  // Marks the entry busy for the whole loop. A nested call for the same entry returns above, and
  // ClientTick skips the timed messages for it.
  entry.Parsing = true;
  entry.ReceiveText += text;
  if (entry.ReceiveText.size() > MaxReceiveText) {
    entry.ReceiveText.clear();
    entry.StatusText = TimeStamp() + ": Received text over 1 MiB without a message: cleared";
  }
  bool projectReply = false;
  RunReceiveLoop(entry.ReceiveText, kClientToServerMessages,
                 [&](const std::string& name, const std::string& payload) { HandleMessage(entry, name, payload, projectReply); });
  entry.Parsing = false;
  // The project reply goes out after the loop, and once only, even if the same text held both
  // ^RequestProjectName and ^RequestCompleteStatus.
  if (projectReply) SendProjectReply(entry);
}

void TMOXLANServer::HandleMessage(TMOXLANServerClientsListItem& e, const std::string& name, const std::string& payload,
                                  bool& projectReply) {
  const uint32_t now = Now();
  if (name == "^SendClientName=") {
    // The name is only noted here. Acting on it can delete this entry, which the receive loop
    // still uses, so MergeNames does that during the next refresh.
    e.ReportedName = CleanPeerText(payload);
    e.NameReceived = true;
  } else if (name == "^DeliverAuthentification:") {
    const std::vector<std::string> fields = SplitFields(payload);
    bool marker = false;
    bool digestOk = sharedSecret_.empty();
    const std::string wanted = "digest=" + SecretDigest(sharedSecret_);
    for (const auto& f : fields) {
      if (f == std::string("marker=") + kBuildMarker) marker = true;
      // Only a field of the full length, 7 characters of "digest=" plus 64 digits, is compared.
      // The differences of all characters are gathered before the verdict, so the time taken does
      // not depend on where the first one lies.
      if (!sharedSecret_.empty() && f.size() == wanted.size()) {
        unsigned diff = 0;
        for (size_t i = 0; i < f.size(); ++i) diff |= unsigned(f[i] ^ wanted[i]);
        if (diff == 0) digestOk = true;
      }
    }
    // Without the secret's digest the request stays unanswered and the 60 s rule drops it.
    if (!digestOk) return;
    e.IdentificationPending = false;
    // Measured from the first request of the round, so an answer to a repeated request includes
    // the time before the repeat.
    e.Ping = int32_t(now - e.IdentificationRequestTick);
    e.Identified = true;
    e.HasBuildMarker = marker;
    // An answer that took up to AuthentificationAnswerMS is confirmed, that limit included; the +1
    // is there because HasElapsed is already true on equality. A later one still identifies the
    // client but gets no reply. With the marker the reply reads "497;CMDREC64", otherwise "497".
    if (!HasElapsed(now, e.IdentificationRequestTick, AuthentificationAnswerMS + 1) && e.ControlConnection) {
      std::string answer = std::to_string(kProtocolVersion);
      if (marker) answer += std::string(";") + kBuildMarker;
      Send(e, MakeMessage("^Authentification:", answer));
    }
  } else if (name == "^SendClientStatusInfos=") {
    e.StatusText = CleanPeerText(payload) + " (Ping: " + std::to_string(e.Ping) + "ms)" +
                   (e.ScreenReady ? "" : " Screen busy...");
    if (e.MOXNetEditing && !e.HasBuildMarker) e.StatusText += " [no NET editing: client of another version]";
  } else if (name == "^RequestProjectName") {
    projectReply = true;
  } else if (name == "^DeliverFullscreenResolutions=") {
    std::vector<std::string> fields = SplitFields(payload);
    int32_t index = -1;
    // The first field is the current index, the rest are the names. The index is checked before
    // the old list is cleared, so a malformed message leaves the known resolutions untouched.
    if (fields.empty() || !ParseInt32(fields[0], index)) return;
    e.Resolutions.clear();
    for (size_t i = 1; i < fields.size(); ++i)
      if (!fields[i].empty()) e.Resolutions.push_back(CleanPeerText(fields[i]));
    e.ResolutionIndex = index;
  } else if (name == "^DeliverFullscreenRefreshrate=") {
    e.ReportedRefreshRate = CleanPeerText(payload);
  } else if (name == "^RequestCompleteStatus") {
    if (!e.Enabled || !e.Identified || !e.IsConnected()) return;
    if (SameTextLocked(e.Host, hostField_)) {
      // An entry whose host equals this computer's own name gets the message with an empty
      // payload. The two-argument form matters: it still adds the terminator, which the
      // one-argument form leaves out.
      Send(e, MakeMessage("^DeliverCompleteStatus:", ""));
    } else {
      Send(e, CompleteStatusText(e));
    }
    projectReply = true;
  } else if (name == "^RequestNETEditRestoreBaseLevelIndex") {
    int32_t v[5] = {};
    if (e.SameProjectAsServer && e.MOXNetEditing && e.HasBuildMarker && !host_.OpenProjectFile().empty() &&
        host_.NETEditBaseLevel(v)) {
      std::string text;
      // Five numbers joined by ";" with the last separator removed, for example "3;0;1;0;2".
      for (int32_t x : v) text += std::to_string(x) + ";";
      text.pop_back();
      Send(e, MakeMessage("^SendNETEditBaseLevelIndex=", text));
    }
  } else if (name == "^RequestFile=") {
    const std::string file = DecodePayload(payload);
    const TFileCheck check = CheckFile(e, file);
    // A permitted request replaces whatever upload was running. A refused one breaks it off only
    // when it names a different file, so a refusal for the file already in progress leaves that
    // upload alone.
    if (check.Allowed) {
      e.UploadPaused = false;
      e.ClearUpload();
      e.RequestedFile = file;
    } else if (!SameTextLocked(NamePart(file), NamePart(e.RequestedFile))) {
      Send(e, MakeMessage("^SendFileBREAK"));
      e.ClearUpload();
    }
  } else if (name == "^RequestFileInfos=") {
    const std::string file = DecodePayload(payload);
    e.StatusText = TimeStamp() + ": Sending file infos: " + file;
    const TFileCheck check = CheckFile(e, file);
    int64_t size = 0;
    uint64_t lastWrite = 0;
    // An allowed file that was not found has an empty path and ends in the same BREAK answer as a
    // refused one.
    if (check.Allowed && !check.Path.empty() && ReadFileFacts(check.Path, size, lastWrite)) {
      Send(e, MakeMessage("^DeliverFileInfos=",
                          std::to_string(size) + ";" + std::to_string(lastWrite) + ";" + check.Path));
    } else {
      Send(e, MakeMessage("^DeliverFileInfosBREAK", file));
    }
  } else if (name == "^RequestFileFrom=") {
    if (!e.Enabled) return;
    std::string rest = payload;
    std::string positionText;
    SplitFirstField(rest, ';', positionText);
    int64_t position = 0;
    if (!ParseInt64(positionText, position) || position < 0) return;
    const std::string file = DecodePayload(rest);
    // A resume shares the rights of a request.
    const TFileCheck check = CheckFile(e, file);
    if (!check.Allowed) {
      Send(e, MakeMessage("^SendFileBREAK"));
      e.ClearUpload();
      return;
    }
    e.UploadPaused = false;
    // With the same file still open, the stream is simply moved. Otherwise the position is stored
    // and UploadStep opens the file and seeks there; a position at or beyond the end fails its
    // range check, and the upload then begins at the new stream's own position.
    if (e.UploadStream && SameTextLocked(NamePart(file), NamePart(e.RequestedFile)) && position < e.UploadSize) {
      e.UploadPosition = position;
      e.UploadStream->Seek(position, TFileStream64bit::soBeginning);
    } else {
      e.UploadStream.reset();
      e.UploadPosition = position;
      e.UploadSource.clear();
      e.RequestedFile = file;
    }
    // Holds UploadStep back for one second before bytes flow again from the new position.
    e.NextUploadStep = now + 1000;
  } else if (name == "^ReceivedStringFileInPlaceOK") {
    e.PushWait = 0;
  } else if (name == "^SendFileBREAK") {
    e.ClearUpload();
    Send(e, MakeMessage("^SendFileBREAKProcessed"));
  } else if (name == "^SendScreenReady=") {
    bool ready = true;
    if (!ParseBool(payload, ready)) return;
    e.ScreenReady = ready;
    // Either answer, ready or not, ends the wait that SendFreezeScreenBegin started. From then on
    // ScreenReady alone decides whether the client counts as busy.
    e.FreezePending = false;
  }
}

std::string TMOXLANServer::CompleteStatusText(const TMOXLANServerClientsListItem& e) {
  const std::string status = TMOX_LANConnectionManager::BuildClientStatusString(
      host_.TransportState(), host_.ShowPosition(), host_.PlaybackRate(), e.Delay, e.StretchToExtentsMode,
      e.SyncToPCClockMode, std::time(nullptr));
  // Five complete messages in one text, each with its own terminator, so the receiver takes them
  // apart in this order. Delay, stretch and clock modes, fullscreen, infos and black screen come
  // from the entry, while transport and freeze state come from the host.
  return MakeMessage("^DeliverCompleteStatus:", status) + MakeMessage("^SendFullscreen=", BoolText(e.Fullscreen)) +
         MakeMessage("^SendInfoMode=", BoolText(e.ShowInfos)) +
         MakeMessage("^SendBlackScreenMode=", BoolText(e.BlackScreen) + ";" + std::to_string(host_.BlackScreenFadeMs())) +
         MakeMessage("^SendFreezeScreenMode=",
                     BoolText(host_.IsFreezeScreenShown()) + ";" + std::to_string(host_.FreezeTimeOutMs()));
}

void TMOXLANServer::SendProjectReply(TMOXLANServerClientsListItem& e) {
  if (!e.IsConnected()) return;
  const std::string project = host_.OpenProjectFile();
  // A client that does not share the project gets the same zeros and empty name as when no project
  // is open, so it learns nothing of the open file.
  if (project.empty() || !e.SameProjectAsServer) {
    Send(e, MakeMessage("^SendProjectName=", "0;0;0;"));
    return;
  }
  int64_t size = 0;
  uint64_t lastWrite = 0;
  // If the file cannot be read, no reply is sent at all; the zeros would tell the client that no
  // project is open.
  if (!ReadFileFacts(project, size, lastWrite)) return;
  Send(e, MakeMessage("^SendProjectName=", std::to_string(size) + ";" + std::to_string(lastWrite) + ";" +
                                               std::to_string(host_.ProjectLastSaveTime()) + ";" + project));
}

// Returns false without a live connection, so callers may send freely to entries that have just
// lost theirs. Callers that change state afterwards do so whether or not the text went out.
bool TMOXLANServer::Send(TMOXLANServerClientsListItem& e, const std::string& text) {
  if (!e.ControlConnection || !e.ControlConnection->Connected()) return false;
  return e.ControlConnection->SendAll(text);
}

// ---------------------------------------------------------------------------------------
// Files

bool TMOXLANServer::MayHaveFile(const TMOXLANServerClientsListItem& e, const std::string& name) const {
  // Decides by the name alone what kind of file an entry may ask for. MediaSync opens every kind,
  // NET editing with a shared project adds project and undo files, and warp and mask files are
  // left to any enabled entry. The location is tested separately by IsServable.
  if (!e.Enabled) return false;
  if (e.MediaSync) return true;
  if (e.SameProjectAsServer && e.MOXNetEditing && (IsProjectFile(name, false) || IsUndoFile(name))) return true;
  return IsWarpFile(name) || IsSoftedgeMaskFile(name);
}

bool TMOXLANServer::IsServable(const std::string& path) {
  // Compares the resolved location with what the show uses: the open project, its undo folder, the
  // preset folders and the files in use. An empty canonical text is turned away first; after that,
  // a listed path that fails to resolve cannot match.
  const std::string file = CanonicalText(path);
  if (file.empty()) return false;
  const std::string project = host_.OpenProjectFile();
  if (!project.empty() && SameTextLocked(file, CanonicalText(project))) return true;
  if (!project.empty() && IsUndoFile(file)) {
    const std::string undo = CanonicalText(host_.UndoFolder());
    // Compares the parent folder, so only files directly in the undo folder pass, not those in
    // folders below it.
    if (!undo.empty() && SameTextLocked(CanonicalText(fs::path(file).parent_path()), undo)) return true;
  }
  for (const auto& folder : host_.PresetFolders())
    if (IsInsideFolder(file, CanonicalText(folder))) return true;
  std::vector<std::string> used;
  host_.AddUsedFiles(used);
  for (const auto& u : used)
    if (SameTextLocked(file, CanonicalText(u))) return true;
  return false;
}

TMOXLANServer::TFileCheck TMOXLANServer::CheckFile(const TMOXLANServerClientsListItem& e, const std::string& name) {
  // Three results are possible: refused, allowed without a path (no such file), and allowed with
  // the path to open. Callers must test Path as well as Allowed before they read anything.
  TFileCheck check;
  if (!MayHaveFile(e, name)) return check;
  std::string path;
  if (IsUndoFile(name)) {
    if (host_.OpenProjectFile().empty() || host_.UndoFolder().empty()) return check;
    // Only the last part of the client's name is used, and any folder sent with it is dropped. The
    // undo file is thus looked for in this server's own undo folder.
    path = (fs::path(host_.UndoFolder()) / NamePart(name)).string();
    std::error_code ec;
    if (!fs::exists(path, ec)) path.clear();
  } else {
    path = host_.FindFile(name);
  }
  if (path.empty()) {
    check.Allowed = true;  // allowed, not found: the upload says so
    return check;
  }
  // FindFile may turn up a file in places the show does not use, so the path it found is tested,
  // not the name that was sent.
  if (!IsServable(path)) return check;
  check.Allowed = true;
  check.Path = path;
  return check;
}

void TMOXLANServer::SetEntryStatus(TMOXLANServerClientsListItem& entry, const std::string& text) {
  entry.StatusText = TimeStamp() + ": " + text;
}

bool TMOXLANServer::UploadStep(TMOXLANServerClientsListItem& e, const std::string& fileName) {
  const uint32_t now = Now();
  // Returning false keeps the request for a later pass. NextUploadStep spaces the steps: 20 ms
  // after a normal one, a second after a resume.
  if (uploadBusy_ || !transfer_.Listen() || e.UploadPaused || !e.IsConnected() || e.ControlConnection->Host().empty() ||
      !Passed(now, e.NextUploadStep))
    return false;
  uploadBusy_ = true;
  // Clears the busy flag on every way out, the early returns below included. Left set, it would
  // block uploads to all clients, since the flag is shared.
  struct TBusy {
    bool& flag;
    ~TBusy() { flag = false; }
  } busy{uploadBusy_};

  // The transfer connection is looked up afresh at each step, by the host of the control
  // connection. A client that reconnected its streaming side is therefore picked up without
  // further signalling.
  e.TransferConnection = nullptr;
  for (int32_t i = 0; i < transfer_.ClientCount(); ++i) {
    TSimpleTCPClient* t = transfer_.Client(i);
    if (t && SameTextLocked(t->Host(), e.ControlConnection->Host())) {
      e.TransferConnection = t;
      break;
    }
  }
  if (!e.TransferConnection) {
    SetEntryStatus(e, "Updload: No socket... " + NamePart(fileName));
    return false;
  }
  TSimpleTCPClient& t = *e.TransferConnection;
  if (t.Connected() && !e.UploadStream) {
    SetEntryStatus(e, "Upload init: " + fileName);
    const TFileCheck check = CheckFile(e, fileName);
    // Checked again when the file is opened, because the rights or the open project may have
    // changed since the request was accepted.
    if (!check.Allowed) {
      Send(e, MakeMessage("^SendFileBREAK"));
      e.ClearUpload();
      return true;
    }
    std::error_code ec;
    if (check.Path.empty() || !fs::is_regular_file(check.Path, ec)) {
      SetEntryStatus(e, "Upload FILE NOT FOUND: " + NamePart(fileName));
      Send(e, MakeMessage("^SendFileBREAKProcessed"));
      return true;
    }
    try {
      e.UploadStream = std::make_unique<TFileStream64bit>(check.Path, TFileStream64bit::fmOpenRead);
    } catch (const std::exception&) {
      // The file may be locked for the moment; the request stays and the next pass tries again.
      return false;  // tried again at the next tick
    }
    e.UploadSource = check.Path;
    e.UploadSize = e.UploadStream->GetSize();
    SetEntryStatus(e, "Upload ready (" + ServerKB(e.UploadSize) + " KB): " + NamePart(fileName));
    // Size and name are announced on the control connection before any byte goes out on the
    // transfer connection. The name is the one the client asked for, not the resolved path, so the
    // client can match it to its request.
    Send(e, MakeMessage("^SendFile=", std::to_string(e.UploadSize) + ";" + fileName));
  }
  if (t.Connected() && e.UploadStream && !t.IsSendBlocked()) {
    int64_t position = e.UploadStream->GetPosition();
    // A stored position within the file wins over the stream's own, which is how a resume takes
    // effect: stored 1000 with a newly opened stream at 0 seeks to 1000.
    if (e.UploadPosition >= 0 && e.UploadPosition < e.UploadSize && e.UploadPosition != position) {
      e.UploadStream->Seek(e.UploadPosition, TFileStream64bit::soBeginning);
      position = e.UploadPosition;
    }
    e.UploadPosition = position;
    const int64_t remaining = e.UploadSize - position;
    // The end is noticed in the step after the last bytes were sent. An empty file comes here
    // straight after its announcement and finishes without any data.
    if (remaining <= 0) {
      SetEntryStatus(e, "Uploaded (" + ServerKB(e.UploadSize) + " KB): " + NamePart(fileName));
      e.ClearUpload();
      e.UploadBudget = 0;
      e.LastUploadActivity = now;
      return true;
    }
    // Two chunks per client tick, handed to the socket over the idle passes that follow.
    e.UploadBudget = std::min(remaining, 2 * UploadChunkBytes);
    SetEntryStatus(e, "Uploading (" + ServerKB(position) + " of " + ServerKB(e.UploadSize) + " KB): " + NamePart(fileName));
    // The first portion goes out at once; ServerTick sends the rest of the budget. The next step
    // sets a new budget instead of adding to what is left.
    SendUploadSlices(e);
    e.NextUploadStep = now + 20;
  }
  return false;
}

void TMOXLANServer::SendUploadSlices(TMOXLANServerClientsListItem& e) {
  // Needs no lookup of its own: with the budget used up, the stream closed or the connection gone
  // or blocked, the call does nothing. UploadPosition is what the next attempt starts from.
  if (e.UploadBudget <= 0 || !e.UploadStream || !e.TransferConnection || !e.TransferConnection->Connected() ||
      e.TransferConnection->IsSendBlocked())
    return;
  // One buffer serves all clients. That works because nothing read into it is kept between calls;
  // unsent bytes are read from the file again.
  std::vector<char>& buffer = uploadBuffer_;
  if (buffer.size() < size_t(SendSliceBytes)) buffer.resize(size_t(SendSliceBytes));
  std::string slice;
  int64_t sentThisPass = 0;
  while (e.UploadBudget > 0 && sentThisPass < PassBytes) {
    const int64_t want = std::min(e.UploadBudget, SendSliceBytes);
    // UploadPosition counts bytes the socket accepted, while the stream stands after the bytes
    // read. Seeking each time closes that gap: of 1000 bytes read and 600 accepted, the next read
    // starts at the 601st.
    e.UploadStream->Seek(e.UploadPosition, TFileStream64bit::soBeginning);
    const int64_t got = e.UploadStream->Read(buffer.data(), want);
    if (got <= 0) {
      SetEntryStatus(e, "Upload request File-stream-ERROR: (Client.SourceFileStream.Read < 0)");
      e.ClearUpload();
      e.UploadBudget = 0;
      return;
    }
    slice.assign(buffer.data(), size_t(got));
    // The send can run the release handler, which clears the entry's connection and stream. Both
    // must be checked before the entry is used any further.
    const int32_t accepted = e.TransferConnection->SendBuffer(slice);
    if (!e.TransferConnection || !e.UploadStream) return;  // dropped by the send
    if (accepted > 0) {
      e.UploadPosition += accepted;
      e.UploadBudget -= accepted;
      sentThisPass += accepted;
      e.LastUploadActivity = Now();
    }
    // A full socket shortens the tick's share, as a short send would.
    if (accepted < int32_t(got)) {
      // Giving up the remaining budget leaves the socket alone until UploadStep grants a new one.
      e.UploadBudget = 0;
      break;
    }
  }
  if (e.UploadStream) e.UploadStream->Seek(e.UploadPosition, TFileStream64bit::soBeginning);
}

bool TMOXLANServer::PushFile(TMOXLANServerClientsListItem& e, const std::string& fileName) {
  // Sends a whole file as a single control message, for small files that should arrive without a
  // request. The content is read into memory and sent byte for byte between name and terminator.
  if (!e.IsServed()) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    SetEntryStatus(e, "Push FILE NOT FOUND: " + fileName);
    return false;
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The content ends at the terminator on the wire: such a file would arrive cut.
  if (content.find(kTerminator) != std::string::npos) {
    WriteLogLine("MOX-NET: not pushing " + fileName + ": it holds the message terminator", true, "MOX NET-Server");
    SetEntryStatus(e, "Push refused (file holds the terminator): " + fileName);
    return false;
  }
  Send(e, "^SendStringFileInPlace=" + fileName + ";" + content + kTerminator);
  SetEntryStatus(e, "Pushed file OK (" + ServerKB(int64_t(content.size())) + " KB): " + fileName);
  // The wait ends with the client's receipt or after 5 seconds. Because 0 means no wait, a sum
  // that happens to wrap to 0 is stored as 1.
  e.PushWait = Now() + 5000;
  if (e.PushWait == 0) e.PushWait = 1;
  return true;
}

// ---------------------------------------------------------------------------------------
// Broadcasts

template <typename F>
void TMOXLANServer::ForEachReceiver(F&& f) {
  // The common filter of the broadcasts: enabled, served, and not an entry whose host is this
  // computer's own name, which would otherwise receive its own commands. The lock is held during
  // the calls, so f must not wait for another thread that needs the list.
  if (stopped_ || !enabled_ || servedCount_ == 0 || !list_) return;
  std::lock_guard<std::recursive_mutex> guard(list_->Lock());
  for (int32_t i = 0; i < list_->Count(); ++i) {
    TMOXLANServerClientsListItem* e = list_->Items(i);
    if (e->Enabled && e->IsServed() && !SameTextLocked(e->Host, hostField_)) f(*e);
  }
}

void TMOXLANServer::SendStatus(uint8_t state) {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) {
    Send(e, MakeMessage("^SendStatus=", std::to_string(int(state))));
    e.StatusText = std::string("Sended status: ") + ServerStateName(state);
  });
}

void TMOXLANServer::SendPlayPosition(int64_t position) {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) {
    Send(e, MakeMessage("^SendPlayPosition=", std::to_string(position)));
    e.StatusText = "Sended playposition: " + host_.TimeToText(position);
  });
}

void TMOXLANServer::SendPlaybackRate(float rate) {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) { Send(e, MakeMessage("^SendPlaybackRate=", RateText(rate))); });
}

void TMOXLANServer::SendLoopPlayerTimecode(int32_t player, int64_t time1, double rate, uint8_t flag, int64_t time2,
                                           int64_t time3) {
  // Built once, as it is the same for every receiver. This message name has no separator of its
  // own, so the player number follows it directly: player 2 gives "Timecode2;" and then the
  // remaining fields.
  const std::string payload = std::to_string(player) + ";" + std::to_string(time1) + ";" + RateText(rate) + ";" +
                              std::to_string(int(flag)) + ";" + std::to_string(time2) + ";" + std::to_string(time3);
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) { Send(e, MakeMessage("^Send_AVLoopAPLPlayer_Timecode", payload)); });
}

void TMOXLANServer::SendBlackScreenMode(bool on, int32_t fadeMs) {
  // The mode is recorded on every entry, including those the broadcast skips. A client that
  // connects later gets it from CompleteStatusText, which reads the entry's field.
  if (list_)
    for (int32_t i = 0; i < list_->Count(); ++i) list_->Items(i)->SetBlackScreen(on);
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) {
    Send(e, MakeMessage("^SendBlackScreenMode=", BoolText(on) + ";" + std::to_string(fadeMs)));
  });
}

void TMOXLANServer::SendFreezeScreenBegin(int32_t timeOutMs, int32_t fadeMs) {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) {
    Send(e, MakeMessage("^SendFreezeScreenModeBegin=", std::to_string(timeOutMs) + ";" + std::to_string(fadeMs)));
    // Counts the client as busy until it reports its screen state, so IsAnyClientScreenBusy can be
    // polled to wait for all clients to freeze.
    e.FreezePending = true;
  });
}

void TMOXLANServer::SendFreezeScreenEnd(int32_t fadeMs) {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) {
    Send(e, MakeMessage("^SendFreezeScreenModeEnd=", std::to_string(fadeMs)));
  });
}

void TMOXLANServer::SendCloseProject(const std::string& projectFile) {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) { Send(e, MakeMessage("^CloseProjectName=", projectFile)); });
}

void TMOXLANServer::SendSystemPowerOff() {
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) { Send(e, MakeMessage("^SendSystemPowerOFF")); });
}

void TMOXLANServer::SendNETEditExecute(int32_t a, int32_t b) {
  // Live editing needs the operator's switch and an open project here, then shared project, NET
  // editing and the build marker on each entry.
  if (!liveEditing_ || host_.OpenProjectFile().empty()) return;
  ForEachReceiver([&](TMOXLANServerClientsListItem& e) {
    // Only a peer of this build reads our undo snapshots right.
    if (e.SameProjectAsServer && e.MOXNetEditing && e.HasBuildMarker)
      Send(e, MakeMessage("^SendNETEditExecute=", std::to_string(a) + ";" + std::to_string(b)));
  });
}

// Names are only queued here; ClientTick sends them one at a time when no upload is going on. A
// name added twice is sent twice.
void TMOXLANServer::AddFileToSyncList(const std::string& fileName) {
  if (!control_.Listen() || !list_) return;
  for (int32_t i = 0; i < list_->Count(); ++i) {
    TMOXLANServerClientsListItem* e = list_->Items(i);
    if (e->IsServed() && e->MediaSync) e->SyncQueue.push_back(fileName);
  }
}

void TMOXLANServer::ForceFilesUpdateAll() {
  if (!control_.Listen() || !list_) return;
  for (int32_t i = 0; i < list_->Count(); ++i) {
    TMOXLANServerClientsListItem* e = list_->Items(i);
    // A flag and not a queue: several calls before the next client step result in one message.
    if (e->IsServed() && e->MediaSync) e->ForceFilesUpdate = true;
  }
}

void TMOXLANServer::ReloadObjectsAll() {
  if (!control_.Listen() || !list_) return;
  for (int32_t i = 0; i < list_->Count(); ++i)
    if (list_->Items(i)->IsServed()) list_->Items(i)->ReloadObjects = true;
}

void TMOXLANServer::PushToUsers(const std::string& fileName, bool warp) {
  if (!control_.Listen() || !list_) return;
  // Files are compared by name without folder or extension, so "left.a" and "left.b" count as the
  // same.
  const std::string wanted = ChangeFileExtension(NamePart(fileName), "");
  const int32_t presetHeads = host_.PresetHeadCount();
  for (int32_t i = 0; i < list_->Count(); ++i) {
    TMOXLANServerClientsListItem* e = list_->Items(i);
    if (!e->IsServed()) continue;
    bool uses = false;
    for (int32_t h = 0; h < e->GetHeadCount() && !uses; ++h) {
      const int32_t presetHead = e->GetHeadAssignment(h);
      // An assignment outside the present preset's heads is skipped, so HeadFiles is asked only
      // about heads that exist.
      if (presetHead < 0 || presetHead >= presetHeads) continue;
      for (const auto& f : host_.HeadFiles(presetHead, warp))
        if (SameTextLocked(ChangeFileExtension(NamePart(f), ""), wanted)) uses = true;
    }
    if (!uses) continue;
    // If the client still owes a receipt, the file is not pushed now. Its name goes to the forced
    // queue, and ClientTick later tells the client to fetch it with ^ForceFileUpload=.
    if (e->PushWait == 0 || Passed(Now(), e->PushWait))
      PushFile(*e, fileName);
    else
      e->ForcedUploadQueue.push_back(fileName);
  }
}

void TMOXLANServer::PushWarpFileToClients(const std::string& fileName) { PushToUsers(fileName, true); }
void TMOXLANServer::PushSoftedgeMaskFileToClients(const std::string& fileName) { PushToUsers(fileName, false); }

bool TMOXLANServer::IsAnyClientScreenBusy() const {
  if (!settingsLoaded_ || !control_.Listen() || !list_) return false;
  for (int32_t i = 0; i < list_->Count(); ++i) {
    const TMOXLANServerClientsListItem* e = list_->Items(i);
    // Only served clients count, so one that disconnects in the middle of a freeze does not keep
    // the show waiting.
    if (e->IsServed() && (!e->ScreenReady || e->FreezePending)) return true;
  }
  return false;
}

void TMOXLANServer::NotifyMultiheadConfigChanged() {
  if (stopped_ || !enabled_) return;
  // Only leaves a note for the next ServerTick, so repeated calls within one tick merge and
  // nothing is sent from the caller's context.
  multiheadChangePending_ = true;
}
