// The wave editor's file commands, drops, vertical zoom bar and time edits.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <filesystem>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveEditControl.h"
#include "audio/forms/WaveEditor_Properties_DLG.h"
#include "audio/forms/Wave_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"

namespace {

constexpr int kTimeEditPanelWidth = 360;

// Judges by the ending of the name alone, in either case; the file is not opened. "a.WAV" passes,
// "a.wave" does not.
bool IsWaveName(const std::string& name) { return QString::fromStdString(name).endsWith(".wav", Qt::CaseInsensitive); }

// Lays its children out itself when resized.
class TResizePanel : public QWidget {
 public:
  using QWidget::QWidget;
  // A plain callback instead of a signal, so this local class needs no Q_OBJECT. It stays empty
  // until the owner sets it.
  std::function<void()> OnResize;

 protected:
  // The base class handles the event first. The test for an empty callback lets the panel be
  // resized before its children exist.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (OnResize) OnResize();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Files

void TFormWaveEditor::BuildOpenDialog() {
  OpenDialog_WAV_Files = new TKELOpenDialog(this);
  OpenDialog_WAV_Files->setObjectName("OpenDialog_WAV_Files");
  OpenDialog_WAV_Files->setWindowTitle("Open a wave file...");
  OpenDialog_WAV_Files->setNameFilter("WAVE files (*.WAV *.wav)");
  // Qt appends this to a typed name that has no suffix, so "take1" becomes "take1.WAV".
  OpenDialog_WAV_Files->setDefaultSuffix("WAV");
  // A name that does not exist yet may be typed: it is made new.
  OpenDialog_WAV_Files->setFileMode(QFileDialog::AnyFile);
  OpenDialog_WAV_Files->setAcceptMode(QFileDialog::AcceptOpen);
}

// Both paths work on the same dialog object, so callers read the chosen name from
// OpenDialog_WAV_Files afterwards, whichever ran. After false that name must not be used.
bool TFormWaveEditor::ExecuteOpenDialog() {
  return RunOpenDialog ? RunOpenDialog(*OpenDialog_WAV_Files) : OpenDialog_WAV_Files->Execute();
}

// Joined by the rules of std::filesystem: if name is already an absolute path, it replaces folder.
std::string TFormWaveEditor::SelectMissingFile(const std::string& folder, const std::string& name) {
  OpenDialog_WAV_Files->SetFileName((std::filesystem::path(folder) / name).string());
  return ExecuteOpenDialog() ? OpenDialog_WAV_Files->GetFileName() : std::string();
}

// Returns false without a manager, which the constructor permits, and for an empty name. The
// manager is handed a local copy, so the caller's string stays as it was.
bool TFormWaveEditor::OpenChosenFile(const std::string& fileName) {
  if (!manager_ || fileName.empty()) return false;
  std::string name = fileName;
  return manager_->OpenWaveFile(name, 0, 0, true) != nullptr;
}

void TFormWaveEditor::OpenOrNew() {
  if (ExecuteOpenDialog()) OpenChosenFile(OpenDialog_WAV_Files->GetFileName());
}

void TFormWaveEditor::Reopen() {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  // Copied before the close: once CloseActiveSheet succeeds the sheet and its control must be
  // taken as gone, so c is not touched again on that path.
  const std::string name = c->GetDateiName();
  if (CloseActiveSheet()) {
    OpenChosenFile(name);
    return;
  }
  // In use by commands: the sheet stays, its levels are built anew.
  c->WaveDatei()->BuildLevelFiles(true);
  // The whole file is marked for redrawing, because the rebuilt levels can change any column, not
  // just the changed part of a view.
  c->InvalidateSampleRange(0, c->GetSampleCount());
  c->update();
}

void TFormWaveEditor::FileRewritten(const std::string& fileName, bool close) {
  TWaveEditControl* c = ControlOfFile(fileName);
  if (!c) return;
  // Streams stop before either branch, since one closes the sheet and the other replaces the
  // levels and positions a running stream could be using.
  StopAll();
  if (close) {
    CloseFileSheet(c->GetDateiName());
    return;
  }
  c->WaveDatei()->BuildLevelFiles(true);
  // Marks, locator and left edge go back to 0: they were positions in the old contents and could
  // lie past the end of the rewritten file.
  c->SetMarkedSampleStart(0);
  c->SetMarkedSampleStop(0);
  c->SetLocator(0);
  c->SetSamplePos_links(0);
  c->SetSampleBereich(0);
  c->SetSampleBereich(c->GetSampleCount());
  c->InvalidateSampleRange(0, INT_MAX);
}

void TFormWaveEditor::Properties() {
  TWaveEditor_PropertiesDialog dialog(this);
  // A cancelled dialog leaves playback and recording running.
  if (dialog.Execute()) StopAll();
}

// All or nothing: "a.wav" with "b.txt" opens neither. DropExplorerFiles differs, as it picks the
// wave files out of a mixed selection. The drop point plays no part.
void TFormWaveEditor::FilesDropped(const std::vector<std::string>& files, QPoint) {
  if (files.empty() || !std::all_of(files.begin(), files.end(), IsWaveName)) return;
  for (const std::string& name : files) OpenChosenFile(name);
}

// Qt reports a null source for a drag from another application, and such a drag is refused here.
// The file names come from the explorer's current selection through the peers interface, not from
// the event's mime data.
bool TFormWaveEditor::AcceptsExplorerDrag(QObject* source) const {
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  if (!source || !peers.IsExplorerFileList(source)) return false;
  const std::vector<std::string> files = peers.ExplorerSelectedFiles();
  return std::any_of(files.begin(), files.end(), IsWaveName);
}

// True means the drop was taken, not that every file opened: the results of OpenChosenFile are not
// looked at.
bool TFormWaveEditor::DropExplorerFiles(QObject* source) {
  if (!AcceptsExplorerDrag(source)) return false;
  for (const std::string& name : MehrspurEditorPeers().ExplorerSelectedFiles()) {
    if (IsWaveName(name)) OpenChosenFile(name);
  }
  return true;
}

void TFormWaveEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsExplorerDrag(event->source())) {
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dragEnterEvent(event);
}

// Uses the same test as the enter event, so the answer stays the same while the drag moves over
// the window. Other drags go to the base class in both.
void TFormWaveEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsExplorerDrag(event->source())) {
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dragMoveEvent(event);
}

