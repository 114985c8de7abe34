#pragma once
// The tool window "MOX-NET Server": the server frame with its settings, the local-screen
// group, the client list with one panel per client entry and the "ALL" column, and the head
// dialog. The work is the server's (network/moxnet); the window drives it from its periodic
// update and shows its state. The rest of the program reaches the server through Server().
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/moxnet/MOX_LAN_Server.h"
#include "ui/Form_MOX.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TOutputMultiheadEditorFrame;

// One client entry's row.
class TFrame_MOXLANServerConnection : public QWidget {
 public:
  TFrame_MOXLANServerConnection(QWidget* panel, TMOXLANServerCustomClientsListItem* entry);

  void UpdateFromEntry();
  void UpdateFromComponent();
  TMOXLANServerClientsListItem* Entry() const { return entry_; }

  QComboBox* ComboBox_Client_Name = nullptr;
  QLineEdit* Edit_Host_IP = nullptr;
  QSpinBox* MouseUpDownEdit_Delay = nullptr;
  QPushButton* Button_HeadConfig = nullptr;
  QCheckBox* CheckBox_Selected = nullptr;
  QCheckBox* CheckBox_Connected = nullptr;
  QCheckBox* CheckBox_Enabled = nullptr;
  QCheckBox* CheckBox_SameProjectAsServer = nullptr;
  QCheckBox* CheckBox_MOXNETEditing = nullptr;
  QCheckBox* CheckBox_SyncMEDIA = nullptr;
  QPushButton* Button_ForceClientToRequestUpdateOfProjectFiles = nullptr;
  QCheckBox* CheckBox_SyncToPCClock = nullptr;
  QCheckBox* CheckBox_Fullscreen = nullptr;
  QComboBox* ComboBox_ClientFullscreenReolution = nullptr;
  QLineEdit* MouseUpDownEdit_FullscreenRefreshrate = nullptr;
  QCheckBox* CheckBox_StretchScreen = nullptr;
  QCheckBox* CheckBox_ShowInfos = nullptr;
  QCheckBox* CheckBox_BlackScreen = nullptr;
  QPushButton* Button_ClientReloadObjects = nullptr;
  QLabel* Label_Ping = nullptr;

 private:
  void SetName(const std::string& name);
  void SetHost(const std::string& host);

  TMOXLANServerClientsListItem* entry_;
  bool updating_ = false;
};

// The head-assignment dialog of one entry.
class TForm_MOX_LAN_Server_ClientHeadConfigurator : public TFormMOXDialog {
 public:
  explicit TForm_MOX_LAN_Server_ClientHeadConfigurator(QWidget* parent = nullptr);
  void SetEntry(TMOXLANServerCustomClientsListItem* entry);
  void Rebuild();

  QLabel* Label_ModeDescription = nullptr;
  QSpinBox* SpinEdit_NumHeads = nullptr;
  QWidget* Panel_HeadsList = nullptr;
  QPushButton* Button1 = nullptr;
  std::vector<QSpinBox*> HeadRows;  // the rows' SpinEdit_AssignedHead

 private:
  void HeadsChanged();
  TMOXLANServerCustomClientsListItem* entry_ = nullptr;
  bool rebuilding_ = false;
};

class TMOX_LAN_Server_ClientHeadConfigurator {
 public:
  // True when closed with OK.
  static bool Execute(TMOXLANServerCustomClientsListItem* entry);
};

class TFrame_MOXLANServer : public QWidget {
 public:
  TFrame_MOXLANServer(QWidget* parent, TMOXLANServer& server);

  // Refills the controls from the server (the window's periodic update).
  void UpdateFromServer();
  void RebuildPanels();
  TMOXLANServer& Server() { return server_; }
  const std::vector<TFrame_MOXLANServerConnection*>& Panels() const { return panels_; }

