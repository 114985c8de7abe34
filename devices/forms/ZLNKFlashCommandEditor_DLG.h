#pragma once
// The editor of Z-LNK flash commands: the fade editor's brightness and curve, plus the
// period, the fade-in and fade-out times and the flash-up and flash-down curves, each with
// its "all selected" box. Registered for TZLNKFlashCommand, so it wins over the fade
// editor for flashes. User-interface thread only.
#include <cstdint>
#include <string>

#include "devices/forms/ZLNKLampCommandEditor_DLG.h"

class TZLNKFlashCommandEditor : public TZLNKFadeCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_ZLNKFlashCommandEditor : public TForm_ZLNKFadeCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_ZLNKFlashCommandEditor(QWidget* parent = nullptr);

  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void Edit_PeriodExit() { TimeEditExit(Edit_Period, Period); }
  void Edit_FadeInExit() { TimeEditExit(Edit_FadeIn, FadeIn); }
  void Edit_FadeOutExit() { TimeEditExit(Edit_FadeOut, FadeOut); }
  void Edit_FlashUpCurveExit() { CurveEditExit(Edit_FlashUpCurve, UpCurveName); }
  void Edit_FlashDownCurveExit() { CurveEditExit(Edit_FlashDownCurve, DownCurveName); }
  void Button_BrowseFlashUpCurveClick() { BrowseUnchecked(UpCurveName); }
  void Button_BrowseFlashDownCurveClick() { BrowseUnchecked(DownCurveName); }

  // ---- Working values ----
  int64_t Period = 0;
  int64_t FadeIn = 0;
  int64_t FadeOut = 0;
  std::string UpCurveName;
  std::string DownCurveName;

  // ---- Controls ----
  TMouseUpDownEdit* Edit_Period = nullptr;
  QCheckBox* CheckBox_Selected_Period = nullptr;
  TMouseUpDownEdit* Edit_FadeIn = nullptr;
  QCheckBox* CheckBox_Selected_FadeIn = nullptr;
  TMouseUpDownEdit* Edit_FadeOut = nullptr;
  QCheckBox* CheckBox_Selected_FadeOut = nullptr;
  QLineEdit* Edit_FlashUpCurve = nullptr;
  QPushButton* Button_BrowseFlashUpCurve = nullptr;
  QCheckBox* CheckBox_Selected_FlashUpCurveName = nullptr;
  QLineEdit* Edit_FlashDownCurve = nullptr;
  QPushButton* Button_BrowseFlashDownCurve = nullptr;
  QCheckBox* CheckBox_Selected_FlashDownCurveName = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TimeEditExit(TMouseUpDownEdit* edit, int64_t& value);
  void BrowseUnchecked(std::string& name);
};

// The one editor object of flash commands; nullptr before the unit's start.
extern TZLNKFlashCommandEditor* ZLNKFlashCommandEditor;

// Unit start and end ("ZLNKFlashCommandEditor_DLG").
void InitUnit_ZLNKFlashCommandEditor_DLG();
void FinalizeUnit_ZLNKFlashCommandEditor_DLG();
