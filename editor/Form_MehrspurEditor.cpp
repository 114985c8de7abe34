// The main window's construction, settings and teardown, and its answers to the other
// windows, the timeline, the project document and the load sampler.
#include "editor/Form_MehrspurEditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSessionManager>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/Export_CopyProject.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "editor/NewMPSettings_DLG.h"
#include "editor/ProjektSettings_DLG.h"
#include "editor/Tracks_Configurator_DLG.h"
#include "control/Control_Manager.h"
#include "foundation/BuildDate.h"
#include "foundation/FileTypes.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/SystemMasterVolume.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "platform/PlatformPaths.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"
#include "ui/AboutMeridon2_DLG.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/Form_HintText.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"
#include "ui/MOXDialogWithTimeOut.h"
#include "ui/Form_Tools.h"
#include "ui/SchiebeRegler_Component.h"

// ---- Program-wide state ----

std::atomic<bool> IdlePassRunning{false};
// Atomics can be read from other threads without a lock. Each is consistent by itself only; two of
// them read one after the other may belong to different moments.
std::atomic<uint32_t> CurrentIdleTick{0};
std::atomic<int32_t> PublishedIdleTick{0};
std::atomic<uint8_t> PendingWindowArrangement{0};
std::atomic<bool> ProjectLoadingOrClosing{false};
std::atomic<bool> ApplicationActive{false};
Qt::MouseButton PrimaryMouseButtonKey = Qt::LeftButton;
Qt::MouseButton SecondaryMouseButtonKey = Qt::RightButton;
std::atomic<bool> SessionEnding{false};
std::atomic<bool> ToolsWindowsLocked{false};
TFormMehrspurEditor* FormMehrspurEditor = nullptr;

namespace {

// Indexed by role, with Count as the size and not as a role. A QPointer turns null when its window
// is deleted, so GetProgramWindow returns null for a window that has gone instead of a dangling
// pointer. The list owns none of the windows.
std::array<QPointer<TFormMOX>, static_cast<size_t>(TProgramWindowRole::Count)> gProgramWindows;
QPointer<TFormHintText> gHintWindow;

// What the command editor dialogs ask of the explorer and the 3D output: the explorer's
// answers through the peers; no dialog lies over an output until there is a 3D output.
class TMainWindowEditorServices : public ICommandEditorServices {
 public:
  // The peers are fetched anew at each call and not kept here, so this object stays right if they
  // are set or replaced after it was made.
  bool IsExplorerFileList(QObject* source) override { return MehrspurEditorPeers().IsExplorerFileList(source); }
  std::vector<std::string> ExplorerSelectedFiles() override { return MehrspurEditorPeers().ExplorerSelectedFiles(); }
  void ShowFileInExplorer(const std::string& fileName) override { MehrspurEditorPeers().ShowFileInExplorer(fileName); }
};

// These names serve as object names and as the first part of the settings keys, as in
// "KELMultiValueInformator_CPU_Width"; renaming one loses its stored width. The order has to match
// the captions and the indicator arrays in BuildIndicators and SaveSettings, which are read with
// the same index.
constexpr const char* kIndicatorNames[3] = {"KELMultiValueInformator_CPU", "KELMultiValueInformator_HD",
                                            "KELMultiValueInformator_GPU"};
constexpr const char* kIndicatorCaptions[3] = {"CPU...", "HD(s)...", "FPS..."};
constexpr int kDefaultIndicatorWidth = 90;

// The actions whose checked state the settings keep.
constexpr const char* kCheckedActions[] = {
    "Action_Modes_SingleMode",    "Action_Modes_SwapSnapMode",  "Action_Modes_Grid_Off",
    "Action_Modes_Grid_ShowOnly", "Action_Modes_Grid_ON",       "Action_Modes_SwapXFineMode",
    "Action_Modes_SwapYFineMode", "Action_Modes_ZLNK_StandbyZero"};

std::string ProjectFilterTitle() { return "Compatible Project (*.MOX_Project...)|"; }

// The project types of the file-type table (real types, no group headers, no backups).
std::vector<const TFileTypeDescr*> ProjectFileTypes(bool onlyOwnSaveTypes) {
  // The result points into AllFileTypes, so it holds only as long as that table isn't changed.
  std::vector<const TFileTypeDescr*> types;
  for (const TFileTypeDescr& t : AllFileTypes) {
    if (!t.HasFlags(ftfProject | ftfRealFileType) || t.HasFlags(ftfBackup) || t.HasFlags(ftfGroupHeader)) continue;
    // A type with this flag can be opened but isn't offered for saving.
    if (onlyOwnSaveTypes && t.HasFlags(ftfSaveAsCurrentType)) continue;
    // Types that share an extension are listed once, and the first one in the table wins. Without
    // this the filter would show the same pattern several times.
    if (std::any_of(types.begin(), types.end(), [&](const TFileTypeDescr* o) { return SameTextLocked(o->Extension, t.Extension); }))
      continue;
    types.push_back(&t);
  }
  return types;
}

// Checks the mode's action (0, 1, any other: the last) and gives the menu action its image and texts.
void ShowChosenMode(const TFormMehrspurEditor& window, uint8_t mode, const char* menuAction,
                    const std::array<const char*, 3>& modeActions) {
  // Modes above 2 are cut to 2, so a stray value from the settings, such as 7, picks the last
  // action and doesn't read past the array.
  if (QAction* chosen = window.Action(modeActions[std::min<size_t>(mode, 2)])) {
    chosen->setChecked(true);
    QAction* target = window.Action(menuAction);
    target->setIcon(chosen->icon());
    target->setToolTip(chosen->toolTip());
    target->setText(chosen->text());
  }
}

}  // namespace

void SetProgramWindow(TProgramWindowRole role, TFormMOX* window) {
  gProgramWindows[static_cast<size_t>(role)] = window;
}
TFormMOX* GetProgramWindow(TProgramWindowRole role) { return gProgramWindows[static_cast<size_t>(role)].data(); }

// The cast gives null both when no window has the role and when the window is of another class, so
// callers need a single test.
TFormMOXToolsContainer* GetToolsContainer() {
  return qobject_cast<TFormMOXToolsContainer*>(GetProgramWindow(TProgramWindowRole::ToolsContainer));
}
void SetProgramHintWindow(TFormHintText* hintWindow) { gHintWindow = hintWindow; }
TFormHintText* GetProgramHintWindow() { return gHintWindow.data(); }

void InitUnit_Form_MehrspurEditor() { StartupManager_InitUnit("FormMultitrackEditor"); }
void FinalizeUnit_Form_MehrspurEditor() {
  if (IsFirstApplicationInstance()) {
    MainWindowList.clear();
    for (auto& w : gProgramWindows) w = nullptr;
  }
  StartupManager_FinalizeUnit("FormMultitrackEditor");
}

// ---- Construction ----

