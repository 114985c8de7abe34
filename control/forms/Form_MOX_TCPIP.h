#pragma once
// The tool windows "TCP/IP Server" and "TCP/IP Client": settings of their socket, the
// lines that arrive (and how they were taken), what was sent, the connection messages,
// sending typed text with a chosen ending, and the input preset editor. The work is done
// by their command links; the windows show it in their periodic update.
#include <memory>
#include <string>

#include "control/remote/RemoteCommandsPeers.h"
#include "control/remote/TCPIP_CommandLinks.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTabWidget;
class TFrame_KEL_CommandsInputsPreset;

class TFormMOXTCPIPWindow : public TFormMOXToolsWindow {
 public:
  TFormMOXTCPIPWindow(const std::string& name, const std::string& caption, TTCPIPCommandLink& link);
  ~TFormMOXTCPIPWindow() override;

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  virtual void SendData(const std::string& text) = 0;

  QComboBox* ComboBox_Host = nullptr;
  QLineEdit* Edit_Port = nullptr;
  QCheckBox* CheckBox_Enabled = nullptr;
  QCheckBox* CheckBox_Connected = nullptr;
  QCheckBox* CheckBox_UDP = nullptr;
  QTabWidget* PageControl = nullptr;
  QLineEdit* Edit_DataToSend = nullptr;
  QComboBox* ComboBox_AppendToSendData = nullptr;
  QListWidget* ListBox_DataToSend = nullptr;
  QListWidget* ListBox_IncomingData = nullptr;
  QListWidget* ListBox_Messages = nullptr;
  QSplitter* Splitter = nullptr;
  TFrame_KEL_CommandsInputsPreset* Frame_InputsPreset = nullptr;

 protected:
  void SaveSplitter(const char* section);
  void LoadSplitter(const char* section);
  void SetCaptionOnce(const std::string& caption);
  void Edit_PortExit();

 private:
  TTCPIPCommandLink& link_;
  uint32_t shownLists_ = ~0u;
  std::string shownCaption_;
};

class TFormMOXTCPIPServer : public TFormMOXTCPIPWindow {
 public:
  explicit TFormMOXTCPIPServer(TKEL_RemoteCommands_Manager* manager);
  ~TFormMOXTCPIPServer() override;

  TTCPIPCommandServer& Link() { return server_; }
  void FormCreate();
  void SaveSettings() override;
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void SendData(const std::string& text) override { server_.SendData(text); }

 private:
  TTCPIPCommandServer server_;
};

class TFormMOXTCPIPClient : public TFormMOXTCPIPWindow {
 public:
  explicit TFormMOXTCPIPClient(TKEL_RemoteCommands_Manager* manager);
  ~TFormMOXTCPIPClient() override;

  TTCPIPCommandClient& Link() { return client_; }
  void FormCreate();
  void SaveSettings() override;
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void SendData(const std::string& text) override { client_.SendData(text); }

 private:
  TTCPIPCommandClient client_;
};

// What the dot-commands send through: the two windows' links (either may be missing).
class TTCPIPWindowsPeer : public IRemoteTCPIP {
 public:
  TTCPIPCommandClient* Client = nullptr;
  TTCPIPCommandServer* Server = nullptr;
  void ClientSendData(const std::string& text) override {
    if (Client) Client->SendData(text);
  }
  void ServerSendData(const std::string& text) override {
    if (Server) Server->SendData(text);
  }
};
