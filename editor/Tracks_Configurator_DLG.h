#pragma once
// "Configure tracks": adds and removes tracks of a chosen type on a timeline. Its launcher
// keeps one window open at a time. User-interface thread only.
#include <QPointer>
#include <array>

#include "ui/Form_MOX.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TMehrSpurControl;
class TSpurControlClass;
class TConfigurateTracksDLG;

class TForm_ConfigurateTracks : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr int kTypeCount = 7;
  struct TTrackType {
    const char* BoxName;
    const char* ImageName;
    const char* Caption;
    const char* ClassName;
  };
  static const std::array<TTrackType, kTypeCount> kTypes;

  TForm_ConfigurateTracks(TConfigurateTracksDLG* launcher, TMehrSpurControl* timeline, QWidget* parent = nullptr);
  ~TForm_ConfigurateTracks() override;

  // The boxes act as a group that may have none chosen; byUser is false for the call made
  // when the window opens, which leaves every box cleared.
  void Switch_Tracktype(QCheckBox* sender, bool byUser);
  void Add_Track();
  void Remove_Track();
  const TSpurControlClass* ChosenClass() const { return chosen_; }

  std::array<QGroupBox*, kTypeCount> GroupBoxes{};
  std::array<QCheckBox*, kTypeCount> CheckBoxes{};
  std::array<QLabel*, kTypeCount> Images{};
  QPushButton* Button_Add = nullptr;
  QPushButton* Button_Remove = nullptr;
  QPushButton* Button_OK = nullptr;

 private:
  bool OfChosenClass(int32_t index) const;

  TConfigurateTracksDLG* launcher_;
  QPointer<TMehrSpurControl> timeline_;
  std::array<const TSpurControlClass*, kTypeCount> classes_{};
  const TSpurControlClass* chosen_ = nullptr;
};

class TConfigurateTracksDLG {
 public:
  // Nothing in the locked edit mode; otherwise opens the window at the mouse (once).
  void Execute(TMehrSpurControl* timeline);
  bool IsOpen() const { return form_ != nullptr; }
  TForm_ConfigurateTracks* Form() const { return form_; }

 private:
  friend class TForm_ConfigurateTracks;
  TForm_ConfigurateTracks* form_ = nullptr;
};

extern TConfigurateTracksDLG* ConfigurateTracksDLG;
void InitUnit_Tracks_Configurator_DLG();
void FinalizeUnit_Tracks_Configurator_DLG();
