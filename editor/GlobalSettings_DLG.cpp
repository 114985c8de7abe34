/*
 * Builds the tabbed global settings dialog and runs it through a launcher that outlives each run.
 * Execute remembers the port and transport state, lets Prepare create or reuse the form and load
 * the values, shows it modally, and puts the remembered state back at the end. Most edits wait in
 * the widgets until Apply, which serves both Set and OK. Transparency, shadows, file type boxes
 * and the cache pages act at once instead. The form reaches the launcher through its Launcher
 * pointer, set in Prepare, so its handlers test it first. The media manager and most other globals
 * may be null and are tested at each use.
 */
#include "editor/GlobalSettings_DLG.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>

#include "editor/DialogTransparencyControlSlider_Frame.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/Frame_CacheFile_Manager.h"
#include "editor/SerialPorts_Frame.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/FileTypes.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "ui/FileNotFound_DLG.h"
#include "ui/Form_HintText.h"
#include "ui/KEL_Components.h"

// Created by InitUnit_GlobalSettings_DLG for the first application instance only and null
// otherwise, so callers have to test it.
TGlobalSettingsDLG* GlobalSettingsDLG = nullptr;

namespace {

// Section for the window size and active pages, which Execute writes and Prepare reads back under
// the same key names.
const char* const GSkSection = "GlobalSettingsDialog";
const char* const GSkLogSource = "Global settings dialog";

void GSLogDialog(const std::string& text) { WriteLogLine(text, true, GSkLogSource); }

// May return null. Handlers load the pointer once and work with that copy, so test and use refer
// to the same object.
TGlobalMediaManager* GSEngine() { return GlobalMediaManager.load(); }

QPlainTextEdit* GSMakeMemo(QWidget* parent, const char* name, bool readOnly) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  memo->setReadOnly(readOnly);
  // Without wrapping, each visible line is one path or one filter name.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  return memo;
}

QPushButton* GSMakeButton(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  if (hint) button->setToolTip(hint);
  return button;
}

// The object name is more than a label: Prepare compares it with the page names passed to Execute,
// so renaming a page breaks callers that open it by name.
QWidget* GSAddPage(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = new QWidget(pages);
  page->setObjectName(name);
  pages->addTab(page, caption);
  return page;
}

QTabWidget* GSMakePages(QWidget* parent, const char* name) {
  auto* pages = new QTabWidget(parent);
  pages->setObjectName(name);
  return pages;
}

QSlider* GSMakeTransparencyBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(name);
  bar->setRange(TFrame_TransparencyControl::kMinimum, TFrame_TransparencyControl::kMaximum);
  return bar;
}

// Puts a newline after each line, the last one included; an empty list gives an empty string.
std::string GSJoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Reverses GSJoinLines for text the user may have edited: a carriage return at the line end and
// empty lines are dropped, so "a\r\n\nb" gives "a" and "b". Spaces are left alone.
std::vector<std::string> GSSplitLines(const QString& text) {
  std::vector<std::string> lines;
  for (const QString& line : text.split('\n')) {
    QString trimmed = line;
    if (trimmed.endsWith('\r')) trimmed.chop(1);
    if (!trimmed.isEmpty()) lines.push_back(trimmed.toStdString());
  }
  return lines;
}

// Tristate from the boxes below a group: checked when all are, unchecked when none is.
void GSSetGroupState(QStandardItem* group) {
  int checked = 0, boxes = 0;
  for (int r = 0; r < group->rowCount(); ++r) {
    QStandardItem* child = group->child(r, 0);
    if (!child || !child->isCheckable()) continue;
    ++boxes;
    checked += child->checkState() == Qt::Checked;
  }
  // A row without boxes below it is no group and keeps its own state. Callers can therefore pass
  // plain file type rows too.
  if (boxes == 0) return;
  // A heading's box shows its rows' state; the operator checks the rows themselves.
  group->setData(checked == 0 ? Qt::Unchecked : (checked == boxes ? Qt::Checked : Qt::PartiallyChecked),
                 Qt::CheckStateRole);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Small helpers

TSettingsSpinEdit::TSettingsSpinEdit(QWidget* parent, const char* name, int minimum, int maximum, int step)
    : QSpinBox(parent) {
  setObjectName(name);
  setRange(minimum, maximum);
  setSingleStep(step);
  // While the user types, value() keeps the old number; it changes when editing ends. This is why
  // Apply calls interpretText before it reads the two fields.
  setKeyboardTracking(false);
}

// Lets any text be typed and leaves the correction to valueFromText. The standard check would
// refuse keys that lead out of the range.
QValidator::State TSettingsSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

// Turns whatever was typed into a value within the range: in a field from 0 to 9, "12" gives 9 and
// "abc" gives 0, the minimum.
int TSettingsSpinEdit::valueFromText(const QString& text) const {
  bool ok = false;
  // Parsed as 64 bits so that a number too big for int is still read and clamped: 3000000000
  // becomes the maximum instead of failing.
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok) return minimum();
  return int(std::clamp<qlonglong>(value, minimum(), maximum()));
}

void TSettingsSpinEdit::fixup(QString& text) const { text = QString::number(valueFromText(text)); }

// Reads a time text into milliseconds. It returns false and leaves ms untouched when the text
// cannot be parsed or the result lies outside 0 to 2147483647.
bool ParseSettingsDelay(const std::string& text, int32_t& ms) {
  int64_t value = 0;
  if (!ParseTimeText(value, text, false)) return false;
  // The check is made on the 64-bit value, before the cast could wrap it.
  if (value < 0 || value > std::numeric_limits<int32_t>::max()) return false;
  ms = int32_t(value);
  return true;
}

// Gives the non-empty lines that a selection covers, even in part; start and end are offsets into
// text. Without a selection both are equal and the caret's line is taken: in "ab\ncd\nef" with 4
// and 4, the line from 3 to 6 matches and "cd" is returned.
std::vector<std::string> LinesTouchedBySelection(const std::string& text, int start, int end) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t stop = text.find('\n', begin);
    // The next line's start counts the newline as part of this line, so a caret standing before
    // the newline still touches it. A selection that ends exactly at a line's start leaves that
    // line out: 1 to 3 in "ab\ncd" gives only "ab".
    const size_t next = stop == std::string::npos ? text.size() : stop + 1;
    if (stop == std::string::npos) stop = text.size();
    // A line touches the selection when it starts before its end and ends after its start.
    const bool touched = int(begin) < std::max(end, start + 1) && int(next) > start;
    std::string line = text.substr(begin, stop - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (touched && !line.empty()) lines.push_back(line);
    if (next >= text.size()) break;
    begin = next;
  }
  return lines;
}

// ---------------------------------------------------------------------------------------
// The form

