#pragma once
// "Warp editor": a warp shaped on the control screen. The view on the left shows the warp's
// mesh, frames, edge curves with their tangent handles and the grips, and takes the mouse;
// the controls on the right edit the output transform, the file, the mesh, the view and
// the selected point. Edits are saved a moment after they are made; each save is pushed to
// the MOX-NET clients by the warp itself.
//
// User-interface thread only. Every write to the warp happens under the renderer's device
// lock (10 s; an edit that cannot get it is dropped and logged), which the render thread
// reads the points under.
#include <QDialog>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
class TKEL_WarpConfiguration;
class TKEL_WarpConfiguration_Manager;
class TFrame_KEL_WarpEditor;

// The view: draws the warp through the editor transforms and hands the mouse to the frame.
// Drawn with the renderer's device when there is one; without one painted with the same
// geometry.
class TKEL_WarpEditorPaintBox : public TPointEditorPaintBox {
 public:
  TKEL_WarpEditorPaintBox(TFrame_KEL_WarpEditor& frame, QWidget* parent);
  // The transforms and viewport the view is drawn with (what the mouse picks through).
  TKEL_EditorView View() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held) override;
  void ViewWheel(int delta) override;

 private:
  TFrame_KEL_WarpEditor& frame_;
};

class TFrame_KEL_WarpEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TFrame_KEL_WarpEditor(QWidget* parent = nullptr);
  ~TFrame_KEL_WarpEditor() override;

  void UpdateControls(TKEL_WarpConfiguration* configuration);
  // Repaints, fills the controls and starts the autosave delay.
  void AfterChange();
  void Paint();
  void SetHeadIndex(int32_t head) { HeadIndex = head; }
  void SelectWarpName(const std::string& name);
  // One run of the autosave timer (every 200 ms).
  void AutosaveTimerTick();
  // Wheel steps: forward multiplies the view zoom by 1.1, back divides it.
  void WheelSteps(int delta);
  // One mouse event of the view: message number, client position, buttons held.
  void ViewMouse(int32_t message, int32_t x, int32_t y, Qt::MouseButtons held);
  // The close box: asks whether to save pending changes (default No).
  void AskSaveOnClose();

  TKEL_WarpConfiguration* Configuration = nullptr;
  std::function<void()> OnWarpChanged;
  std::string* WarpNameRef = nullptr;
  int32_t HeadIndex = -1;
  bool Updating = false;
  bool NameComboFilling = false;
  uint32_t AutosavePendingSince = 0;
  // The file dialogs; tests answer them. save: a save dialog. False: cancelled.
  std::function<bool(bool save, std::string& fileName)> ChooseFile;

  TKEL_WarpEditorPaintBox* PaintBox_Warp = nullptr;
  QGroupBox* GroupBox_SelectedLinePoint = nullptr;
  QGroupBox* GroupBox_SelectedInnerPoint = nullptr;
  QComboBox* ComboBox_WarpName = nullptr;
  QComboBox* ComboBox_WarpMeshType = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ResolutionX = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ResolutionY = nullptr;
  QCheckBox* CheckBox_ZBuffer = nullptr;
  QCheckBox* CheckBox_Preview_WarpView = nullptr;
  QCheckBox* CheckBox_Preview_EditorView = nullptr;
  QCheckBox* CheckBox_RelativeMode = nullptr;
  QCheckBox* CheckBox_InnerSmooth = nullptr;
  QSlider* TrackBar_GridBrightness = nullptr;
  QSlider* TrackBar_ContentBrightness = nullptr;
  QPushButton *Button_Save = nullptr, *Button_LoadFrom = nullptr, *Button_Reset = nullptr, *Button_SaveAs = nullptr;
  QPushButton *Button_Prev = nullptr, *Button_Next = nullptr, *Button_Delete = nullptr, *Button_Default = nullptr;
  QPushButton *Button_TL = nullptr, *Button_TR = nullptr, *Button_BR = nullptr, *Button_BL = nullptr,
              *Button_FI = nullptr, *Button_Capture = nullptr, *Button_Exit = nullptr;
  // The numeric edits by their fields' names, for tests and the screenshots.
  TMouseUpDownEdit* Edit(const std::string& name) const;
  QCheckBox* Check(const std::string& name) const;

 private:
  using TKind = TPointEditorField;
  void Build();
  TMouseUpDownEdit* AddNumber(QWidget* box, int row, int column, const char* label, const std::string& name,
                              TKind kind, std::function<float()> get, std::function<void(float)> set);
  QCheckBox* AddSwitch(QWidget* box, int row, int column, const char* label, const std::string& name, TKind kind,
                       std::function<bool()> get, std::function<void(bool)> set);
  void EditChanged(QObject* sender);
  void ResolutionExit();
  void MeshTypeChanged(int index);
  void SelectPointButton(int which);
  void DeleteClick();
  void ResetClick();
  void DefaultClick();
  void CaptureClick();
  void RelativeModeClick();
  void BrightnessChanged(bool grid);
  void SaveClick();
  void LoadFromClick();
  void SaveAsClick();
  void NameSelected(int index);
  // The configuration of that name of the kind being edited.
  TKEL_WarpConfiguration* ConfigurationNamed(const std::string& name);
  TKEL_WarpPoint* SelectedLinePoint() const;
  TKEL_WarpPoint* SelectedInnerPoint() const;

  TPointEditorControls controls_;
  bool nameListFilled_ = false;
  QTimer* autosave_ = nullptr;
};

class TForm_KEL_Warp_Editor : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_KEL_Warp_Editor(QWidget* parent = nullptr);
  TFrame_KEL_WarpEditor* Frame = nullptr;
  // The close box and Escape: unsaved changes are asked about, and the result is Cancel.
  void reject() override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

class TKEL_WarpEditorDialog {
 public:
  // Shows the editor for the warp; true when closed with "Exit".
  bool Execute(TKEL_WarpConfiguration* configuration, std::string& warpName, uint8_t edgeType,
               bool captureContent, const std::function<void()>& onWarpChanged, int32_t headIndex);
  // Tests drive the form between its creation and its modal run.
  std::function<void(TForm_KEL_Warp_Editor&)> OnShown;

 private:
  QRect bounds_;
};

// The editor's caption for a warp (0) or a soft edge's mask warp (1 left .. 4 bottom).
std::string WarpEditorCaption(uint8_t edgeType);

TKEL_WarpEditorDialog* WarpEditorDialog();
void InitUnit_KEL_Warp_Editor_Dialog();
void FinalizeUnit_KEL_Warp_Editor_Dialog();
