#pragma once
// The tool window "MOX-NET Client": the client frame with its connection settings, the
// connection and sync state, and the download state. The work is the client's
// (network/moxnet); the window drives it from its periodic update and shows its state.
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "network/moxnet/MOX_LAN_Client.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QScrollBar;

class TFrame_MOXLANClient : public QWidget {
 public:
  TFrame_MOXLANClient(QWidget* parent, TMOXLANClient& client);

  // Refills the controls from the client (the window's periodic update).
  void UpdateControls();
  TMOXLANClient& Client() { return client_; }
  // The host box's list: the network neighbourhood's computer names when it has none (only
  // while enabled unless forced); an empty host then takes the first.
  void FillHostList(bool force);
  // Scans the neighbourhood again; the host box lists what it found.
  void RescanNeighbourhood();
  // The wheel over the window: the vertical bar, with Shift the horizontal one, moved by
  // a sixth of the wheel's delta; true when it moved.
  static bool ScrollByWheel(QScrollBar* vertical, QScrollBar* horizontal, bool shift, int wheelDelta);

  QGroupBox* GroupBox_MOXLANClient = nullptr;
  QCheckBox* CheckBox_ClientEnabled = nullptr;
  QCheckBox* CheckBox_ClientConnected = nullptr;
  QComboBox* ComboBox_Host = nullptr;
  QComboBox* ComboBox_Port = nullptr;
  QComboBox* ComboBox_ClientName = nullptr;
  QLabel* Label_Status = nullptr;
  QLabel* Label_ServerToLocalTimeDiffMS = nullptr;
  QLabel* Label_ClientSyncState = nullptr;
  QLabel* Label_DownloadStatus = nullptr;
  QLabel* Label_DownloadInformation = nullptr;
  QProgressBar* ProgressBar_Download = nullptr;
  QLineEdit* Edit_Path_MOXLANClientProjectsSET = nullptr;
  QPushButton* Button_Change_MOX_NET_Path = nullptr;

 private:
  void EnabledClicked(bool on);
  void TakeHost();
  void TakePort();
  void TakeName();
  void TakePath();

  TMOXLANClient& client_;
  bool updating_ = false;
};

class TForm_MOX_NETClient : public TFormMOXToolsWindow {
 public:
  static constexpr uint32_t CaptionRefreshMS = 5000;

  TForm_MOX_NETClient(IMoxNetClientHost& host, TSocketTickSource tick);
  ~TForm_MOX_NETClient() override;

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }
  bool IsClientEnabled() const { return client_->IsClientEnabled(); }
  bool IsConnectedAndAccepted() const { return client_->IsConnectedAndAccepted(); }
  bool DownloadFileFromServer(std::string& fileName, uint32_t timeoutMs, bool foundLocally, bool forceDownload) {
    return client_->DownloadFileFromServer(fileName, timeoutMs, foundLocally, forceDownload);
  }
  bool SendClientStatusInfos(const std::string& text) { return client_->SendClientStatusInfos(text); }
  void SaveSettingsAndDisconnect() { client_->SaveSettingsAndDisconnect(); }
  TMOXLANClient& Client() { return *client_; }
  // This machine's client role, as the engine and the main window ask it.
  TMoxNetClientRole& Role() { return role_; }
  TFrame_MOXLANClient* Frame() const { return frame_; }

 private:
  std::unique_ptr<TMOXLANClient> client_;
  TMoxNetClientRole role_;
  TFrame_MOXLANClient* frame_ = nullptr;
  QWidget* baseContent_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  uint32_t captionDeadline_ = 0;
};
