/*
 * Runs transport commands from keys on a parallel port, through a window that shows and edits the
 * state held in lpt_. The constructor wires each control to lpt_, then loads the settings and
 * copies them into the controls. After that IdleUpdate refreshes the button and status and starts
 * or stops the poll timer, while each timer tick polls the port and shows which keys are down.
 * lpt_ works on the program through the transport passed in; TProgramRemoteControlTransport
 * forwards such calls to the main window, the media engine or the control manager, and does
 * nothing or returns a default when its target is absent.
 */
#include "control/forms/Form_RemoteControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "control/Control_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/GlobalMedia_Manager.h"

// ---- The program's transport ----

void TProgramRemoteControlTransport::StartPause() {
  if (FormMehrspurEditor) FormMehrspurEditor->StartPause();
}
void TProgramRemoteControlTransport::StartPlaying() {
  if (FormMehrspurEditor) FormMehrspurEditor->Global_StartPlaying();
}
void TProgramRemoteControlTransport::StopPlaying() {
  if (FormMehrspurEditor) FormMehrspurEditor->Global_StopPlaying();
}
void TProgramRemoteControlTransport::PausePlaying() {
  if (FormMehrspurEditor) FormMehrspurEditor->Global_PausePlaying();
}
uint8_t TProgramRemoteControlTransport::TransportState() const {
  // The global pointer is loaded once into a local, so the null test and the call use the same
  // value. Without an engine the state is reported as 1.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->TransportState() : 1;
}
int64_t TProgramRemoteControlTransport::GetPosition() const {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->GetPosition() : 0;
}
void TProgramRemoteControlTransport::SetPosition(int64_t position) {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetPosition(position);
}
int64_t TProgramRemoteControlTransport::FindNextCommand(int64_t position) {
  TControlManager* control = GetControlManager();
  // Without a control manager the answer is -1, which a caller can tell from a command at position
  // 0.
  return control ? control->FindNextCommand(position) : -1;
}
int64_t TProgramRemoteControlTransport::FindPreviousCommand(int64_t position) {
  TControlManager* control = GetControlManager();
  return control ? control->FindPreviousCommand(position) : -1;
}
void TProgramRemoteControlTransport::FollowPosition() {
  if (!FormMehrspurEditor) return;
  TMehrSpurControl* sheet = nullptr;
  // Only the active sheet's locator is moved, and to 0 when there is no engine. The scroll below
  // runs even if no sheet is active.
  if (FormMehrspurEditor->GetActiveMehrSpurControl(sheet) && sheet) sheet->SetLocator(GetPosition());
  FormMehrspurEditor->Scroll_Locator();
}
bool TProgramRemoteControlTransport::ProgramBusyOrClosing() const { return ProgramClosing.load() || IsProgramBusy(); }

// ---- The window ----

