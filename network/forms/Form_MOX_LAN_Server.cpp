/*
 * Shows the server's client list as rows of controls, with a header that switches a setting for
 * all clients, a dialog for assigning heads, and the window that drives it all. Edits go straight
 * into the list entries or the server, and the periodic IdleUpdate first ticks the server and then
 * copies its state back into the controls. Rows hold pointers to entries they do not own, so
 * RebuildPanels makes them anew as soon as the list's entries or their order differ. Flags such as
 * updating_ and rebuilding_ stop a refill from being taken as an edit.
 */
#include "network/forms/Form_MOX_LAN_Server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/Form_MehrspurEditor.h"
#include "editor/OutputSettingsFrames.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KEL_Exceptions.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

namespace {

QString QText(const std::string& s) { return QString::fromStdString(s); }

// The name is the object name and not visible; text is the caption. The boxes in the client rows
// have an empty caption and are explained only by their tooltip.
QCheckBox* Box(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  if (hint) box->setToolTip(hint);
  return box;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // A rough width from the length of the caption, 9 pixels for each character plus 12, but at
  // least 24. "U" would give 21 and gets 24; "Delete" gives 66.
  b->setMaximumWidth(std::max(24, int(std::strlen(text)) * 9 + 12));
  return b;
}

// Safe to use for a refill because the boxes in this file are connected to clicked, which
// setChecked does not emit. Connecting one to toggled would make each refill look like an edit.
void ShowChecked(QCheckBox* box, bool on) {
  if (box->isChecked() != on) box->setChecked(on);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Client panel

TFrame_MOXLANServerConnection::TFrame_MOXLANServerConnection(QWidget* panel, TMOXLANServerCustomClientsListItem* entry)
    : QWidget(panel), entry_(dynamic_cast<TMOXLANServerClientsListItem*>(entry)) {
  // The cast in the initializer list gives null both for a null entry and for one of another type,
  // so either ends here, before a control is built. After this line entry_ is never null in this
  // class.
  if (!entry_) throw EKELException("TFrame_MOXLANServerConnection.Create called with wrong parameter");
  setMinimumSize(827, 30);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(3);
  ComboBox_Client_Name = new QComboBox(this);
  ComboBox_Client_Name->setObjectName("ComboBox_Client_Name");
  ComboBox_Client_Name->setEditable(true);
  ComboBox_Client_Name->setMinimumWidth(110);
  Edit_Host_IP = new QLineEdit(this);
  Edit_Host_IP->setObjectName("Edit_Host_IP");
  Edit_Host_IP->setMinimumWidth(95);
  MouseUpDownEdit_Delay = new QSpinBox(this);
  MouseUpDownEdit_Delay->setObjectName("MouseUpDownEdit_Delay");
  // The delay may be negative; the range is 100 seconds either way.
  MouseUpDownEdit_Delay->setRange(-100000, 100000);
  MouseUpDownEdit_Delay->setToolTip("Delay (ms)");
  Button_HeadConfig = Button(this, "Button_HeadConfig", "Head(s)");
  Button_HeadConfig->setMaximumWidth(90);
  CheckBox_Selected = Box(this, "CheckBox_Selected", "", "Selected (for deletion)");
  CheckBox_Connected = Box(this, "CheckBox_Connected", "", "Connected");
  // Shows a state and takes no input, so it is also absent from the boxes connected below.
  CheckBox_Connected->setEnabled(false);
  CheckBox_Enabled = Box(this, "CheckBox_Enabled", "", "Enabled");
  CheckBox_SameProjectAsServer = Box(this, "CheckBox_SameProjectAsServer", "", "Same project as server");
  CheckBox_MOXNETEditing = Box(this, "CheckBox_MOXNETEditing", "", "NET editing");
  CheckBox_SyncMEDIA = Box(this, "CheckBox_SyncMEDIA", "", "Media sync");
  Button_ForceClientToRequestUpdateOfProjectFiles = Button(this, "Button_ForceClientToRequestUpdateOfProjectFiles", "U");
  CheckBox_SyncToPCClock = Box(this, "CheckBox_SyncToPCClock", "", "Sync to PC clock");
  CheckBox_Fullscreen = Box(this, "CheckBox_Fullscreen", "", "Fullscreen");
  ComboBox_ClientFullscreenReolution = new QComboBox(this);
  ComboBox_ClientFullscreenReolution->setObjectName("ComboBox_ClientFullscreenReolution");
  ComboBox_ClientFullscreenReolution->setMinimumWidth(110);
  MouseUpDownEdit_FullscreenRefreshrate = new QLineEdit(this);
  MouseUpDownEdit_FullscreenRefreshrate->setObjectName("MouseUpDownEdit_FullscreenRefreshrate");
  MouseUpDownEdit_FullscreenRefreshrate->setMaximumWidth(40);
  MouseUpDownEdit_FullscreenRefreshrate->setToolTip("Refresh rate (Hz)");
  CheckBox_StretchScreen = Box(this, "CheckBox_StretchScreen", "", "Stretch to extents");
  CheckBox_ShowInfos = Box(this, "CheckBox_ShowInfos", "", "Show infos");
  CheckBox_BlackScreen = Box(this, "CheckBox_BlackScreen", "", "BLACK screen");
  Button_ClientReloadObjects = Button(this, "Button_ClientReloadObjects", "R");
  Label_Ping = new QLabel(this);
  Label_Ping->setObjectName("Label_Ping");
  Label_Ping->setTextFormat(Qt::PlainText);  // what a peer reported is shown as plain text
  for (QWidget* w : std::initializer_list<QWidget*>{
           ComboBox_Client_Name, Edit_Host_IP, MouseUpDownEdit_Delay, Button_HeadConfig, CheckBox_Selected,
           CheckBox_Connected, CheckBox_Enabled, CheckBox_SameProjectAsServer, CheckBox_MOXNETEditing,
           CheckBox_SyncMEDIA, Button_ForceClientToRequestUpdateOfProjectFiles, CheckBox_SyncToPCClock,
           CheckBox_Fullscreen, ComboBox_ClientFullscreenReolution, MouseUpDownEdit_FullscreenRefreshrate,
           CheckBox_StretchScreen, CheckBox_ShowInfos, CheckBox_BlackScreen, Button_ClientReloadObjects})
    row->addWidget(w);
  row->addWidget(Label_Ping, 1);

  // One handler serves all these boxes, since UpdateFromComponent reads the whole row. It hangs on
  // clicked, so the setChecked calls of UpdateFromEntry do not come back as edits.
  for (QCheckBox* b : {CheckBox_Selected, CheckBox_Enabled, CheckBox_SameProjectAsServer, CheckBox_MOXNETEditing,
                       CheckBox_SyncMEDIA, CheckBox_SyncToPCClock, CheckBox_Fullscreen, CheckBox_StretchScreen,
                       CheckBox_ShowInfos, CheckBox_BlackScreen})
    QObject::connect(b, &QCheckBox::clicked, this, [this] { UpdateFromComponent(); });
  QObject::connect(Edit_Host_IP, &QLineEdit::editingFinished, this, [this] { UpdateFromComponent(); });
  QObject::connect(ComboBox_Client_Name->lineEdit(), &QLineEdit::editingFinished, this, [this] { UpdateFromComponent(); });
  QObject::connect(MouseUpDownEdit_Delay, &QSpinBox::editingFinished, this, [this] { UpdateFromComponent(); });
  QObject::connect(Button_HeadConfig, &QPushButton::clicked, this, [this] {
    // The dialog writes into the entry while it is open, so its result is not needed here.
    // HeadConfigDue is reset and the row refreshed however the dialog was closed.
    TMOX_LAN_Server_ClientHeadConfigurator::Execute(entry_);
    entry_->HeadConfigDue = 0;
    UpdateFromEntry();
  });
  QObject::connect(Button_ForceClientToRequestUpdateOfProjectFiles, &QPushButton::clicked, this, [this] {
    // Flips the flag rather than setting it: a second click while it is still on turns it off
    // again.
    if (entry_->IsConnected() && entry_->SameProjectAsServer) entry_->ForceFilesUpdate = !entry_->ForceFilesUpdate;
  });
  QObject::connect(Button_ClientReloadObjects, &QPushButton::clicked, this, [this] {
    if (entry_->IsConnected()) entry_->ReloadObjects = !entry_->ReloadObjects;
  });
  QObject::connect(ComboBox_ClientFullscreenReolution, &QComboBox::activated, this, [this](int index) {
    // A list text starts with the mode number and a colon. From "12: 1024x768" the part before the
    // first colon gives mode 12. A text without a colon, with nothing before it, or with a front
    // part that does not parse leaves the selection as it was.
    const std::string text = ComboBox_ClientFullscreenReolution->itemText(index).toStdString();
    const size_t colon = text.find(':');
    int32_t mode = 0;
    if (colon != std::string::npos && colon > 0 && moxnet::ParseInt32(text.substr(0, colon), mode))
      entry_->SelectedResolution = mode;
  });
  QObject::connect(MouseUpDownEdit_FullscreenRefreshrate, &QLineEdit::editingFinished, this, [this] {
    const std::string text = MouseUpDownEdit_FullscreenRefreshrate->text().toStdString();
    int32_t hz = 0;
    // The rate is kept as typed text, but only for a served client and only if it parses to 0 or
    // more; "-5" or "abc" leaves the entry unchanged.
    if (entry_->IsServed() && moxnet::ParseInt32(text, hz) && hz >= 0) entry_->RefreshRateText = text;
  });
  UpdateFromEntry();
}

// Copies the entry into the controls, the opposite way to UpdateFromComponent. Both return at once
// while updating_ is set, so a signal raised during the refill cannot write half-filled controls
// back into the entry.
void TFrame_MOXLANServerConnection::UpdateFromEntry() {
  if (updating_) return;
  updating_ = true;
  TMOXLANServerClientsListItem& e = *entry_;
  CheckBox_Connected->setChecked(e.IsConnected());
  const std::vector<std::pair<QCheckBox*, bool>> boxes = {
      {CheckBox_Selected, e.Selected},         {CheckBox_Enabled, e.Enabled},
      {CheckBox_SameProjectAsServer, e.SameProjectAsServer}, {CheckBox_MOXNETEditing, e.MOXNetEditing},
      {CheckBox_SyncMEDIA, e.MediaSync},       {CheckBox_SyncToPCClock, e.SyncToPCClockMode},
      {CheckBox_Fullscreen, e.Fullscreen},     {CheckBox_StretchScreen, e.StretchToExtentsMode},
      {CheckBox_ShowInfos, e.ShowInfos},       {CheckBox_BlackScreen, e.BlackScreen}};
  for (const auto& [box, on] : boxes) ShowChecked(box, on);
  // The status is blank only when the ping is negative and there is no connection. A connected
  // client without a ping value still shows its text, and so does an unconnected one whose ping is
  // 0 or more.
  const std::string status = e.Ping < 0 && !e.IsConnected() ? std::string() : e.StatusText;
  if (Label_Ping->text().toStdString() != status) {
    Label_Ping->setText(QText(status));
    Label_Ping->setToolTip(QText(status));
  }
  // Host, delay and name are skipped while their control has the focus, so a periodic refill does
  // not destroy an edit in progress.
  if (!Edit_Host_IP->hasFocus() && Edit_Host_IP->text().toStdString() != e.Host) Edit_Host_IP->setText(QText(e.Host));
  if (!MouseUpDownEdit_Delay->hasFocus() && MouseUpDownEdit_Delay->value() != e.Delay) MouseUpDownEdit_Delay->setValue(e.Delay);
  if (!ComboBox_Client_Name->hasFocus() && ComboBox_Client_Name->currentText().toStdString() != e.Name)
    ComboBox_Client_Name->setEditText(QText(e.Name));
  const bool connected = e.IsConnected();
  // Name and host are fixed during a connection; UpdateFromComponent leaves both out in the same
  // case.
  ComboBox_Client_Name->setEnabled(!connected);
  Edit_Host_IP->setEnabled(!connected);
  // A forced update of project files needs a served client that shares the server's project and
  // has media sync on.
  Button_ForceClientToRequestUpdateOfProjectFiles->setEnabled(e.SameProjectAsServer && e.MediaSync && e.IsServed());
  Button_ClientReloadObjects->setEnabled(e.IsServed());
  // The list is filled again when its length differs from the box's, and not while the user is in
  // the box. Selecting the index from code does not emit activated, so SelectedResolution is not
  // changed by it.
  if (!ComboBox_ClientFullscreenReolution->hasFocus() && int(e.Resolutions.size()) != ComboBox_ClientFullscreenReolution->count()) {
    ComboBox_ClientFullscreenReolution->clear();
    for (const auto& r : e.Resolutions) ComboBox_ClientFullscreenReolution->addItem(QText(r));
    ComboBox_ClientFullscreenReolution->setCurrentIndex(e.ResolutionIndex);
  }
  // As long as the client has reported no rate, whatever was typed stays in the box.
  if (!MouseUpDownEdit_FullscreenRefreshrate->hasFocus() && !e.ReportedRefreshRate.empty() &&
      MouseUpDownEdit_FullscreenRefreshrate->text().toStdString() != e.ReportedRefreshRate)
    MouseUpDownEdit_FullscreenRefreshrate->setText(QText(e.ReportedRefreshRate));
  // The button has room for the short form only; the tooltip carries the long one.
  Button_HeadConfig->setText(QText(e.GetHeadAssignmentText(true)));
  Button_HeadConfig->setToolTip(QText(e.GetHeadAssignmentText(false)));
  updating_ = false;
}

// The name is stored without decoration and in upper case, so the box may show another text than
// was typed after the next refill.
void TFrame_MOXLANServerConnection::SetName(const std::string& name) {
  entry_->Name = UpperCase(TMOX_LANConnectionManager::StripDecoration(name));
}

void TFrame_MOXLANServerConnection::SetHost(const std::string& host) {
  TMOX_LANConnectionManager& manager = GetLANConnectionManager();
  // The entry may be in no list, and the list may have no frame; either counts as a disabled
  // server. Names are looked up only while the server is enabled, otherwise the text is stored as
  // typed.
  const bool enabled = entry_->List && entry_->List->Frame() && entry_->List->Frame()->IsServerEnabled();
  const std::string resolved = enabled ? manager.GetIPForComputerName(host) : host;
  // The remembered host is exchanged only if the stored one matches neither the typed nor the
  // resolved text. Without the second test, an entry stored by name would count as a new host as
  // soon as its name is resolved to an address.
  if (!SameTextLocked(resolved, entry_->Host) && !SameTextLocked(host, entry_->Host)) {
    manager.ForgetRememberedHost(entry_->Host);
    manager.AddRememberedHost(host);
  }
  entry_->Host = resolved;
  if (entry_->List) entry_->List->Resort();
}

// Any edit in the row writes the whole row, not just the control that changed. Clicking a box of
// an unconnected client therefore also stores its host and name again, with the name lookup that
// SetHost may do.
void TFrame_MOXLANServerConnection::UpdateFromComponent() {
  if (updating_) return;
  TMOXLANServerClientsListItem& e = *entry_;
  e.Selected = CheckBox_Selected->isChecked();
  e.Enabled = CheckBox_Enabled->isChecked();
  e.SameProjectAsServer = CheckBox_SameProjectAsServer->isChecked();
  e.MOXNetEditing = CheckBox_MOXNETEditing->isChecked();
  e.MediaSync = CheckBox_SyncMEDIA->isChecked();
  e.SyncToPCClockMode = CheckBox_SyncToPCClock->isChecked();
  e.Fullscreen = CheckBox_Fullscreen->isChecked();
  e.StretchToExtentsMode = CheckBox_StretchScreen->isChecked();
  e.ShowInfos = CheckBox_ShowInfos->isChecked();
  // Black screen goes through its setter, as it does in AddAllBox, while the other settings are
  // plain fields.
  e.SetBlackScreen(CheckBox_BlackScreen->isChecked());
  // The host and name boxes are disabled during a connection, and what they show must not replace
  // the values the connection belongs to.
  if (!e.IsConnected()) {
    SetHost(Edit_Host_IP->text().toStdString());
    SetName(ComboBox_Client_Name->currentText().toStdString());
  }
  e.Delay = MouseUpDownEdit_Delay->value();
}

// ---------------------------------------------------------------------------------------
// Head dialog

TForm_MOX_LAN_Server_ClientHeadConfigurator::TForm_MOX_LAN_Server_ClientHeadConfigurator(QWidget* parent)
    : TFormMOXDialog(parent) {
  setWindowTitle("Head configuration");
  auto* layout = new QVBoxLayout(this);
  Label_ModeDescription = new QLabel("Mode?", this);
  Label_ModeDescription->setObjectName("Label_ModeDescription");
  SpinEdit_NumHeads = new QSpinBox(this);
  SpinEdit_NumHeads->setObjectName("SpinEdit_NumHeads");
  SpinEdit_NumHeads->setRange(0, TMOXLANServerClientsListItem::MaxHeads);
  // Set before the handler below is connected, so it changes no entry; Rebuild puts the real count
  // in its place.
  SpinEdit_NumHeads->setValue(1);
  Panel_HeadsList = new QWidget(this);
  Panel_HeadsList->setObjectName("Panel_HeadsList");
  // A layout created with a widget as its parent installs itself there and belongs to it, so no
  // pointer is kept. Rebuild reaches it through layout().
  new QVBoxLayout(Panel_HeadsList);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  layout->addWidget(Label_ModeDescription);
  layout->addWidget(SpinEdit_NumHeads);
  layout->addWidget(Panel_HeadsList, 1);
  layout->addWidget(Button1);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(SpinEdit_NumHeads, &QSpinBox::valueChanged, this, [this](int value) {
    // The signal valueChanged also fires for values set from code. The tests drop those made
    // during Rebuild, those without an entry, and a count that already matches the rows.
    if (rebuilding_ || !entry_ || value == int(HeadRows.size())) return;
    entry_->SetHeadCount(value);
    HeadsChanged();
    Rebuild();
  });
}

// The entry is not owned and must live as long as the dialog shows it. Null is allowed: the dialog
// then has no rows and the description "?".
void TForm_MOX_LAN_Server_ClientHeadConfigurator::SetEntry(TMOXLANServerCustomClientsListItem* entry) {
  entry_ = entry;
  Rebuild();
}

// An entry with a server frame tells that frame, which looks after all heads; one without has just
// its own HeadConfigDue reset. A null entry or one of another type does nothing.
void TForm_MOX_LAN_Server_ClientHeadConfigurator::HeadsChanged() {
  if (auto* e = dynamic_cast<TMOXLANServerClientsListItem*>(entry_)) {
    if (e->ServerFrame)
      e->ServerFrame->NotifyMultiheadConfigChanged();
    else
      e->HeadConfigDue = 0;
  }
}

// Brings the rows in line with the entry by removing or adding only the difference, so rows that
// stay keep their widgets. From three heads to one, the rows 2 and 1 go and row 0 remains.
// rebuilding_ is set throughout, because filling the spin boxes fires their handlers.
void TForm_MOX_LAN_Server_ClientHeadConfigurator::Rebuild() {
  if (rebuilding_) return;
  rebuilding_ = true;
  const int count = entry_ ? entry_->GetHeadCount() : 0;
  while (int(HeadRows.size()) > count) {
    // The spin box's parent is the group box; deleting that takes the label and the spin box with
    // it and removes the row from the layout. Rows go from the back, so the index each remaining
    // handler captured still fits.
    delete HeadRows.back()->parentWidget();
    HeadRows.pop_back();
  }
  while (int(HeadRows.size()) < count) {
    const int index = int(HeadRows.size());
    auto* group = new QGroupBox(QText("Client-head [" + std::to_string(index) + "]"), Panel_HeadsList);
    group->setObjectName("GroupBox_Head");
    auto* row = new QHBoxLayout(group);
    row->addWidget(new QLabel("assigned to local-head:", group));
    auto* spin = new QSpinBox(group);
    spin->setObjectName("SpinEdit_AssignedHead");
    spin->setRange(0, TMOXLANServerClientsListItem::MaxHeads);
    row->addWidget(spin);
    Panel_HeadsList->layout()->addWidget(group);
    QObject::connect(spin, &QSpinBox::valueChanged, this, [this, index](int value) {
      // Ignores values set by Rebuild, a row whose head the entry no longer has, and a value the
      // entry already holds.
      if (rebuilding_ || !entry_ || index >= entry_->GetHeadCount() || entry_->GetHeadAssignment(index) == value) return;
      entry_->SetHeadAssignment(index, value);
      HeadsChanged();
      Rebuild();
    });
    HeadRows.push_back(spin);
  }
  for (int i = 0; i < count; ++i) HeadRows[size_t(i)]->setValue(entry_->GetHeadAssignment(i));
  Label_ModeDescription->setText(entry_ ? QText(entry_->GetHeadAssignmentText(false)) : "?");
  SpinEdit_NumHeads->setValue(count);
  rebuilding_ = false;
}

// Head changes are written to the entry as they are made, so closing the dialog in another way
// than OK does not take them back. The result only tells whether OK was used.
bool TMOX_LAN_Server_ClientHeadConfigurator::Execute(TMOXLANServerCustomClientsListItem* entry) {
  auto dialog = std::make_unique<TForm_MOX_LAN_Server_ClientHeadConfigurator>();
  dialog->SetEntry(entry);
  return dialog->ShowModal() == mrOk;
}

// ---------------------------------------------------------------------------------------
// Server frame

TFrame_MOXLANServer::TFrame_MOXLANServer(QWidget* parent, TMOXLANServer& server) : QWidget(parent), server_(server) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* serverBox = new QGroupBox("MOX-NET Server", this);
  serverBox->setObjectName("GroupBox_Server");
  auto* top = new QHBoxLayout(serverBox);
  CheckBox_ServerEnabled = Box(serverBox, "CheckBox_ServerEnabled", "Enabled");
  Edit_Host = new QLineEdit(serverBox);
  Edit_Host->setObjectName("Edit_Host");
  Edit_Host->setReadOnly(true);
  ComboBox_Port = new QComboBox(serverBox);
  ComboBox_Port->setObjectName("ComboBox_Port");
  ComboBox_Port->setEditable(true);
  // A first value until UpdateFromServer shows the server's own port text.
  ComboBox_Port->setEditText("47001");
  Label_Status = new QLabel("OK", serverBox);
  Label_Status->setObjectName("Label_Status");
  Label_Status->setTextFormat(Qt::PlainText);
  CheckBox_ServerConnected = Box(serverBox, "CheckBox_ServerConnected", "Connected");
  CheckBox_ServerConnected->setEnabled(false);
  top->addWidget(CheckBox_ServerEnabled);
  top->addWidget(new QLabel("Host:", serverBox));
  top->addWidget(Edit_Host);
  top->addWidget(new QLabel("Port:", serverBox));
  top->addWidget(ComboBox_Port);
  top->addWidget(CheckBox_ServerConnected);
  top->addWidget(Label_Status, 1);
  layout->addWidget(serverBox);

  auto* localBox = new QGroupBox("Local screen", this);
  auto* local = new QHBoxLayout(localBox);
  CheckBox_MultiheadPreview = Box(localBox, "CheckBox_MultiheadPreview", "Multihead:");
  Button_MultiheadPreview_Heads = Button(localBox, "Button_MultiheadPreview_Heads", "def.");
  Button_MultiheadPreview_Heads->setMaximumWidth(90);
  CheckBox_MultiheadPreviewALLHeads = Box(localBox, "CheckBox_MultiheadPreviewALLHeads", "ALL heads /");
  CheckBox_SimulateMultiheadInWindowedMode = Box(localBox, "CheckBox_SimulateMultiheadInWindowedMode", "Simulate");
  CheckBox_LocalScreen_PreviewMode = Box(localBox, "CheckBox_LocalScreen_PreviewMode", "Preview mode");
  for (QWidget* w : std::initializer_list<QWidget*>{CheckBox_MultiheadPreview, Button_MultiheadPreview_Heads,
                                                    CheckBox_MultiheadPreviewALLHeads,
                                                    CheckBox_SimulateMultiheadInWindowedMode,
                                                    CheckBox_LocalScreen_PreviewMode})
    local->addWidget(w);
  local->addStretch(1);
  layout->addWidget(localBox);

  PageControl = new QTabWidget(this);
  // Created without a parent; the tab widget takes it over in addTab.
  auto* clientsTab = new QWidget;
  auto* clients = new QVBoxLayout(clientsTab);
  clients->setContentsMargins(1, 1, 1, 1);
  auto* buttons = new QHBoxLayout;
  Button_Client_Add = Button(clientsTab, "Button_Client_Add", "Add");
  Button_DeleteSelected = Button(clientsTab, "Button_DeleteSelected", "Delete");
  CheckBox_MOXNET_LiveEditing = Box(clientsTab, "CheckBox_MOXNET_LiveEditing", "NET Editing");
  buttons->addWidget(Button_Client_Add);
  buttons->addWidget(Button_DeleteSelected);
  buttons->addWidget(CheckBox_MOXNET_LiveEditing);
  buttons->addStretch(1);
  clients->addLayout(buttons);

  // The header's boxes stand over their columns of the rows (AlignHeader).
  header_ = new QWidget(clientsTab);
  // The header has no layout. Its parts are placed by AlignHeader, which this filter runs when the
  // header is resized or shown.
  header_->installEventFilter(this);
  auto* names = new QLabel("Name / Host / Delay / Heads", header_);
  using E = TMOXLANServerClientsListItem;
  using C = TFrame_MOXLANServerConnection;
  // Pairs a header widget with a function that finds the control below it in a given row. Columns
  // must be registered from left to right, because AlignHeader places them one after another while
  // there are no rows. The functions may capture nothing, since they are stored as plain function
  // pointers.
  const auto column = [this](QWidget* w, QWidget* (*under)(C&)) { headerColumns_.push_back({w, under}); };
  column(names, [](C& r) -> QWidget* { return r.ComboBox_Client_Name; });
  // The member pointer names the entry field that the box reads and writes, so one handler and one
  // update loop serve every such box.
  CheckBox_ALL_Selected = AddAllBox(header_, "CheckBox_ALL_Selected", "Selected", &E::Selected);
  column(CheckBox_ALL_Selected, [](C& r) -> QWidget* { return r.CheckBox_Selected; });
  CheckBox_ALL_Enabled = AddAllBox(header_, "CheckBox_ALL_Enabled", "Enabled", &E::Enabled);
  column(CheckBox_ALL_Enabled, [](C& r) -> QWidget* { return r.CheckBox_Enabled; });
  CheckBox_ALL_SameProject = AddAllBox(header_, "CheckBox_ALL_SameProject", "Same project", &E::SameProjectAsServer);
  column(CheckBox_ALL_SameProject, [](C& r) -> QWidget* { return r.CheckBox_SameProjectAsServer; });
  CheckBox_ALL_MOXNETEditing = AddAllBox(header_, "CheckBox_ALL_MOXNETEditing", "NET editing", &E::MOXNetEditing);
  column(CheckBox_ALL_MOXNETEditing, [](C& r) -> QWidget* { return r.CheckBox_MOXNETEditing; });
  CheckBox_ALL_MediaSync = AddAllBox(header_, "CheckBox_ALL_MediaSync", "Media sync", &E::MediaSync);
  column(CheckBox_ALL_MediaSync, [](C& r) -> QWidget* { return r.CheckBox_SyncMEDIA; });
  Button_ForceAllClientsToRequestUpdateOfProjectFiles =
      Button(header_, "Button_ForceAllClientsToRequestUpdateOfProjectFiles", "U");
  column(Button_ForceAllClientsToRequestUpdateOfProjectFiles,
         [](C& r) -> QWidget* { return r.Button_ForceClientToRequestUpdateOfProjectFiles; });
  CheckBox_ALL_SyncToPCClock = AddAllBox(header_, "CheckBox_ALL_SyncToPCClock", "Sync to PC clock", &E::SyncToPCClockMode);
  column(CheckBox_ALL_SyncToPCClock, [](C& r) -> QWidget* { return r.CheckBox_SyncToPCClock; });
  CheckBox_ALL_Fullscreen = AddAllBox(header_, "CheckBox_ALL_Fullscreen", "Fullscreen", &E::Fullscreen);
  column(CheckBox_ALL_Fullscreen, [](C& r) -> QWidget* { return r.CheckBox_Fullscreen; });
  CheckBox_ALL_StretchToExtents =
      AddAllBox(header_, "CheckBox_ALL_StretchToExtents", "Stretch to extents", &E::StretchToExtentsMode);
  column(CheckBox_ALL_StretchToExtents, [](C& r) -> QWidget* { return r.CheckBox_StretchScreen; });
  CheckBox_ALL_InfoMode = AddAllBox(header_, "CheckBox_ALL_InfoMode", "Show infos", &E::ShowInfos);
  column(CheckBox_ALL_InfoMode, [](C& r) -> QWidget* { return r.CheckBox_ShowInfos; });
  CheckBox_ALL_BlackScreenMode = AddAllBox(header_, "CheckBox_ALL_BlackScreenMode", "BLACK screen", &E::BlackScreen);
  column(CheckBox_ALL_BlackScreenMode, [](C& r) -> QWidget* { return r.CheckBox_BlackScreen; });
  Button_ReloadObjectsALL = Button(header_, "Button_ReloadObjectsALL", "R");
  column(Button_ReloadObjectsALL, [](C& r) -> QWidget* { return r.Button_ClientReloadObjects; });
  column(new QLabel("Status", header_), [](C& r) -> QWidget* { return r.Label_Ping; });
  // Without a layout the header would report no height of its own, so it gets that of its tallest
  // part plus 2 pixels.
  int height = 0;
  for (const THeaderColumn& c : headerColumns_) height = std::max(height, c.Widget->sizeHint().height());
  header_->setFixedHeight(height + 2);
  clients->addWidget(header_);

  auto* scroll = new QScrollArea(clientsTab);
  scroll->setWidgetResizable(true);
  clientsPanel_ = new QWidget;
  clientsLayout_ = new QVBoxLayout(clientsPanel_);
  clientsLayout_->setContentsMargins(0, 0, 0, 0);
  clientsLayout_->setSpacing(1);
  // The stretch stays the last item and keeps the rows at the top; RebuildPanels inserts each row
  // before it.
  clientsLayout_->addStretch(1);
  scroll->setWidget(clientsPanel_);
  clients->addWidget(scroll, 1);
  PageControl->addTab(clientsTab, "Clients");
  // The clients' preset editor, when the program installed the output frames.
  Frame_MultiheadEditor1 = CreateMultiheadEditorFrame(nullptr);
  // Null when there are no output frames; the window tests this pointer too before it uses the
  // editor.
  if (Frame_MultiheadEditor1) {
    Frame_MultiheadEditor1->setObjectName("Frame_MultiheadEditor1");
    PageControl->addTab(Frame_MultiheadEditor1, "Multihead");
  }
  layout->addWidget(PageControl, 1);

  QObject::connect(CheckBox_ServerEnabled, &QCheckBox::clicked, this, [this](bool on) {
    server_.SetServerEnabled(on);
    // Read back at once, so the box shows whether the server really was switched.
    UpdateFromServer();
  });
  QObject::connect(ComboBox_Port->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // A port text the server does not accept is replaced by the one it still has.
    if (!server_.SetPortText(ComboBox_Port->currentText().toStdString())) ComboBox_Port->setEditText(QText(server_.PortText()));
  });
  QObject::connect(CheckBox_MOXNET_LiveEditing, &QCheckBox::clicked, this, [this](bool on) { server_.SetLiveEditingEnabled(on); });
  QObject::connect(CheckBox_MultiheadPreview, &QCheckBox::clicked, this, [this](bool on) {
    // The mode has to be stored before the notification, so that whoever handles it already finds
    // the new value. The next two boxes keep the same order.
    server_.MultiheadPreviewMode = on;
    server_.NotifyMultiheadConfigChanged();
  });
  QObject::connect(CheckBox_MultiheadPreviewALLHeads, &QCheckBox::clicked, this, [this](bool on) {
    server_.MultiheadPreviewALLHeads = on;
    server_.NotifyMultiheadConfigChanged();
  });
  QObject::connect(CheckBox_SimulateMultiheadInWindowedMode, &QCheckBox::clicked, this, [this](bool on) {
    server_.SimulateMultiheadInWindowedMode = on;
    server_.NotifyMultiheadConfigChanged();
  });
  QObject::connect(CheckBox_LocalScreen_PreviewMode, &QCheckBox::clicked, this, [this](bool on) { server_.LocalScreenPreviewMode = on; });
  QObject::connect(Button_MultiheadPreview_Heads, &QPushButton::clicked, this, [this] {
    if (!server_.LocalScreenEntry()) return;
    TMOX_LAN_Server_ClientHeadConfigurator::Execute(server_.LocalScreenEntry());
    server_.NotifyMultiheadConfigChanged();
    UpdateFromServer();
  });
  QObject::connect(Button_Client_Add, &QPushButton::clicked, this, [this] {
    server_.AddClient();
    // If the server has already reported the change through OnPanelsChanged, this second call
    // finds matching rows and only refreshes them.
    RebuildPanels();
  });
  QObject::connect(Button_DeleteSelected, &QPushButton::clicked, this, [this] {
    server_.DeleteSelected();
    RebuildPanels();
  });
  QObject::connect(Button_ForceAllClientsToRequestUpdateOfProjectFiles, &QPushButton::clicked, this,
                   [this] { server_.ForceFilesUpdateAll(); });
  QObject::connect(Button_ReloadObjectsALL, &QPushButton::clicked, this, [this] { server_.ReloadObjectsAll(); });
  // The callback holds a bare pointer to this frame, so the window's destructor clears it before
  // anything is torn down.
  server_.OnPanelsChanged = [this] { RebuildPanels(); };
}

