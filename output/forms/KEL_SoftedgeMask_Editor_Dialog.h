#pragma once
// "Softedge mask editor": the opacity curve of one soft edge of a head, shaped with the
// mouse in the view on the left (inner, transparent side bottom left; outer, opaque side
// top right) and typed in on the right. Edits are saved a moment after they are made, and
// each save is pushed to the MOX-NET clients by the mask itself.
//
// User-interface thread only; every write to the mask happens under the renderer's device
// lock (10 s; an edit that cannot get it is dropped and logged).
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "output/forms/KEL_PointEditorControls.h"
#include "renderer/KEL_WarpEditorMouse.h"
#include "ui/Form_MOX.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TMouseUpDownEdit;
class TKEL_SoftedgeMaskConfiguration;
class TFrame_KEL_SoftedgeMaskEditor;

class TKEL_MaskEditorPaintBox : public TPointEditorPaintBox {
 public:
  TKEL_MaskEditorPaintBox(TFrame_KEL_SoftedgeMaskEditor& frame, QWidget* parent);
  TKEL_EditorView View() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) override;
  void ViewWheel(int delta) override;

 private:
  TFrame_KEL_SoftedgeMaskEditor& frame_;
  QLabel* outer_;
  QLabel* inner_;
};

class TFrame_KEL_SoftedgeMaskEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TFrame_KEL_SoftedgeMaskEditor(QWidget* parent = nullptr);
  ~TFrame_KEL_SoftedgeMaskEditor() override;

  void UpdateControls(TKEL_SoftedgeMaskConfiguration* configuration);
  void AfterChange();
  void Paint();
  void AutosaveTimerTick();
  void WheelSteps(int delta);
  void ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held);
  // The close box: asks whether to save pending changes (default No).
  void AskSaveOnClose();
  TMouseUpDownEdit* Edit(const std::string& name) const { return controls_.Edit(name); }
  QCheckBox* Check(const std::string& name) const { return controls_.Check(name); }

  TKEL_SoftedgeMaskConfiguration* Configuration = nullptr;
  std::string* MaskNameRef = nullptr;
  std::function<void()> OnMaskChanged;
  int32_t HeadIndex = -1;
  int32_t Edge = 0;
  bool Updating = false;
  bool NameComboFilling = false;
  uint32_t AutosavePendingSince = 0;
  std::function<bool(bool save, std::string& fileName)> ChooseFile;

  TKEL_MaskEditorPaintBox* PaintBox_Mask = nullptr;
  QGroupBox* GroupBox_SelectedLinePoint = nullptr;
  QGroupBox* GroupBox_SelectedInnerPoint = nullptr;
  QComboBox* ComboBox_MaskName = nullptr;
  QComboBox* ComboBox_MaskType = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_Resolution = nullptr;
  QCheckBox* CheckBox_RelativeMode = nullptr;
  QCheckBox* CheckBox_InnerSmooth = nullptr;
  QSlider* TrackBar_LineBrightness = nullptr;
  QSlider* TrackBar_ContentBrightness = nullptr;
  QPushButton *Button_Save = nullptr, *Button_LoadFrom = nullptr, *Button_Reset = nullptr, *Button_SaveAs = nullptr;
  QPushButton *Button_Prev = nullptr, *Button_Next = nullptr, *Button_Start = nullptr, *Button_End = nullptr,
              *Button_Delete = nullptr, *Button_Capture = nullptr, *Button_Default = nullptr, *Button_Exit = nullptr;

 private:
  using TKind = TPointEditorField;
  void Build();
  void EditChanged(QObject* sender);
  void NameSelected(int index);
  void SaveAsClick();
  void LoadFromClick();
  void ResetClick();
  void MaskTypeChanged(int index);
  void SelectPoint(int which);
  void BrightnessChanged(bool line);
  TKEL_WarpPoint* SelectedRingPoint() const;
  TKEL_WarpPoint* SelectedInnerPoint() const;
  // An edit under the device lock; false (and logged) when the lock did not come.
  bool Locked(const char* what, const std::function<void()>& edit);

  TPointEditorControls controls_;
  bool nameListFilled_ = false;
  QTimer* autosave_ = nullptr;
};

class TForm_KEL_SoftedgeMask_Editor : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_KEL_SoftedgeMask_Editor(QWidget* parent = nullptr);
  TFrame_KEL_SoftedgeMaskEditor* Frame = nullptr;
  void reject() override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

class TKEL_SoftedgeMaskEditorDialog {
 public:
  bool Execute(TKEL_SoftedgeMaskConfiguration* configuration, std::string& maskName,
               const std::function<void()>& onMaskChanged, int32_t edge, int32_t headIndex);
  std::function<void(TForm_KEL_SoftedgeMask_Editor&)> OnShown;

 private:
  QRect bounds_;
};

TKEL_SoftedgeMaskEditorDialog* SoftedgeMaskEditorDialog();
void InitUnit_KEL_SoftedgeMask_Editor_Dialog();
void FinalizeUnit_KEL_SoftedgeMask_Editor_Dialog();
