/*
 * Runs the curve editor window, whose sheets each show one curve and whose toolbar and menu act on
 * the active sheet. Curves come from GlobalCurveManager: the open dialog, dropped files and the
 * manager's own show hook all end in OpenCurveSheet, which adds the sheet's own hold on the curve.
 * Area commands change the samples between the panel's marked edges and then repaint the
 * multitrack tracks that use curve files. A curve held by more than its sheet blocks closing that
 * sheet, except while the program or this window is going down. IdleUpdate carries the panel's
 * edit mode back to the toolbar.
 */
#include "project/forms/Form_CurveEditor.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/UserDialogs.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Curve.h"
#include "project/SearchPath_Manager.h"
#include "project/forms/CurveEditor_Component.h"
#include "project/forms/MD1_CurveImport_DLG.h"
#include "ui/KEL_Components.h"

// The newest editor; the constructor sets it, and the destructor clears it only if it still points
// to the form being destroyed.
TFormCurveEditor* FormCurveEditor = nullptr;

namespace {

// Stands for "to the end" as a visible range or an area stop, without asking for the sample count.
// It is the largest int32_t, so the casts in the area commands cannot cut it.
constexpr int64_t kEverything = 2147483647;

bool FileExists(const std::string& name) {
  // The overload with an error code does not throw; a path that cannot be looked up counts as
  // missing.
  std::error_code ec;
  return !name.empty() && std::filesystem::exists(name, ec);
}

// A command that uses a curve file.
bool UsesCurve(TCustomCommand& command) {
  // Any curve file counts, not just the one being edited, so RepaintCurveTracks may also repaint
  // tracks that use other curves.
  std::vector<std::string> files;
  command.AddUsedFiles(files);
  return std::any_of(files.begin(), files.end(), [](const std::string& f) { return TGlobalCurveManager::IsCurveFileName(f); });
}

}  // namespace