// An explorer list ends here even if it holds no wave file; it is not passed on to the base class.
void TFormWaveEditor::dropEvent(QDropEvent* event) {
  if (MehrspurEditorPeers().IsExplorerFileList(event->source())) {
    DropExplorerFiles(event->source());
    event->acceptProposedAction();
    return;
  }
  TForm_Editor::dropEvent(event);
}

// ---------------------------------------------------------------------------------------
// Vertical zoom

void TFormWaveEditor::BuildVerticalZoom() {
  // Relies on the base panel having a QVBoxLayout; the cast does not check it.
  auto* content = static_cast<QVBoxLayout*>(Panel_EditorBase->layout());
  // Read before the page control is taken out, so that the new row with pages and zoom bar lands
  // in the same place among its neighbours.
  const int index = content->indexOf(PageControl_Dateien);
  content->removeWidget(PageControl_Dateien);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  middle->addWidget(PageControl_Dateien, 1);
  Panel_VerticalZoom = new QWidget(Panel_EditorBase);
  Panel_VerticalZoom->setObjectName("Panel_VerticalZoom");
  auto* panel = new QVBoxLayout(Panel_VerticalZoom);
  panel->setContentsMargins(0, 0, 0, 0);
  TrackBar_VerticalZoom = new QScrollBar(Qt::Vertical, Panel_VerticalZoom);
  TrackBar_VerticalZoom->setObjectName("TrackBar_VerticalZoom");
  TrackBar_VerticalZoom->setRange(0, 1);
  panel->addWidget(TrackBar_VerticalZoom);
  middle->addWidget(Panel_VerticalZoom);
  content->insertLayout(index, middle, 1);
  connect(TrackBar_VerticalZoom, &QScrollBar::valueChanged, this, [this](int position) { ZoomChange(position); });

  PopupMenu_VerticalZoom = new QMenu(this);
  PopupMenu_VerticalZoom->setObjectName("PopupMenu_VerticalZoom");
  PopupMenu_VerticalZoom->addSection("- Vertical Zoombar -");
  PopupMenu_VerticalZoom->addAction("Maximum", this, [this] { VerticalZoom_Maximum(); });
  PopupMenu_VerticalZoom->addAction("Fit to Display", this, [this] { VerticalZoom_FitToDisplay(); });
  PopupMenu_VerticalZoom->addAction("Normal", this, [this] { VerticalZoom_Normal(); });
  TrackBar_VerticalZoom->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TrackBar_VerticalZoom, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { PopupMenu_VerticalZoom->popup(TrackBar_VerticalZoom->mapToGlobal(at)); });
}