TFormMehrspurEditor::TFormMehrspurEditor(QWidget* parent) : TForm_Editor(parent, kSettingsSection) {
  FormCreate();
  // Given out once FormCreate has finished and taken back in the destructor before FormDestroy
  // starts, so the queue isn't tied to this window while its parts are being built or removed.
  SetBitmapMainThreadQueue(this);
}

TFormMehrspurEditor::~TFormMehrspurEditor() {
  RemoveInputWatch();
  RemoveBitmapMainThreadQueue(this);
  FormDestroy();
}

// Creates the fixed panels: the scrolling toolbar area, the page for "no project" and the bottom
// strip. FormCreate calls it before the other build steps because they rely on it: the toolbars
// are placed in controlBar_, and the status text goes to StatusBar_Panel0. The form's layout has
// to be a vertical one, since the cast below doesn't check it.
void TFormMehrspurEditor::BuildPanels() {
  auto* formLayout = static_cast<QVBoxLayout*>(layout());
  // Top: the toolbar area in a box that scrolls sideways.
  scrollBox_ = new QScrollArea(this);
  scrollBox_->setObjectName("ScrollBox_Oben");
  scrollBox_->setFrameShape(QFrame::NoFrame);
  scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar keeps its own width, so the box scrolls when the window is narrower instead of
  // squeezing the bar.
  scrollBox_->setWidgetResizable(false);
  controlBar_ = new TMehrspurEditorControlBar;
  controlBar_->resize(800, 2 * TMehrspurEditorControlBar::kRowHeight + 2);
  // The scroll area takes ownership of the bar, which is why the bar was created without a parent.
  scrollBox_->setWidget(controlBar_);
  scrollBox_->setFixedHeight(controlBar_->height());
  // Stays hidden until FormCreate has placed the toolbars and read the settings, so the bands
  // aren't seen moving into place.
  scrollBox_->hide();
  formLayout->insertWidget(0, scrollBox_);
  controlBar_->OnMouseDown = [this](Qt::MouseButtons buttons) { ControlBar_ObenMouseDown(buttons); };
  controlBar_->OnMouseUp = [this](Qt::MouseButton) { ControlBar_ObenMouseUp(controlBar_->mapFromGlobal(CurrentCursorPos())); };
  controlBar_->OnBandMove = [this] { FLastRefresh5000Tick = 0; };

  // Centre: the page that stands for "no project".
  TabSheet_NoProjectLoaded = new QWidget;
  TabSheet_NoProjectLoaded->setObjectName("TabSheet_NoProjectLoaded");
  auto* noProjectLayout = new QVBoxLayout(TabSheet_NoProjectLoaded);
  Label_VersionInfo = new QLabel(TabSheet_NoProjectLoaded);
  Label_VersionInfo->setObjectName("Label_VersionInfo");
  Label_VersionInfo->setAlignment(Qt::AlignCenter);
  noProjectLayout->addWidget(Label_VersionInfo);
  PageControl_Dateien->addTab(TabSheet_NoProjectLoaded, "No project loaded...");
  PageControl_Dateien->tabBar()->installEventFilter(this);

  // Bottom: locator and area, the output states and status, grid and fine steps.
  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName("Panel_Unten");
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(2);
  const auto timeEdit = [](QWidget* parent, const char* name) {
    auto* edit = new TMouseUpDownEdit(parent);
    edit->setObjectName(name);
    edit->SetText("0:00:00.000");
    return edit;
  };
  Panel_LocatorAndAreaInfo = new QWidget(Panel_Unten);
  Panel_LocatorAndAreaInfo->setObjectName("Panel_LocatorAndAreaInfo");
  Edit_Anzeige_AreaStart = timeEdit(Panel_LocatorAndAreaInfo, "Edit_Anzeige_AreaStart");
  Edit_Anzeige_AreaEnd = timeEdit(Panel_LocatorAndAreaInfo, "Edit_Anzeige_AreaEnd");
  Panel_LocatorAndAreaInfo->setFixedWidth(180);
  Panel_LocatorAndAreaInfo->installEventFilter(this);
  bottom->addWidget(Panel_LocatorAndAreaInfo);

  Panel_Infos = new QWidget(Panel_Unten);
  Panel_Infos->setObjectName("Panel_Infos");
  auto* infos = new QHBoxLayout(Panel_Infos);
  infos->setContentsMargins(0, 0, 0, 0);
  ComboBox_Informations = new QComboBox(Panel_Infos);
  ComboBox_Informations->setObjectName("ComboBox_Informations");
  ComboBox_Informations->setToolTip("Shows the state of all output-devices");
  ComboBox_Informations->setMinimumWidth(120);
  infos->addWidget(ComboBox_Informations);
  StatusBar_Infos = new QStatusBar(Panel_Infos);
  StatusBar_Infos->setObjectName("StatusBar_Infos");
  StatusBar_Infos->setSizeGripEnabled(false);
  StatusBar_Panel0 = new QLabel(StatusBar_Infos);
  StatusBar_Panel0->setObjectName("StatusBar_Infos_Panel0");
  // The status text takes the room that is left: a long text is cut, it never widens the
  // window (the grid and fine-step panels beside it take their room from it).
  StatusBar_Panel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusBar_Panel0->setMinimumWidth(0);
  StatusBar_Infos->addWidget(StatusBar_Panel0, 1);
  infos->addWidget(StatusBar_Infos, 1);
  bottom->addWidget(Panel_Infos, 1);
  // Qt sends activated for a choice made by the user and not for an index set by the program, so
  // informationsLastChoice_ keeps what the user picked.
  connect(ComboBox_Informations, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { informationsLastChoice_ = index; });

  Panel_Unten_Grid = new QWidget(Panel_Unten);
  Panel_Unten_Grid->setObjectName("Panel_Unten_Grid");
  auto* grid = new QHBoxLayout(Panel_Unten_Grid);
  grid->setContentsMargins(0, 0, 0, 0);
  MouseUpDownEdit_Grid_Length = timeEdit(Panel_Unten_Grid, "MouseUpDownEdit_Grid_Length");
  MouseUpDownEdit_Grid_Offset = timeEdit(Panel_Unten_Grid, "MouseUpDownEdit_Grid_Offset");
  grid->addWidget(MouseUpDownEdit_Grid_Offset);
  grid->addWidget(MouseUpDownEdit_Grid_Length);
  // The grid's yellow and lime texts are read on a dark field.
  for (QWidget* edit : {static_cast<QWidget*>(MouseUpDownEdit_Grid_Offset), static_cast<QWidget*>(MouseUpDownEdit_Grid_Length)}) {
    // Changes a copy of the field's own palette, so the other colours stay as they were.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::black);
    edit->setPalette(palette);
  }
  Panel_Unten_Grid->hide();
  bottom->addWidget(Panel_Unten_Grid);

  // Builds one hidden panel with a label and a time field. The three pointers are passed by
  // reference, so each call fills the members named in it; the X and Y panels differ only in their
  // names and texts.
  const auto finePanel = [&](QWidget*& panel, const char* name, QLabel*& label, const char* labelName,
                             const char* labelText, TMouseUpDownEdit*& edit, const char* editName) {
    panel = new QWidget(Panel_Unten);
    panel->setObjectName(name);
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(labelText, panel);
    label->setObjectName(labelName);
    l->addWidget(label);
    edit = timeEdit(panel, editName);
    l->addWidget(edit);
    panel->hide();
    bottom->addWidget(panel);
  };
  finePanel(Panel_XFine, "Panel_XFine", Label_XFineDescr, "Label_XFineDescr", "X-fine:", MouseUpDownEdit_XFine,
            "MouseUpDownEdit_XFine");
  finePanel(Panel_YFine, "Panel_YFine", Label_YFineDescr, "Label_YFineDescr", "Y-fine:", MouseUpDownEdit_YFine,
            "MouseUpDownEdit_YFine");
  // Only the Y panel has this second label. It joins the layout that finePanel has just made, so
  // it stands behind the field.
  Label_YFineDefault = new QLabel(Panel_YFine);
  Label_YFineDefault->setObjectName("Label_YFineDefault");
  Panel_YFine->layout()->addWidget(Label_YFineDefault);
  formLayout->addWidget(Panel_Unten);
}

