#pragma once
// The "Tracks" question of a new project: how many tracks of each type the project starts
// with. The launcher keeps the answers between uses; the project reads them after OK.
#include <cstdint>

#include "ui/Form_MOX.h"

class QPushButton;
class QSpinBox;

class TForm_NewMPSettingsDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  // Each range ends at the highest address of the track type's commands + 1.
  static constexpr int32_t kMaxZLNKTracks = 64;
  static constexpr int32_t kMaxAudioTracks = 8;
  static constexpr int32_t kMaxControlTracks = 1;
  static constexpr int32_t kMaxLumaGRIDObjectTracks = 300;
  static constexpr int32_t kMaxDMXTracks = 100;

  explicit TForm_NewMPSettingsDLG(QWidget* parent = nullptr);

  QSpinBox* SpinEdit_NZLNKTracks = nullptr;
  QSpinBox* SpinEdit_NAudioTracks = nullptr;
  QSpinBox* SpinEdit_NControlTrack = nullptr;
  QSpinBox* SpinEdit_NLumaGRIDObjectTracks = nullptr;
  QSpinBox* SpinEdit_NDMXTracks = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_CANCEL = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TNewMPSettingsDLG {
 public:
  // Shows the dialog modally with the kept answers; on OK keeps the five numbers and answers
  // true, otherwise leaves them as they were.
  bool Execute();

  int32_t AudioTracks = 2;
  int32_t ZLNKTracks = 2;
  int32_t DMXTracks = 2;
  int32_t LumaGRIDObjectTracks = 10;
  int32_t ControlTracks = 1;
};

// The launcher (first instance only); null outside.
extern TNewMPSettingsDLG* NewMPSettingsDLG;
// Unit start and end, called in the fixed order from the program entry.
void InitUnit_NewMPSettings_DLG();
void FinalizeUnit_NewMPSettings_DLG();
