/*
 * Builds the client panel and the tool window round it, and carries values both ways between the
 * controls and one TMOXLANClient. What the user finishes typing or picks goes to the client
 * through the Take methods. What the client holds comes back through UpdateControls, which
 * IdleUpdate runs after the client's tick while the window is visible. The flag updating_ keeps
 * that refill from being taken for a click on the enable box. The window owns the client; the
 * frame holds a reference.
 */
#include "network/forms/Form_MOX_LAN_Client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "network/MOX_LAN_Helpers.h"
#include "network/moxnet/MOX_LAN_ConnectionManager.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Hands the same pointer back, so a widget can be created, named and stored in one expression with
// its own type kept.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Called on every periodic update, so the label is touched only when its text differs; an
// unchanged label is not laid out or painted again.
void SetText(QLabel* label, const std::string& text) {
  if (label->text() != Q(text)) label->setText(Q(text));
}

// A combo box that tells when its list is about to drop down and when its text is
// double-clicked.
class TDoubleClickFilter : public QObject {
 public:
  TDoubleClickFilter(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) run_();
    // False lets the line edit still handle the double click itself, for example to select a word.
    return false;
  }

 private:
  std::function<void()> run_;
};

class TNeighbourComboBox : public QComboBox {
 public:
  explicit TNeighbourComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // In an editable box the mouse events over the text go to the inner line edit, so its double
    // clicks can only be seen through a filter on it.
    lineEdit()->installEventFilter(this);
  }
  std::function<void()> OnDropDown, OnDoubleClick;
  void showPopup() override {
    // Runs before the base class opens the list, so names filled in here already show in this
    // drop-down.
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick && OnDoubleClick) {
      OnDoubleClick();
      // Consumes the double click, so the line edit does not select a word as well. Without a
      // handler the event takes its normal way.
      return true;
    }
    return QComboBox::eventFilter(watched, event);
  }
};

// Replaces the list but keeps the edit text. Clearing empties that text and the first item added
// becomes the current one, so without the last line a typed "PC7" would turn into the first name.
// An empty text stays empty too, which FillHostList relies on to see that no host is set.
void SetItems(QComboBox* box, const std::vector<std::string>& names) {
  const QString text = box->currentText();
  box->clear();
  for (const std::string& name : names) box->addItem(Q(name));
  box->setEditText(text);
}

}  // namespace