QCheckBox* TFrame_MOXLANServer::AddAllBox(QWidget* row, const char* name, const char* hint,
                                           bool TMOXLANServerClientsListItem::*field) {
  QCheckBox* box = Box(row, name, "", hint);
  box->setText("");
  allBoxes_.push_back({box, field});
  QObject::connect(box, &QCheckBox::clicked, this, [this, box, field](bool on) {
    if (!server_.List()) return;
    for (int32_t i = 0; i < server_.List()->Count(); ++i) {
      TMOXLANServerClientsListItem* e = server_.List()->Items(i);
      // Black screen must go through its setter; every other field is written directly through the
      // member pointer.
      if (field == &TMOXLANServerClientsListItem::BlackScreen)
        e->SetBlackScreen(on);
      else
        e->*field = on;
    }
    // Clicking a mixed box moves it to checked, so a setting that is on for 2 of 5 clients is
    // first turned on for all 5. The box then returns to two states, and the next click turns it
    // off for all.
    box->setTristate(false);
    for (auto* p : panels_) p->UpdateFromEntry();
  });
  return box;
}

// Derives each header box from the entries: with 5 clients, 0 on gives unchecked, 5 on gives
// checked and 2 on gives the partial state. Without clients the boxes are unchecked and disabled.
void TFrame_MOXLANServer::UpdateAllBoxes() {
  TMOXLANServerClientsList* list = server_.List();
  const int32_t count = list ? list->Count() : 0;
  for (const auto& a : allBoxes_) {
    // A box with the focus keeps its look, so the refresh does not change it between the user's
    // key presses or clicks.
    if (a.Box->hasFocus()) continue;
    int32_t on = 0;
    for (int32_t i = 0; i < count; ++i) on += (list->Items(i)->*a.Field) ? 1 : 0;
    a.Box->setEnabled(count > 0);
    if (count > 0 && on > 0 && on < count) {
      a.Box->setTristate(true);
      a.Box->setCheckState(Qt::PartiallyChecked);
    } else {
      a.Box->setTristate(false);
      a.Box->setChecked(count > 0 && on == count);
    }
  }
  bool anySelected = false, anyServed = false, anyProjectServed = false;
  for (int32_t i = 0; i < count; ++i) {
    const TMOXLANServerClientsListItem* e = list->Items(i);
    anySelected |= e->Selected;
    anyServed |= e->IsServed();
    // Both conditions must hold for the same client; one that is served and another that shares
    // the project do not enable the button.
    anyProjectServed |= e->IsServed() && e->SameProjectAsServer;
  }
  Button_DeleteSelected->setEnabled(anySelected);
  Button_ForceAllClientsToRequestUpdateOfProjectFiles->setEnabled(anyProjectServed);
  Button_ReloadObjectsALL->setEnabled(anyServed);
}