// Creates the three load indicators and the sizer in a plain panel without a Qt layout;
// LayoutSysInfos sets their positions by hand. The toolbar has to exist by now, so FormCreate
// calls this after BuildToolbars.
void TFormMehrspurEditor::BuildIndicators() {
  QToolBar* bar = Toolbar("ToolBar_SysInfos");
  auto* panel = new QWidget(bar);
  panel->setObjectName("Panel_SysInfos");
  // Holds the addresses of the member pointers, so one loop can fill all three.
  TKELMultiValueInformator** targets[3] = {&FInformatorCPU, &FInformatorHD, &FInformatorFPS};
  for (int i = 0; i < 3; ++i) {
    auto* informator = new TKELMultiValueInformator(panel);
    informator->setObjectName(kIndicatorNames[i]);
    informator->SetCount(1);
    if (TKELSingleValueInformator* first = informator->GetInformator(0)) {
      first->SetCaption(kIndicatorCaptions[i]);
      first->SetValueText("");
    }
    const int width = ReadGlobalInteger(kSettingsSection, std::string(kIndicatorNames[i]) + "_Width", kDefaultIndicatorWidth);
    // A stored width below the minimum is raised to it, so an indicator can't shrink out of sight.
    // Without a stored width it starts from 90.
    informator->resize(std::max(TKELMultiValueInformator::kMinimumWidth, width), 22);
    *targets[i] = informator;
  }
  auto* sizer = new QWidget(panel);
  sizer->setObjectName("KEL_TransparentPanel_SizerAll");
  sizer->setCursor(Qt::SplitHCursor);
  sizer->setToolTip("Resize all indicators");
  sizer->resize(3, 22);
  sizer->installEventFilter(this);
  FSizerAll = sizer;
  bar->addWidget(panel);
  LayoutSysInfos();
}

// Sets the indicators side by side and the sizer behind the last one, then fits panel, toolbar and
// control bar to the new width. With three indicators of 90 and the sizer of 3, the sizer stands
// at 270 and the panel is 270 + 3 + 8 = 281 wide. It has to run again after a width or the
// visibility of an indicator changes.
void TFormMehrspurEditor::LayoutSysInfos() {
  // The sizer is made last in BuildIndicators, so an earlier call has nothing to lay out.
  if (!FSizerAll) return;
  int x = 0;
  for (TKELMultiValueInformator* informator : {FInformatorCPU, FInformatorHD, FInformatorFPS}) {
    // isHidden asks whether the indicator itself was hidden. isVisible would also be false while
    // the main window isn't shown yet, and during construction all three would be left out.
    if (!informator || informator->isHidden()) continue;
    informator->move(x, 1);
    x += informator->width();
  }
  FSizerAll->move(x, 1);
  QWidget* panel = FSizerAll->parentWidget();
  panel->setFixedSize(x + FSizerAll->width() + 8, 24);
  if (QToolBar* bar = Toolbar("ToolBar_SysInfos")) {
    bar->adjustSize();
    controlBar_->Relayout();
  }
}

void TFormMehrspurEditor::BuildFileDialogs() {
  OpenDialog_Project_Files = new TKELOpenDialog(this);
  OpenDialog_Project_Files->setObjectName("OpenDialog_Project_Files");
  OpenDialog_Project_Files->setWindowTitle("Open a multitrack project...");
  SaveDialog_Projects = new TKELSaveDialog(this);
  SaveDialog_Projects->setObjectName("SaveDialog_Projects");
  SaveDialog_Projects->setWindowTitle("Save project as...");
  SaveDialog_Macros = new TKELSaveDialog(this);
  SaveDialog_Macros->setObjectName("SaveDialog_Macros");
  SaveDialog_Macros->setWindowTitle("Save a multitrack-macro...");
  KELOpenDialog_Shaderfile = new TKELOpenDialog(this);
  KELOpenDialog_Shaderfile->setObjectName("KELOpenDialog_Shaderfile");
  KELOpenDialog_Shaderfile->setNameFilter("Shader-files (*" + QString::fromStdString(ShaderFileType.Extension) + ")");
  OpenDialog_StreamingMediaFiles = new TKELOpenDialog(this);
  OpenDialog_StreamingMediaFiles->setObjectName("OpenDialog_StreamingMediaFiles");
  OpenDialog_StreamingMediaFiles->setNameFilter(QString::fromStdString(FilterToDialogFilter(MediaOpenDialogFilter())));

  ProjectFilter = BuildFileTypeFilter(ProjectFilterTitle(), ProjectFileTypes(false));
  SaveProjectFilter = BuildFileTypeFilter(ProjectFilterTitle(), ProjectFileTypes(true));
  OpenDialog_Project_Files->setNameFilter(QString::fromStdString(FilterToDialogFilter(ProjectFilter)));
  SaveDialog_Projects->setNameFilter(QString::fromStdString(FilterToDialogFilter(SaveProjectFilter)));
  // The extension is stored with its dot, and the default suffix is set without it.
  const std::string ownExtension = ORVELProjectFileType.Extension.substr(1);
  OpenDialog_Project_Files->setDefaultSuffix(QString::fromStdString(ownExtension));
  SaveDialog_Projects->setDefaultSuffix(QString::fromStdString(ownExtension));
  OpenDialog_Project_Files->SetInitialDir(ProjectsPath.string());
  SaveDialog_Projects->SetInitialDir(ProjectsPath.string());
  const std::string macroFilter = MacroFileType.Description + "|*" + MacroFileType.Extension;
  SaveDialog_Macros->setNameFilter(QString::fromStdString(FilterToDialogFilter(macroFilter)));
  SaveDialog_Macros->setDefaultSuffix("MOX_Macro");
  SaveDialog_Macros->SetInitialDir(MacrosPath.string());

  // Remembered names; a name whose file has gone becomes the folder's "unnamed" default.
  const auto remembered = [](TKELOpenDialog* dialog, const char* key, const char* unnamed) {
    // Uses the dialog's initial folder for the default name, so SetInitialDir has to come first.
    // Without a remembered macro, the macro dialog starts with "unnamed macro" in the macros
    // folder.
    std::string name = ReadGlobalString(kSettingsSection, key, "");
    if (!FileExistsOrURL(name)) name.clear();
    if (name.empty()) name = (std::filesystem::path(dialog->GetInitialDir()) / unnamed).string();
    dialog->SetFileName(name);
  };
  remembered(OpenDialog_Project_Files, "Project_FileName", "unnamed project");
  remembered(SaveDialog_Macros, "Macro_FileName", "unnamed macro");
  // Replaces the folder set above, so saving starts beside the project that was opened last.
  SaveDialog_Projects->SetInitialDir(std::filesystem::path(OpenDialog_Project_Files->GetFileName()).parent_path().string());
  SaveDialog_Projects->SetFileName(OpenDialog_Project_Files->GetFileName());
}