TFrame_MOXLANClient::TFrame_MOXLANClient(QWidget* parent, TMOXLANClient& client) : QWidget(parent), client_(client) {
  setMinimumSize(241, 240);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  GroupBox_MOXLANClient = Named(new QGroupBox("MOX-NET Client", this), "GroupBox_MOXLANClient");
  outer->addWidget(GroupBox_MOXLANClient);
  auto* form = new QFormLayout(GroupBox_MOXLANClient);
  auto* checks = new QHBoxLayout;
  CheckBox_ClientEnabled = Named(new QCheckBox("Enabled", GroupBox_MOXLANClient), "CheckBox_ClientEnabled");
  CheckBox_ClientConnected = Named(new QCheckBox("Connected", GroupBox_MOXLANClient), "CheckBox_ClientConnected");
  CheckBox_ClientConnected->setEnabled(false);
  checks->addWidget(CheckBox_ClientEnabled);
  checks->addWidget(CheckBox_ClientConnected);
  form->addRow(checks);
  auto* host = Named(new TNeighbourComboBox(GroupBox_MOXLANClient), "ComboBox_Host");
  ComboBox_Host = host;
  form->addRow("Host:", ComboBox_Host);
  ComboBox_Port = Named(new QComboBox(GroupBox_MOXLANClient), "ComboBox_Port");
  ComboBox_Port->setEditable(true);
  ComboBox_Port->setEditText("47001");
  form->addRow("Port:", ComboBox_Port);
  auto* name = Named(new TNeighbourComboBox(GroupBox_MOXLANClient), "ComboBox_ClientName");
  ComboBox_ClientName = name;
  form->addRow("Name:", ComboBox_ClientName);
  Label_Status = Named(new QLabel("disabled", GroupBox_MOXLANClient), "Label_Status");
  Label_ServerToLocalTimeDiffMS = Named(new QLabel("...", GroupBox_MOXLANClient), "Label_ServerToLocalTimeDiffMS");
  Label_ClientSyncState = Named(new QLabel("...", GroupBox_MOXLANClient), "Label_ClientSyncState");
  Label_DownloadStatus = Named(new QLabel("disabled", GroupBox_MOXLANClient), "Label_DownloadStatus");
  Label_DownloadInformation = Named(new QLabel("...", GroupBox_MOXLANClient), "Label_DownloadInformation");
  for (QLabel* l : {Label_Status, Label_ServerToLocalTimeDiffMS, Label_ClientSyncState, Label_DownloadStatus,
                    Label_DownloadInformation}) {
    l->setWordWrap(true);
    form->addRow(l);
  }
  ProgressBar_Download = Named(new QProgressBar(GroupBox_MOXLANClient), "ProgressBar_Download");
  // The bar takes Progress() as it is, so 2500 of 10000 fills a quarter.
  ProgressBar_Download->setRange(0, 10000);
  ProgressBar_Download->setTextVisible(false);
  form->addRow(ProgressBar_Download);
  auto* path = new QHBoxLayout;
  Edit_Path_MOXLANClientProjectsSET = Named(new QLineEdit(GroupBox_MOXLANClient), "Edit_Path_MOXLANClientProjectsSET");
  Button_Change_MOX_NET_Path = Named(new QPushButton("...", GroupBox_MOXLANClient), "Button_Change_MOX_NET_Path");
  Button_Change_MOX_NET_Path->setMaximumWidth(28);
  path->addWidget(Edit_Path_MOXLANClientProjectsSET);
  path->addWidget(Button_Change_MOX_NET_Path);
  form->addRow("Projects:", path);
  outer->addStretch(1);

  // Forced, so that the list can be opened and filled while the client is still disabled.
  host->OnDropDown = [this] { FillHostList(true); };
  host->OnDoubleClick = name->OnDoubleClick = [this] { RescanNeighbourhood(); };
  // The signal toggled also fires when UpdateControls calls setChecked; updating_ keeps that from
  // enabling or disabling the client again.
  connect(CheckBox_ClientEnabled, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) EnabledClicked(on);
  });
  connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this, [this] { TakeHost(); });
  // Picking a list entry does not finish an edit in the line edit, so the pick needs a connection
  // of its own.
  connect(ComboBox_Host, &QComboBox::textActivated, this, [this] { TakeHost(); });
  connect(ComboBox_Port->lineEdit(), &QLineEdit::editingFinished, this, [this] { TakePort(); });
  connect(ComboBox_ClientName->lineEdit(), &QLineEdit::editingFinished, this, [this] { TakeName(); });
  connect(Edit_Path_MOXLANClientProjectsSET, &QLineEdit::editingFinished, this, [this] { TakePath(); });
  // A double click shows the download folder in the explorer.
  Edit_Path_MOXLANClientProjectsSET->installEventFilter(new TDoubleClickFilter(this, [this] {
    const std::string folder = Edit_Path_MOXLANClientProjectsSET->text().toStdString();
    if (!folder.empty()) MehrspurEditorPeers().ShowFileInExplorer(folder);
  }));
  connect(Button_Change_MOX_NET_Path, &QPushButton::clicked, this, [this] {
    const QString folder =
        QFileDialog::getExistingDirectory(this, "Change MOX-NET path", Edit_Path_MOXLANClientProjectsSET->text());
    // A cancelled dialog returns an empty text, and the path stays as it was.
    if (folder.isEmpty()) return;
    Edit_Path_MOXLANClientProjectsSET->setText(folder);
    // Setting the text from code does not emit editingFinished, so the new folder has to be taken
    // explicitly.
    TakePath();
  });
  UpdateControls();
}