// Compares the rows with the list by pointer and position and makes all of them anew on any
// difference. Otherwise the widgets stay, and with them the focus and any text being typed. A
// missing list counts as an empty one.
void TFrame_MOXLANServer::RebuildPanels() {
  TMOXLANServerClientsList* list = server_.List();
  std::vector<TMOXLANServerClientsListItem*> entries;
  if (list)
    for (int32_t i = 0; i < list->Count(); ++i) entries.push_back(list->Items(i));
  bool same = entries.size() == panels_.size();
  // The loop starts only if both sizes are equal and stops at the first difference, so panels_[i]
  // always exists.
  for (size_t i = 0; same && i < entries.size(); ++i) same = panels_[i]->Entry() == entries[i];
  if (!same) {
    for (auto* p : panels_) delete p;
    panels_.clear();
    for (TMOXLANServerClientsListItem* e : entries) {
      auto* panel = new TFrame_MOXLANServerConnection(clientsPanel_, e);
      clientsLayout_->insertWidget(clientsLayout_->count() - 1, panel);
      panels_.push_back(panel);
    }
  }
  for (auto* p : panels_) p->UpdateFromEntry();
  // The header follows the first row, so a newly made first row needs the filter; that of a
  // deleted row went with it.
  if (!same && !panels_.empty()) panels_.front()->installEventFilter(this);
  AlignHeader();
}

