#pragma once
// The command stretcher: the timeline's edit mode 5. A small tool window, "Stretcher", maps
// the selected commands from a source time range onto a destination range (moving and
// scaling them by the factor between the two) through the command store's scaler. The two
// ranges are typed, stepped with the mouse, or drawn as the timeline's marked area; each
// "Execute" is one undo step.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/Form_MOX.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class TKELSpeedButton;
class TMehrSpurControl;
class TMouseUpDownEdit;

class TForm_StretchmodeTools : public TFormMOX {
  Q_OBJECT

 public:
  static constexpr const char* kUndoCaption = "Command scaler: Scaling selected commands";

  explicit TForm_StretchmodeTools(TMehrSpurControl* timeline, QWidget* parent = nullptr);
  ~TForm_StretchmodeTools() override;

  TMehrSpurControl* Timeline() const { return timeline_.data(); }

  // ---- The ranges (100 ns units) ----
  int64_t SourceLeft = 0, SourceRight = 1, SourceLength = 1;
  int64_t DestLeft = 0, DestRight = 1, DestLength = 1;
  long double Factor = 1.0L;  // DestLength / SourceLength
  // The timeline's marked area shows and edits the destination (else the source).
  bool EditingDestination = true;

  // Each shows the value; a right edge stays at least one unit after its left edge.
  void SetSourceLeft(int64_t time);
  void SetSourceRight(int64_t time);
  void SetDestLeft(int64_t time);
  void SetDestRight(int64_t time);
  void SetSourceLength(int64_t length);
  void SetDestLength(int64_t length);
  void SetFactor(long double factor);
  void SetEditingDestination(bool destination);
  // Lengths and factor from the edges; the store's scaler takes the ranges.
  void Recalc();

  // ---- Life ----
  // When the window shows: "Startpos. only" from the settings, the timeline's area
  // callbacks, the ranges from the selection, the scaling begins.
  void EnterStretcher();
  // The ranges become the selection's extent; the marked area shows the destination.
  void ResetValues();
  // "Exit" and every hide: the setting is written, the timeline leaves mode 5 (with
  // leaveMode), its callbacks are given back, the scaling ends and the window goes.
  void ExitStretcher(bool leaveMode = true);
  bool Exiting() const { return exiting_; }

  // ---- Handlers ----
  void AreaStartChanged();
  void AreaEndChanged();
  void Enter_SourceFields();
  void Enter_DestFields();
  void MouseUpDownEdit_SourceLeftExit();
  void MouseUpDownEdit_SourceRightExit();
  void MouseUpDownEdit_SourceLengthExit();
  void MouseUpDownEdit_DestLeftExit();
  void MouseUpDownEdit_DestRightExit();
  void MouseUpDownEdit_DestLengthExit();
  void MouseUpDownEdit_FactorExit();
  void Copy_DestToSource();
  void Copy_SourceToDest();
  // "Execute": every selected command moves to its mapped times; one undo step.
  void ScaleIt();

  // ---- Controls ----
  QGroupBox* GroupBox_Source = nullptr;
  QGroupBox* GroupBox_Dest = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_SourceLeft = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_SourceRight = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_SourceLength = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_DestLeft = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_DestRight = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_DestLength = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_Factor = nullptr;
  QCheckBox* CheckBox_SetSource = nullptr;
  QCheckBox* CheckBox_SetDest = nullptr;
  QCheckBox* CheckBox_StretchStartZeitOnly = nullptr;
  QComboBox* ComboBox_ScalerMode = nullptr;
  TKELSpeedButton* SpeedButton1 = nullptr;
  TKELSpeedButton* SpeedButton2 = nullptr;
  QPushButton* Button_Reset = nullptr;
  QPushButton* Button_ScaleIt = nullptr;
  QPushButton* Button_Exit = nullptr;

  // The settings key of "Startpos. only": the check box's name and "_Checked".
  static std::string StartOnlyKey();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  // The timeline's area becomes the range being edited.
  void ShowRangeAsArea();
  void ShowTime(TMouseUpDownEdit* edit, int64_t time);
  bool ParseTime(TMouseUpDownEdit* edit, int64_t& time) const;

  QPointer<TMehrSpurControl> timeline_;
  std::function<void(TMehrSpurControl*)> previousStartCallback_;
  std::function<void(TMehrSpurControl*)> previousStopCallback_;
  bool entered_ = false;
  bool exiting_ = false;
  bool settingArea_ = false;
};

// The program's one stretcher; holds the open window or nothing.
class TStretcher {
 public:
  TStretcher() = default;
  ~TStretcher();
  TStretcher(const TStretcher&) = delete;
  TStretcher& operator=(const TStretcher&) = delete;

  // The timeline enters mode 5 only when this answers true: a project and a selection are
  // there; the undo preparation is recorded and the window opens.
  bool Open(TMehrSpurControl& timeline);
  // The timeline leaves mode 5: the window goes.
  void CloseWindow();
  TForm_StretchmodeTools* Window() const { return window_.data(); }
  // The window let itself go.
  void Forget(TForm_StretchmodeTools* window);

 private:
  QPointer<TForm_StretchmodeTools> window_;
};

// Created at the unit's start (first instance only), freed at its end; null outside.
extern std::unique_ptr<TStretcher> Stretcher;

// The timeline's mode 5 opens (install) or no longer opens the stretcher.
void InstallStretcherEditMode(bool install);

// Creates the stretcher and installs it as the timeline's mode 5. Called from the program
// entry after the timeline's unit.
void InitUnit_Form_StretchmodeTools();
void FinalizeUnit_Form_StretchmodeTools();