// The folder and the host are settled before SetEnabled, so the client starts with what the boxes
// show. UpdateControls then shows the state the client really has: the check goes away again if it
// did not become enabled.
void TFrame_MOXLANClient::EnabledClicked(bool on) {
  if (on) {
    TakePath();
    GroupBox_MOXLANClient->setTitle(
        Q("MOX-NET Client (" + GetLocalComputerName() + " @ " + [] {
          std::string ip;
          TMOX_LANConnectionManager::ResolveAddress(GetLocalComputerName(), ip);
          return ip;
        }() + ")"));
    // Unforced is enough here: the check box already has its new state when toggled fires.
    FillHostList(false);
  }
  client_.SetEnabled(on);
  UpdateControls();
}

// Fills only a list that is still empty; an existing one is replaced by RescanNeighbourhood. The
// first name is put into an empty host box and handed to the client, while a host already typed is
// kept.
void TFrame_MOXLANClient::FillHostList(bool force) {
  if (!force && !CheckBox_ClientEnabled->isChecked()) return;
  if (ComboBox_Host->count() == 0) SetItems(ComboBox_Host, GetLANConnectionManager().GetComputerNameList());
  if (ComboBox_Host->currentText().isEmpty() && ComboBox_Host->count() > 0) {
    ComboBox_Host->setEditText(ComboBox_Host->itemText(0));
    TakeHost();
  }
}

void TFrame_MOXLANClient::RescanNeighbourhood() {
  TMOX_LANConnectionManager& lan = GetLANConnectionManager();
  lan.RefreshNetworkNeighborhood(true);
  SetItems(ComboBox_Host, lan.GetComputerNameList());
}

bool TFrame_MOXLANClient::ScrollByWheel(QScrollBar* vertical, QScrollBar* horizontal, bool shift, int wheelDelta) {
  return ScrollBoxByWheel(vertical, horizontal, shift, wheelDelta, 6);
}

void TFrame_MOXLANClient::TakeHost() { client_.SetHost(ComboBox_Host->currentText().toStdString()); }

void TFrame_MOXLANClient::TakePort() {
  const std::string text = ComboBox_Port->currentText().toStdString();
  // An empty port is not passed on; the next UpdateControls without focus on the box shows the
  // stored port again.
  if (!text.empty()) client_.SetPortText(text);
}

void TFrame_MOXLANClient::TakeName() { client_.Settings().ClientName = ComboBox_ClientName->currentText().toStdString(); }

// Ends by reading the folder back from the client, so the box shows the one in use, also after an
// empty entry, which changes nothing.
void TFrame_MOXLANClient::TakePath() {
  const std::string text = Edit_Path_MOXLANClientProjectsSET->text().toStdString();
  if (!text.empty()) SetClientProjectsPath(text);
  Edit_Path_MOXLANClientProjectsSET->setText(Q(client_.DownloadRoot()));
}

void TFrame_MOXLANClient::UpdateControls() {
  updating_ = true;
  const bool enabled = client_.IsClientEnabled();
  const bool connected = client_.CommandSocket().Connected();
  if (CheckBox_ClientEnabled->isChecked() != enabled) CheckBox_ClientEnabled->setChecked(enabled);
  CheckBox_ClientConnected->setChecked(connected);
  CheckBox_ClientConnected->setText(Q(client_.ConnectedCaption()));
  const TMoxNetClientSettings& s = client_.Settings();
  // A box with the focus is skipped, here and below, because the periodic refill would otherwise
  // overwrite the text while it is being typed. The stored value shows again once the focus is
  // gone.
  if (!ComboBox_Host->lineEdit()->hasFocus() && ComboBox_Host->currentText() != Q(s.Host))
    ComboBox_Host->setEditText(Q(s.Host));
  if (!ComboBox_Port->lineEdit()->hasFocus() && ComboBox_Port->currentText() != Q(s.Port))
    ComboBox_Port->setEditText(Q(s.Port));
  if (!ComboBox_ClientName->lineEdit()->hasFocus() && ComboBox_ClientName->currentText() != Q(s.ClientName))
    ComboBox_ClientName->setEditText(Q(s.ClientName));
  if (!Edit_Path_MOXLANClientProjectsSET->hasFocus() && Edit_Path_MOXLANClientProjectsSET->text() != Q(client_.DownloadRoot()))
    Edit_Path_MOXLANClientProjectsSET->setText(Q(client_.DownloadRoot()));
  SetText(Label_Status, client_.StatusLabel + (client_.NetEditInfo.empty() ? "" : "\n" + client_.NetEditInfo));
  SetText(Label_ServerToLocalTimeDiffMS, client_.ServerToLocalTimeDiff);
  SetText(Label_ClientSyncState, client_.ClientSyncState);
  SetText(Label_DownloadStatus, client_.DownloadStatusLabel);
  SetText(Label_DownloadInformation, client_.DownloadInformation);
  ProgressBar_Download->setValue(client_.Progress());
  // The download folder can be changed only while the client is disabled, the name below as long
  // as there is no connection.
  Edit_Path_MOXLANClientProjectsSET->setEnabled(!enabled);
  Button_Change_MOX_NET_Path->setEnabled(!enabled);
  ComboBox_ClientName->setEnabled(!connected);
  updating_ = false;
}