void TFrame_MOXLANServer::AlignHeader() {
  if (!header_) return;
  TFrame_MOXLANServerConnection* first = panels_.empty() ? nullptr : panels_.front();
  int x = 1;
  for (const THeaderColumn& c : headerColumns_) {
    QWidget* under = first ? c.Under(*first) : nullptr;
    // Without a row the header's parts follow each other.
    if (under) x = under->mapTo(this, QPoint(0, 0)).x() - header_->mapTo(this, QPoint(0, 0)).x();
    const QSize size = c.Widget->sizeHint();
    c.Widget->setGeometry(x, (header_->height() - size.height()) / 2, size.width(), size.height());
    // The next position when there is no row: a part 20 wide at x = 1 puts the following one at
    // 24. With a row this value is replaced in the next round.
    x += size.width() + 3;
  }
}

bool TFrame_MOXLANServer::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // The first row is also watched for moves, as a move shifts its controls against the header. The
  // event is only observed here and goes on to its widget.
  if ((watched == header_ && (t == QEvent::Resize || t == QEvent::Show)) ||
      (!panels_.empty() && watched == panels_.front() && (t == QEvent::Resize || t == QEvent::Move || t == QEvent::Show)))
    AlignHeader();
  return QWidget::eventFilter(watched, event);
}