// Gives a drop-down button its first function together with that function's icon and hint. If
// either action doesn't exist, the button stays unbound.
void TFormMehrspurEditor::BindDoLastAction(const char* doLastName, const char* defaultName) {
  QAction* doLast = Action(doLastName);
  QAction* target = Action(defaultName);
  if (!doLast || !target) return;
  doLast_[doLast] = target;
  doLast->setIcon(target->icon());
  doLast->setToolTip(target->toolTip());
  // The commands of the group leave themselves here when they run (CopyActionLook).
  connect(doLast, &QAction::triggered, this, [this, doLast] {
    // The target is looked up at each click and not captured when connecting, so a new entry in
    // doLast_ takes effect without another connection.
    if (QAction* t = doLast_[doLast]) t->trigger();
  });
}

// Builds the window in numbered steps whose order matters. Panels come before the toolbars placed
// in them, actions before the menus, toolbars and do-last buttons that use them, and shortcuts
// before ReadSettings, which writes the keys into the hints. The idle timer starts after the
// settings are read. What is registered with other parts here has to be taken back in FormDestroy.
void TFormMehrspurEditor::FormCreate() {
  // 1.
  WriteEditorLogLine("Creating Multitrack-Editor...");
  FormMehrspurEditor = this;
  SetControlTransport(this);
  setWindowTitle(QString::fromStdString(GetApplicationTitle()));
  resize(1024, 700);
  FTrayIcon = new QSystemTrayIcon(this);
  FTrayIcon->setToolTip(QString::fromStdString(GetApplicationTitle()));
  statusText_ = std::make_unique<TStatusText>(
      [this](const std::string& panelText) {
        StatusBar_Panel0->setText(QString::fromStdString(panelText));
        // repaint draws at once and doesn't wait for the event loop, so the text is seen even
        // while long work holds this thread.
        StatusBar_Infos->repaint();
      },
      [](const std::string& text) {
        if (AboutMeridon2Dialog) AboutMeridon2Dialog->SetProgressText(text);
      });
  BuildPanels();
  BuildActions();
  ResolveEnabledRules();
  BuildMenus();
  BuildToolbars();
  // 2., 3. The load indicators; the sampling thread starts from the main loop.
  FExecutingShortCut = false;
  BuildIndicators();
  // 4.
  if (QAction* a = Action("Action_lumaGRID_MaximizeToDesktop"))
    a->setToolTip(
        "Allows the screen to be moved (and spaned) over multiple monitors (Windowed mode only).\r\nThis will "
        "(badly!) reduce rendering speed as rendered data has to be copied! to the 'non-3D' device(s)!!\r\nYou also "
        "have to disable 'clip output to device' (global-settings) in order to get it working properly");
  // 5.
  FDeactivatedTick = 0;
  PrimaryMouseButtonKey = Qt::LeftButton;  // the window system swaps the buttons itself
  SecondaryMouseButtonKey = Qt::RightButton;
  FUpdateFilesPending = false;
  FOpenFilesPollInterval = 0;
  setAcceptDrops(true);
  // 6., 7.
  ApplySystemSettings();
  Label_VersionInfo->setText(QString::fromStdString(std::string(kVersionText) + "\r\nCompilation date: " +
                                                    GetActualDate()));
  // 8.
  FMouseRepeatAction = nullptr;
  OnSheetHint = [this](QObject*, std::string& text) { SheetCaptionExtension(text); };
  FLastRefresh200Tick = 0;
  ResumePlaybackRequest = false;
  FLastEditMode = EditModeEditing;
  FShiftSingleMode = false;
  // 9., 10.
  QApplication::setApplicationDisplayName(QString::fromStdString(GetApplicationTitle()));
  FLast500msTick = FLastIdlePassTick = FIdleFrequencyStartTick = FLastRefresh1000Tick = 0;
  FIdlePassCount = 0;
  qApp->installEventFilter(this);  // the program's hints go to its hint window and status bar
  ApplicationEventsHint("Welcome");
  // 11., 12.
  BuildFileDialogs();
  // 13.
  UpdateWindowArrangementMenu();
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetEditorWindow(this);
  // 14. Each drop-down button repeats the last function chosen from its menu.
  BindDoLastAction("Action_Tracks_Zoom_DoLastZoom", "Action_View_Zoom_1min");
  BindDoLastAction("Action_Tracks_Scroll_DoLastScroll", "Action_View_Scroll_Locator");
  BindDoLastAction("Action_Tracks_Size_DoLastSize", "Action_Tracks_Size_Big");
  BindDoLastAction("Action_Tracks_Area_DoLastArea", "Action_Area_CreateWithTheMouse");
  BindDoLastAction("Action_Tracks_Select_DoLastSelect", "Action_Tracks_Select_All");
  BindDoLastAction("Action_Edit_Commands_Insert_DoLastInsert", "Action_EditMode_Wave_InsertSample");
  BindDoLastAction("Action_Edit_Commands_Select_DoLastSelect", "Action_Commands_Select_RightOfLocator");
  // 15. The toolbars in the bar's order; an empty toolbar starts hidden.
  int left = TMehrspurEditorControlBar::kGrabberWidth;
  int row = 0;
  for (QToolBar* toolbar : toolbars_) {
    toolbar->adjustSize();
    const int width = std::max(toolbar->sizeHint().width(), 8);
    // Starts a new row when the toolbar would reach beyond 1000, unless it is the first in its
    // row. With left at 900 and a width of 150 the sum is 1050, so it moves down. The second test
    // keeps a toolbar that is too wide by itself from leaving an empty row behind.
    if (left + width > 1000 && left > TMehrspurEditorControlBar::kGrabberWidth) {
      ++row;
      left = TMehrspurEditorControlBar::kGrabberWidth;
    }
    const bool visible = !toolbar->actions().isEmpty();
    toolbar->setVisible(visible);
    controlBar_->PlaceBand(toolbar, left, row * TMehrspurEditorControlBar::kRowHeight);
    // An empty toolbar is placed and recorded like the others but takes up no room, so the next
    // one gets the same place.
    if (visible) left += width + TMehrspurEditorControlBar::kGrabberWidth + 1;
    // Made after PlaceBand and with the position read back from the bar, so it holds where the
    // band really landed. The current and the default layout start out equal.
    ToolbarLayoutRecord record{toolbar, visible, controlBar_->BandLeft(toolbar), controlBar_->BandTop(toolbar),
                               toolbar->width()};
    currentLayout_.push_back(record);
    defaultLayout_.push_back(record);
  }
  controlBar_->Relayout();
  RefreshToolbarLayout();
  // 16.
  SetShortCuts();
  // The commands hang on triggered, which setChecked doesn't emit. ReadSettings can therefore set
  // the check marks afterwards without running a command.
  ConnectHandlers();
  // 17. - 23.
  ReadSettings();
  scrollBox_->show();
  // 24.
  WriteEditorLogLine("Creating Multitrack-Editor OK");
  InstallInputWatch();
  idleTimer_ = new QTimer(this);
  idleTimer_->setObjectName("Timer_IdleUpdate");
  idleTimer_->setInterval(kIdleTimerDesignedIntervalMs);
  connect(idleTimer_, &QTimer::timeout, this, [this] { Timer_IdleUpdateTimer(); });
  idleTimer_->start();
  SetMOXMainWindow(this);
  SetMehrSpurEditorWindow(this);
  // This member owns the object, while the registration below gets a bare pointer. FormDestroy
  // withdraws the pointer before the member is destroyed.
  editorServices_ = std::make_unique<TMainWindowEditorServices>();
  SetCommandEditorServices(editorServices_.get());
  // Every timeline's store asks this window for the keys and the editor modes.
  SetCommandEditingHost(this);
  SetProjectEditorWindow(this);
  // Calls the window's idle handling while a message box is waiting. The function captures nothing
  // and looks the window up at each call, so it does nothing once FormMehrspurEditor is null.
  SetMessageBoxIdleHook([] {
    if (FormMehrspurEditor) FormMehrspurEditor->ApplicationEventsIdle();
  });
  SetLogLineStatusDisplay([](const std::string& line) {
    if (FormMehrspurEditor) FormMehrspurEditor->SetStatusBarText(line);
  });
  // A change of the monitors restores the arrangement at the next 500 ms block; the end of
  // the desktop session closes the program without the question.
  connect(qApp, &QGuiApplication::screenAdded, this, [this] { DisplayChanged(); });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { DisplayChanged(); });
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
    // cancel asks the session manager to stop the logoff. That happens only if the shut-down
    // hasn't been done yet and WMQueryEndSession refuses.
    if (!ShutdownDone() && !WMQueryEndSession()) manager.cancel();
  });
}

