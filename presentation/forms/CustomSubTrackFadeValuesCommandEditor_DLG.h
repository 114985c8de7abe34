#pragma once
// The generic editor of fade-values commands (every 3D fade and set command without an
// editor of its own, and the DMX fades): interpolation, fade curve and up to eleven values,
// each with the name, default and limits its class gives. Interpolation and curve reach
// the selected 3D fade-values commands whose box is checked; a value reaches another
// selected command only when its box is checked and the command is of the edited one's
// sub-track. User-interface thread only.
#include <array>
#include <memory>
#include <string>

#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TCustomSubTrackFadeValuesCommand;
class TMouseUpDownEdit;

class TCustomSubtrackFadeValuesCommandEditor : public TCustomSubTrackCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_CustomSubtrackFadeValuesCommandEditor : public TForm_CustomSubTrackCommandEditor {
  Q_OBJECT

 public:
  static constexpr int kValueCount = 11;

  explicit TForm_CustomSubtrackFadeValuesCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  // ---- Handlers ----
  void MouseUpDownEdit_ValueChange(QObject* sender);
  void Button_ValueDefaultClick(QObject* sender);
  void Button_BrowseCurveClick();
  void Edit_CurveExit();
  // The dialog ends below the last shown value group (no group shown: unchanged), once it
  // is shown.
  void FitHeightToValues(int shownCount);

  // ---- Working values ----
  std::array<float, kValueCount> DefaultValues{}, MinValues{}, MaxValues{}, Values{};
  std::string CurveName;

  // ---- Controls ----
  QGroupBox* GroupBox_Interpolation = nullptr;
  QCheckBox* CheckBox_Interpolation = nullptr;
  QCheckBox* CheckBox_Selected_Interpolation = nullptr;
  QGroupBox* GroupBox_Curve = nullptr;
  QLineEdit* Edit_Curve = nullptr;
  QPushButton* Button_BrowseCurve = nullptr;
  QCheckBox* CheckBox_Selected_CurveName = nullptr;
  std::array<QGroupBox*, kValueCount> GroupBox_Value{};
  std::array<QPushButton*, kValueCount> Button_ValueDefault{};
  std::array<QCheckBox*, kValueCount> CheckBox_Selected_Value{};
  std::array<TMouseUpDownEdit*, kValueCount> MouseUpDownEdit_Value{};

 protected:
  // The value count of the edited command, at most kValueCount.
  int ValueCount() const;
  void showEvent(QShowEvent* event) override;

 private:
  void FitPendingHeight();
  bool showingValues_ = false;  // UpdateControls writes the edits
  int pendingFit_ = 0;
};

TCustomSubtrackFadeValuesCommandEditor* CustomSubtrackFadeValuesCommandEditor();

// Unit start and end ("CustomSubTrackFadeValuesCommandEditor_DLG"): registered for every
// fade-values command, so that classes with an editor of their own find theirs first.
void InitUnit_CustomSubTrackFadeValuesCommandEditor_DLG();
void FinalizeUnit_CustomSubTrackFadeValuesCommandEditor_DLG();
