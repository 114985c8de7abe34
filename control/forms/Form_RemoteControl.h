#pragma once
// The tool window "Remote-control LPT": three keys on a parallel port's status lines, each
// running the transport command the operator chose, polled every 100 ms while on.
#include <memory>

#include "control/remote/RemoteControl_LPT.h"
#include "ui/Form_MOX_ToolsWindow.h"

class IParallelPortIO;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

// The main window's transport and the engine's position, as the keys drive them.
class TProgramRemoteControlTransport : public IRemoteControlTransport {
 public:
  void StartPause() override;
  void StartPlaying() override;
  void StopPlaying() override;
  void PausePlaying() override;
  uint8_t TransportState() const override;
  int64_t GetPosition() const override;
  void SetPosition(int64_t position) override;
  int64_t FindNextCommand(int64_t position) override;
  int64_t FindPreviousCommand(int64_t position) override;
  void FollowPosition() override;
  bool ProgramBusyOrClosing() const override;
};

class TFormRemoteControl : public TFormMOXToolsWindow {
 public:
  // Neither is owned; both outlive the window.
  TFormRemoteControl(IParallelPortIO& port, IRemoteControlTransport& transport);
  ~TFormRemoteControl() override;

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void SaveSettings() override;
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }
  void Timer_EventsTimer();
  TRemoteControlLPT& Logic() { return lpt_; }

  class QScrollArea* ScrollBox_Contents = nullptr;
  QWidget* Panel_RemoteControl = nullptr;
  QLabel* Label_ZLIO_Info = nullptr;
  QPushButton* SpeedButton_ON = nullptr;
  QComboBox* ComboBox_SelectLPT = nullptr;
  QCheckBox* CheckBox_B[3] = {};
  QComboBox* ComboBox_B[3] = {};
  QTimer* Timer_Events = nullptr;

 private:
  void ShowOn();
  TRemoteControlLPT lpt_;
};
