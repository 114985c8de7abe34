#pragma once
// The TCP/IP command server and client without their windows: the socket, the settings,
// the handling of what arrives (each line to the current input preset, then to the
// remote-commands manager, as network text from its peer) and the three lists the windows
// show, newest first. User-interface thread only.
//
// Lines run in shares: at most MaxTextsPerPass of them, and no more than MaxPassMS of work,
// once each time the event loop comes by, so a flood from a peer (lines that are slow to
// refuse and log) never holds the show, the windows or the MOX-NET answers. A connection
// brings at most ReadBytesPerPass into memory per turn; the rest waits in the socket. What waits
// is bounded by lines and bytes; lines beyond that are dropped and noted at most once a
// second.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "control/remote/RemoteCommandOrigin.h"
#include "foundation/Globale_Routines.h"
#include "network/SimpleTCP.h"

class QObject;
class TKEL_RemoteCommands_Manager;
class TKEL_RemoteCommand_InputsPreset;


class TTCPIPCommandLink {
 public:
  static constexpr size_t MaxListLines = 100;
  static constexpr uint16_t DefaultPort = 5000;
  static constexpr size_t MaxTextsPerPass = 64;
  static constexpr uint32_t MaxPassMS = 20;
  static constexpr int64_t ReadBytesPerPass = 256 * 1024;
  static constexpr size_t MaxQueuedTexts = 4096;
  static constexpr size_t MaxQueuedBytes = 4 * 1024 * 1024;
  static constexpr uint32_t DropNoteMS = 1000;

  explicit TTCPIPCommandLink(TKEL_RemoteCommands_Manager* manager);
  virtual ~TTCPIPCommandLink();

  // ---- The lists (newest first) ----
  const std::deque<std::string>& IncomingLines() const { return incoming_; }
  const std::deque<std::string>& SentLines() const { return sent_; }
  const std::deque<std::string>& MessageLines() const { return messages_; }
  // Bumped by every change of a list, for the windows' refresh.
  uint32_t ListsChangeCount() const { return listsChanged_; }
  int32_t ReceivedCount() const { return receivedCount_; }
  size_t QueuedTexts() const { return queue_.size(); }
  uint64_t DroppedTexts() const { return droppedTotal_; }

  // ---- Input preset ----
  TKEL_RemoteCommand_InputsPreset* InputPreset() const { return preset_; }
  const std::string& InputPresetName() const { return presetName_; }
  void SelectInputPreset(const std::string& name);
  void SetInputPreset(TKEL_RemoteCommand_InputsPreset* preset);
  // The preset was deleted: the default one takes its place.
  void InputPresetDeleted();

  int32_t AppendIndex() const { return appendIndex_; }
  void SetAppendIndex(int32_t index);

  void AddMessageLine(const std::string& text);
  TKEL_RemoteCommands_Manager* Manager() const { return manager_; }

 protected:
  // One text from the peer: the preset, then the manager; listed as from says.
  void HandleText(const std::string& text, const std::string& peer, const std::string& from);
  // Queues what a read brought and runs the next share.
  void HandleFramed(const TLineFramer::TResult& framed, const std::string& peer, const std::string& from);
  virtual uint32_t LinkNow() const = 0;
  std::string WithAppended(const std::string& text) const;
  void AddSentLine(const std::string& data);
  static std::string TimeStamp();
  void Push(std::deque<std::string>& list, std::string line);

  TKEL_RemoteCommands_Manager* manager_;
  TKEL_RemoteCommand_InputsPreset* preset_ = nullptr;
  std::string presetName_;
  std::string pending_;

 private:
  struct TQueuedText {
    std::string Text, Peer, From;
  };
  void Enqueue(const std::string& text, const std::string& peer, const std::string& from);
  void DispatchShare();
  void NoteDrops();

  std::deque<std::string> incoming_, sent_, messages_;
  std::deque<TQueuedText> queue_;
  size_t queuedBytes_ = 0;
  bool dispatching_ = false;
  bool sharePosted_ = false;
  std::unique_ptr<QObject> shareContext_;  // the next share's posted call dies with the link
  uint64_t droppedTotal_ = 0;
  uint64_t droppedUnnoted_ = 0;
  std::string droppedPeer_;
  bool dropNoted_ = false;
  uint32_t lastDropNote_ = 0;
  uint32_t listsChanged_ = 0;
  int32_t receivedCount_ = 0;
  int32_t appendIndex_ = 0;
};

class TTCPIPCommandServer : public TTCPIPCommandLink {
 public:
  static constexpr const char* SettingsSection = "MOX_TCPIP_Server";

  explicit TTCPIPCommandServer(TKEL_RemoteCommands_Manager* manager, TSocketTickSource tick = {});
  ~TTCPIPCommandServer() override;

  TSimpleTCPServer Server;

  void LoadSettings();
  void SaveSettings();
  void SetServerEnabled(bool enabled);
  // Nothing while not listening.
  void SendData(const std::string& text);

 protected:
  uint32_t LinkNow() const override { return Server.Now(); }
};

class TTCPIPCommandClient : public TTCPIPCommandLink {
 public:
  static constexpr const char* SettingsSection = "MOX_TCPIP_Client";
  static constexpr uint32_t ConnectRetryMS = 5000;

  explicit TTCPIPCommandClient(TKEL_RemoteCommands_Manager* manager, TSocketTickSource tick = {});
  ~TTCPIPCommandClient() override;

  TSimpleTCPClient Client;

  void LoadSettings();
  void SaveSettings();
  void SetClientEnabled(bool enabled);
  bool ClientEnabled() const { return Client.AutoTryReconnect; }
  // From the periodic update: a lost or refused connection is tried again every 5 s.
  void IdleUpdate(uint32_t nowMs);
  // Nothing while not connected.
  void SendData(const std::string& text);
  uint32_t NextConnectAttemptTick() const { return nextConnectAttempt_; }

 protected:
  uint32_t LinkNow() const override { return Client.Now(); }

 private:
  uint32_t nextConnectAttempt_ = 0;
};