// Loads the stored settings and applies them to the engine, the modes, the actions and the panels.
// It needs the actions, toolbars and shortcuts that FormCreate has made before. The keys have to
// match those in SaveSettings.
void TFormMehrspurEditor::ReadSettings() {
  // 17. Volumes, search folders, the help file.
  AudioMixer_SystemControlChange();
  // The engine's present volume is the default, so a settings file without this key changes
  // nothing.
  if (TGlobalMediaManager* engine = GlobalMediaManager.load())
    engine->SetPlaybackVolume(ReadGlobalInteger("Global Settings", "PlaybackVolume", engine->GetPlaybackVolume()));
  // The base folder is only a first choice: a search path that is already there is kept.
  if (SearchPathManager && SearchPathManager->GetSearchPathText().empty())
    SearchPathManager->SetSearchPathText(BasePath.string());
  helpFileName_ = ReadGlobalString("Global Settings", "Help_FileName", "");
  // 18. Modes.
  SetScrollMode(static_cast<uint8_t>(ReadGlobalInteger(kSettingsSection, "ScrollMode", 1)));
  SetPlayMode(static_cast<uint8_t>(ReadGlobalInteger(kSettingsSection, "PlayMode", 0)));
  FInsertValuesMode = static_cast<uint8_t>(ReadGlobalInteger(kSettingsSection, "InsertValuesMode", 0));
  // 19. Hints of the mode actions, each with its key.
  const auto keyOf = [this](const char* name) {
    QAction* a = Action(name);
    return a ? a->shortcut().toString(QKeySequence::NativeText).toStdString() : std::string();
  };
  const auto hint = [this](const char* name, const std::string& text) {
    if (QAction* a = Action(name)) a->setToolTip(QString::fromStdString(text));
  };
  hint("Action_ShortCut_Modes_Toggle_EditparametersMode",
       "Edit-parameters mode  [" + keyOf("Action_ShortCut_Modes_Toggle_EditparametersMode") +
           " or RIGHT mouse-button while mouse-editing]\r\nSelects the parameter to change when mouse-editing the "
           "actual command");
  const std::string valuesKey = keyOf("Action_ShortCut_Modes_Toggle_InsertValuesMode");
  const std::string valuesTail = "\r\nInsert new commands with [Default] or [Actual] or [Previous command's] values";
  hint("Action_Modes_InsertValuesMode", "New-values mode  [" + valuesKey +
                                            "]\r\nInsert new commands with [default] or [actual] or [previous "
                                            "command's] values");
  Action("Action_Modes_InsertValuesMode")->setData(-1);
  hint("Action_Modes_InsertValuesMode_Default", "New-values mode  [" + valuesKey +
                                                    "]\r\n= Default: New commands will have all parameters set to "
                                                    "default-values" + valuesTail);
  hint("Action_Modes_InsertValuesMode_Actual", "New-values mode  [" + valuesKey +
                                                   "]\r\n= Actual: All parameters are set to actual-values at "
                                                   "locator-position" + valuesTail);
  hint("Action_Modes_InsertValuesMode_PrevCommand",
       "New-values mode  [" + valuesKey +
           "]\r\n= Previous command: All parameters are set to the values of the previous command (If there is "
           "one)" + valuesTail);
  hint("Action_Modes_SingleMode",
       "Single mode  [" + keyOf("Action_Modes_SingleMode") +
           "]\r\nIf active:\r\n- Only one command is (de)selected, not the entire group it belongs to.\r\n- Only one "
           "command is edited, even if there are more selected.\r\nActive while pressing down [SHIFT]");
  Action("Action_Modes_SingleMode")->setChecked(false);
  hint("Action_Modes_SwapSnapMode",
       "Snap mode  [" + keyOf("Action_Modes_SwapSnapMode") + "]\r\nSnap to (magnetic) objects ON/OFF");
  ToolButton_Modes_OnPaste_CheckConnections->setToolTip(
      "Absolute Connections - for pasted commands.\r\nDown (=absolute): Connections are adjusted to there original "
      "destination (where they pointed to before they were copied).\r\nUp (=relative): Connections point to new "
      "adresses (if pasted address differs from original address).");
  // 20. Checked states and widths.
  const auto checked = [this](const char* name, bool def) {
    // The key is the action's name with "_Checked" behind it, as SaveSettings writes it. Renaming
    // an action loses its stored state.
    if (QAction* a = Action(name)) a->setChecked(ReadGlobalBool(kSettingsSection, std::string(name) + "_Checked", def));
  };
  checked("Action_Modes_SwapSnapMode", true);
  // The defaults of the three grid actions are chosen so that exactly one of them, the grid
  // switched off, is checked on a first start.
  checked("Action_Modes_Grid_Off", true);
  checked("Action_Modes_Grid_ShowOnly", false);
  checked("Action_Modes_Grid_ON", false);
  Action("Action_Modes_SwapXFineMode")->setChecked(false);
  Action("Action_Modes_SwapYFineMode")->setChecked(false);
  // A width under 40 is raised, so a stored 0 can't make the panel disappear. Without a stored
  // width the present one stays.
  Panel_LocatorAndAreaInfo->setFixedWidth(
      std::max(40, ReadGlobalInteger(kSettingsSection, "Panel_LocatorAndAreaInfo_Width", Panel_LocatorAndAreaInfo->width())));
  if (QToolBar* sysInfos = Toolbar("ToolBar_SysInfos")) {
    const int width = ReadGlobalInteger(kSettingsSection, "ToolBar_SysInfos_Width", 0);
    // 0 stands for "nothing stored" and leaves the width the toolbar already has.
    if (width > 0) controlBar_->SetBandWidth(sysInfos, width);
  }
  ToolButton_Modes_OnPaste_CheckConnections->setChecked(
      ReadGlobalBool(kSettingsSection, "ToolButton_Modes_OnPaste_CheckConnections_Down", true));
  // 21. The project history, without empty entries.
  FProjectHistory.clear();
  const int32_t count = ReadGlobalInteger("Project-history", "Count", 0);
  // A Count of 3 reads Entry_0 to Entry_2. A missing number reads as an empty text and is skipped,
  // so a gap doesn't end the list. The menus are rebuilt once, after the loop.
  for (int32_t i = 0; i < count; ++i) {
    const std::string entry = ReadGlobalString("Project-history", "Entry_" + std::to_string(i), "");
    if (!entry.empty()) AddToProjectHistoryList(FProjectHistory, entry);
  }
  RebuildProjectHistoryMenus();
  // 22.
  checked("Action_Modes_ZLNK_StandbyZero", Action("Action_Modes_ZLNK_StandbyZero")->isChecked());
  FZLNKAutoScanInterval = static_cast<uint32_t>(ReadGlobalInteger(kSettingsSection, "ZLNK_AutoScanIntervall", 60000));
  FLastZLNKAutoScanTick = GetMasterTickMS();
  // 23.
  if (GlobalRegistryManager) GlobalRegistryManager->ApplyFileAssociations(false);
  FPresenterMode = ReadGlobalBool(kSettingsSection, "PresenterMode", false);
}

