#pragma once
// The editor of wave volume points: TVolumeCommandEditor (registered for TWaveVolumeCommand)
// and its dialog "Edit volume-command" with the left and right volume in decibels, each
// with a track bar, spin buttons and its "all selected" box. User-interface thread only.
#include <cstdint>

#include "ui/CustomCommandEditor_DLG.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

class TVolumeCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;

 protected:
  // The track bars' range, then the working volumes from the command (a volume point or a
  // wave reference).
  void LoadVolumes();
};

class TForm_VolumeCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  static constexpr int32_t kVolumeMax = 1024;

  explicit TForm_VolumeCommandEditor(QWidget* parent = nullptr);

  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void Edit_VolumeLExit();
  void Edit_VolumeRExit();
  void SpinButton_VolumeLDownClick() { StepVolume(true, -1); }
  void SpinButton_VolumeLUpClick() { StepVolume(true, 1); }
  void SpinButton_VolumeRDownClick() { StepVolume(false, -1); }
  void SpinButton_VolumeRUpClick() { StepVolume(false, 1); }
  void TrackBar_VolumeLChange();
  void TrackBar_VolumeRChange();

  // ---- Working values ----
  int32_t VolumeL = kVolumeMax;
  int32_t VolumeR = kVolumeMax;

  // ---- Controls ----
  QWidget* TabSheet_Parameters = nullptr;
  QGroupBox* GroupBox_Volume = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit_VolumeL = nullptr;
  QLineEdit* Edit_VolumeR = nullptr;
  QToolButton* SpinButton_VolumeLUp = nullptr;
  QToolButton* SpinButton_VolumeLDown = nullptr;
  QToolButton* SpinButton_VolumeRUp = nullptr;
  QToolButton* SpinButton_VolumeRDown = nullptr;
  QSlider* TrackBar_VolumeL = nullptr;
  QSlider* TrackBar_VolumeR = nullptr;
  QCheckBox* CheckBox_VolumeLR = nullptr;
  QCheckBox* CheckBox_Selected_VLeft = nullptr;
  QCheckBox* CheckBox_Selected_VRight = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The channel's volume by delta; with CheckBox_VolumeLR the other one by the same step.
  void MoveVolume(bool left, int32_t delta);
  void StepVolume(bool left, int32_t direction) { MoveVolume(left, direction); }
  void EditExit(bool left);
};

// The one editor object of volume points; nullptr before the unit's start.
extern TVolumeCommandEditor* VolumeCommandEditor;

// Unit start and end ("WaveVolumeEditor_DLG").
void InitUnit_WaveVolumeEditor_DLG();
void FinalizeUnit_WaveVolumeEditor_DLG();