TForm_GlobalSettingsDLG::TForm_GlobalSettingsDLG(QWidget* parent) : TForm_StandardDLG(parent) {
  setObjectName("Form_GlobalSettingsDLG");
  setWindowTitle("Global settings");
  Button_Set = GSMakeButton(Panel_OKCancelButtons, "Button_Set", "Set", "Activate changed values without leaving dialog");
  // The cast is unchecked: the base form has to lay out this panel, and the one below, with a
  // QHBoxLayout.
  static_cast<QHBoxLayout*>(Panel_OKCancelButtons->layout())->insertWidget(0, Button_Set);
  Frame_TransparencyControl = new TFrame_TransparencyControl(Panel_BottomButtons);
  static_cast<QHBoxLayout*>(Panel_BottomButtons->layout())->insertWidget(0, Frame_TransparencyControl);

  auto* layout = new QVBoxLayout(Panel_All_Settings);
  layout->setContentsMargins(2, 2, 2, 2);
  PageControl_GlobalSettings = GSMakePages(Panel_All_Settings, "PageControl_GlobalSettings");
  layout->addWidget(PageControl_GlobalSettings);
  // The tab order is also a stored format, because Execute saves the active page as an index. A
  // page inserted in the middle shifts what older stored numbers mean.
  TabSheet_FileAssociations = GSAddPage(PageControl_GlobalSettings, "TabSheet_FileAssociations", "Associations");
  TabSheet_SearchPath = GSAddPage(PageControl_GlobalSettings, "TabSheet_SearchPath", "Search-path");
  TabSheet_FileCaching = GSAddPage(PageControl_GlobalSettings, "TabSheet_FileCaching", "Caching");
  TabSheet_Editor = GSAddPage(PageControl_GlobalSettings, "TabSheet_Editor", "Editor");
  TabSheet_LumaGRIDSettings = GSAddPage(PageControl_GlobalSettings, "TabSheet_LumaGRIDSettings", "Screen");
  TabSheet_ZLNKSettings = GSAddPage(PageControl_GlobalSettings, "TabSheet_ZLNKSettings", "Z-LNK");
  TabSheet_SerialPorts = GSAddPage(PageControl_GlobalSettings, "TabSheet_SerialPorts", "Serial ports");
  TabSheet_DirectShow_Settings =
      GSAddPage(PageControl_GlobalSettings, "TabSheet_DirectShow_Settings", "Filters and codecs");
  // The builders use the tab sheets as parents and connect to the page controls, so they run after
  // all sheets exist.
  BuildFileAssociationsPage();
  BuildSearchPathPage();
  BuildCachingPage();
  BuildEditorPage();
  BuildScreenPage();
  BuildZLNKPage();
  BuildSerialPortsPage();
  BuildFiltersPage();

  connect(Button_Set, &QPushButton::clicked, this, [this] { Button_SetClick(); });
  resize(640, 520);
  Frame_TransparencyControl->AttachDialog(this);
}

TForm_GlobalSettingsDLG::~TForm_GlobalSettingsDLG() = default;

void TForm_GlobalSettingsDLG::BuildFileAssociationsPage() {
  auto* layout = new QVBoxLayout(TabSheet_FileAssociations);
  VirtualStringTree_LinkedFileTypes = new QTreeView(TabSheet_FileAssociations);
  VirtualStringTree_LinkedFileTypes->setObjectName("VirtualStringTree_LinkedFileTypes");
  FileTypesModel = new QStandardItemModel(0, 4, this);
  FileTypesModel->setHorizontalHeaderLabels({"Description", "Ending", "Linked to", "Content"});
  VirtualStringTree_LinkedFileTypes->setModel(FileTypesModel);
  layout->addWidget(VirtualStringTree_LinkedFileTypes);
  // itemChanged comes for any change of any item, those made by the program included;
  // FileTypeItemChanged sorts out which ones are the user's.
  connect(FileTypesModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    FileTypeItemChanged(item);
  });
}

void TForm_GlobalSettingsDLG::BuildSearchPathPage() {
  auto* layout = new QVBoxLayout(TabSheet_SearchPath);
  layout->addWidget(new QLabel("List of directorys in which to search for files:", TabSheet_SearchPath));
  Memo_SearchPath = GSMakeMemo(TabSheet_SearchPath, "Memo_SearchPath", false);
  layout->addWidget(Memo_SearchPath, 1);
  Button_AddPath = GSMakeButton(TabSheet_SearchPath, "Button_AddPath", "Add directory...");
  layout->addWidget(Button_AddPath, 0, Qt::AlignLeft);
  connect(Button_AddPath, &QPushButton::clicked, this, [this] { Button_AddPathClick(); });
}

void TForm_GlobalSettingsDLG::BuildCachingPage() {
  auto* layout = new QVBoxLayout(TabSheet_FileCaching);
  PageControl_Caching = GSMakePages(TabSheet_FileCaching, "PageControl_Caching");
  layout->addWidget(PageControl_Caching);
  TabSheet_ExplorerThumbnails = GSAddPage(PageControl_Caching, "TabSheet_ExplorerThumbnails", "Explorer thumbnails");
  TabSheet_ScreenTextures = GSAddPage(PageControl_Caching, "TabSheet_ScreenTextures", "Screen textures");
  Frame_CacheFileManager_Thumbnails = new TFrame_CacheFileManager(TabSheet_ExplorerThumbnails);
  Frame_CacheFileManager_Thumbnails->setObjectName("Frame_CacheFileManager_Thumbnails");
  // The thumbnail list titles its description column "Dimension"; the texture list keeps the
  // default title.
  Frame_CacheFileManager_Thumbnails->Model->setHeaderData(TCachedFilesModel::Description, Qt::Horizontal, QString(
"Dimension"), Qt::DisplayRole);
  (new QVBoxLayout(TabSheet_ExplorerThumbnails))->addWidget(Frame_CacheFileManager_Thumbnails);
  Frame_CacheFileManager_Textures = new TFrame_CacheFileManager(TabSheet_ScreenTextures);
  Frame_CacheFileManager_Textures->setObjectName("Frame_CacheFileManager_Textures");
  (new QVBoxLayout(TabSheet_ScreenTextures))->addWidget(Frame_CacheFileManager_Textures);
  // A cache list can come into view by a change of either page control, so both lead to the same
  // handler. It reads nothing while the caching page is hidden.
  connect(PageControl_Caching, &QTabWidget::currentChanged, this, [this](int) { PageControl_CachingChange(); });
  connect(PageControl_GlobalSettings, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl_GlobalSettings->currentWidget() == TabSheet_FileCaching) PageControl_CachingChange();
  });
}

