#pragma once
// The "WAVE export..." dialog: the destination file, the method (new file, overwrite from
// the area's start, append), last-bit encoding and closing the file afterwards, kept
// between runs in the global settings ("Wave_Trackbouncing"); "OK" runs the export.
#include <cstdint>
#include <functional>
#include <string>

#include "audio/Trackbounce.h"
#include "ui/Form_MOX.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QPushButton;

class TForm_TrackbounceToWave_Dialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  TForm_TrackbounceToWave_Dialog(int64_t areaStart, int64_t areaEnd, QWidget* parent = nullptr);

  // Takes the name, offers the methods the file allows and enables "OK" for a ".WAV" name.
  void CheckFileName(bool tellWrongFormat);
  TTrackbounceMethod Method() const;
  void SetMethod(TTrackbounceMethod method);

  QLineEdit* Edit_WaveFile = nullptr;
  QRadioButton* Radio_New = nullptr;
  QRadioButton* Radio_Overwrite = nullptr;
  QRadioButton* Radio_Append = nullptr;
  QCheckBox* Check_LastBit = nullptr;
  QCheckBox* Check_Close = nullptr;
  QPushButton* Button_OK = nullptr;

 private:
  int64_t areaStart_, areaEnd_;
};

class TTrackbounceToWaveDialog {
 public:
  static constexpr const char* Section = "Wave_Trackbouncing";
  // Reads the settings; the dialog writes them back when it is freed.
  TTrackbounceToWaveDialog();
  ~TTrackbounceToWaveDialog();
  // Only while the show is stopped. An empty area (start = end) exports the whole project.
  bool Execute(int64_t areaStart, int64_t areaEnd, int64_t projectLength);

  std::string FileName;
  int32_t MergeDataMethod = 0;
  bool EnableLastBitEncoding = false;
  bool CloseWaveFileAfterwards = false;
  // The export's settling wait after pausing the engine (tests drop it).
  std::function<void(uint32_t ms)> Settle;
  // The form while Execute runs (tests answer it).
  TForm_TrackbounceToWave_Dialog* Form = nullptr;
};