// isHidden tells whether the panel itself was hidden, so the answer is right even while the window
// is not on screen; isVisible would then say false.
bool TFormWaveEditor::VerticalZoomVisible() const { return !Panel_VerticalZoom->isHidden(); }

void TFormWaveEditor::SetVerticalZoomVisible(bool visible) { Panel_VerticalZoom->setVisible(visible); }

void TFormWaveEditor::UpdateVerticalZoomBar(TWaveEditControl* control) {
  if (ProgramClosing.load()) return;
  TWaveEditControl* c = control ? control : ActiveControl();
  if (!c) return;
  // Setting the maximum can already clamp the old value and emit valueChanged. With the bar at 400
  // and a new maximum of 200, an unguarded ZoomChange would set the active control to 200 before
  // its own zoom is read below.
  updatingZoomBar_ = true;
  const int maximum = std::max(1, c->FitToTrackZoom());
  TrackBar_VerticalZoom->setMaximum(maximum);
  // A tenth of the range, but at least 1: a maximum of 200 steps by 20, a maximum of 5 by 1
  // instead of 0.
  TrackBar_VerticalZoom->setSingleStep(std::max(1, maximum / 10));
  TrackBar_VerticalZoom->setValue(c->GetVerticalZoom());
  updatingZoomBar_ = false;
}

void TFormWaveEditor::ZoomChange(int position) {
  // Changes made by the code itself end here; what passes is the operator moving the bar, or a
  // direct call.
  if (updatingZoomBar_) return;
  // 0 is the largest magnification, as 1.
  if (TWaveEditControl* c = ActiveControl()) c->SetVerticalZoom(std::max(1, position));
}

// The bar is moved silently and ZoomChange is then called directly, because setValue emits nothing
// when the bar already stands there. The zoom is thus applied once in either case. The minimum 0
// reaches the control as 1.
void TFormWaveEditor::VerticalZoom_Maximum() {
  updatingZoomBar_ = true;
  TrackBar_VerticalZoom->setValue(TrackBar_VerticalZoom->minimum());
  updatingZoomBar_ = false;
  ZoomChange(TrackBar_VerticalZoom->value());
}

void TFormWaveEditor::VerticalZoom_FitToDisplay() {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  updatingZoomBar_ = true;
  // The bar clamps the value to its range, and the clamped one is read back for the control: a fit
  // of 300 on a bar ending at 200 gives 200.
  TrackBar_VerticalZoom->setValue(c->FitToDisplayZoom());
  updatingZoomBar_ = false;
  ZoomChange(TrackBar_VerticalZoom->value());
}

// Sets the zoom on c directly, since ZoomChange would act on the active control, which need not be
// the one given. The first update brings the bar's maximum to c's track fit, which becomes the
// zoom; the second moves the bar to it.
void TFormWaveEditor::VerticalZoom_Normal(TWaveEditControl* control) {
  TWaveEditControl* c = control ? control : ActiveControl();
  if (!c) return;
  UpdateVerticalZoomBar(c);
  c->SetVerticalZoom(std::max(1, TrackBar_VerticalZoom->maximum()));
  UpdateVerticalZoomBar(c);
}

// ---------------------------------------------------------------------------------------
// Time edits

void TFormWaveEditor::BuildTimeEdits() {
  auto* panel = new TResizePanel(Panel_Unten);
  panel->setObjectName("Panel_LocatorAndArea");
  panel->setFixedWidth(kTimeEditPanelWidth);
  Panel_LocatorAndArea = panel;
  // Must keep the order of TTimeEdit: the index is cast to that enum and also selects the place in
  // timeEdits_.
  const std::pair<const char*, const char*> edits[] = {{"Edit_Locator", "Locatorposition"},
                                                       {"Edit_Bereich", "Size of displayed area"},
                                                       {"Edit_AreaStart", "Start of marked area"},
                                                       {"Edit_AreaEnd", "End of marked area"}};
  for (size_t i = 0; i < timeEdits_.size(); ++i) {
    auto* edit = new TMouseUpDownEdit(panel);
    edit->setObjectName(edits[i].first);
    edit->setToolTip(edits[i].second);
    const auto which = TTimeEdit(i);
    edit->OnExit = [this, which](TMouseUpDownEdit*) { TimeEditExit(which); };
    edit->installEventFilter(this);
    timeEdits_[i] = edit;
  }
  panel->setMinimumHeight(timeEdits_[0]->sizeHint().height());
  // Set after the loop because LayoutTimeEdits uses all four edits without a null test.
  panel->OnResize = [this] { LayoutTimeEdits(); };
  Panel_Unten->layout()->addWidget(panel);
}

