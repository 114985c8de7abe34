#pragma once
// The editor of wave references: TWaveReferenceCommandEditor (registered for
// TWaveReferenceCommand) and its dialog "Edit wave-reference-command": the volume dialog's
// volumes, the wave file, the fades and the play-from position, each with its "all
// selected" box. User-interface thread only.
#include <cstdint>
#include <string>

#include "audio/forms/WaveVolumeEditor_DLG.h"

class QPushButton;

class TWaveReferenceCommandEditor : public TVolumeCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_WaveReferenceCommandEditor : public TForm_VolumeCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_WaveReferenceCommandEditor(QWidget* parent = nullptr);

  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void Edit_WaveFileExit();
  // The wave editor's open dialog at the working name; a chosen wave file becomes it.
  void Button_BrowseWaveFileClick();
  void Edit_FadeINExit();
  void Edit_FadeOutExit();
  void Edit_PlayFromPositionExit();

  // ---- Working values ----
  std::string WaveFileName;
  int64_t FadeIn = 0;
  int64_t FadeOut = 0;
  int64_t PlayFromPosition = 0;  // frames of the file

  // ---- Controls ----
  QGroupBox* GroupBox_WaveFileToPlay = nullptr;
  QLineEdit* Edit_WaveFile = nullptr;
  QPushButton* Button_BrowseWaveFile = nullptr;  // disabled without a wave editor
  QCheckBox* CheckBox_Selected_WaveFile = nullptr;
  QWidget* Panel_PlayFromFadeInFadeOut = nullptr;
  QGroupBox* GroupBox_FadeIn = nullptr;
  TMouseUpDownEdit* Edit_FadeIN = nullptr;
  QCheckBox* CheckBox_Selected_FadeIn = nullptr;
  QGroupBox* GroupBox_FadeOut = nullptr;
  TMouseUpDownEdit* Edit_FadeOut = nullptr;
  QCheckBox* CheckBox_Selected_FadeOut = nullptr;
  QGroupBox* GroupBox_PlayFromPosition = nullptr;
  TMouseUpDownEdit* Edit_PlayFromPosition = nullptr;
  QCheckBox* CheckBox_Selected_PlayFromPos = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A name the reference may take: it ends in ".wav", in any case.
bool IsValidWaveFileName(const std::string& fileName);

// The one editor object of wave references; nullptr before the unit's start.
extern TWaveReferenceCommandEditor* WaveReferenceCommandEditor;

// Unit start and end ("WaveReferenceEditor_DLG").
void InitUnit_WaveReferenceEditor_DLG();
void FinalizeUnit_WaveReferenceEditor_DLG();