void TForm_GlobalSettingsDLG::BuildEditorPage() {
  auto* layout = new QVBoxLayout(TabSheet_Editor);
  PageControl_EditorSettings = GSMakePages(TabSheet_Editor, "PageControl_EditorSettings");
  layout->addWidget(PageControl_EditorSettings);
  QWidget* appearance = GSAddPage(PageControl_EditorSettings, "TabSheet_Appearance", "Appearance");
  QWidget* undo = GSAddPage(PageControl_EditorSettings, "TabSheet_UndoBackup", "Undo / Backup");

  auto* look = new QGridLayout(appearance);
  RadioGroup_Timeformat = new QGroupBox("Used TIME units", appearance);
  RadioGroup_Timeformat->setObjectName("RadioGroup_Timeformat");
  Timeformat = new QButtonGroup(this);
  auto* units = new QVBoxLayout(RadioGroup_Timeformat);
  // The button ids 0 to 2 are the values of TimeFormat itself: LoadValues picks the button by it
  // and Apply stores the checked id. The captions must keep this order.
  int id = 0;
  for (const char* caption : {"Samples", "H:MM:SS.MS (Default)", "Milliseconds"}) {
    auto* button = new QRadioButton(caption, RadioGroup_Timeformat);
    button->setObjectName(QString("RadioButton_Timeformat%1").arg(id));
    Timeformat->addButton(button, id++);
    units->addWidget(button);
  }
  look->addWidget(RadioGroup_Timeformat, 0, 0, 4, 1);
  look->addWidget(new QLabel("Transparency of dialogs", appearance), 0, 1);
  TrackBar_Transparency_Dialogs = GSMakeTransparencyBar(appearance, "TrackBar_Transparency_Dialogs");
  look->addWidget(TrackBar_Transparency_Dialogs, 1, 1);
  look->addWidget(new QLabel("Transparency of hint-window", appearance), 2, 1);
  TrackBar_Transparency_HintWindow = GSMakeTransparencyBar(appearance, "TrackBar_Transparency_HintWindow");
  // Needed for the focus events by which eventFilter keeps the hint window on show.
  TrackBar_Transparency_HintWindow->installEventFilter(this);
  look->addWidget(TrackBar_Transparency_HintWindow, 3, 1);
  CheckBox_WindowShadows = new QCheckBox("Shadowed windows", appearance);
  CheckBox_WindowShadows->setObjectName("CheckBox_WindowShadows");
  CheckBox_HintShadow = new QCheckBox("Shadowed hint-window", appearance);
  CheckBox_HintShadow->setObjectName("CheckBox_HintShadow");
  look->addWidget(CheckBox_WindowShadows, 4, 1);
  look->addWidget(CheckBox_HintShadow, 5, 1);
  look->setRowStretch(6, 1);

  auto* steps = new QGridLayout(undo);
  SpinEdit_UndoSteps = new TSettingsSpinEdit(undo, "SpinEdit_UndoSteps", 0, 1000000);
  SpinEdit_BackupVersions = new TSettingsSpinEdit(undo, "SpinEdit_BackupVersions", 0, 9);
  steps->addWidget(SpinEdit_UndoSteps, 0, 0);
  steps->addWidget(new QLabel("number of undo-steps to store (100000 = default)", undo), 0, 1);
  steps->addWidget(SpinEdit_BackupVersions, 1, 0);
  steps->addWidget(new QLabel("number of backup-verions to save (2 = default)", undo), 1, 1);
  steps->setRowStretch(2, 1);
  steps->setColumnStretch(1, 1);

  // The sliders act on each change, also on one made by the program, so LoadValues blocks their
  // signals while it sets them.
  connect(TrackBar_Transparency_Dialogs, &QSlider::valueChanged, this,
          [this](int) { TrackBar_Transparency_DialogsChange(); });
  connect(TrackBar_Transparency_HintWindow, &QSlider::valueChanged, this,
          [this](int) { TrackBar_Transparency_HintWindowChange(); });
  // clicked comes only from the user, unlike toggled, so LoadValues can set the two boxes without
  // running these handlers.
  connect(CheckBox_WindowShadows, &QCheckBox::clicked, this, [this] { CheckBox_WindowShadowsClick(); });
  connect(CheckBox_HintShadow, &QCheckBox::clicked, this, [this] { CheckBox_HintShadowClick(); });
}

void TForm_GlobalSettingsDLG::BuildSerialPortsPage() {
  auto* layout = new QVBoxLayout(TabSheet_SerialPorts);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(TabSheet_SerialPorts);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Created without a parent, because the scroll area takes ownership in setWidget.
  Frame_SerialPorts = new TFrame_SerialPorts;
  scroll->setWidget(Frame_SerialPorts);
  layout->addWidget(scroll);
}

void TForm_GlobalSettingsDLG::BuildZLNKPage() {
  auto* grid = new QGridLayout(TabSheet_ZLNKSettings);
  MouseUpDownEdit_AutoStandbyDelay = new TMouseUpDownEdit(TabSheet_ZLNKSettings);
  MouseUpDownEdit_AutoStandbyDelay->setObjectName("MouseUpDownEdit_AutoStandbyDelay");
  MouseUpDownEdit_AutoScan = new TMouseUpDownEdit(TabSheet_ZLNKSettings);
  MouseUpDownEdit_AutoScan->setObjectName("MouseUpDownEdit_AutoScan");
  grid->addWidget(new QLabel("Delay for automatic STANDBY", TabSheet_ZLNKSettings), 0, 0);
  grid->addWidget(MouseUpDownEdit_AutoStandbyDelay, 0, 1);
  grid->addWidget(new QLabel("H:MM:SS", TabSheet_ZLNKSettings), 0, 2);
  grid->addWidget(new QLabel("Delay for automatic DEVICE-SCANNING", TabSheet_ZLNKSettings), 1, 0);
  grid->addWidget(MouseUpDownEdit_AutoScan, 1, 1);
  grid->addWidget(new QLabel("H:MM:SS      (0 = OFF,  5s minimum)", TabSheet_ZLNKSettings), 1, 2);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(3, 1);
  // Leaving a field only tidies its text; the delay itself is handed on by Apply.
  MouseUpDownEdit_AutoStandbyDelay->OnExit = [this](TMouseUpDownEdit*) { MouseUpDownEdit_AutoStandbyDelayExit(); };
  MouseUpDownEdit_AutoScan->OnExit = [this](TMouseUpDownEdit*) { MouseUpDownEdit_AutoScanExit(); };
}

