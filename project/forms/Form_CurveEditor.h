#pragma once
// The curve editor "Curve-Editor": one file sheet per open curve, each with a scroll and
// zoom viewer of its samples; drawing with the mouse, the area operations (linear, sine,
// smooth, mirror), zooms and area functions, and a menu to open, create, close and copy
// curves. The curves are the ones the commands use: after a change the tracks that draw
// curve fades repaint. User-interface thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/Form_Editor.h"

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QToolBar;
class TCurve;
class TCurveEditorComponent;
class TCurveEditorPanel;
class TKELOpenDialog;

class TFormCurveEditor : public TForm_Editor {
  Q_OBJECT

 public:
  static constexpr const char* kSection = "Form_CurveEditor";
  static constexpr uint32_t kRefreshIntervalMs = 500;

  explicit TFormCurveEditor(QWidget* parent = nullptr);
  ~TFormCurveEditor() override;

  // A sheet for the curve (nullptr when its file is open already; that sheet is activated).
  TDateiSheet* OpenCurveSheet(const std::string& fileName, TCurve* curve);
  // The active sheet's component and panel, looked up on every use.
  TCurveEditorComponent* ActiveComponent() const;
  TCurveEditorPanel* ActivePanel() const;
  TCurve* ActiveCurve() const;

  // ---- Area operations (each repaints the panel and the curve tracks) ----
  void SpeedButton_LinearAreaClick();
  void SpeedButton_SinusAreaClick();
  void SpeedButton_SmoothAreaClick();
  void SpeedButton_MirrorClick();
  // Repaints every visible timeline track that holds commands using curves.
  void RepaintCurveTracks();

  // ---- Zoom ----
  void Zoom_In() { ZoomTo(0.8); }
  void Zoom_Out() { ZoomTo(1.2); }
  void Zoom_All() { ZoomToLength(2147483647); }
  void Zoom_Area();
  void Zoom_10m() { ZoomToMs(600000); }
  void Zoom_1m() { ZoomToMs(60000); }
  void Zoom_10s() { ZoomToMs(10000); }
  void Zoom_1s() { ZoomToMs(1000); }
  void Zoom_1zs() { ZoomToMs(100); }
  void Zoom_1zu3();

  // ---- Area ----
  void Area_Unmark();
  void Area_All();
  void Area_Create();
  void Area_ToStart();
  void Area_ToEnd();
  void AreaStart_ToLocator();
  void AreaStop_ToLocator();

  // ---- Edit modes ----
  void Enable_EM_Normal();
  void Enable_EM_MouseDrawing();
  void FormDeactivate() override;

  // ---- Menu ----
  void MI_CurveEditor_OpenCurveClick();
  void MI_CurveEditor_CloseClick();
  void MI_CurveEditor_CloseallClick();
  void Savecopyas1Click();
  void PopupMenu_CurveEditorPopup();
  // Closing is refused while the program runs and a command uses the active curve.
  bool CloseActiveSheet() override;
  void ActiveSheetChanged() override;
  // Starts the drag of the active curve (its file as a file list, the panel as source).
  void PanelDisableGray_BeginCurveDraggingClick();
  // What that drag carries; null without an active curve.
  QMimeData* CurveDragData() const;

  // Files dropped on the window open through the curve manager when every one is a curve.
  void FilesDropped(const std::vector<std::string>& files, QPoint dropPoint) override;
  // A drag from the explorer's list is taken when any of its selected files is a curve; the
  // drop opens each of those.
  bool AcceptsExplorerDrag(QObject* source) const;
  bool DropExplorerFiles(QObject* source);

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void FormClose(TCloseAction& action) override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 public:

  // The open dialog's file name (kept as "CRV_FileName").
  std::string OpenDialogFileName;
  // Runs the open dialog with a caption, preset with fileName; true with the chosen name.
  // Tests install a stand-in.
  std::function<bool(const QString& caption, std::string& fileName)> RunOpenDialog;
  // The curve files' open dialog over parent, preset with fileName (the command editors'
  // "browse"); true with the chosen name, which need not exist.
  bool ChooseCurveFile(QWidget* parent, std::string& fileName);
  // The window's one open dialog for curve files; it takes new names too.
  TKELOpenDialog* OpenDialog_CRV_Files = nullptr;

  QMenu* PopupMenu_CurveEditor = nullptr;
  QAction* MI_CurveEditor_Close = nullptr;
  QAction* MI_CurveEditor_Closeall = nullptr;
  QToolBar* ToolBar_Curve = nullptr;
  QAction* SpeedButton_NormalMode = nullptr;
  QAction* SpeedButton_DrawMode = nullptr;
  QLabel* Label_ActualEditMode = nullptr;
  std::vector<QAction*> ToolActions;  // enabled exactly while a curve sheet is active

 private:
  void ZoomTo(double factor);
  void ZoomToMs(int64_t ms);
  void ZoomToLength(int64_t length);
  void AreaDone();
  void UpdateToolBar();
  bool RunDialog(const QString& caption, std::string& fileName, QWidget* parent = nullptr);
  uint32_t nextRefresh_ = 0;
};

// The program's curve editor; nullptr until it exists.
extern TFormCurveEditor* FormCurveEditor;