void TFormWaveEditor::LayoutTimeEdits() {
  // Equal shares, one pixel between, the first w mod n one pixel wider, the last to the edge.
  const int w = Panel_LocatorAndArea->width();
  const int h = Panel_LocatorAndArea->height();
  const int n = int(timeEdits_.size());
  int x = 0;
  for (int i = 0; i < n; ++i) {
    // With w = 362 and n = 4 the widths are 90, 90, 89 and 90, starting at 0, 91, 182 and 272. The
    // lower limit of 0 covers panels narrower than the gaps.
    int width = std::max(0, w / n - 1 + (i < w % n ? 1 : 0));
    if (i == n - 1) width = std::max(0, w - x);
    timeEdits_[size_t(i)]->setGeometry(x, 0, width, h);
    x += width + 1;
  }
}

bool TFormWaveEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      std::find(timeEdits_.begin(), timeEdits_.end(), watched) != timeEdits_.end()) {
    // The program-wide time format, as the main window's displays change it.
    for (TMainWindowListItem* item : MainWindowList) {
      if (auto* main = dynamic_cast<TFormMehrspurEditor*>(item)) {
        // One main window is enough, as the format is shared by the program; a second call would
        // change it again.
        main->ChangeZeitAnzeigeFormat();
        break;
      }
    }
    // Runs after the change, since the texts are built from the current TimeFormat. Returning true
    // keeps the double click from the edit itself.
    UpdateTimeEdits();
    return true;
  }
  return TForm_Editor::eventFilter(watched, event);
}

void TFormWaveEditor::UpdateTimeEdit(TTimeEdit which) {
  TWaveEditControl* c = ActiveControl();
  TMouseUpDownEdit* edit = timeEdits_[which];
  if (!c) {
    edit->SetText({});
    return;
  }
  int64_t value = 0;
  switch (which) {
    case teLocator: value = c->GetLocator(); break;
    case teBereich: value = c->GetSampleBereich(); break;
    case teAreaStart: value = c->GetMarkedSampleStart(); break;
    case teAreaEnd: value = c->GetMarkedSampleStop(); break;
  }
  // The values are sample counts, so the file's own rate is needed to show them as time.
  const int32_t rate = int32_t(c->WaveDatei()->GetSampleRate());
  edit->SetText(QString::fromStdString(FormatSamplePosition(rate, TimeFormat.load(), true, value)));
}

void TFormWaveEditor::UpdateTimeEdits() {
  for (size_t i = 0; i < timeEdits_.size(); ++i) UpdateTimeEdit(TTimeEdit(i));
}

void TFormWaveEditor::TimeEditExit(TTimeEdit which) {
  TWaveEditControl* c = ActiveControl();
  if (!c) return;
  int64_t value = 0;
  const std::string text = timeEdits_[which]->text().toStdString();
  // Text that does not parse changes nothing in the control.
  if (ParseSamplePosition(value, int32_t(c->WaveDatei()->GetSampleRate()), text, false)) {
    switch (which) {
      case teLocator: {
        const TGlobalMediaManager* engine = GlobalMediaManager.load();
        // The show's transport moves the locator of its own while it plays.
        if (!engine || engine->TransportState() != TransportPlay) c->SetLocator(value);
        break;
      }
      case teBereich: ZoomToSamples(value); break;
      case teAreaStart:
        c->SetMarkedSampleStart(value);
        // Comes after the new mark is set, so a playing loop restarts with the new limits. The end
        // mark does the same.
        stream_->RestartLoopIfPlaying();
        break;
      case teAreaEnd:
        c->SetMarkedSampleStop(value);
        stream_->RestartLoopIfPlaying();
        break;
    }
  }
  // Reached after every outcome: refused text, or a locator not moved during the show's playback,
  // is replaced by the value the control really holds.
  UpdateTimeEdit(which);
}