void TForm_GlobalSettingsDLG::BuildFiltersPage() {
  auto* grid = new QGridLayout(TabSheet_DirectShow_Settings);
  Memo_AvailableFilters = GSMakeMemo(TabSheet_DirectShow_Settings, "Memo_AvailableFilters", true);
  Memo_AvailableSourceFilters = GSMakeMemo(TabSheet_DirectShow_Settings, "Memo_AvailableSourceFilters", true);
  Memo_UnusedFilters = GSMakeMemo(TabSheet_DirectShow_Settings, "Memo_UnusedFilters", false);
  Memo_UnusedFilters->setToolTip("Add filtername here if this filters causes problems");
  Button_AddFilterToUnused = GSMakeButton(TabSheet_DirectShow_Settings, "Button_AddFilterToUnused", "->");
  Button_AddSourceFilterToUnused = GSMakeButton(TabSheet_DirectShow_Settings, "Button_AddSourceFilterToUnused", "^");
  Button_RefreshFilters = GSMakeButton(TabSheet_DirectShow_Settings, "Button_RefreshFilters", "Refresh",
                                     "Re-read filters/codecs from system (Restarting program is recommended if "
                                     "system filter/codec configuration changed)");
  grid->addWidget(new QLabel("Available filters", TabSheet_DirectShow_Settings), 0, 0);
  grid->addWidget(new QLabel("Unused filters", TabSheet_DirectShow_Settings), 0, 2);
  grid->addWidget(Memo_AvailableFilters, 1, 0, 3, 1);
  grid->addWidget(Button_AddFilterToUnused, 1, 1);
  grid->addWidget(Memo_UnusedFilters, 1, 2);
  grid->addWidget(Button_AddSourceFilterToUnused, 2, 2, Qt::AlignHCenter);
  grid->addWidget(new QLabel("Available source-filters", TabSheet_DirectShow_Settings), 3, 2);
  grid->addWidget(Memo_AvailableSourceFilters, 4, 2);
  grid->addWidget(Button_RefreshFilters, 4, 0, Qt::AlignLeft | Qt::AlignBottom);
  // Mouse events of a text edit arrive at its viewport, so the filter that catches the double
  // click has to sit there and not on the memo.
  for (QPlainTextEdit* memo : {Memo_AvailableFilters, Memo_AvailableSourceFilters, Memo_UnusedFilters})
    memo->viewport()->installEventFilter(this);
  connect(Button_AddFilterToUnused, &QPushButton::clicked, this, [this] { Button_AddFilterToUnusedClick(); });
  connect(Button_AddSourceFilterToUnused, &QPushButton::clicked, this,
          [this] { Button_AddSourceFilterToUnusedClick(); });
  connect(Button_RefreshFilters, &QPushButton::clicked, this, [this] { Button_RefreshFiltersClick(); });
  // Marks the list as edited, so that Apply passes it on only when needed. FillFilterMemos blocks
  // this signal, as its own filling is no edit.
  connect(Memo_UnusedFilters, &QPlainTextEdit::textChanged, this, [this] {
    if (Launcher) Launcher->unusedFiltersChanged_ = true;
  });
}

bool TForm_GlobalSettingsDLG::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TrackBar_Transparency_HintWindow && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // While the bar has the focus the hint window shows even without a hint.
    if (TFormHintText* hint = GetProgramHintWindow()) hint->SetKeepVisible(event->type() == QEvent::FocusIn);
  }
  if (event->type() == QEvent::MouseButtonDblClick)
    for (QPlainTextEdit* memo : {Memo_AvailableFilters, Memo_AvailableSourceFilters, Memo_UnusedFilters})
      if (watched == memo->viewport()) {
        // The caret moves to the line under the mouse first.
        memo->setTextCursor(memo->cursorForPosition(static_cast<QMouseEvent*>(event)->position().toPoint()));
        MemoDblClick(memo);
        // Swallows the double click, so the memo does not select the word under the mouse as well.
        return true;
      }
  return TForm_StandardDLG::eventFilter(watched, event);
}

void TForm_GlobalSettingsDLG::showEvent(QShowEvent* event) {
  TForm_StandardDLG::showEvent(event);
  // The size restored from the last run may not suit the present monitor, so the place is checked
  // on each show.
  KeepFormOnMonitor();
  Button_OK->setFocus();
}

// ---- Handlers ----

void TForm_GlobalSettingsDLG::Button_SetClick() {
  // Applies the values and leaves the dialog open. The launcher is null until Prepare has run
  // once.
  if (Launcher) Launcher->Apply();
}

void TForm_GlobalSettingsDLG::Button_AddPathClick() {
  TKELOpenDialog dialog(this);
  dialog.setWindowTitle("Select any directory to add to search-path");
  dialog.setNameFilter("Any file (*)");
  // Only the first use of this form starts in BasePath; later ones are left to the dialog's own
  // choice.
  if (firstPathDialog_) dialog.SetInitialDir(BasePath.string());
  firstPathDialog_ = false;
  // The former state is put back rather than simply cleared, in case the form was already busy.
  const bool wasBusy = IsBusy();
  SetBusy(true);  // not lifted over its file dialog
  const bool chosen = dialog.Execute();
  SetBusy(wasBusy);
  if (!chosen) return;
  // A file is picked but only its directory counts: "/a/b/c.png" adds "/a/b". The line goes into
  // the memo and reaches the search path with the next Apply.
  const std::string folder = std::filesystem::path(dialog.GetFileName()).parent_path().string();
  if (!folder.empty()) Memo_SearchPath->appendPlainText(QString::fromStdString(folder));
}

// Takes effect while the bar moves, without waiting for Apply: the value goes into the global
// block, this form blends with it and the hint window is refreshed.
void TForm_GlobalSettingsDLG::TrackBar_Transparency_DialogsChange() {
  const int value = TrackBar_Transparency_Dialogs->value();
  if (TGlobalMediaManager* engine = GSEngine()) engine->GlobalBlock.TransparencyByte_Dialogs = value;
  SetFormAlphaBlend(this, value);
  TrackBar_Transparency_Dialogs->setToolTip("Alphablend-value: " + QString::number(value));
  if (TFormHintText* hint = GetProgramHintWindow()) hint->UpdateHint(GetMasterTickMS(), true);
}

// Like the bar for the dialogs, but this form keeps its own blending; only the hint window shows
// the new value.
void TForm_GlobalSettingsDLG::TrackBar_Transparency_HintWindowChange() {
  const int value = TrackBar_Transparency_HintWindow->value();
  if (TGlobalMediaManager* engine = GSEngine()) engine->GlobalBlock.TransparencyByte_HintWindow = value;
  TrackBar_Transparency_HintWindow->setToolTip("Alphablend-value: " + QString::number(value));
  if (TFormHintText* hint = GetProgramHintWindow()) hint->UpdateHint(GetMasterTickMS(), true);
}

