#pragma once
// The editor of Z-LNK slide transports: TZLNKTransportCommandEditor (registered for
// TZLNKTransportCommand) and its dialog "Edit slide-transport-command": new tray, an
// absolute slide number or relative steps, with one "all selected" box. The duration is the
// device's to compute, so its edit is disabled. User-interface thread only.
#include <cstdint>

#include "ui/CustomCommandEditor_DLG.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QSpinBox;
class QToolButton;

class TZLNKTransportCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_ZLNKTransportCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_ZLNKTransportCommandEditor(QWidget* parent = nullptr);

  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void SpinEdit_SlideNrExit();
  void SpinEdit_SlideStepsExit();
  void SpeedButton_Absolute_SlideNrClick();
  void SpeedButton_Relative_SlideStepClick();
  void SpeedButton_NewTrayClick();

  // ---- Working values ----
  int32_t SlideNr = 0;
  int32_t SlideSteps = 0;
  bool Relative = false;

  // ---- Controls ----
  QWidget* TabSheet_Parameters = nullptr;
  QGroupBox* GroupBox_SlideTransport = nullptr;
  QButtonGroup* RadioGroup_Transport = nullptr;
  QToolButton* SpeedButton_NewTray = nullptr;
  QToolButton* SpeedButton_Absolute_SlideNr = nullptr;
  QToolButton* SpeedButton_Relative_SlideStep = nullptr;
  QSpinBox* SpinEdit_SlideNr = nullptr;
  QSpinBox* SpinEdit_SlideSteps = nullptr;
  QCheckBox* CheckBox_Selected_SlideTransport = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The one editor object of slide transports; nullptr before the unit's start.
extern TZLNKTransportCommandEditor* ZLNKTransportCommandEditor;

// Unit start and end ("ZLNKTransportCommandEditor_DLG").
void InitUnit_ZLNKTransportCommandEditor_DLG();
void FinalizeUnit_ZLNKTransportCommandEditor_DLG();