  QCheckBox* CheckBox_ServerEnabled = nullptr;
  QLineEdit* Edit_Host = nullptr;
  QComboBox* ComboBox_Port = nullptr;
  QLabel* Label_Status = nullptr;
  QCheckBox* CheckBox_ServerConnected = nullptr;
  QCheckBox* CheckBox_MultiheadPreview = nullptr;
  QPushButton* Button_MultiheadPreview_Heads = nullptr;
  QCheckBox* CheckBox_MultiheadPreviewALLHeads = nullptr;
  QCheckBox* CheckBox_SimulateMultiheadInWindowedMode = nullptr;
  QCheckBox* CheckBox_LocalScreen_PreviewMode = nullptr;
  QTabWidget* PageControl = nullptr;
  // Its "Multihead" tab; none while the program has not installed the output frames.
  TOutputMultiheadEditorFrame* Frame_MultiheadEditor1 = nullptr;
  QPushButton* Button_Client_Add = nullptr;
  QPushButton* Button_DeleteSelected = nullptr;
  QCheckBox* CheckBox_MOXNET_LiveEditing = nullptr;
  QCheckBox* CheckBox_ALL_Enabled = nullptr;
  QCheckBox* CheckBox_ALL_Selected = nullptr;
  QCheckBox* CheckBox_ALL_SameProject = nullptr;
  QCheckBox* CheckBox_ALL_MOXNETEditing = nullptr;
  QCheckBox* CheckBox_ALL_MediaSync = nullptr;
  QCheckBox* CheckBox_ALL_SyncToPCClock = nullptr;
  QCheckBox* CheckBox_ALL_Fullscreen = nullptr;
  QCheckBox* CheckBox_ALL_StretchToExtents = nullptr;
  QCheckBox* CheckBox_ALL_InfoMode = nullptr;
  QCheckBox* CheckBox_ALL_BlackScreenMode = nullptr;
  QPushButton* Button_ForceAllClientsToRequestUpdateOfProjectFiles = nullptr;
  QPushButton* Button_ReloadObjectsALL = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCheckBox* AddAllBox(QWidget* row, const char* name, const char* hint, bool TMOXLANServerClientsListItem::*field);
  void UpdateAllBoxes();
  // Places the header's boxes and labels over the first row's columns.
  void AlignHeader();
  struct THeaderColumn {
    QWidget* Widget;
    QWidget* (*Under)(TFrame_MOXLANServerConnection&);
  };
  QWidget* header_ = nullptr;
  std::vector<THeaderColumn> headerColumns_;

  TMOXLANServer& server_;
  QWidget* clientsPanel_ = nullptr;
  QVBoxLayout* clientsLayout_ = nullptr;
  std::vector<TFrame_MOXLANServerConnection*> panels_;
  struct TAllBox {
    QCheckBox* Box;
    bool TMOXLANServerClientsListItem::*Field;
  };
  std::vector<TAllBox> allBoxes_;
  bool updating_ = false;
};

class TForm_MOX_NETServer : public TFormMOXToolsWindow {
 public:
  static constexpr uint32_t CaptionRefreshMS = 5000;

  TForm_MOX_NETServer(IMoxNetServerHost& host, TSocketTickSource tick);
  ~TForm_MOX_NETServer() override;

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void SaveSettingsAndStop() { server_->SaveSettingsAndStop(); }
  TMOXLANServer& Server() { return *server_; }
  TFrame_MOXLANServer* Frame() const { return frame_; }
  // "LAN_Server_Current": the clients' heads, edited on the "Multihead" tab.
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager() const { return presets_.get(); }
  // Before the renderer goes: the clients' current preset is saved while its warps and masks
  // are still there, and the presets let go of them.
  void LetRendererGo();

 private:
  std::unique_ptr<TKEL_MultiAdapterPresentationConfiguration_Preset_Manager> presets_;
  bool presetsSaved_ = false;
  std::unique_ptr<TMOXLANServer> server_;
  TFrame_MOXLANServer* frame_ = nullptr;
  QWidget* baseContent_ = nullptr;
  uint32_t captionDeadline_ = 0;
  bool applyingPresetEdits_ = false;
};