void TForm_GlobalSettingsDLG::CheckBox_WindowShadowsClick() {
  // Nothing to do when the setting already matches, which spares the dialog the window change and
  // the raise below.
  if (CheckBox_WindowShadows->isChecked() == GetMOXFormWindowShadows()) return;
  const TCursorScope cursor;
  SetMOXFormWindowShadows(CheckBox_WindowShadows->isChecked());
  // The native window takes the hint in place: re-creating the widget's window would hide
  // the dialog and end its modal run.
  if (QWindow* window = windowHandle()) window->setFlag(Qt::NoDropShadowWindowHint, !CheckBox_WindowShadows->isChecked());
  raise();
}

void TForm_GlobalSettingsDLG::CheckBox_HintShadowClick() {
  TFormHintText* hint = GetProgramHintWindow();
  // The hint window itself holds this setting, so without one the click changes nothing.
  if (hint && hint->HintShadow() != CheckBox_HintShadow->isChecked()) hint->SetHintShadow(CheckBox_HintShadow->isChecked());
}

// Rewrites the text in the standard form when the field is left. Text that cannot be read, or is
// out of range, is replaced by the delay now in force, or by 0 without a Z-LNK manager.
void TForm_GlobalSettingsDLG::MouseUpDownEdit_AutoStandbyDelayExit() {
  int32_t ms = 0;
  if (!ParseSettingsDelay(MouseUpDownEdit_AutoStandbyDelay->text().toStdString(), ms)) {
    TGlobalMediaManager* engine = GSEngine();
    ms = engine && engine->ZLnkManager() ? engine->ZLnkManager()->GetAutoStandbyDelay() : 0;
  }
  MouseUpDownEdit_AutoStandbyDelay->SetText(QString::fromStdString(FormatMillisecondsHMS(ms)));
}

void TForm_GlobalSettingsDLG::MouseUpDownEdit_AutoScanExit() {
  int32_t ms = 0;
  // The interval is an unsigned 32-bit number and is capped before the cast, so 3000000000 becomes
  // 2147483647 and not a negative delay.
  if (!ParseSettingsDelay(MouseUpDownEdit_AutoScan->text().toStdString(), ms))
    ms = FormMehrspurEditor ? int32_t(std::min<uint32_t>(FormMehrspurEditor->ZLNKAutoScanInterval(), INT32_MAX)) : 0;
  MouseUpDownEdit_AutoScan->SetText(QString::fromStdString(FormatMillisecondsHMS(ms)));
}

// Copies the lines touched by the selection, or the caret's line without one, to the end of the
// unused list. Appending raises textChanged, which marks the list for the next Apply.
void TForm_GlobalSettingsDLG::AddLinesToUnused(QPlainTextEdit* from) {
  const QTextCursor cursor = from->textCursor();
  const std::vector<std::string> lines = LinesTouchedBySelection(from->toPlainText().toStdString(),
                                                                 cursor.selectionStart(), cursor.selectionEnd());
  for (const std::string& line : lines) Memo_UnusedFilters->appendPlainText(QString::fromStdString(line));
}

void TForm_GlobalSettingsDLG::Button_AddFilterToUnusedClick() { AddLinesToUnused(Memo_AvailableFilters); }

void TForm_GlobalSettingsDLG::Button_AddSourceFilterToUnusedClick() { AddLinesToUnused(Memo_AvailableSourceFilters); }

void TForm_GlobalSettingsDLG::Button_RefreshFiltersClick() {
  if (!Launcher) return;
  // Passes on the present unused list first and then refills all three memos, so the user's edits
  // are not lost by the refresh.
  Launcher->ApplyUnusedFilters();
}