TFormCurveEditor::TFormCurveEditor(QWidget* parent) : TForm_Editor(parent, "Form_CurveEditor") {
  FormCurveEditor = this;
  SetCaption("Curve-Editor");
  ToolBar_Curve = new QToolBar(Panel_BaseContent);
  ToolBar_Curve->setObjectName("ToolBar_Curve");
  static_cast<QVBoxLayout*>(Panel_BaseContent->layout())->insertWidget(0, ToolBar_Curve);
  // Actions made here are collected in ToolActions, which UpdateToolBar disables while no curve
  // sheet is active.
  const auto tool = [this](const char* name, const QString& caption, void (TFormCurveEditor::*handler)()) {
    QAction* action = ToolBar_Curve->addAction(caption, this, handler);
    action->setObjectName(name);
    ToolActions.push_back(action);
    return action;
  };
  // Added without the helper, so the menu stays usable with no sheet open; otherwise no first
  // curve could be opened from here. The lambda reads PopupMenu_CurveEditor only when clicked, so
  // the menu may be created further down.
  QAction* menuButton = ToolBar_Curve->addAction("Menu", this, [this] { PopupMenu_CurveEditor->popup(CurrentCursorPos()); });
  menuButton->setObjectName("SpeedButton_Menu");
  menuButton->setToolTip("Open curve-editor-menu");
  SpeedButton_NormalMode = tool("SpeedButton_NormalMode", "Normal editmode", &TFormCurveEditor::Enable_EM_Normal);
  SpeedButton_DrawMode = tool("SpeedButton_DrawMode", "Draw", &TFormCurveEditor::Enable_EM_MouseDrawing);
  SpeedButton_DrawMode->setToolTip("Draw the curve with the mouse");
  // The two are not in an exclusive group. IdleUpdate sets both checks from the panel's mode,
  // which also corrects the toggle Qt makes on a click.
  for (QAction* a : {SpeedButton_NormalMode, SpeedButton_DrawMode}) a->setCheckable(true);
  ToolBar_Curve->addSeparator();
  tool("SpeedButton_LinearArea", "Linear", &TFormCurveEditor::SpeedButton_LinearAreaClick);
  tool("SpeedButton_SinusArea", "Sinus", &TFormCurveEditor::SpeedButton_SinusAreaClick);
  tool("SpeedButton_SmoothArea", "Smooth", &TFormCurveEditor::SpeedButton_SmoothAreaClick);
  tool("SpeedButton_Mirror", "Mirror", &TFormCurveEditor::SpeedButton_MirrorClick);
  ToolBar_Curve->addSeparator();
  tool("SpeedButton_ZoomIn", "Zoom IN (<)", &TFormCurveEditor::Zoom_In);
  tool("SpeedButton_ZoomOut", "Zoom OUT (>)", &TFormCurveEditor::Zoom_Out);
  tool("SpeedButton_ZoomAll", "Display all", &TFormCurveEditor::Zoom_All);
  tool("SpeedButton_ZoomArea", "Display marked area", &TFormCurveEditor::Zoom_Area);
  ToolBar_Curve->addSeparator();
  tool("SpeedButton_AreaUnmark", "unmark area", &TFormCurveEditor::Area_Unmark);
  tool("SpeedButton_AreaAll", "Mark all", &TFormCurveEditor::Area_All);
  tool("SpeedButton_AreaCreate", "Mark new area", &TFormCurveEditor::Area_Create);
  tool("SpeedButton_AreaToStart", "Area-start to 0", &TFormCurveEditor::Area_ToStart);
  tool("SpeedButton_AreaToEnd", "Area-end to end of file", &TFormCurveEditor::Area_ToEnd);
  tool("SpeedButton_AreaStartToLocator", "Area-start to Locator", &TFormCurveEditor::AreaStart_ToLocator);
  tool("SpeedButton_AreaStopToLocator", "Area-end to Locator", &TFormCurveEditor::AreaStop_ToLocator);
  ToolBar_Curve->addSeparator();
  tool("PanelDisableGray_BeginCurveDragging", "Drag", &TFormCurveEditor::PanelDisableGray_BeginCurveDraggingClick)
      ->setToolTip("Drag from here to multitrack-editor to use this curve for fade-commands...");
  Label_ActualEditMode = new QLabel(TCurveEditorPanel::ModeNames[0], ToolBar_Curve);
  Label_ActualEditMode->setObjectName("Label_ActualEditMode");
  ToolBar_Curve->addWidget(Label_ActualEditMode);

  PopupMenu_CurveEditor = new QMenu(this);
  PopupMenu_CurveEditor->setObjectName("PopupMenu_CurveEditor");
  PopupMenu_CurveEditor->addAction("- Curve editor -")->setEnabled(false);
  PopupMenu_CurveEditor->addAction("Open / New...", this, &TFormCurveEditor::MI_CurveEditor_OpenCurveClick);
  MI_CurveEditor_Close = PopupMenu_CurveEditor->addAction("Close", this, &TFormCurveEditor::MI_CurveEditor_CloseClick);
  MI_CurveEditor_Closeall =
      PopupMenu_CurveEditor->addAction("Close all", this, &TFormCurveEditor::MI_CurveEditor_CloseallClick);
  PopupMenu_CurveEditor->addAction("Save copy as...", this, &TFormCurveEditor::Savecopyas1Click);
  PopupMenu_CurveEditor->addAction("Import Meridon1 curves", this, [] { ImportMD1Curves(); });
  PopupMenu_CurveEditor->addSeparator();
  PopupMenu_CurveEditor->addAction("[Zoom in]", this, &TFormCurveEditor::Zoom_In);
  PopupMenu_CurveEditor->addAction("[Zoom out]", this, &TFormCurveEditor::Zoom_Out)
      ->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Less));
  connect(PopupMenu_CurveEditor, &QMenu::aboutToShow, this, &TFormCurveEditor::PopupMenu_CurveEditorPopup);

  OpenDialog_CRV_Files = new TKELOpenDialog(this);
  OpenDialog_CRV_Files->setObjectName("OpenDialog_CRV_Files");
  OpenDialog_CRV_Files->setNameFilter("Curve files (*.CRV *.crv)");
  OpenDialog_CRV_Files->setDefaultSuffix("CRV");
  // "Open / New...": a name that does not exist yet makes a new curve.
  OpenDialog_CRV_Files->setFileMode(QFileDialog::AnyFile);
  OpenDialog_CRV_Files->setAcceptMode(QFileDialog::AcceptOpen);

  OpenDialogFileName = ReadGlobalString(kSection, "CRV_FileName", "");
  // A remembered file that is gone is forgotten, so the dialog starts in the Curves folder
  // instead.
  if (!FileExists(OpenDialogFileName)) OpenDialogFileName.clear();
  OnSheetHint = [this](QObject*, std::string& extra) {
    if (const TCurve* curve = ActiveCurve(); curve && curve->IsReadOnly()) extra += " ReadOnly!";
  };

  // Every curve the manager opens gets a sheet, later: the manager calls with its lock held.
  if (GlobalCurveManager) {
    // The queued call carries the name and not the pointer, because the curve may be freed before
    // the call runs. The QPointer covers the form in the same way: it turns null if the window is
    // destroyed first.
    GlobalCurveManager->OnShowCurveInEditor = [self = QPointer<TFormCurveEditor>(this)](TCurve* curve) {
      const std::string name = curve->GetFileName();
      QMetaObject::invokeMethod(qApp, [self, name] {
        if (!self || !GlobalCurveManager) return;
        // Finds the curve again and holds it only while the sheet is made; OpenCurveSheet adds the
        // sheet's own hold, so this one can be released right after.
        auto* held = static_cast<TCurve*>(GlobalCurveManager->FindFileAndAddUser(name, nullptr));
        if (!held) return;
        self->OpenCurveSheet(name, held);
        held->ReleaseUser(nullptr);
      }, Qt::QueuedConnection);
    };
    // A cancelled or absent dialog answers Cancel. A different name whose file exists answers
    // Found and is handed back in found. Everything else, such as the unchanged name, answers
    // Create.
    GlobalCurveManager->OnCurveFileMissing = [](const std::string& fileName, std::string& found) {
      std::string name = fileName;
      if (!FileNotFoundDLG || !FileNotFoundDLG->Execute(name, true, true, true))
        return TGlobalCurveManager::TMissingCurveAnswer::Cancel;
      std::error_code ec;
      if (name != fileName && std::filesystem::exists(name, ec)) {
        found = name;
        return TGlobalCurveManager::TMissingCurveAnswer::Found;
      }
      return TGlobalCurveManager::TMissingCurveAnswer::Create;
    };
  }
  SetAcceptFileDrops(true);
  UpdateToolBar();
}

