#pragma once
// The curve chooser "Select curves": which of a flash's three curves (fade, flash-up,
// flash-down) a dropped curve file becomes, or which curves "Remove curves" takes away.
// The three ticks are remembered for the whole program run, whatever closed the dialog.
// User-interface thread only.
#include <QDialog>
#include <functional>
#include <string>

#include "ui/Form_MOX.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TForm_FlashCommandCurveSelectorDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_FlashCommandCurveSelectorDLG(QWidget* parent = nullptr);

  void Button_InvertClick();
  // The ticks move one place down: up takes fade's, down takes up's, fade takes down's.
  void Button_NextClick();

  QCheckBox* CheckBox_FadeCurve = nullptr;
  QCheckBox* CheckBox_FlashUp = nullptr;
  QCheckBox* CheckBox_FlashDown = nullptr;
  QLabel* Image_FadeCurve = nullptr;
  QLabel* Image_FlashUp = nullptr;
  QLabel* Image_FlashDown = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Invert = nullptr;
  QPushButton* Button_Next = nullptr;
};

class TFlashCommandCurveSelectorDLG {
 public:
  bool FadeCurve = true;
  bool FlashUpCurve = true;
  bool FlashDownCurve = true;
  // Shows the chooser modally (caption replaced when not empty); the ticks are stored back
  // however it closed. Returns the modal result.
  int Execute(const std::string& caption);
  // Tests reach the open form.
  std::function<void(TForm_FlashCommandCurveSelectorDLG&)> OnShown;
};
// Made at the unit's start in the first instance; nullptr before.
extern TFlashCommandCurveSelectorDLG* FlashCommandCurveSelectorDLG;

// Unit start and end ("FlashCommandCurveSelector_DLG").
void InitUnit_FlashCommandCurveSelector_DLG();
void FinalizeUnit_FlashCommandCurveSelector_DLG();