// Copies the server's state into the controls and the rows. Only what differs is written, because
// this runs on every periodic update while the window is visible.
void TFrame_MOXLANServer::UpdateFromServer() {
  if (updating_) return;
  updating_ = true;
  ShowChecked(CheckBox_ServerEnabled, server_.IsServerEnabled());
  ShowChecked(CheckBox_MOXNET_LiveEditing, server_.IsLiveEditingEnabled());
  ShowChecked(CheckBox_MultiheadPreview, server_.MultiheadPreviewMode);
  ShowChecked(CheckBox_MultiheadPreviewALLHeads, server_.MultiheadPreviewALLHeads);
  ShowChecked(CheckBox_SimulateMultiheadInWindowedMode, server_.SimulateMultiheadInWindowedMode);
  ShowChecked(CheckBox_LocalScreen_PreviewMode, server_.LocalScreenPreviewMode);
  const bool enabled = server_.IsServerEnabled();
  CheckBox_MultiheadPreview->setEnabled(enabled);
  CheckBox_MultiheadPreviewALLHeads->setEnabled(enabled && server_.MultiheadPreviewMode);
  CheckBox_SimulateMultiheadInWindowedMode->setEnabled(enabled && server_.MultiheadPreviewMode);
  // Choosing single heads makes sense only while the preview is on and not set to all heads.
  Button_MultiheadPreview_Heads->setEnabled(enabled && server_.MultiheadPreviewMode && !server_.MultiheadPreviewALLHeads);
  CheckBox_LocalScreen_PreviewMode->setEnabled(enabled);
  if (TMOXLANServerClientsListItem* local = server_.LocalScreenEntry()) {
    Button_MultiheadPreview_Heads->setText(QText(local->GetHeadAssignmentText(true)));
    Button_MultiheadPreview_Heads->setToolTip(QText(local->GetHeadAssignmentText(false)));
  }
  if (Edit_Host->text().toStdString() != server_.HostField()) Edit_Host->setText(QText(server_.HostField()));
  if (!ComboBox_Port->hasFocus() && ComboBox_Port->currentText().toStdString() != server_.PortText())
    ComboBox_Port->setEditText(QText(server_.PortText()));
  if (Label_Status->text().toStdString() != server_.StatusLine()) Label_Status->setText(QText(server_.StatusLine()));
  const int32_t connected = server_.ControlServer().ClientCount();
  CheckBox_ServerConnected->setChecked(connected > 0);
  CheckBox_ServerConnected->setText(connected > 0 ? QText(server_.ConnectedCaption()) : "Connected");
  // Picks up list changes from any source, and also lines the header up again on each update.
  RebuildPanels();
  UpdateAllBoxes();
  updating_ = false;
}

