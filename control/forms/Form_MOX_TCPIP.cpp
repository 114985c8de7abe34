#include "control/forms/Form_MOX_TCPIP.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "control/forms/KEL_CommandsInputsPreset_Frame.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"

namespace {

void ShowList(QListWidget* list, const std::deque<std::string>& lines) {
  list->clear();
  for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
}

QGroupBox* Group(const char* title, QWidget* content, QWidget* extra = nullptr) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(2, 2, 2, 2);
  if (extra) layout->addWidget(extra);
  layout->addWidget(content);
  return box;
}

}  // namespace

TFormMOXTCPIPWindow::TFormMOXTCPIPWindow(const std::string& name, const std::string& caption, TTCPIPCommandLink& link)
    : TFormMOXToolsWindow(nullptr, name), link_(link) {
  SetCaption(caption);
  resize(520, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* socketBox = new QGroupBox(QString::fromStdString(caption), this);
  auto* row = new QHBoxLayout(socketBox);
  ComboBox_Host = new QComboBox(socketBox);
  ComboBox_Host->setObjectName("ComboBox_Host");
  Edit_Port = new QLineEdit(socketBox);
  Edit_Port->setObjectName("Edit_Port");
  Edit_Port->setMaximumWidth(70);
  CheckBox_Enabled = new QCheckBox("Enabled", socketBox);
  CheckBox_Connected = new QCheckBox("Connected", socketBox);
  CheckBox_Connected->setEnabled(false);
  CheckBox_Connected->setToolTip("If checked, there is a working connection...");
  CheckBox_UDP = new QCheckBox("UDP", socketBox);
  row->addWidget(new QLabel("Host:", socketBox));
  row->addWidget(ComboBox_Host, 1);
  row->addWidget(new QLabel("Port:", socketBox));
  row->addWidget(Edit_Port);
  row->addWidget(CheckBox_Enabled);
  row->addWidget(CheckBox_Connected);
  row->addWidget(CheckBox_UDP);
  layout->addWidget(socketBox);

  PageControl = new QTabWidget(this);
  Splitter = new QSplitter(Qt::Vertical);
  auto* sendRow = new QWidget;
  auto* sendLayout = new QHBoxLayout(sendRow);
  sendLayout->setContentsMargins(0, 0, 0, 0);
  Edit_DataToSend = new QLineEdit(sendRow);
  Edit_DataToSend->setObjectName("Edit_DataToSend");
  ComboBox_AppendToSendData = new QComboBox(sendRow);
  ComboBox_AppendToSendData->setObjectName("ComboBox_AppendToSendData");
  for (const auto& choice : AppendToSendDataChoices) ComboBox_AppendToSendData->addItem(QString::fromUtf8(choice.Name.data(), int(choice.Name.size())));
  sendLayout->addWidget(Edit_DataToSend, 1);
  sendLayout->addWidget(new QLabel("append:", sendRow));
  sendLayout->addWidget(ComboBox_AppendToSendData);
  ListBox_DataToSend = new QListWidget;
  ListBox_DataToSend->setObjectName("ListBox_DataToSend");
  ListBox_IncomingData = new QListWidget;
  ListBox_IncomingData->setObjectName("ListBox_IncomingData");
  ListBox_Messages = new QListWidget;
  ListBox_Messages->setObjectName("ListBox_Messages");
  Splitter->addWidget(Group("Send data", ListBox_DataToSend, sendRow));
  Splitter->addWidget(Group("Incoming data", ListBox_IncomingData));
  Splitter->addWidget(Group("Messages", ListBox_Messages));
  PageControl->addTab(Splitter, "Data");
  Frame_InputsPreset = new TFrame_KEL_CommandsInputsPreset;
  PageControl->addTab(Frame_InputsPreset, "Input commands");
  layout->addWidget(PageControl, 1);

  connect(Edit_DataToSend, &QLineEdit::returnPressed, this, [this] { SendData(Edit_DataToSend->text().toStdString()); });
  connect(ComboBox_AppendToSendData, &QComboBox::currentIndexChanged, this, [this](int i) { link_.SetAppendIndex(i); });
  connect(ListBox_DataToSend, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    Edit_DataToSend->setText(item->text().mid(10));
  });
  connect(Edit_Port, &QLineEdit::editingFinished, this, [this] { Edit_PortExit(); });
}

TFormMOXTCPIPWindow::~TFormMOXTCPIPWindow() = default;

void TFormMOXTCPIPWindow::Edit_PortExit() {
  bool ok = false;
  const uint32_t port = Edit_Port->text().toUInt(&ok);
  if (!ok || port > 65535) return;  // the port keeps its value
  if (auto* server = dynamic_cast<TFormMOXTCPIPServer*>(this)) server->Link().Server.SetPort(uint16_t(port));
  if (auto* client = dynamic_cast<TFormMOXTCPIPClient*>(this)) client->Link().Client.SetPort(uint16_t(port));
}

void TFormMOXTCPIPWindow::SetCaptionOnce(const std::string& caption) {
  if (caption == shownCaption_) return;
  shownCaption_ = caption;
  SetCaption(caption);
}

void TFormMOXTCPIPWindow::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  PageControl->setEnabled(!ToolsWindowsLocked.load());
  Frame_InputsPreset->UpdateControls();
  if (link_.ListsChangeCount() != shownLists_) {
    shownLists_ = link_.ListsChangeCount();
    ShowList(ListBox_IncomingData, link_.IncomingLines());
    ShowList(ListBox_DataToSend, link_.SentLines());
    ShowList(ListBox_Messages, link_.MessageLines());
  }
  if (ComboBox_AppendToSendData->currentIndex() != link_.AppendIndex())
    ComboBox_AppendToSendData->setCurrentIndex(link_.AppendIndex());
}