// Writes what ReadSettings, BuildFileDialogs and BuildIndicators read at the next start, so a key
// renamed here has to be renamed there too. The inner block matters: its end closes the batch
// before the base class writes.
void TFormMehrspurEditor::SaveSettings() {
  {
    // One save of the settings file for all these keys, done before the base class saves its own.
    const TGlobalSettingsBatch batch;
    WriteGlobalString(kSettingsSection, "Project_FileName", OpenDialog_Project_Files->GetFileName());
    WriteGlobalString(kSettingsSection, "Macro_FileName", SaveDialog_Macros->GetFileName());
    WriteGlobalInteger(kSettingsSection, "ScrollMode", FScrollMode);
    WriteGlobalInteger(kSettingsSection, "PlayMode", FPlayMode);
    WriteGlobalInteger(kSettingsSection, "InsertValuesMode", FInsertValuesMode);
    // Without an engine the key isn't written, so the volume stored earlier stays.
    if (TGlobalMediaManager* engine = GlobalMediaManager.load())
      WriteGlobalInteger("Global Settings", "PlaybackVolume", engine->GetPlaybackVolume());
    // Count limits what is read back, so an Entry_ key left over from a longer list is ignored.
    WriteGlobalInteger("Project-history", "Count", static_cast<int32_t>(FProjectHistory.size()));
    for (size_t i = 0; i < FProjectHistory.size(); ++i)
      WriteGlobalString("Project-history", "Entry_" + std::to_string(i), FProjectHistory[i]);
    for (const char* name : kCheckedActions)
      if (QAction* a = Action(name)) WriteGlobalBool(kSettingsSection, std::string(name) + "_Checked", a->isChecked());
    WriteGlobalBool(kSettingsSection, "ToolButton_Modes_OnPaste_CheckConnections_Down",
                    ToolButton_Modes_OnPaste_CheckConnections->isChecked());
    WriteGlobalInteger(kSettingsSection, "Panel_LocatorAndAreaInfo_Width", Panel_LocatorAndAreaInfo->width());
    if (QToolBar* sysInfos = Toolbar("ToolBar_SysInfos"))
      WriteGlobalInteger(kSettingsSection, "ToolBar_SysInfos_Width", sysInfos->width());
    // In the order of kIndicatorNames, so that the index gives each width its own key.
    const TKELMultiValueInformator* indicators[3] = {FInformatorCPU, FInformatorHD, FInformatorFPS};
    for (int i = 0; i < 3; ++i)
      if (indicators[i]) WriteGlobalInteger(kSettingsSection, std::string(kIndicatorNames[i]) + "_Width", indicators[i]->width());
    WriteGlobalInteger(kSettingsSection, "ZLNK_AutoScanIntervall", static_cast<int32_t>(FZLNKAutoScanInterval));
    WriteGlobalString("Global Settings", "Help_FileName", helpFileName_);
    WriteGlobalBool(kSettingsSection, "PresenterMode", FPresenterMode);
  }
  // No hand-over may outlive the exit: what a later start posted is dropped now.
  if (GlobalRegistryManager) {
    std::string stale;
    // Each call takes one entry out, so the loop needs no body and ends when none is left.
    while (GlobalRegistryManager->TakeFileToOpen(stale)) {
    }
  }
  TForm_Editor::SaveSettings();
}