// ---------------------------------------------------------------------------------------
// Window

TForm_MOX_NETServer::TForm_MOX_NETServer(IMoxNetServerHost& host, TSocketTickSource tick)
    : TFormMOXToolsWindow(nullptr, "Form_MOX_NETServer"),
      server_(std::make_unique<TMOXLANServer>(host, std::move(tick))) {
  SetCaption("MOX-NET Server");
  SetTag(281);
  resize(1040, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  baseContent_ = new QWidget(this);
  baseContent_->setObjectName("Panel_BaseContent");
  auto* inner = new QVBoxLayout(baseContent_);
  inner->setContentsMargins(0, 0, 0, 0);
  frame_ = new TFrame_MOXLANServer(baseContent_, *server_);
  frame_->setObjectName("Frame_MOXLANServer1");
  inner->addWidget(frame_);
  layout->addWidget(baseContent_);
  frame_->PageControl->setCurrentIndex(0);
  // The clients' heads have a preset manager of their own, which does not drive this
  // machine's output; it shares the renderer's warps and masks.
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  presets_ = std::make_unique<TKEL_MultiAdapterPresentationConfiguration_Preset_Manager>(
      renderer ? &renderer->FOutputPeer : nullptr, false, "LAN_Server_Current");
  if (renderer) presets_->SetConfigurationManagers(&renderer->FWarpManager, &renderer->FSoftedgeManager);
  // The defaults are created before the current preset is loaded, so the loaded one is what
  // remains current for the editor below.
  presets_->CreateDefaultPresets();
  presets_->LoadCurrentPreset(presets_->GetCurrentPresetFileName());
  if (TOutputMultiheadEditorFrame* editor = frame_->Frame_MultiheadEditor1) {
    editor->SetPresetManager(presets_.get());
    editor->SetLive(true);
    editor->ShowPreset(true);
  }
}

TForm_MOX_NETServer::~TForm_MOX_NETServer() {
  // Cleared first, so that stopping the server cannot rebuild rows in a window that is going away.
  server_->OnPanelsChanged = nullptr;
  server_->SaveSettingsAndStop();
  // The manager is a member and is destroyed before the child widgets, so the editor has to let go
  // of it here.
  if (TOutputMultiheadEditorFrame* editor = frame_->Frame_MultiheadEditor1) editor->SetPresetManager(nullptr);
  // Skipped if LetRendererGo has already saved; the manager has been detached from the renderer
  // since then.
  if (!presetsSaved_) presets_->SaveCurrentPreset(false, true, true);
}

// To be called while the renderer still exists, because the manager holds pointers into it. The
// preset is saved before the detaching, and presetsSaved_ makes a second call do nothing.
void TForm_MOX_NETServer::LetRendererGo() {
  if (presetsSaved_) return;
  presets_->SaveCurrentPreset(false, true, true);
  presetsSaved_ = true;
  presets_->DetachRenderer();
}

void TForm_MOX_NETServer::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  baseContent_->setEnabled(!ToolsWindowsLocked.load());
  // Runs whether or not the window is visible or locked, so clients are served with the window
  // closed too.
  server_->ServerTick(nowMs);
  TOutputMultiheadEditorFrame* editor = frame_->Frame_MultiheadEditor1;
  // If ApplyChanges leads back into this method, the inner call skips the editor instead of
  // applying the same edit again.
  if (editor && !applyingPresetEdits_) {
    applyingPresetEdits_ = true;
    editor->ApplyChanges(nowMs);
    // The clients get the heads again after an edit.
    if (editor->Changed() || editor->DisplayApplied()) {
      // Both marks are reset before the notification, so one edit is announced once and not on
      // every following update.
      editor->SetChanged(false);
      editor->SetDisplayApplied(false);
      server_->NotifyMultiheadConfigChanged();
    }
    applyingPresetEdits_ = false;
  }
  if (isVisible()) frame_->UpdateFromServer();
  // The comparison goes by the signed difference and so survives the wrap of the tick counter: a
  // deadline of 0xFFFFFF00 and a tick of 0x00000100 differ by 512, which counts as due.
  if (int32_t(nowMs - captionDeadline_) >= 0 && isVisible()) {
    captionDeadline_ = nowMs + CaptionRefreshMS;
    SetCaption(server_->IsServerEnabled() ? "MOX-NET Server (ON)" : "MOX-NET Server");
  }
}