TFormCurveEditor::~TFormCurveEditor() {
  // A newer editor has set the hooks for itself.
  if (GlobalCurveManager && FormCurveEditor == this) {
    GlobalCurveManager->OnShowCurveInEditor = nullptr;
    GlobalCurveManager->OnCurveFileMissing = nullptr;
  }
  // Lifts the check in CloseActiveSheet that refuses to close a curve still in use.
  destroying_ = true;
  // The sheets must go while this form is still whole, as their OnFreeing releases the curves. A
  // sheet that refuses to close ends the loop instead of repeating it forever.
  while (GetSheetCount() > 0 && TForm_Editor::CloseActiveSheet()) {
  }
  if (FormCurveEditor == this) FormCurveEditor = nullptr;
}

// Returns nullptr, with no hold taken, when there is no curve or OpenFileSheet gives no sheet. The
// caller's own holds are left as they were.
TDateiSheet* TFormCurveEditor::OpenCurveSheet(const std::string& fileName, TCurve* curve) {
  TDateiSheet* sheet = curve ? OpenFileSheet(fileName) : nullptr;
  if (sheet) {
    // The sheet holds the curve, so a command letting it go cannot free it under the panel.
    curve->AddUser(nullptr);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* component = new TCurveEditorComponent(sheet, curve);
    layout->addWidget(component);
    TCurveEditorPanel* panel = component->CurveEditorPanel();
    panel->OnUpdateCurves = [this](QObject*) { RepaintCurveTracks(); };
    // Shows the curve from its first sample over the largest range.
    panel->SetPosition(0);
    panel->SetBereich(kEverything);
    // The panel lets go first, because SetCurve still writes to the curve to clear its hook;
    // releasing the sheet's hold may free the curve.
    sheet->OnFreeing = [panel, curve] {
      panel->SetCurve(nullptr);
      curve->ReleaseUser(nullptr);
    };
    // Only now does the page contain the component that UpdateToolBar searches for; called
    // earlier, the tools would be disabled.
    ActiveSheetChanged();
  }
  UpdateToolBar();
  return sheet;
}

