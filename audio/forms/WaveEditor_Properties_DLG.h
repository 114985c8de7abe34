#pragma once
// The wave editor's settings: the player's and recorder's blocks and devices, the wave
// clipboard file, the vertical zoom bar, and facts about the active file.
#include <cstdint>

#include "ui/Form_MOX.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFormWaveEditor;

class TForm_WaveEditor_PropertiesDialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_WaveEditor_PropertiesDialog(TFormWaveEditor& editor, QWidget* parent = nullptr);
  // Fills the pages from the editor (the file page only with an active sheet).
  void FormShow();
  // OK: recorder, player (each closed first), the zoom bar, the clipboard file.
  void Apply();
  void BrowseClipboardFile();

  QTabWidget* PageControl = nullptr;
  QWidget* TabSheet_ActualWavefile = nullptr;
  QWidget* TabSheet_Buffers = nullptr;
  QWidget* TabSheet_Devices = nullptr;
  QWidget* TabSheet_Editor = nullptr;
  QLineEdit* Memo_FileName = nullptr;
  QLineEdit* Memo_CacheFileName = nullptr;
  QLineEdit* Memo_Channels = nullptr;
  QLineEdit* Memo_LengthBytes = nullptr;
  QLineEdit* Memo_LengthSamples = nullptr;
  QLineEdit* Memo_LengthTime = nullptr;
  QLineEdit* Memo_SampleRate = nullptr;
  QSpinBox* SpinEdit_NumInputBuffers = nullptr;
  QSpinBox* SpinEdit_InputBufferSize = nullptr;
  QSpinBox* SpinEdit_InputBufferSizeMS = nullptr;
  QSpinBox* SpinEdit_NumOutputBuffers = nullptr;
  QSpinBox* SpinEdit_OutputBufferSize = nullptr;
  QSpinBox* SpinEdit_OutputBufferSizeMS = nullptr;
  QSpinBox* SpinEdit_WavePlayerDevID = nullptr;
  QSpinBox* SpinEdit_WaveRecorderDevID = nullptr;
  QPushButton* Button_SelectWavePlayer = nullptr;
  QPushButton* Button_SelectWaveRecorder = nullptr;
  QLineEdit* Edit_ClipboardFile = nullptr;
  QPushButton* Button_BrowseClipboardFile = nullptr;
  QCheckBox* CheckBox_Show_VerticalZoom = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TFormWaveEditor& editor_;
};

class TWaveEditor_PropertiesDialog {
 public:
  explicit TWaveEditor_PropertiesDialog(TFormWaveEditor* editor) : WaveEditor(editor) {}
  // False at once without an editor; on OK the settings are applied and the result is true.
  bool Execute();
  TFormWaveEditor* WaveEditor;
};