// Stops what could still call in, then lets the base class close the sheets, and only then
// withdraws the window from the other parts. The sheets may still ask for the window while they
// close, so the registrations have to stay until after that.
void TFormMehrspurEditor::FormDestroy() {
  if (idleTimer_) idleTimer_->stop();
  qApp->removeEventFilter(this);
  controlBar_->SetBackgroundPicture(QImage());
  // The sampler reports to this window, so it is released while the lock and the figures it writes
  // to still exist.
  FCPUInfosThread.reset();
  // The sheets go while this window still knows its projects. The close query has run
  // before (the shut-down asks it): now no sheet may refuse, or it would outlive this window.
  destroying_ = true;
  for (int32_t i = 0; i < GetSheetCount(); ++i)
    if (TDateiSheet* sheet = GetDateiSheet(i)) sheet->OnCloseQuery = nullptr;
  TForm_Editor::FormDestroy();
  SetMessageBoxIdleHook(nullptr);
  SetLogLineStatusDisplay(nullptr);
  SetControlTransport(nullptr);
  SetCommandEditorServices(nullptr);
  // An entry is cleared only if it still names this window, so another window that has registered
  // in the meantime keeps its place. The same goes for the tests below.
  if (GetCommandEditingHost() == this) SetCommandEditingHost(nullptr);
  if (GetMOXMainWindow() == this) SetMOXMainWindow(nullptr);
  if (GetMehrSpurEditorWindow() == this) SetMehrSpurEditorWindow(nullptr);
  if (&ProjectEditorWindow() == this) SetProjectEditorWindow(nullptr);
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) engine->SetEditorWindow(nullptr);
  OnSheetHint = nullptr;
  if (FormMehrspurEditor == this) FormMehrspurEditor = nullptr;
}

// ---- Answers to the other windows ----

bool TFormMehrspurEditor::IsShortCut(const QKeyEvent& event) {
  const QKeySequence sequence(event.keyCombination());
  for (const auto& [name, action] : actions_) {
    // An action answers only if it is enabled, has been added to this window and carries the key.
    // actions() is the window's own list and actions_ the table of names, so an action that is
    // merely known by name is passed over.
    if (!action->isEnabled() || !actions().contains(action) || !action->shortcuts().contains(sequence)) continue;
    // Set just for the time of the trigger, so a handler can tell a key from a click. trigger runs
    // the connected handlers before it returns, so the flag holds for all their work. The first
    // match ends the search.
    FExecutingShortCut = true;
    action->trigger();
    FExecutingShortCut = false;
    return true;
  }
  // The main menu gets the key only after no action of this window has taken it.
  return ExecuteMenuShortCut(MainMenu, sequence);
}

void TFormMehrspurEditor::ForwardKeyEvent(const QKeyEvent& event) {
  // Only the press counts; acting on the release as well would run a command twice for one stroke.
  if (event.type() == QEvent::KeyPress) HandleApplicationCommandKey(event.key(), event.modifiers());
}

// Takes back the user's hiding first and then shows the window. For a window that is already
// visible show does nothing, so raise brings it to the front and activateWindow asks for the
// keyboard.
void TFormMehrspurEditor::ShowMainWindow() {
  SetHiddenByUser(false);
  show();
  raise();
  activateWindow();
}

bool TFormMehrspurEditor::IsGridOff() {
  QAction* off = Action("Action_Modes_Grid_Off");
  // Without the action the grid counts as off.
  return !off || off->isChecked();
}

bool TFormMehrspurEditor::IsLeftMouseButtonDown() { return IsMouseButtonDownIfActive(PrimaryMouseButtonKey); }

void TFormMehrspurEditor::SetGroupActionTexts(const std::string& caption, const std::string& hint) {
  if (QAction* group = Action("Action_Edit_Group")) {
    group->setText(QString::fromStdString(caption));
    group->setToolTip(QString::fromStdString(hint));
  }
  if (QToolBar* toolbar = Toolbar("ToolBar_SelectedCommands")) toolbar->setProperty("Tag", -1);
}

bool TFormMehrspurEditor::ExecuteNewProjectDialog(TNewProjectTrackCounts& counts) {
  // A missing or cancelled dialog returns false before anything is written, so the caller's counts
  // stay as they were.
  if (!NewMPSettingsDLG || !NewMPSettingsDLG->Execute()) return false;
  counts.Wave = NewMPSettingsDLG->AudioTracks;
  counts.ZLNK = NewMPSettingsDLG->ZLNKTracks;
  counts.DMX = NewMPSettingsDLG->DMXTracks;
  counts.LumaGRIDObject = NewMPSettingsDLG->LumaGRIDObjectTracks;
  counts.Control = NewMPSettingsDLG->ControlTracks;
  return true;
}

bool TFormMehrspurEditor::ExecuteProjectSettingsDialog(TMehrSpurProjekt& project, const std::string& page) {
  // The cast gives null for settings of another class or for none at all; the dialog is then not
  // opened and the result is false.
  auto* settings = dynamic_cast<TProjektSettingsClass*>(project.ProjectSettings());
  return ProjektSettingsDialog && settings && ProjektSettingsDialog->Execute(settings, page);
}

void TFormMehrspurEditor::ShowProjectSettingsPage(const std::string& page) {
  if (TMehrSpurProjekt* project = ActiveProject()) ExecuteProjectSettingsDialog(*project, page);
}

// Opens the project settings at the "Editor" page and redraws the tracks afterwards, whether or
// not the dialog was confirmed. The control is fetched after the dialog has closed, so it is the
// one active at that time.
void TFormMehrspurEditor::Grid_ChangeValue_FromMouseUpEvent() {
  if (!ActiveProject()) return;
  ShowProjectSettingsPage("Editor");
  if (TMehrSpurControl* control = ActiveMehrSpurControl()) control->InvalidateAllTracks();
}

bool TFormMehrspurEditor::IsConfiguredMoxNetClient() {
  // Loaded once into a local pointer, so the test and the call work with the same value even if
  // the global one changes in between. Without an engine the answer is no.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->IsConfiguredClient();
}

bool TFormMehrspurEditor::IsAcceptedMoxNetClient() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->IsAcceptedClient();
}

// ---- Load figures (sampling thread) ----

void TFormMehrspurEditor::CPUInfosSampled(const TLoadFigures& figures) {
  // Called on the sampling thread. Figures and flag change under one lock, so a reader that holds
  // it finds the flag together with the figures it announces.
  std::lock_guard<std::mutex> lock(FCPUInfoLock);
  FLoadFigures = figures;
  FLoadFiguresChanged = true;
}

void TFormMehrspurEditor::CPUInfosFailed(const std::string& /*message*/) {
  // The indicators keep their last figures; the next refresh redraws them.
  std::lock_guard<std::mutex> lock(FCPUInfoLock);
  FLoadFiguresChanged = true;
}

// ---- Modes ----

