#pragma once
// The filter screens a media object's host editor places: the file-source frame (source,
// splitter, decoders and additional video filter the last graph used and the ones the
// operator prefers) and the configuration frame (one filter configuration: the device, its
// preferred pins, output format and stream configuration). Components have no property
// pages here, so every "S" button stays disabled.
//
// User-interface thread only.
#include <QWidget>
#include <array>
#include <memory>

#include "media/KEL_CaptureFormats.h"
#include "media/KEL_DeviceEnumeration.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKEL_DShowFilterConfiguration;
class TKEL_StreamingMediaDataObject;

// Fills a combo box from list items, each item's number as its data.
void FillFilterCombo(QComboBox* combo, const TKEL_ListItems& items);
inline constexpr int32_t kResetPreferredNumber = 99999998;

class TFrame_KEL_DSFilterConfiguration_FileSource : public QWidget {
  Q_OBJECT

 public:
  explicit TFrame_KEL_DSFilterConfiguration_FileSource(QWidget* parent = nullptr);
  void SetMediaDataObject(TKEL_StreamingMediaDataObject* media);
  TKEL_StreamingMediaDataObject* MediaDataObject() const { return media_; }
  void Refresh();
  // The OnSelect of the first five lists.
  void ApplyFilterSelection(TKEL_DShowFilterConfiguration* config, QComboBox* combo);
  // "Reset" (reset set) or "Update".
  void Button_ResetFilterConfigClick(bool reset);
  bool Busy = false;

  QGroupBox* GroupBox_StreamingMediaFile_FilterSource = nullptr;
  QWidget* Panel_Sourcefilters = nullptr;
  QComboBox* ComboBox_StreamingMediaFile_FilterSource = nullptr;
  QComboBox* ComboBox_StreamingMediaFile_FilterSource_Second = nullptr;
  QWidget* Panel_VideoDecoders = nullptr;
  QComboBox* ComboBox_StreamingMediaFile_FilterVideo = nullptr;
  QComboBox* ComboBox_StreamingMediaFile_FilterVideo_Second = nullptr;
  QWidget* Panel_AudioDecoders = nullptr;
  QComboBox* ComboBox_StreamingMediaFile_FilterAudio = nullptr;
  QComboBox* ComboBox_StreamingMediaFile_FilterAudio_Second = nullptr;
  // Reader, splitter, video 0, video 1, audio 0, audio 1.
  std::array<QPushButton*, 6> CodecConfigButtons{};
  QPushButton* Button_ResetFilterConfig = nullptr;
  QPushButton* Button_UpdateFilterConfig = nullptr;
  QCheckBox* CheckBox_Selected_StreamingMediaFile_FiltersSource = nullptr;
  QCheckBox* CheckBox_Selected_ResetUpdate = nullptr;

 private:
  TKEL_StreamingMediaDataObject* media_ = nullptr;
  std::unique_ptr<TKEL_SystemDeviceEnumerator> legacy_;
};

class TFrame_KEL_DSFilterConfiguration : public QWidget {
  Q_OBJECT

 public:
  explicit TFrame_KEL_DSFilterConfiguration(QWidget* parent = nullptr);
  ~TFrame_KEL_DSFilterConfiguration() override;
  void SetConfiguration(TKEL_DShowFilterConfiguration* config);
  TKEL_DShowFilterConfiguration* Configuration() const { return config_; }
  void RefreshMediaFormats();
  void RefreshStreamConfig();

  void ComboBox_FilterClick();
  void Button_ClearFilterClick();
  void ComboBox_PreferredVideoInputPinClick();
  void ComboBox_PreferredVideoOutputPinClick();
  void ComboBox_PreferredVideoOutPin_MediaFormatIndexClick();
  void MouseUpDownEdit_VideoOutput_StreamConfig_Exit();

  QGroupBox* GroupBox_Filter = nullptr;
  QComboBox* ComboBox_Filter = nullptr;
  QPushButton* Button_ClearFilter = nullptr;
  QCheckBox* CheckBox_Selected_Configuration = nullptr;
  QGroupBox* GroupBox_PreferredVideoInputPin = nullptr;
  QComboBox* ComboBox_PreferredVideoInputPin = nullptr;
  QGroupBox* GroupBox_PreferredVideoOutputPin = nullptr;
  QComboBox* ComboBox_PreferredVideoOutputPin = nullptr;
  QGroupBox* GroupBox_PreferredVideoOutputPin_Mediaformat = nullptr;
  QComboBox* ComboBox_PreferredVideoOutPin_MediaFormatIndex = nullptr;
  QGroupBox* GroupBox_PreferredVideoOutputPin_StreamConfig = nullptr;
  QLineEdit* MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeX = nullptr;
  QLineEdit* MouseUpDownEdit_VideoOutput_StreamConfig_InputSizeY = nullptr;
  QLabel* Label_VideoOutput_StreamConfig_InputSizeMin = nullptr;
  QLabel* Label_VideoOutput_StreamConfig_InputSizeMax = nullptr;
  QLineEdit* MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeX = nullptr;
  QLineEdit* MouseUpDownEdit_VideoOutput_StreamConfig_OutputSizeY = nullptr;
  QLabel* Label_VideoOutput_StreamConfig_OutputSizeMin = nullptr;
  QLabel* Label_VideoOutput_StreamConfig_OutputSizeMax = nullptr;
  QLineEdit* MouseUpDownEdit_VideoOutput_StreamConfig_FrameSpeed = nullptr;
  QLabel* Label_VideoOutput_StreamConfig_FrameSpeedMin = nullptr;
  QLabel* Label_VideoOutput_StreamConfig_FrameSpeedMax = nullptr;

 private:
  bool IsLegacyCategory() const;
  TKEL_DShowFilterConfiguration* config_ = nullptr;
  int32_t shownCategory_ = -2;
  int32_t shownFilter_ = -2;
  std::unique_ptr<TKEL_SystemDeviceEnumerator> enumerator_;
  bool setting_ = false;
};