// The component is looked up in the active page each time, so no pointer has to follow sheet
// changes. The result is null without a page, and the commands built on it then do nothing.
TCurveEditorComponent* TFormCurveEditor::ActiveComponent() const {
  QWidget* page = ActivePage();
  return page ? page->findChild<TCurveEditorComponent*>() : nullptr;
}

TCurveEditorPanel* TFormCurveEditor::ActivePanel() const {
  TCurveEditorComponent* component = ActiveComponent();
  return component ? component->CurveEditorPanel() : nullptr;
}

TCurve* TFormCurveEditor::ActiveCurve() const {
  TCurveEditorComponent* component = ActiveComponent();
  return component ? component->Curve() : nullptr;
}

// ---- Area operations ----

void TFormCurveEditor::AreaDone() {
  // The panel shows the new samples, and the tracks that draw fades from curves follow.
  if (TCurveEditorPanel* panel = ActivePanel()) panel->update();
  RepaintCurveTracks();
}

void TFormCurveEditor::SpeedButton_LinearAreaClick() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p || !p->Curve()) return;
  const int32_t s = int32_t(p->GetAreaStart()), e = int32_t(p->GetAreaStop());
  // Both edge values are read before the fill starts, so it runs between the old samples. For an
  // area of 100 to 200 the call gets 100, 199 and the values of samples 100 and 200.
  p->Curve()->FillLinear(s, e - 1, p->Curve()->GetRawSample(s), p->Curve()->GetRawSample(e));
  AreaDone();
}

void TFormCurveEditor::SpeedButton_SinusAreaClick() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p || !p->Curve()) return;
  const int32_t s = int32_t(p->GetAreaStart()), e = int32_t(p->GetAreaStop());
  // Same range and end values as the linear fill; only the shape between them differs.
  p->Curve()->FillEase(s, e - 1, p->Curve()->GetRawSample(s), p->Curve()->GetRawSample(e));
  AreaDone();
}

void TFormCurveEditor::SpeedButton_SmoothAreaClick() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p || !p->Curve()) return;
  // The range ends two before the stop, one earlier than in the fills and in Mirror: an area of
  // 100 to 200 passes 100 and 198.
  p->Curve()->Smooth(int32_t(p->GetAreaStart()), int32_t(p->GetAreaStop()) - 2);
  AreaDone();
}

void TFormCurveEditor::SpeedButton_MirrorClick() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p || !p->Curve()) return;
  p->Curve()->Mirror(int32_t(p->GetAreaStart()), int32_t(p->GetAreaStop()) - 1);
  AreaDone();
}