TFormRemoteControl::TFormRemoteControl(IParallelPortIO& port, IRemoteControlTransport& transport)
    : TFormMOXToolsWindow(nullptr, "FormRemoteControl"), lpt_(port, transport) {
  SetCaption("Remote-control LPT");
  resize(260, 170);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  // The panel fills a scroll box down to its least size; the command lists end 5 pixels
  // before its right edge.
  ScrollBox_Contents = new QScrollArea(this);
  ScrollBox_Contents->setWidgetResizable(true);
  ScrollBox_Contents->setFrameShape(QFrame::NoFrame);
  Panel_RemoteControl = new QWidget;
  Panel_RemoteControl->setObjectName("Panel_RemoteControl");
  Panel_RemoteControl->setMinimumSize(193, 136);
  auto* grid = new QGridLayout(Panel_RemoteControl);
  grid->setContentsMargins(grid->contentsMargins().left(), grid->contentsMargins().top(), 5,
                           grid->contentsMargins().bottom());
  Label_ZLIO_Info = new QLabel("Off...", Panel_RemoteControl);
  SpeedButton_ON = new QPushButton("OFF", Panel_RemoteControl);
  SpeedButton_ON->setCheckable(true);
  ComboBox_SelectLPT = new QComboBox(Panel_RemoteControl);
  ComboBox_SelectLPT->setToolTip("Select the parallelport to use...");
  for (const char* name : TRemoteControlLPT::PortNames) ComboBox_SelectLPT->addItem(name);
  grid->addWidget(SpeedButton_ON, 0, 0);
  grid->addWidget(new QLabel("LPT:", Panel_RemoteControl), 0, 1);
  grid->addWidget(ComboBox_SelectLPT, 0, 2);
  grid->addWidget(Label_ZLIO_Info, 1, 0, 1, 3);
  for (int i = 0; i < 3; ++i) {
    CheckBox_B[i] = new QCheckBox(QString::number(i + 1), Panel_RemoteControl);
    CheckBox_B[i]->setEnabled(false);
    CheckBox_B[i]->setToolTip(QString("Checked if key %1 is pressed").arg(i + 1));
    ComboBox_B[i] = new QComboBox(Panel_RemoteControl);
    ComboBox_B[i]->setToolTip("Assign a command to each key...");
    for (const char* name : TRemoteControlLPT::CommandNames) ComboBox_B[i]->addItem(name);
    grid->addWidget(CheckBox_B[i], 2 + i, 0);
    grid->addWidget(ComboBox_B[i], 2 + i, 1, 1, 2);
    // Connected after the list is filled, because the first addItem makes entry 0 current and
    // would otherwise write 0 into KeyCommand. The list index itself is stored, so choosing the
    // third command stores 2 and the order of CommandNames must match what lpt_ expects.
    connect(ComboBox_B[i], &QComboBox::currentIndexChanged, this, [this, i](int index) { lpt_.KeyCommand[i] = index; });
  }
  ScrollBox_Contents->setWidget(Panel_RemoteControl);
  layout->addWidget(ScrollBox_Contents);
  Timer_Events = new QTimer(this);
  Timer_Events->setInterval(int(TRemoteControlLPT::PollIntervalMS));
  connect(Timer_Events, &QTimer::timeout, this, [this] { Timer_EventsTimer(); });
  // The click only sets the flag; the button's text and the timer follow in IdleUpdate.
  connect(SpeedButton_ON, &QPushButton::toggled, this, [this](bool on) { lpt_.On = on; });
  connect(ComboBox_SelectLPT, &QComboBox::currentIndexChanged, this, [this](int index) { lpt_.SelectPort(index); });

  // The handlers are already connected, so the setters below write the loaded values back into
  // lpt_ unchanged. A setter that finds its value already shown emits no signal, and no handler
  // updates the button's text, so ShowOn is called explicitly.
  lpt_.LoadSettings();
  for (int i = 0; i < 3; ++i) ComboBox_B[i]->setCurrentIndex(lpt_.KeyCommand[i]);
  SpeedButton_ON->setChecked(lpt_.On);
  ComboBox_SelectLPT->setCurrentIndex(lpt_.PortIndex());
  ShowOn();
  Label_ZLIO_Info->setText(QString::fromStdString(lpt_.StatusText()));
}

TFormRemoteControl::~TFormRemoteControl() = default;

void TFormRemoteControl::ShowOn() {
  SpeedButton_ON->setText(lpt_.On ? "ON" : "OFF");
  SpeedButton_ON->setStyleSheet(lpt_.On ? "color: lime;" : "color: black;");
}

void TFormRemoteControl::SaveSettings() {
  TFormMOXToolsWindow::SaveSettings();
  lpt_.SaveSettings();
}

bool TFormRemoteControl::FormMouseWheel(QObject*, Qt::KeyboardModifiers shift, int wheelDelta, QPoint) {
  // While the active control takes keys the wheel is reported as not handled, and the panel does
  // not scroll.
  if (ActiveControlTakesKeys()) return false;
  return ScrollBoxByWheel(ScrollBox_Contents->verticalScrollBar(), ScrollBox_Contents->horizontalScrollBar(),
                          shift.testFlag(Qt::ShiftModifier), wheelDelta, 3);
}

void TFormRemoteControl::IdleUpdate(QObject* sender, uint32_t nowMs) {
  if (ProgramClosing.load()) return;
  // Set before the visibility test, so a hidden window also follows the lock and is in the right
  // state when shown again.
  Panel_RemoteControl->setEnabled(!ToolsWindowsLocked.load());
  if (!isVisible()) return;
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  if (lpt_.IdleUpdate(nowMs)) {
    ShowOn();
    Label_ZLIO_Info->setText(QString::fromStdString(lpt_.StatusText()));
  }
  // The timer is touched only when its state differs from the wanted one. Calling start on every
  // pass would restart the interval, and passes closer together than that interval would keep it
  // from ever firing.
  if (lpt_.PollingEnabled() != Timer_Events->isActive()) {
    if (lpt_.PollingEnabled())
      Timer_Events->start();
    else
      Timer_Events->stop();
  }
}

void TFormRemoteControl::Timer_EventsTimer() {
  lpt_.Poll();
  // The boxes are disabled for the user and mirror lpt_; key index 0 is the box labelled 1.
  for (int i = 0; i < 3; ++i) CheckBox_B[i]->setChecked(lpt_.KeyDown(i));
}