// ---------------------------------------------------------------------------------------

TForm_MOX_NETClient::TForm_MOX_NETClient(IMoxNetClientHost& host, TSocketTickSource tick)
    : TFormMOXToolsWindow(nullptr, "Form_MOX_NETClient"),
      client_(std::make_unique<TMOXLANClient>(host, std::move(tick))),
      role_(*client_) {
  // The initializer list has already built client_, on which role_ and the frame both depend.
  SetCaption("MOX-NET Client");
  resize(300, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // All content sits in this one widget, so IdleUpdate can disable it while the program is busy
  // without disabling the window itself.
  baseContent_ = Named(new QWidget(this), "Panel_BaseContent");
  auto* inner = new QVBoxLayout(baseContent_);
  inner->setContentsMargins(0, 0, 0, 0);
  auto* scroll = Named(new QScrollArea(baseContent_), "ScrollBox_Contents");
  scroll->setWidgetResizable(true);
  scroll_ = scroll;
  frame_ = new TFrame_MOXLANClient(scroll, *client_);
  frame_->setObjectName("Frame_MOXLANClient1");
  scroll->setWidget(frame_);
  inner->addWidget(scroll);
  layout->addWidget(baseContent_);
}

// Members are destroyed before the base class deletes the child widgets, so the frame goes after
// client_; its teardown must not use the client.
TForm_MOX_NETClient::~TForm_MOX_NETClient() { client_->SaveSettingsAndDisconnect(); }

bool TForm_MOX_NETClient::FormMouseWheel(QObject*, Qt::KeyboardModifiers shift, int wheelDelta, QPoint) {
  // A control that takes keys keeps the wheel.
  QWidget* focus = focusWidget();
  // What counts is the control with the keyboard focus, not the one under the mouse. Without a
  // focused control the casts give null and the window scrolls.
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QComboBox*>(focus)) return false;
  return TFrame_MOXLANClient::ScrollByWheel(scroll_->verticalScrollBar(), scroll_->horizontalScrollBar(),
                                            shift.testFlag(Qt::ShiftModifier), wheelDelta);
}

void TForm_MOX_NETClient::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  baseContent_->setEnabled(!IsProgramBusy());
  // Outside the visibility test, because the client has to go on working while its window is
  // hidden.
  client_->Tick(nowMs);
  if (isVisible()) frame_->UpdateControls();
  // The signed difference stays right when the tick counter wraps. After a refresh at 10000 the
  // deadline is 15000: at 14999 the difference is -1 and nothing happens, at 15000 it is 0 and the
  // caption is set.
  if (int32_t(nowMs - captionDeadline_) >= 0 && isVisible()) {
    captionDeadline_ = nowMs + CaptionRefreshMS;
    std::string caption = "MOX-NET Client";
    if (client_->IsClientEnabled()) caption += client_->CommandSocket().Connected() ? " (ON)" : " (Connecting...)";
    SetCaption(caption);
  }
}