// Looks through the tracks of the active timeline and repaints those holding at least one live
// command with a curve file. Without an editor, timeline or store there is nothing to do.
void TFormCurveEditor::RepaintCurveTracks() {
  TMehrSpurControl* timeline = FormMehrspurEditor ? FormMehrspurEditor->ActiveMehrSpurControl() : nullptr;
  TCommandListmanager* store = timeline ? timeline->Store() : nullptr;
  if (!store) return;
  // Held during the whole walk, since the command lists are read in place. If access is refused,
  // this repaint is dropped.
  TCommandStoreAccess access(store, false);
  if (!access) return;
  // Every track kind that draws curve fades (Z-LNK, DMX, 3D objects) holds such commands.
  for (int32_t t = 0; t < timeline->GetTrackCount(); ++t) {
    TCustomSpurControl* track = timeline->GetTrack(t);
    if (!track || !track->isVisible()) continue;
    // Ends both inner loops at the first hit, as one command is enough to repaint the track.
    bool curves = false;
    for (int32_t c = 0; c < track->GetCommandClassCount() && !curves; ++c)
      if (TCommandList* list = track->GetCommandListByIndex(c, track->GetTrackAddress()))
        for (int32_t i = 0; i < list->Count() && !curves; ++i)
          if (TCustomCommand* command = list->At(i); command && !command->IsDeleted()) curves = UsesCurve(*command);
    if (curves) track->InvalidateTrack();
  }
}

// ---- Zoom ----

void TFormCurveEditor::ZoomToLength(int64_t length) {
  TCurveEditorPanel* p = ActivePanel();
  if (!p) return;
  const int64_t position = p->GetPosition(), visible = p->GetBereich(), half = length / 2;
  const auto inView = [&](int64_t v) { return v > position && v < position + visible; };
  int64_t target = position + visible / 2 - half;
  if (inView(p->GetLocator()))
    target = p->GetLocator() - half;
  else if (p->HasMarkedArea() && inView(p->GetAreaStart()))
    target = p->GetAreaStart() - half;
  else if (p->HasMarkedArea() && inView(p->GetAreaStop()))
    target = p->GetAreaStop() - half;
  p->SetPosition(target);
  p->SetBereich(length);
  // Set again after the length, so the target is the last position asked for, whatever the change
  // of range did to it.
  p->SetPosition(target);
}

// Factors below 1 zoom in: a range of 400 with 0.5 becomes 200.
void TFormCurveEditor::ZoomTo(double factor) {
  if (TCurveEditorPanel* p = ActivePanel()) ZoomToLength(std::llround(double(p->GetBereich()) * factor));
}

void TFormCurveEditor::ZoomToMs(int64_t ms) {
  // The curve has 20 samples per second, so 5000 ms become a length of 100.
  ZoomToLength(std::llround(double(TCurveEditorComponent::kSampleRate) / 1000.0 * double(ms)));
}

void TFormCurveEditor::Zoom_1zu3() {
  // Three pixels per sample: a panel 900 pixels wide shows 300 samples. The lower bound keeps a
  // very narrow panel from asking for length 0.
  if (TCurveEditorPanel* p = ActivePanel()) ZoomToLength(std::max(p->width() / 3, 1));
}

void TFormCurveEditor::Zoom_Area() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p) return;
  const int64_t start = p->GetAreaStart();
  p->SetPosition(start);
  p->SetBereich(p->GetAreaStop());  // the stop's index, as the window always did
  p->SetPosition(start);
}

// ---- Area ----

void TFormCurveEditor::Area_Unmark() {
  // Equal edges mean no marked area, so moving both to 0 removes it.
  if (TCurveEditorPanel* p = ActivePanel()) {
    p->SetAreaStart(0);
    p->SetAreaStop(0);
  }
}

void TFormCurveEditor::Area_All() {
  if (TCurveEditorPanel* p = ActivePanel()) {
    p->SetAreaStart(0);
    p->SetAreaStop(kEverything);
  }
}

void TFormCurveEditor::Area_Create() {
  // Only arms the panel: the next press sets the start, and the drag that follows moves the stop.
  if (TCurveEditorPanel* p = ActivePanel()) p->SetEditMode(TCurveEditorPanel::emMarkArea);
}