void TFormMehrspurEditor::SetPlayMode(uint8_t mode) {
  // Runs for a click and for the stored value in ReadSettings. Checking the action doesn't emit
  // triggered, so the click handler that calls this method isn't started again.
  FPlayMode = mode;
  ShowChosenMode(*this, mode, "Action_Playback_Playmode",
                 {"Action_Playback_Playmode_Normal", "Action_Playback_Playmode_Looparea",
                  "Action_Playback_Playmode_Excludearea"});
}

void TFormMehrspurEditor::SetScrollMode(uint8_t mode) {
  FScrollMode = mode;
  // The order of the names is the order of the mode numbers: 0 doesn't scroll, 1 scrolls by pages,
  // 2 scrolls softly.
  ShowChosenMode(*this, mode, "Action_Playback_Scrollmode",
                 {"Action_Playback_ScrollMode_Noscrolling", "Action_Playback_ScrollMode_Pagescrolling",
                  "Action_Playback_ScrollMode_Softscrolling"});
}

// ---- The handlers of this window's own commands ----

void TFormMehrspurEditor::Windows_Stayontop() {
  const bool onTop = !(windowFlags() & Qt::WindowStaysOnTopHint);
  // Has to be read before the flag is changed, since the change hides the window. A window that
  // was hidden before stays hidden.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);  // hides the window: it comes back as it was
  if (shown) show();
  // Takes the mark from the new window flag and not from the click, so a call from elsewhere keeps
  // the two in step as well.
  if (QAction* a = Action("Action_Windows_Stayontop")) a->setChecked(onTop);
}

// Ties the named actions to their handlers. A name without an action is skipped without a message,
// so a misspelt one shows only in a command that does nothing. The window is the context of each
// connection, so Qt drops them when the window is destroyed. Runs once in FormCreate; a second
// call would run each command twice.
void TFormMehrspurEditor::ConnectHandlers() {
  const auto on = [this](const char* name, auto handler) {
    if (QAction* a = Action(name)) connect(a, &QAction::triggered, this, handler);
  };
  on("Action_Project_Openproject", [this] { Project_Open(); });
  on("Action_Project_Saveproject", [this] { Project_Save(); });
  on("Action_Project_SaveProjectAs", [this] { Project_SaveAs(); });
  on("Action_CloseProject", [this] { Project_Close(); });
  on("Action_Project_CloseAllProjects", [this] { Project_CloseAll(); });
  on("Action_Project_Exit", [this] { ExitProgram(); });
  on("Action_Project_UpdateFiles", [this] { Project_UpdateFiles(); });
  on("Action_Project_Export_CopyProject", [this] {
    // Looked up when the command runs, so it is the project active at the click. Without one, or
    // in a program instance that has no copy dialog, nothing happens.
    TMehrSpurProjekt* project = ActiveProject();
    if (project && Export_CopyProjectDialog) Export_CopyProjectDialog->Execute(project->GetFileName(), &project->Store());
  });
  on("Action_Project_ProjectSettings", [this] {
    if (!IsMOXBusy()) ShowProjectSettingsPage("Main");
  });
  on("Action_Tracks_Configure", [this] {
    if (ConfigurateTracksDLG) ConfigurateTracksDLG->Execute(ActiveMehrSpurControl());
  });
  on("Action_Call_Help", [this] { Action_Call_HelpExecute(); });
  on("Action_Visit_MOXTeamHollek_Documentation_Online", [this] { VisitHelpAddress("DocumentationAddress"); });
  on("Action_Visit_MOXTeamHollek_Homepage", [this] { VisitHelpAddress("HomepageAddress"); });
  on("Action_WindowManagerStandard", [this] { WindowManager_ArrangeWindows_Standard(Action("Action_WindowManagerStandard")); });
  on("Action_WindowManager_ToolbarMenu", [this] { Show_Toolbar_PopupMenu(); });
  on("Action_ShortCut_ActivateMultitrackEditor", [this] { ShowAndActivateWindow(this, true); });
  on("Action_ShortCut_ActivateToolsWindow",
     [this] { ShowAndActivateWindow(GetProgramWindow(TProgramWindowRole::ToolsContainer), true); });
  on("Action_ShortCut_ActivateControlCenter",
     [this] { ShowAndActivateWindow(GetProgramWindow(TProgramWindowRole::Comments), true); });
  on("Action_ShortCut_ActivateExplorer",
     [this] { ShowAndActivateWindow(GetProgramWindow(TProgramWindowRole::Explorer), true); });
  on("Action_Project_ShowProjectInExplorer", [this] { Action_Project_ShowProjectInExplorerExecute(); });
  on("Action_ShortCut_ActivateWaveEditor",
     [this] { ShowAndActivateWindow(GetProgramWindow(TProgramWindowRole::WaveEditor), true); });
  on("Action_ShortCut_ActivateCurveEditor",
     [this] { ShowAndActivateWindow(GetProgramWindow(TProgramWindowRole::CurveEditor), true); });
  on("Action_AboutMeridon2", [] {
    if (AboutMeridon2Dialog) AboutMeridon2Dialog->ShowAboutModal();
  });
  // i is captured by value, so each handler keeps its own number from 1 to 5; a reference would
  // point to a loop variable that has gone. The joined name is a temporary, but it lives until the
  // call of on has returned.
  for (int i = 1; i <= 5; ++i) {
    on(("Action_WindowManager_Activate_User" + std::to_string(i)).c_str(), [this, i] { RestoreWindowArrangement(i); });
    on(("Action_WindowManager_Save_User" + std::to_string(i)).c_str(), [this, i] { SaveWindowArrangement(i); });
  }
  ConnectOperatingHandlers();
  InstallTimeFieldHandlers();
  on("Action_Windows_Stayontop", [this] { Windows_Stayontop(); });
  on("Action_Playback_Playmode_Normal", [this] { SetPlayMode(0); });
  on("Action_Playback_Playmode_Looparea", [this] { SetPlayMode(1); });
  on("Action_Playback_Playmode_Excludearea", [this] { SetPlayMode(2); });
  on("Action_Playback_ScrollMode_Noscrolling", [this] { SetScrollMode(0); });
  on("Action_Playback_ScrollMode_Pagescrolling", [this] { SetScrollMode(1); });
  on("Action_Playback_ScrollMode_Softscrolling", [this] { SetScrollMode(2); });
  // Mouse-repeat of the zoom buttons: the idle loop repeats the click while the button is held.
  for (QToolButton* button : {ToolButton_Zoom_In, ToolButton_Zoom_Out}) {
    // A window may lack one of these buttons, so a null pointer is passed over.
    if (!button) continue;
    connect(button, &QToolButton::pressed, this, [this, button] {
      QAction* action = button->defaultAction();
      // Holds the action the button had when it was pressed. There is one such slot for both
      // buttons, so at most one action repeats at a time, and releasing the button empties it.
      FMouseRepeatAction = [action] {
        if (action) action->trigger();
      };
    });
    connect(button, &QToolButton::released, this, [this] { FMouseRepeatAction = nullptr; });
  }
}