void TForm_GlobalSettingsDLG::MemoDblClick(QPlainTextEdit* memo) {
  // FFmpeg components have no property pages of their own: their description instead.
  const QString line = memo->textCursor().block().text().trimmed();
  if (line.isEmpty()) return;
  const std::string name = line.toStdString();
  const std::string description = DescribeMediaComponent(name);
  // A component without a description is shown by its name alone, so the box is not empty.
  QMessageBox box(QMessageBox::Information, line, QString::fromStdString(description.empty() ? name : description),
                  QMessageBox::Ok, this);
  box.setObjectName("MessageBox_FilterProperties");
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

// Fills the list of the cache tab in front, and only while the caching page itself is in front, so
// entries are not read for a page nobody looks at.
void TForm_GlobalSettingsDLG::PageControl_CachingChange() {
  if (PageControl_GlobalSettings->currentWidget() != TabSheet_FileCaching) return;
  SetFormAlphaBlend(this, 255);
  if (PageControl_Caching->currentWidget() == TabSheet_ExplorerThumbnails) {
    // The first showing in a run is forced: Execute empties the list when a run ends, but the
    // frame still remembers the same cache and would otherwise skip the reading. Later visits in
    // the same run keep the list as it is.
    Frame_CacheFileManager_Thumbnails->ShowCache(GlobalThumbnailCache, !thumbnailsShown_);
    thumbnailsShown_ = true;
  } else {
    Frame_CacheFileManager_Textures->ShowCache(GlobalTextureCache, !texturesShown_);
    texturesShown_ = true;
  }
}

// Carries a box the user clicked over to the file type and the registry manager at once. Changes
// made while the form is hidden, in other columns or on rows without a box are ignored.
void TForm_GlobalSettingsDLG::FileTypeItemChanged(QStandardItem* item) {
  if (!Launcher || !isVisible() || item->column() != 0 || !item->isCheckable()) return;
  // The item holds its index into AllFileTypes, stored by LoadValues, so the row's place in the
  // tree does not matter.
  const int row = item->data(Qt::UserRole).toInt();
  if (row < 0 || size_t(row) >= AllFileTypes.size()) return;
  TFileTypeDescr& type = AllFileTypes[size_t(row)];
  // Headings have no association of their own; their box merely sums up the rows below.
  if (!type.HasFlags(ftfRealFileType) || type.HasFlags(ftfGroupHeader)) return;
  type.Associate = item->checkState() == Qt::Checked;
  // Changes made by what follows are not handled again.
  const QSignalBlocker block(FileTypesModel);
  if (GlobalRegistryManager) GlobalRegistryManager->SetFileTypeAssociation(type);
  if (QStandardItem* parent = item->parent()) GSSetGroupState(parent);
  // The blocked signals also keep the view from hearing of the parent's new state, so it is told
  // to repaint.
  VirtualStringTree_LinkedFileTypes->viewport()->update();
}

// ---------------------------------------------------------------------------------------
// The launcher

TGlobalSettingsDLG::TGlobalSettingsDLG() = default;

// The form has no parent and belongs to the launcher, which keeps it from one run to the next.
TGlobalSettingsDLG::~TGlobalSettingsDLG() { delete form_; }

// Runs the dialog modally and returns true when it was closed with OK. Exceptions are logged and
// do not leave this method, so the steps that put the state back still run. If Prepare fails the
// result is false; if Apply fails after OK it stays true.
bool TGlobalSettingsDLG::Execute(const std::string& pageName, const std::string& subPageName, bool firstStart) {
  TGlobalMediaManager* engine = GSEngine();
  // 1.
  const bool portsOpen = engine ? engine->SerialPortsOpen() : false;
  const uint8_t transport = engine ? engine->TransportState() : 1;
  // State 3 gives way to state 2 for as long as the dialog is open; the state found here is set
  // again at the end.
  if (engine && transport == 3) engine->SetTransportState(2);
  bool ok = false;
  bool restored = false;
  try {
    Prepare(pageName, subPageName, firstStart);
    // 7.
    closingWithOK_ = false;
    ok = form_->ShowModal() == mrOk;
    if (ok) {
      // True only around this call, which sets the Apply of OK apart from one made by the Set
      // button.
      closingWithOK_ = true;
      Apply();
      closingWithOK_ = false;
      // The preset is saved after OK only, once Apply has gone through, and only if it was marked
      // as changed.
      if (presetChanged_)
        if (auto* presets = PresetManager()) presets->SaveCurrentPreset(false, true, true);
    } else if (Renderer() && Renderer()->FRequestedAdapterIndex != snapshot_.AdapterIndex) {
      // Reached when the dialog was not confirmed and the requested adapter is no longer the one
      // in the snapshot. Otherwise there is no adapter change to take back.
      RestoreSnapshot();
      restored = true;
    }
  } catch (const std::exception& e) {
    GSLogDialog(std::string("Global settings dialog: Read settings exception: ") + e.what());
  }
  // 8.
  if (engine) engine->SetSerialPortsOpen(portsOpen);
  // Covers an exception during preparation as well as a cancelled dialog. The output is
  // initialized again only if the snapshot was restored and the screen had been on.
  if (!ok && Output()) {
    TLumaGRIDManager* output = Output();
    output->SetScreenEnabled(snapshot_.Enabled);
    if (snapshot_.Enabled && restored) output->ReInitialize();
  }
  // Sets the state again only if it differs from the one found at the start, whoever changed it
  // meanwhile.
  if (engine && engine->TransportState() != transport) engine->SetTransportState(transport);
  // The caches go on between runs (entries evicted, freed): their lists are let go until
  // the next run fills them again.
  if (form_) {
    form_->Frame_CacheFileManager_Thumbnails->Model->SetEntries({});
    form_->Frame_CacheFileManager_Textures->Model->SetEntries({});
  }
  // 9.
  if (form_) {
    // Size and pages are kept for the next run whether or not the dialog was confirmed. Prepare
    // checks the page numbers before it uses them.
    const TGlobalSettingsBatch batch;
    WriteGlobalInteger(GSkSection, "Width", form_->width());
    WriteGlobalInteger(GSkSection, "Height", form_->height());
    WriteGlobalInteger(GSkSection, "ActivePage", form_->PageControl_GlobalSettings->currentIndex());
    WriteGlobalInteger(GSkSection, "lumaGRID_Settings_ActivePage", form_->PageControl_LumaGRIDSettings->currentIndex());
    WriteGlobalInteger(GSkSection, "EditorSettings_ActivePage", form_->PageControl_EditorSettings->currentIndex());
    WriteGlobalInteger(GSkSection, "Caching_ActivePage", form_->PageControl_Caching->currentIndex());
  }
  return ok;
}

// Gets the form ready for one run: resets the flags of the last run, restores size and pages, and
// loads the present values. The form is created on the first run only, so whatever may have
// changed since has to be set again here.
void TGlobalSettingsDLG::Prepare(const std::string& pageName, const std::string& subPageName, bool firstStart) {
  // 2.
  presetSelecting_ = false;
  presetChanged_ = false;
  {
    const TCursorScope cursor;
    if (!form_) form_ = new TForm_GlobalSettingsDLG();
    // With both flags down, each cache list is read anew when its tab is first shown in this run.
    form_->thumbnailsShown_ = form_->texturesShown_ = false;
    // 3.
    form_->Launcher = this;
    form_->setWindowTitle(firstStart ? "Global settings  -> First start, please check all settings..."
                                     : "Global settings");
    // The defaults equal the size set in the form's constructor.
    form_->resize(ReadGlobalInteger(GSkSection, "Width", 640), ReadGlobalInteger(GSkSection, "Height", 520));
    // 4.
    TLumaGRIDManager* output = Output();
    // While the output is a server preview the multihead tab is locked and its title says why.
    // Both are set in each run, so the tab is free again once the preview has ended.
    const bool preview = output && output->IsServerPreview();
    const int multihead = form_->PageControl_LumaGRIDSettings->indexOf(form_->TabSheet_Multihead);
    form_->PageControl_LumaGRIDSettings->setTabEnabled(multihead, !preview);
    form_->PageControl_LumaGRIDSettings->setTabText(
        multihead, preview ? "Multihead (disabled by MOX-NET Server!)" : "Multihead");
    // 5.
    try {
      QTabWidget* pages = form_->PageControl_GlobalSettings;
      const int active = ReadGlobalInteger(GSkSection, "ActivePage", 0);
      // A stored index may come from a program with other pages, so it is used only if that page
      // exists and is visible.
      if (active >= 0 && active < pages->count() && pages->isTabVisible(active)) pages->setCurrentIndex(active);
      // Runs after the stored page was set, so a page asked for by name wins. The names are
      // compared without regard to case, and an unknown name leaves the stored page in front.
      for (int i = 0; i < pages->count(); ++i)
        if (!pageName.empty() && pages->widget(i)->objectName().compare(QString::fromStdString(pageName),
                                                                        Qt::CaseInsensitive) == 0)
          pages->setCurrentIndex(i);
      // A number out of range leaves the page control where it is.
      const auto restore = [](QTabWidget* sub, const char* key) {
        const int index = ReadGlobalInteger(GSkSection, key, 0);
        if (index >= 0 && index < sub->count()) sub->setCurrentIndex(index);
      };
      restore(form_->PageControl_EditorSettings, "EditorSettings_ActivePage");
      restore(form_->PageControl_Caching, "Caching_ActivePage");
      restore(form_->PageControl_LumaGRIDSettings, "lumaGRID_Settings_ActivePage");
      QTabWidget* screen = form_->PageControl_LumaGRIDSettings;
      // The sub page name is looked up among the screen tabs only, and hidden tabs are passed
      // over.
      for (int i = 0; i < screen->count(); ++i)
        if (!subPageName.empty() && screen->isTabVisible(i) &&
            screen->widget(i)->objectName().compare(QString::fromStdString(subPageName), Qt::CaseInsensitive) == 0)
          screen->setCurrentIndex(i);
    } catch (const std::exception& e) {
      // A failure here costs only the choice of the page; the values are still loaded.
      GSLogDialog(std::string("Global settings dialog: Restore Tabsheets exception: ") + e.what());
    }
    // 6.
    LoadValues();
  }
  form_->Frame_TransparencyControl->AttachDialog(form_);
  // Called directly because setting a tab that is already in front raises no signal. If a signal
  // has filled the list already, its flag is up and the list is not read twice.
  form_->PageControl_CachingChange();
}

// Fills all pages from the running program. The screen values have their own try block, so a
// failure on the other pages does not keep them from loading.
void TGlobalSettingsDLG::LoadValues() {
  TForm_GlobalSettingsDLG& f = *form_;
  TGlobalMediaManager* engine = GSEngine();
  try {
    // Associations: the table in order, each row under the last one of the next lower level.
    {
      // Filling sets check boxes, and none of these changes is a choice of the user.
      const QSignalBlocker block(f.FileTypesModel);
      f.FileTypesModel->removeRows(0, f.FileTypesModel->rowCount());
      // The table is built before the rows because each row stores its index into it. Rebuilding
      // it without refilling the model would leave those indexes pointing at other types.
      BuildFileTypeTables();
      QFileIconProvider icons;
      // The path from the top row down to the row added last, one item per level. For levels 0, 1,
      // 1, 0 the second and third rows go below the first; at the fourth the path is cut to
      // nothing and it becomes a new top row.
      std::vector<QStandardItem*> lastOfLevel;
      for (size_t i = 0; i < AllFileTypes.size(); ++i) {
        const TFileTypeDescr& type = AllFileTypes[i];
        auto* description = new QStandardItem(QString::fromStdString(type.Description));
        description->setData(int(i), Qt::UserRole);
        description->setEditable(false);
        // A made-up file name with this ending is enough to ask for an icon; no such file has to
        // exist.
        if (!type.Extension.empty()) description->setIcon(icons.icon(QFileInfo("x" + QString::fromStdString(type.Extension))));
        std::string linkedTo, content;
        bool associated = false;
        if (GlobalRegistryManager && !type.Extension.empty()) {
          // The two Last... values are read right after the query they belong to, before the next
          // type is asked for.
          associated = GlobalRegistryManager->IsFileTypeAssociated(type);
          linkedTo = GlobalRegistryManager->LastProgID();
          if (associated) content = GlobalRegistryManager->LastOpenCommand();
        }
        if (type.HasFlags(ftfRealFileType)) {
          description->setCheckable(true);
          // A heading gets no state here; GSSetGroupState gives it one when its last row is in
          // place.
          if (!type.HasFlags(ftfGroupHeader)) description->setCheckState(associated ? Qt::Checked : Qt::Unchecked);
        }
        QList<QStandardItem*> row{description, new QStandardItem(QString::fromStdString(type.Extension)),
                                  new QStandardItem(QString::fromStdString(linkedTo)),
                                  new QStandardItem(QString::fromStdString(content))};
        for (int c = 1; c < 4; ++c) row[c]->setEditable(false);
        const size_t level = size_t(std::max(0, type.Level));
        // Goes from the deepest level upwards, so a subgroup has its state before its parent
        // counts it. File type rows on the path have nothing below them and stay as they are.
        if (lastOfLevel.size() > level) {
          // Back at a lower level: the groups left behind take their state.
          for (size_t l = lastOfLevel.size(); l-- > level;) GSSetGroupState(lastOfLevel[l]);
          lastOfLevel.resize(level);
        }
        // A row that skips a level has no parent on the path and is put at the top instead of
        // reading past the end.
        if (level == 0 || lastOfLevel.size() < level)
          f.FileTypesModel->appendRow(row);
        else
          lastOfLevel[level - 1]->appendRow(row);
        lastOfLevel.push_back(description);
      }
      // The groups still open after the last row take their state here, again from the deepest
      // level up.
      for (size_t l = lastOfLevel.size(); l-- > 0;) GSSetGroupState(lastOfLevel[l]);
    }
    f.VirtualStringTree_LinkedFileTypes->expandAll();
    f.VirtualStringTree_LinkedFileTypes->resizeColumnToContents(0);
    // Search path.
    f.Memo_SearchPath->setPlainText(SearchPathManager ? QString::fromStdString(SearchPathManager->GetSearchPathText())
                                                      : QString());
    // Editor.
    if (QAbstractButton* unit = f.Timeformat->button(std::clamp<int>(TimeFormat.load(), 0, 2))) unit->setChecked(true);
    {
      // Without the block, the change handlers would write the values back to the engine and blend
      // the form while it is still loading.
      const QSignalBlocker a(f.TrackBar_Transparency_Dialogs), b(f.TrackBar_Transparency_HintWindow);
      f.TrackBar_Transparency_Dialogs->setValue(engine ? engine->GlobalBlock.TransparencyByte_Dialogs : 255);
      f.TrackBar_Transparency_HintWindow->setValue(engine ? engine->GlobalBlock.TransparencyByte_HintWindow : 255);
    }
    f.CheckBox_WindowShadows->setChecked(GetMOXFormWindowShadows());
    TFormHintText* hint = GetProgramHintWindow();
    // Without a hint window the box is cleared, as there is nothing to cast a shadow.
    f.CheckBox_HintShadow->setChecked(hint && hint->HintShadow());
    f.SpinEdit_UndoSteps->setValue(engine ? engine->GlobalBlock.Undo_MaxUndo : 0);
    f.SpinEdit_BackupVersions->setValue(engine ? engine->GlobalBlock.Version_MaxVersion : 0);
    // Z-LNK.
    IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
    f.MouseUpDownEdit_AutoStandbyDelay->SetText(
        QString::fromStdString(FormatMillisecondsHMS(bus ? bus->GetAutoStandbyDelay() : 0)));
    f.MouseUpDownEdit_AutoScan->SetText(QString::fromStdString(
        FormatMillisecondsHMS(FormMehrspurEditor ? int64_t(FormMehrspurEditor->ZLNKAutoScanInterval()) : 0)));
    // Serial ports.
    f.Frame_SerialPorts->Load();
    // Filters.
    FillFilterMemos();
    // Edits left over from a cancelled run have just been overwritten, so they must not be applied
    // later.
    unusedFiltersChanged_ = false;
  } catch (const std::exception& e) {
    GSLogDialog(std::string("Global settings dialog: Read settings exception: ") + e.what());
  }
  try {
    LoadScreenValues();
  } catch (const std::exception& e) {
    GSLogDialog(std::string("Global settings dialog: Reading Screen settings exception: ") + e.what());
  }
}

// Shows the filters as the media manager reports them at this moment and overwrites the text of
// all three memos. Without a manager they are emptied.
void TGlobalSettingsDLG::FillFilterMemos() {
  TForm_GlobalSettingsDLG& f = *form_;
  // Keeps the textChanged handler from taking this filling for an edit and raising the flag again.
  const QSignalBlocker block(f.Memo_UnusedFilters);
  TGlobal_streamingMEDIAObjectsManager* media = GetStreamingMediaObjectsManager();
  if (!media) {
    f.Memo_AvailableFilters->clear();
    f.Memo_AvailableSourceFilters->clear();
    f.Memo_UnusedFilters->clear();
    return;
  }
  f.Memo_AvailableFilters->setPlainText(QString::fromStdString(GSJoinLines(media->GetFilterNames())));
  std::vector<std::string> sources;
  // The source filters come as pairs of index and name; only the name is shown, which is also what
  // a double click looks up.
  for (const auto& [index, name] : media->GetSourceFilterNames()) sources.push_back(name);
  f.Memo_AvailableSourceFilters->setPlainText(QString::fromStdString(GSJoinLines(sources)));
  std::vector<std::string> unused;
  for (const std::string& name : media->GetFilterNames())
    if (media->IsUnusedCodec(name)) unused.push_back(name);
  // Names no longer enumerated stay in the list too.
  f.Memo_UnusedFilters->setPlainText(QString::fromStdString(GSJoinLines(unused)));
}

// Hands the edited list to the media manager and clears the edit flag. While the form is visible
// the memos are read back, so they show what the manager made of the list; after OK the form is
// already closed and this is skipped.
void TGlobalSettingsDLG::ApplyUnusedFilters() {
  if (!form_) return;
  if (TGlobal_streamingMEDIAObjectsManager* media = GetStreamingMediaObjectsManager()) {
    media->SetUnusedCodecs(GSSplitLines(form_->Memo_UnusedFilters->toPlainText()));
    if (form_->isVisible()) FillFilterMemos();
  }
  unusedFiltersChanged_ = false;
}

// Writes the widgets' values into the running program, for Set with the dialog open and for OK
// after it has closed. Parts whose manager is absent are passed over, and the rest is still
// applied.
void TGlobalSettingsDLG::Apply() {
  if (!form_) return;
  TForm_GlobalSettingsDLG& f = *form_;
  TGlobalMediaManager* engine = GSEngine();
  // 1.
  if (f.Timeformat->checkedId() >= 0) TimeFormat = uint8_t(f.Timeformat->checkedId());
  // 2. A delay outside 0 .. 2^31 - 1 ms would wrap: such a text is not applied.
  int32_t ms = 0;
  // The text is read again here because Set can be used without the field's exit handler having
  // tidied it. Unreadable text leaves the present delay in force.
  if (ParseSettingsDelay(f.MouseUpDownEdit_AutoStandbyDelay->text().toStdString(), ms) && engine &&
      engine->ZLnkManager())
    engine->ZLnkManager()->SetAutoStandbyDelay(ms);
  if (ParseSettingsDelay(f.MouseUpDownEdit_AutoScan->text().toStdString(), ms) && FormMehrspurEditor)
    FormMehrspurEditor->SetZLNKAutoScanInterval(uint32_t(ms));
  // A changed mapping takes effect when the buses open their ports again (at the dialog's end).
  if (f.Frame_SerialPorts->Store() && engine && engine->SerialPortsOpen()) engine->SetSerialPortsOpen(false);
  // 3.
  if (SearchPathManager) SearchPathManager->SetSearchPathText(f.Memo_SearchPath->toPlainText().toStdString());
  // 4.
  if (GlobalRegistryManager) {
    // Walks the whole tree with a list of items still to visit instead of recursion. The order
    // does not matter, as each item carries its own table index.
    std::vector<QStandardItem*> stack;
    for (int r = 0; r < f.FileTypesModel->rowCount(); ++r) stack.push_back(f.FileTypesModel->item(r, 0));
    while (!stack.empty()) {
      QStandardItem* item = stack.back();
      stack.pop_back();
      // Children are added before the tests below, so the rows under a heading are reached
      // although the heading itself is skipped.
      for (int r = 0; r < item->rowCount(); ++r) stack.push_back(item->child(r, 0));
      const int row = item->data(Qt::UserRole).toInt();
      if (!item->isCheckable() || row < 0 || size_t(row) >= AllFileTypes.size()) continue;
      TFileTypeDescr& type = AllFileTypes[size_t(row)];
      if (!type.HasFlags(ftfRealFileType) || type.HasFlags(ftfGroupHeader)) continue;
      type.Associate = item->checkState() == Qt::Checked;
      GlobalRegistryManager->SetFileTypeAssociation(type);
    }
    // Called once after all types have been set, not once per type.
    GlobalRegistryManager->ApplyFileAssociations(false);
  }
  // 5.
  f.SpinEdit_UndoSteps->interpretText();
  f.SpinEdit_BackupVersions->interpretText();
  if (engine) {
    engine->GlobalBlock.Undo_MaxUndo = f.SpinEdit_UndoSteps->value();
    engine->GlobalBlock.Version_MaxVersion = f.SpinEdit_BackupVersions->value();
  }
  // 6.
  if (unusedFiltersChanged_) ApplyUnusedFilters();
  // 7.
  try {
    ApplyScreenValues();
  } catch (const std::exception& e) {
    // A failure in the screen part is only logged; all that was applied before it stays in force.
    GSLogDialog(std::string("Global settings dialog: Apply screen settings exception: ") + e.what());
  }
}

void InitUnit_GlobalSettings_DLG() {
  // Later instances of the program get no dialog. A second call keeps the launcher that exists.
  if (IsFirstApplicationInstance() && !GlobalSettingsDLG) GlobalSettingsDLG = new TGlobalSettingsDLG();
}

// Deletes the form along with the launcher, so it has to run while the QApplication still exists,
// as for all widgets. The pointer is cleared because ConnectSearchPathEdit's callback may still
// test it.
void FinalizeUnit_GlobalSettings_DLG() {
  delete GlobalSettingsDLG;
  GlobalSettingsDLG = nullptr;
}

void ConnectSearchPathEdit(TFileNotFoundDialogWindow& window) {
  // The launcher is looked up when the callback runs and not when it is set, so the order of the
  // two does not matter. The answer is true only if the settings were closed with OK, and false
  // when there is no launcher.
  window.EditSearchPath = [] { return GlobalSettingsDLG && GlobalSettingsDLG->Execute("TabSheet_SearchPath", "", false); };
}