void TFormCurveEditor::Area_ToStart() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p) return;
  // With no area marked, the locator supplies the other edge: at 300 the result is 0 to 300, while
  // an existing 100 to 200 becomes 0 to 200. The test must come before the start is moved, because
  // moving one edge can itself create an area.
  if (!p->HasMarkedArea()) p->SetAreaStop(p->GetLocator());
  p->SetAreaStart(0);
}

void TFormCurveEditor::Area_ToEnd() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p) return;
  // The counterpart of Area_ToStart: without an area, the mark runs from the locator to the end.
  if (!p->HasMarkedArea()) p->SetAreaStart(p->GetLocator());
  p->SetAreaStop(kEverything);
}

void TFormCurveEditor::AreaStart_ToLocator() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p) return;
  // A new mark runs from the locator to the end; an existing area keeps its stop.
  if (!p->HasMarkedArea()) p->SetAreaStop(kEverything);
  p->SetAreaStart(p->GetLocator());
}

void TFormCurveEditor::AreaStop_ToLocator() {
  TCurveEditorPanel* p = ActivePanel();
  if (!p) return;
  // A new mark runs from 0 to the locator; an existing area keeps its start.
  if (!p->HasMarkedArea()) p->SetAreaStart(0);
  p->SetAreaStop(p->GetLocator());
}

// ---- Edit modes ----

void TFormCurveEditor::Enable_EM_Normal() {
  if (TCurveEditorPanel* p = ActivePanel()) p->SetEditMode(TCurveEditorPanel::emViewing);
}

void TFormCurveEditor::Enable_EM_MouseDrawing() {
  if (TCurveEditorPanel* p = ActivePanel()) p->SetEditMode(TCurveEditorPanel::emMouseDrawing);
}

void TFormCurveEditor::FormDeactivate() {
  TForm_Editor::FormDeactivate();
  // Leaving the window ends drawing, so the next click in the curve moves the locator and does not
  // overwrite samples.
  Enable_EM_Normal();
}

// ---- Menu ----

bool TFormCurveEditor::RunDialog(const QString& caption, std::string& fileName, QWidget* parent) {
  // When set, this function answers in place of the dialog, with the same meaning of the result
  // and of fileName.
  if (RunOpenDialog) return RunOpenDialog(caption, fileName);
  TKELOpenDialog& dialog = *OpenDialog_CRV_Files;
  // Shown over the window that asks, which need not be this one.
  if (parent && parent != this) dialog.setParent(parent, dialog.windowFlags());
  dialog.setWindowTitle(caption);
  dialog.SetFileName(fileName);
  dialog.SetInitialDir(fileName.empty() ? (BasePath / "Curves").string() : std::string());
  const bool chosen = dialog.Execute();
  // The dialog must come back to this form: a Qt parent deletes its children, so it would
  // otherwise be destroyed with the window that asked.
  if (dialog.parentWidget() != this) dialog.setParent(this, dialog.windowFlags());
  // A cancelled dialog leaves the caller's fileName untouched.
  if (!chosen) return false;
  fileName = dialog.GetFileName();
  return true;
}

bool TFormCurveEditor::ChooseCurveFile(QWidget* parent, std::string& fileName) {
  return RunDialog("Open a curve...", fileName, parent);
}

void TFormCurveEditor::MI_CurveEditor_OpenCurveClick() {
  std::string name = OpenDialogFileName;
  if (!RunDialog("Open a curve...", name) || !GlobalCurveManager) return;
  // The sheet gets the name the curve itself reports, which need not be spelled like the chosen
  // one.
  if (TCurve* curve = GlobalCurveManager->OpenCurve(name)) OpenCurveSheet(curve->GetFileName(), curve);
  // Remembers the curve of the active sheet, not the name typed, so after a failed open it is the
  // curve that was active before.
  if (const TCurve* active = ActiveCurve()) OpenDialogFileName = active->GetFileName();
}

void TFormCurveEditor::MI_CurveEditor_CloseClick() { CloseActiveSheet(); }