void TFormMOXTCPIPWindow::LoadSplitter(const char* section) {
  const QList<int> sizes = Splitter->sizes();
  QList<int> read;
  const char* keys[] = {"Height_SendData", "Height_Incoming", "Height_Messages"};
  for (int i = 0; i < 3; ++i) read.push_back(ReadGlobalInteger(section, keys[i], sizes.value(i, 100)));
  // A window never shown has no heights yet: the design heights stay.
  if (std::all_of(read.begin(), read.end(), [](int h) { return h > 0; })) Splitter->setSizes(read);
}

void TFormMOXTCPIPWindow::SaveSplitter(const char* section) {
  const QList<int> sizes = Splitter->sizes();
  if (!std::all_of(sizes.begin(), sizes.end(), [](int h) { return h > 0; })) return;
  const char* keys[] = {"Height_SendData", "Height_Incoming", "Height_Messages"};
  for (int i = 0; i < 3 && i < sizes.size(); ++i) WriteGlobalInteger(section, keys[i], sizes[i]);
}

// ---------------------------------------------------------------------------------------

TFormMOXTCPIPServer::TFormMOXTCPIPServer(TKEL_RemoteCommands_Manager* manager)
    : TFormMOXTCPIPWindow("FormMOXTCPIPServer", "TCP/IP Server", server_), server_(manager) {
  ComboBox_Host->setEnabled(false);
  CheckBox_Enabled->setToolTip("Enabled/Disable TCP/IP Server");
  connect(CheckBox_Enabled, &QCheckBox::clicked, this, [this](bool on) { server_.SetServerEnabled(on); });
  connect(CheckBox_UDP, &QCheckBox::clicked, this, [this](bool on) { server_.Server.SetDatagramMode(on); });
  FormCreate();
}

TFormMOXTCPIPServer::~TFormMOXTCPIPServer() = default;

void TFormMOXTCPIPServer::FormCreate() {
  Edit_DataToSend->clear();
  server_.LoadSettings();
  LoadSplitter(TTCPIPCommandServer::SettingsSection);
  Frame_InputsPreset->AttachPreset(&server_);
  const std::string name = server_.Server.LocalHostName();
  ComboBox_Host->addItem(QString::fromStdString(name + "  (" + server_.Server.LocalIP() + ")"));
}

void TFormMOXTCPIPServer::SaveSettings() {
  TFormMOXTCPIPWindow::SaveSettings();
  server_.SaveSettings();
  SaveSplitter(TTCPIPCommandServer::SettingsSection);
  Frame_InputsPreset->SaveIfModified();
}

void TFormMOXTCPIPServer::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXTCPIPWindow::IdleUpdate(sender, nowMs);
  if (!Edit_Port->hasFocus()) Edit_Port->setText(QString::number(server_.Server.Port()));
  CheckBox_UDP->setChecked(server_.Server.DatagramMode());
  CheckBox_Enabled->setChecked(server_.Server.Listen());
  const int32_t count = server_.Server.ClientCount();
  CheckBox_Connected->setChecked(count > 0);
  CheckBox_Connected->setText(count > 0 ? QString("Connected (%1)").arg(count) : QString("Connected"));
  SetCaptionOnce(server_.Server.Listen() ? "TCP/IP Server (ON (" + std::to_string(count & 0xFF) + "))" : "TCP/IP Server");
}

// ---------------------------------------------------------------------------------------

TFormMOXTCPIPClient::TFormMOXTCPIPClient(TKEL_RemoteCommands_Manager* manager)
    : TFormMOXTCPIPWindow("FormMOXTCPIPClient", "TCP/IP Client", client_), client_(manager) {
  ComboBox_Host->setEditable(true);
  ComboBox_Host->setToolTip("Enter the IP-address of the MOX LAN-Adapter");
  CheckBox_Enabled->setToolTip("Enabled/Disable TCP/IP Client");
  connect(CheckBox_Enabled, &QCheckBox::clicked, this, [this](bool on) { client_.SetClientEnabled(on); });
  connect(CheckBox_UDP, &QCheckBox::clicked, this, [this](bool on) { client_.Client.SetDatagramMode(on); });
  connect(ComboBox_Host->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { client_.Client.SetHost(ComboBox_Host->currentText().toStdString()); });
  FormCreate();
}

TFormMOXTCPIPClient::~TFormMOXTCPIPClient() = default;

void TFormMOXTCPIPClient::FormCreate() {
  Edit_DataToSend->clear();
  client_.LoadSettings();
  LoadSplitter(TTCPIPCommandClient::SettingsSection);
  Frame_InputsPreset->AttachPreset(&client_);
}

void TFormMOXTCPIPClient::SaveSettings() {
  TFormMOXTCPIPWindow::SaveSettings();
  client_.SaveSettings();
  SaveSplitter(TTCPIPCommandClient::SettingsSection);
  Frame_InputsPreset->SaveIfModified();
}

void TFormMOXTCPIPClient::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXTCPIPWindow::IdleUpdate(sender, nowMs);
  client_.IdleUpdate(nowMs);
  if (!Edit_Port->hasFocus()) Edit_Port->setText(QString::number(client_.Client.Port()));
  if (!ComboBox_Host->hasFocus()) ComboBox_Host->setEditText(QString::fromStdString(client_.Client.Host()));
  CheckBox_UDP->setChecked(client_.Client.DatagramMode());
  CheckBox_Enabled->setChecked(client_.ClientEnabled());
  CheckBox_Connected->setChecked(client_.Client.Connected());
  SetCaptionOnce(client_.Client.Connected()   ? "TCP/IP Client (Connected)"
                 : client_.ClientEnabled() ? "TCP/IP Client (Connecting)"
                                           : "TCP/IP Client");
}