void TFormCurveEditor::MI_CurveEditor_CloseallClick() {
  // Runs backwards because closing a sheet shifts the indices after it. Each sheet is made active
  // first, as CloseActiveSheet tests and closes only that one; a sheet whose curve is in use
  // stays, and the loop goes on.
  for (int32_t i = GetSheetCount() - 1; i >= 0; --i) {
    if (TDateiSheet* sheet = GetDateiSheet(i)) {
      SetActivePage(sheet);
      CloseActiveSheet();
    }
  }
}

void TFormCurveEditor::Savecopyas1Click() {
  TCurve* curve = ActiveCurve();
  // Needs a curve whose file exists on disk.
  if (!curve || !FileExists(curve->GetFileName()) || !GlobalCurveManager) return;
  std::string name = OpenDialogFileName;
  if (!RunDialog("Save copy as...", name)) return;
  if (!curve->SaveCopyAs(name)) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Cannot copy curve file to " + name, "Save copy as...", 20000, MB_OK);
    return;
  }
  // A curve of that name that is open already reads the copied samples.
  std::string normal;
  if (TGlobalCurveManager::NormalizeCurveFileName(name, normal))
    if (auto* open = static_cast<TCurve*>(GlobalCurveManager->FindFileAndAddUser(normal, nullptr))) {
      // When the chosen name is the source curve's own, there is nothing to read back. The hold
      // from FindFileAndAddUser is given up in either case.
      if (open != curve) open->Reload();
      open->ReleaseUser(nullptr);
    }
  if (TCurve* copy = GlobalCurveManager->OpenCurve(name)) OpenCurveSheet(copy->GetFileName(), copy);
}

void TFormCurveEditor::PopupMenu_CurveEditorPopup() {
  const TCurve* curve = ActiveCurve();
  MI_CurveEditor_Close->setEnabled(curve && curve->UserCount() <= 1);  // the sheet's own hold
  // Looks only at the active sheet; whether each curve is still in use is decided sheet by sheet
  // in CloseActiveSheet.
  MI_CurveEditor_Closeall->setEnabled(curve != nullptr);
}

bool TFormCurveEditor::CloseActiveSheet() {
  const TCurve* curve = ActiveCurve();
  // More than one user means that something besides the sheet holds the curve. The count is read
  // before closing, as the curve may be gone afterwards.
  if (!destroying_ && !ProgramClosing.load() && curve && curve->UserCount() > 1) return false;
  const bool closed = TForm_Editor::CloseActiveSheet();
  // Closing the last sheet has to disable the tools.
  UpdateToolBar();
  return closed;
}

void TFormCurveEditor::ActiveSheetChanged() {
  TForm_Editor::ActiveSheetChanged();
  UpdateActiveSheetHint();
  UpdateToolBar();
}

void TFormCurveEditor::UpdateToolBar() {
  const bool active = ActiveComponent() != nullptr;
  for (QAction* action : ToolActions) action->setEnabled(active);
}

void TFormCurveEditor::PanelDisableGray_BeginCurveDraggingClick() {
  QMimeData* data = CurveDragData();
  if (!data) return;
  // Data exists only if there is an active panel, so the drag source is not null here. The QDrag
  // takes over the mime data, and link is the default action, with copy allowed for targets that
  // want it.
  auto* drag = new QDrag(ActivePanel());
  drag->setMimeData(data);
  drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
}

// Offers the curve as a local file URL, so a target can treat it like a dropped file. The caller
// owns the result; it is null without an active curve.
QMimeData* TFormCurveEditor::CurveDragData() const {
  TCurveEditorPanel* panel = ActivePanel();
  if (!panel || !panel->Curve()) return nullptr;
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(panel->Curve()->GetFileName()))});
  return data;
}

void TFormCurveEditor::FilesDropped(const std::vector<std::string>& files, QPoint /*dropPoint*/) {
  // All or nothing: a single file of another kind makes the whole drop ignored. The test for an
  // empty list is needed because all_of is true for one.
  if (files.empty() || !GlobalCurveManager ||
      !std::all_of(files.begin(), files.end(), [](const std::string& f) { return TGlobalCurveManager::IsCurveFileName(f); }))
    return;
  for (const std::string& name : files)
    if (TCurve* curve = GlobalCurveManager->OpenCurve(name)) OpenCurveSheet(curve->GetFileName(), curve);
}

bool TFormCurveEditor::AcceptsExplorerDrag(QObject* source) const {
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // Qt gives a null source for drags from other programs; those go on to the base class.
  if (!source || !GlobalCurveManager || !peers.IsExplorerFileList(source)) return false;
  const std::vector<std::string> files = peers.ExplorerSelectedFiles();
  // One curve file in the selection is enough, unlike in FilesDropped; DropExplorerFiles then
  // skips the others.
  return std::any_of(files.begin(), files.end(), [](const std::string& f) { return TGlobalCurveManager::IsCurveFileName(f); });
}

bool TFormCurveEditor::DropExplorerFiles(QObject* source) {
  if (!AcceptsExplorerDrag(source)) return false;
  for (const std::string& name : MehrspurEditorPeers().ExplorerSelectedFiles())
    if (TGlobalCurveManager::IsCurveFileName(name))
      if (TCurve* curve = GlobalCurveManager->OpenCurve(name)) OpenCurveSheet(curve->GetFileName(), curve);
  return true;
}

void TFormCurveEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsExplorerDrag(event->source())) {
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dragEnterEvent(event);
}

void TFormCurveEditor::dragMoveEvent(QDragMoveEvent* event) {
  // Qt asks again while the pointer moves, so the same test as on entering must accept here too.
  if (AcceptsExplorerDrag(event->source())) {
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dragMoveEvent(event);
}

void TFormCurveEditor::dropEvent(QDropEvent* event) {
  // Tests only where the drag came from. A list without curve files opens nothing, as
  // DropExplorerFiles checks the selection itself, yet the drop still counts as handled.
  if (MehrspurEditorPeers().IsExplorerFileList(event->source())) {
    DropExplorerFiles(event->source());
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dropEvent(event);
}

void TFormCurveEditor::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TForm_Editor::IdleUpdate(sender, nowMs);
  if (ProgramClosing.load()) return;
  // Follows the lock on every call, ahead of the refresh interval and even while the window is
  // hidden.
  Panel_BaseContent->setEnabled(!ToolsWindowsLocked.load());
  // The signed difference survives the wrap of the 32-bit clock: with nextRefresh_ at 5 and nowMs
  // at 4294967290 it is -11, so the refresh still waits.
  if (!isVisible() || int32_t(nowMs - nextRefresh_) < 0) return;
  nextRefresh_ = nowMs + kRefreshIntervalMs;
  if (TCurveEditorComponent* component = ActiveComponent()) {
    // The bars follow the pointer's hover only when told.
    if (TScrollZoomBereichBar* bar = component->Bar()) bar->UpdateHotState();
    if (TVerticalWindowBar* bar = component->VerticalBar()) bar->UpdateHotState();
  }
  const TCurveEditorPanel* panel = ActivePanel();
  // Without a panel the toolbar shows mode 0, viewing. SetEditMode rejects values from emCount up,
  // so the mode is a valid index into ModeNames.
  const uint8_t mode = panel ? panel->EditMode() : 0;
  SpeedButton_NormalMode->setChecked(mode == TCurveEditorPanel::emViewing);
  SpeedButton_DrawMode->setChecked(mode == TCurveEditorPanel::emMouseDrawing);
  Label_ActualEditMode->setText(TCurveEditorPanel::ModeNames[mode]);
  Label_ActualEditMode->adjustSize();
}

void TFormCurveEditor::FormClose(TCloseAction& action) {
  // The constructor reads this name back for the next window and drops it if the file no longer
  // exists.
  WriteGlobalString(kSection, "CRV_FileName", OpenDialogFileName);
  TForm_Editor::FormClose(action);
}
