// The main window's construction, settings, enabled rules and history.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <QLabel>
#include <QTimer>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include "MainWindowTestSupport.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "foundation/Globale_Definitionen.h"

namespace mainwindowtest {
namespace {

// Nothing has been saved before this window is built, so each value read here is the default of
// its setting.
TEST_F(MainWindowTest, AFirstStartWithoutSettingsTakesTheDefaults) {
  EXPECT_EQ(window_->ScrollMode(), 1);
  EXPECT_EQ(window_->PlayMode(), 0);
  EXPECT_EQ(window_->InsertValuesMode(), 0);
  EXPECT_TRUE(window_->Action("Action_Modes_SwapSnapMode")->isChecked());
  EXPECT_TRUE(window_->Action("Action_Modes_Grid_Off")->isChecked());
  EXPECT_FALSE(window_->Action("Action_Modes_SingleMode")->isChecked());
  EXPECT_FALSE(window_->PresenterMode());
  // In milliseconds, so the default is one minute.
  EXPECT_EQ(window_->ZLNKAutoScanInterval(), 60000u);
  EXPECT_EQ(window_->windowTitle().toStdString(), "ORVEL server");
  // The global pointer is set by building the window, which other parts of the program then reach
  // through it.
  EXPECT_EQ(FormMehrspurEditor, window_.get());
  EXPECT_TRUE(window_->Label_VersionInfo->text().startsWith("Version: 4.97\r\nCompilation date: "));
  // IndexOf() looks the line up among the recorded events, and npos would mean that it was never
  // logged.
  EXPECT_NE(IndexOf("Creating Multitrack-Editor OK"), std::string::npos);
  ASSERT_NE(window_->Timer_IdleUpdate(), nullptr);
  EXPECT_TRUE(window_->Timer_IdleUpdate()->isActive());
}

TEST_F(MainWindowTest, TheTwentyToolbarsCarryTheirCaptionsAsHints) {
  // Pairs of the object name, by which a tool bar is looked up, and the caption that has to appear
  // both as its title and as its hint.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ToolBar_StartStopPause", "Playback: Start Pause Stop / Playmode / Scrollmode"},
      {"ToolBar_TimeDisplay", "Information: Locator-position"},
      {"ToolBar_File", "Project: Open / Save"},
      {"ToolBar_SelectedCommands", "Edit: Group / Ungroup"},
      {"ToolBar_Edit_CutCopyPasteDelete", "Edit: Cut / Copy / Paste / Delete"},
      {"ToolBar_ActualEditMode", "Modes: Actual Editmode"},
      {"ToolBar_EditMode_Functions", "Edit: Tool functions (Stretch selected commands)"},
      {"ToolBar_ZoomInOut", "Tracks: Zoom, Scroll, Size and Select tracks"},
      {"ToolBar_Editor_States", "Modes: Editor states (important)"},
      {"ToolBar_Editor_ZLNK_States", "Modes: Z-LNK states"},
      {"ToolBar_MainMenu", "Mainmenu"},
      {"ToolBar_Settings", "Project: Settings"},
      {"ToolBar_Help", "Help"},
      {"ToolBar_LumaGRID", "Screen: Enable / Fullscreen / Settings"},
      {"ToolBar_Edit_UndoRedo", "Edit: Undo and Redo last editing, Insert and Select commands"},
      {"ToolBar_SystemVolume", "System: Volume"},
      {"ToolBar_SysInfos", "System: Infos"},
      {"ToolBar_Playbackrate", "Playback: Speed"},
      {"ToolBar_PlaybackVolume", "Playback: Volume"},
      {"ToolBar_lumaGRID_BlackFreezeScreen", "Screen: Black- / Freeze screen"},
  };
  // The sizes are compared first. The loop looks up the expected names and would not notice a tool
  // bar that is missing from this table.
  ASSERT_EQ(window_->Toolbars().size(), expected.size());
  for (const auto& [name, caption] : expected) {
    QToolBar* toolbar = window_->Toolbar(name);
    ASSERT_NE(toolbar, nullptr) << name;
    EXPECT_EQ(toolbar->windowTitle().toStdString(), caption);
    EXPECT_EQ(toolbar->toolTip().toStdString(), caption);
  }
  // Both the current and the default layout need an entry for each tool bar.
  EXPECT_EQ(window_->CurrentToolbarLayout().size(), expected.size());
  EXPECT_EQ(window_->DefaultToolbarLayout().size(), expected.size());
}

TEST_F(MainWindowTest, KeysAndCaptionsOfTheActions) {
  // PortableText gives the same key names on each platform and in each language, so the expected
  // strings can be fixed.
  const auto key = [this](const char* name) {
    return window_->Action(name)->shortcut().toString(QKeySequence::PortableText).toStdString();
  };
  EXPECT_EQ(key("Action_Playback_StartPause"), "Space");
  EXPECT_EQ(key("Action_Playback_Start"), "Ctrl+Space");
  EXPECT_EQ(key("Action_Playback_StopPause"), "Ctrl+Shift+Space");
  EXPECT_EQ(key("Action_Goto_0"), "Backspace");
  EXPECT_EQ(key("Action_Edit_Delete"), "Del");
  EXPECT_EQ(key("Action_WindowManager_Activate_User3"), "Ctrl+3");
  EXPECT_EQ(key("Action_WindowManager_Save_User3"), "Ctrl+Shift+3");
  // This action answers to four keys, and shortcut() would return just the first of them.
  EXPECT_EQ(window_->Action("Action_ShortCut_GlobalPosition_Next")->shortcuts().size(), 4);
  EXPECT_EQ(window_->Action("Action_Project_Exit")->text().toStdString(), "Exit");
  EXPECT_EQ(window_->Action("Action_WindowManagerStandard")->text().toStdString(), "...standard arrangement");
  EXPECT_TRUE(window_->Action("Action_Playback_Continue_ON")->toolTip().contains("[Tab = ON]"));
  // The actions of subsystems still to come are not in the window's menus.
  const auto inMenus = [this](QAction* action) {
    // Searches the menus from the top ones down, with a list of menus still to visit in place of
    // recursion. An action counts as found when the same object is in a menu at any depth.
    for (const char* top : {"MI_Main_Project", "MI_Main_Edit", "MI_Main_Modes", "MI_Main_Tracks", "MI_Main_Playback",
                            "MI_Main_Windows", "MI_Main_Help"}) {
      std::vector<QMenu*> open = {window_->Menu(top)};
      while (!open.empty()) {
        QMenu* menu = open.back();
        open.pop_back();
        for (QAction* a : menu->actions()) {
          if (a == action) return true;
          // An action that opens a submenu is followed into it, so nested entries are reached too.
          if (a->menu()) open.push_back(a->menu());
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(inMenus(window_->Action("Action_Project_Openproject")));
  EXPECT_TRUE(inMenus(window_->Action("Action_Playback_Start")));
  EXPECT_TRUE(inMenus(window_->Action("Action_Project_Export_ProjectAsAVIfile")));
  // These three actions exist in the window and may have keys or buttons, but none of the menus
  // offers them.
  EXPECT_FALSE(inMenus(window_->Action("Action_lumaGRID_Fullscreen")));
  EXPECT_FALSE(inMenus(window_->Action("Action_Modes_ZLNK_StandBy")));
  EXPECT_FALSE(inMenus(window_->Action("Action_ShortCut_ActivateWaveEditor")));
  // Help... and its two web entries are there.
  EXPECT_TRUE(inMenus(window_->Action("Action_Call_Help")));
  EXPECT_TRUE(inMenus(window_->Action("Action_Visit_MOXTeamHollek_Documentation_Online")));
  EXPECT_TRUE(inMenus(window_->Action("Action_Visit_MOXTeamHollek_Homepage")));
}

}  // namespace

// Records what the desktop's opener is given.
class TRecordingHelpDesktop : public QObject {
  Q_OBJECT
 public:
  TRecordingHelpDesktop() {
    // From here on QDesktopServices::openUrl() calls Open() for these schemes and starts no
    // browser. Qt finds the slot by its name, so it has to stay a slot that takes one QUrl, in a
    // class with Q_OBJECT.
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::setUrlHandler(scheme, this, "Open");
  }
  ~TRecordingHelpDesktop() override {
    // Qt keeps a pointer to the handler, so the schemes are released before the object is gone.
    for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  std::vector<std::string> opened;
 public slots:
  void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

namespace {

// Help's web entries, clicked in the Help menu: the addresses of the settings, the
// documentation shipped with the program when none is set; an address that is no web or
// file link, or a file that is not there, is refused with a log line.
TEST_F(MainWindowTest, HelpsWebEntriesOpenTheAddressesOfTheSettings) {
  TRecordingHelpDesktop desktop;
  // Empties both addresses when the test ends, also when a failed ASSERT leaves it early.
  struct TForget {
    ~TForget() {
      WriteGlobalString("Help", "DocumentationAddress", "");
      WriteGlobalString("Help", "HomepageAddress", "");
    }
  } forget;
  // The shipped file's address in the form in which the recorder stores it. The canonical path
  // removes the ".." parts, which would otherwise make two spellings of one file compare as
  // different.
  const std::string shipped =
      QUrl::fromLocalFile(QString::fromStdString(
                              std::filesystem::weakly_canonical(std::filesystem::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "README.md").string()))
          .toString()
          .toStdString();
  QMenu* help = window_->Menu("MI_Main_Help");
  ASSERT_NE(help, nullptr);
  // Opens the real menu and clicks the entry with the mouse, so the way from the menu to the
  // handler is tested and not just the action. An ASSERT in here leaves the lambda and not the
  // test.
  const auto click = [&](const char* name) {
    QAction* action = window_->Action(name);
    ASSERT_TRUE(help->actions().contains(action)) << name;
    help->popup(QPoint(10, 10));
    // The menu has to be shown and laid out before the position of an entry can be asked for.
    QApplication::processEvents();
    const QPointF at = help->actionGeometry(action).center();
    LeftClickAt(help, at);
    QApplication::processEvents();
  };
  // The first two rows leave the address empty and expect the shipped file. The third has a web
  // address, which is opened unchanged. The last two are refused, one for its scheme and one
  // because the file does not exist, and differ in the logged reason.
  const struct {
    const char* entry;
    const char* key;
    std::string address;  // in the settings
    std::string opened;   // "" when refused
    const char* logged;
  } cases[] = {
      {"Action_Visit_MOXTeamHollek_Documentation_Online", "DocumentationAddress", "", shipped, "Help: opening"},
      {"Action_Visit_MOXTeamHollek_Homepage", "HomepageAddress", "", shipped, "Help: opening"},
      {"Action_Visit_MOXTeamHollek_Homepage", "HomepageAddress", "https://example.org/show", "https://example.org/show",
       "Help: opening"},
      {"Action_Visit_MOXTeamHollek_Documentation_Online", "DocumentationAddress", "javascript:alert(1)", "",
       "is no web or file address"},
      {"Action_Visit_MOXTeamHollek_Documentation_Online", "DocumentationAddress", "/no/such/manual.html", "",
       "is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    WriteGlobalString("Help", c.key, c.address);
    desktop.opened.clear();
    // The log is emptied before the click, so a line from an earlier row cannot satisfy the check
    // of this one.
    Events().clear();
    click(c.entry);
    if (c.opened.empty()) {
      // A refused address must not reach the desktop at all. The log line checked below tells why.
      EXPECT_TRUE(desktop.opened.empty());
    } else {
      EXPECT_EQ(desktop.opened, std::vector<std::string>{c.opened});
    }
    // Looks for the fragment anywhere in a log line, as the lines also carry other text.
    EXPECT_TRUE(std::any_of(Events().begin(), Events().end(),
                            [&](const std::string& e) { return e.find(c.logged) != std::string::npos; }));
  }
  // F1 without installed documentation goes to the documentation entry.
  WriteGlobalString("Help", "DocumentationAddress", "");
  desktop.opened.clear();
  window_->Action("Action_Call_Help")->trigger();
  // One entry: the key opens the same file as the menu entry without an address, and opens it
  // once.
  EXPECT_EQ(desktop.opened, std::vector<std::string>{shipped});
}

TEST_F(MainWindowTest, TheVideoExportActionOpensTheExportDialog) {
  // Starts the count from zero, so the one event expected below comes from this trigger.
  Events().clear();
  window_->Action("Action_Project_Export_ProjectAsAVIfile")->trigger();
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "peer: ExportProjectAsVideo"), 1);
}

TEST_F(MainWindowTest, CtrlF7ShowsTheCurveEditor) {
  EXPECT_FALSE(window_->actions().contains(window_->Action("Action_ShortCut_ActivateCurveEditor")))
      << "no curve editor, no key";
  // The window decides while it is built whether the key is attached, so the peer is switched on
  // first and a new window is made.
  peers_.curveEditor = true;
  window_ = std::make_unique<TFormMehrspurEditor>();
  QAction* key = window_->Action("Action_ShortCut_ActivateCurveEditor");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
  EXPECT_TRUE(window_->actions().contains(key));
  TRecordingWindow curveEditor("FormCurveEditor", 0);
  SetProgramWindow(TProgramWindowRole::CurveEditor, &curveEditor);
  key->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(curveEditor.isVisible());
  SetProgramWindow(TProgramWindowRole::CurveEditor, nullptr);
}

TEST_F(MainWindowTest, F7ShowsAndActivatesTheWaveEditorAndHidesItWhenInFront) {
  // As with the curve editor, the peer has to be there before the window is built.
  peers_.waveEditor = true;
  window_ = std::make_unique<TFormMehrspurEditor>();
  QAction* f7 = window_->Action("Action_ShortCut_ActivateWaveEditor");
  ASSERT_NE(f7, nullptr);
  EXPECT_EQ(f7->shortcut(), QKeySequence(Qt::Key_F7));
  TRecordingWindow waveEditor("FormWaveEditor", 0);
  SetProgramWindow(TProgramWindowRole::WaveEditor, &waveEditor);
  f7->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(waveEditor.isVisible());
  waveEditor.activateWindow();
  QApplication::processEvents();
  // Whether a window becomes active depends on the platform the tests run on. Hiding is checked
  // only where the activation took effect, since F7 brings a window that is not in front to the
  // front.
  if (waveEditor.isActiveWindow()) {
    f7->trigger();
    EXPECT_FALSE(waveEditor.isVisible()) << "in front: F7 hides it";
    // A third press shows the hidden window again, so the key works as a switch.
    f7->trigger();
    EXPECT_TRUE(waveEditor.isVisible());
  }
  SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
}

TEST_F(MainWindowTest, SettingsAreWrittenAndReadBack) {
  // The values differ from the defaults (scroll mode 1, play mode 0, snap on, grid off), so
  // defaults read back by mistake would be noticed.
  window_->SetScrollMode(2);
  window_->SetPlayMode(1);
  window_->SetPresenterMode(true);
  window_->Action("Action_Modes_SwapSnapMode")->setChecked(false);
  window_->Action("Action_Modes_Grid_ON")->setChecked(true);
  window_->AddToProjectHistory("/shows/a.MOX_Project_ORVEL");
  window_->AddToProjectHistory("/shows/b.MOX_Project_ORVEL");
  // A name handed over by a later start does not outlive the exit.
  CreateGlobalRegistryManager();
  GlobalRegistryManager->PostFileToOpen("/shows/stale.MOX_Project_ORVEL");
  window_->SaveSettings();
  std::string left;
  // False means that no name is waiting: saving the settings has taken away the one posted above.
  EXPECT_FALSE(GlobalRegistryManager->TakeFileToOpen(left));

  // The old window is destroyed before the new one is built. A plain assignment would build the
  // new one first, while the old one still exists.
  window_.reset();
  window_ = std::make_unique<TFormMehrspurEditor>();
  EXPECT_EQ(window_->ScrollMode(), 2);
  EXPECT_EQ(window_->PlayMode(), 1);
  EXPECT_TRUE(window_->PresenterMode());
  EXPECT_FALSE(window_->Action("Action_Modes_SwapSnapMode")->isChecked());
  EXPECT_TRUE(window_->Action("Action_Modes_Grid_ON")->isChecked());
  // Switching one grid action on switches the other off, and this also holds after loading.
  EXPECT_FALSE(window_->Action("Action_Modes_Grid_Off")->isChecked());
  // The history keeps the oldest project first, in the order in which the projects were added.
  EXPECT_EQ(window_->ProjectHistory(),
            (std::vector<std::string>{"/shows/a.MOX_Project_ORVEL", "/shows/b.MOX_Project_ORVEL"}));
  EXPECT_EQ(ReadGlobalInteger("Project-history", "Count", 0), 2);
}

TEST_F(MainWindowTest, AHistoryWithEmptyEntriesAndTooManyLoadsTheTenNewest) {
  // The entries are numbered 0 to 12 and number 4 is empty. That leaves twelve, and the ten newest
  // are 2, 3 and 5 to 12, so the list begins with 2 and ends with 12.
  WriteGlobalInteger("Project-history", "Count", 13);
  for (int i = 0; i < 13; ++i)
    WriteGlobalString("Project-history", "Entry_" + std::to_string(i),
                      i == 4 ? "" : "/p/" + std::to_string(i) + ".MOX_Project_ORVEL");
  window_.reset();
  window_ = std::make_unique<TFormMehrspurEditor>();
  const std::vector<std::string>& history = window_->ProjectHistory();
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front(), "/p/2.MOX_Project_ORVEL");
  EXPECT_EQ(history.back(), "/p/12.MOX_Project_ORVEL");
  QMenu* menu = window_->Menu("MI_Project_ProjectHistory");
  ASSERT_EQ(menu->actions().size(), 10);
  // The menu runs the other way from the list, with the newest project as number 1. It shows the
  // bare file name and has the full path in the hint.
  EXPECT_EQ(menu->actions().first()->text().toStdString(), "1   12.MOX_Project_ORVEL");
  EXPECT_EQ(menu->actions().first()->toolTip().toStdString(), "/p/12.MOX_Project_ORVEL");
}

TEST_F(MainWindowTest, WithoutAProjectTheProjectActionsAreOffAndTheNoProjectPageShows) {
  window_->show();
  Start();
  // The enabled states are brought up to date while the program runs and not by the calls above,
  // so some time has to pass before they are read.
  Pass(250);
  EXPECT_FALSE(window_->Action("Action_Project_Saveproject")->isEnabled());
  EXPECT_FALSE(window_->Action("Action_Playback_Start")->isEnabled());
  EXPECT_FALSE(window_->Action("Action_View_Zoom_In")->isEnabled());
  // Opening a project and the help do not need an open project and stay available.
  EXPECT_TRUE(window_->Action("Action_Project_Openproject")->isEnabled());
  EXPECT_TRUE(window_->Action("Action_Call_Help")->isEnabled());
  const int placeholder = window_->PageControl_Dateien->indexOf(window_->TabSheet_NoProjectLoaded);
  // The placeholder page remains in the tab control and is shown or hidden. Its index is therefore
  // looked up and not assumed.
  EXPECT_TRUE(window_->PageControl_Dateien->isTabVisible(placeholder));
  EXPECT_EQ(window_->PageControl_Dateien->tabText(placeholder).toStdString(), "No project loaded...");
}

TEST_F(MainWindowTest, ALockedProjectOffersUnlockAndKeepsPlaybackOnly) {
  window_->show();
  TMehrSpurControl* control = OpenTestProject();
  Start();
  Pass(250);
  // The state before the lock. "Select all" is on here, so finding it off further down is the
  // effect of the lock.
  EXPECT_TRUE(window_->Action("Action_Playback_Start")->isEnabled());
  EXPECT_TRUE(window_->Action("Action_Commands_Select_All")->isEnabled());
  const int placeholder = window_->PageControl_Dateien->indexOf(window_->TabSheet_NoProjectLoaded);
  EXPECT_FALSE(window_->PageControl_Dateien->isTabVisible(placeholder));

  control->GetProject()->SetEditPassword(SilentLockMarker);  // locks without the password question
  control->SetEditMode(0);
  Pass(250);
  // While locked, both actions show the state: the lock is checked, and the unlock is enabled but
  // not checked.
  EXPECT_TRUE(window_->Action("Action_EditMode_UnLock")->isEnabled());
  EXPECT_FALSE(window_->Action("Action_EditMode_UnLock")->isChecked());
  EXPECT_TRUE(window_->Action("Action_EditMode_Lock")->isChecked());
  EXPECT_FALSE(window_->Action("Action_Commands_Select_All")->isEnabled());
  EXPECT_FALSE(window_->Action("Action_Area_EntireProject")->isEnabled());
  // Playback is what a locked project still allows.
  EXPECT_TRUE(window_->Action("Action_Playback_Start")->isEnabled());
  EXPECT_TRUE(window_->Action("Action_Modes_ActualEditMode")->isChecked());
  // The text is the description of mode 0 in EditModeTable, spaces included.
  EXPECT_EQ(window_->Action("Action_Modes_ActualEditMode")->text().toStdString(), " Mode: Playback only (Locked) ");
}

TEST_F(MainWindowTest, AnAutoScanIntervalBelowFiveSecondsIsUsedAsFive) {
  WriteGlobalInteger(TFormMehrspurEditor::kSettingsSection, "ZLNK_AutoScanIntervall", 1000);
  window_.reset();
  window_ = std::make_unique<TFormMehrspurEditor>();
  // Building the window takes the saved value as it is. The lower limit is applied later, while
  // the program runs.
  EXPECT_EQ(window_->ZLNKAutoScanInterval(), 1000u);
  Start();
  // Longer than the saved interval of 1000 ms, so a scan falls due within this time and the limit
  // takes effect.
  Pass(1100);
  EXPECT_EQ(window_->ZLNKAutoScanInterval(), 5000u);
}

TEST_F(MainWindowTest, TheSheetCaptionCarriesTheSampleRate) {
  // Opens a sheet for a file without a timeline in it, which has no sample rate to show.
  window_->OpenFileSheet("/shows/none.MOX_Project_ORVEL");
  std::string text;
  window_->SheetCaptionExtension(text);
  EXPECT_TRUE(text.empty()) << "the sheet holds no timeline";
  OpenTestProject();
  window_->SheetCaptionExtension(text);
  EXPECT_EQ(text, " (44100 Hz)");
}

// A toolbar area one row high must not reach a division by zero.
TEST_F(MainWindowTest, TheToolbarBackgroundOfOneRowIsPainted) {
  // With true the picture is drawn in any case. Height 1 is the edge case, as a fade spread over
  // height - 1 steps would have none.
  window_->PaintControlBarGradient(true, 1);
  const QImage& picture = window_->ControlBar_Oben()->BackgroundPicture();
  ASSERT_EQ(picture.height(), 1);
  EXPECT_EQ(picture.width(), 16);
  window_->PaintControlBarGradient(true, 40);
  const QImage& tall = window_->ControlBar_Oben()->BackgroundPicture();
  ASSERT_EQ(tall.height(), 40);
  // Rows 0 and 20 of 40 are far enough apart for the fade to give them different colours.
  EXPECT_NE(tall.pixel(0, 0), tall.pixel(0, 20)) << "the rows fade";
  // The same height again without force leaves the picture as it is.
  const qint64 key = tall.cacheKey();
  window_->PaintControlBarGradient(false, 40);
  EXPECT_EQ(window_->ControlBar_Oben()->BackgroundPicture().cacheKey(), key);
}

TEST_F(MainWindowTest, TheCodecScanRunsThroughThePeersWithAProjectOpen) {
  QAction* scan = window_->Action("Action_EditMode_Function_CheckFiltergraphs");
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->text().toStdString(), "Scan used codecs of all (selected) commands");
  // Counts over the whole recorded log, which is not emptied in between: 0 before a project is
  // open, then 1 in total.
  auto scans = [] { return std::count(Events().begin(), Events().end(), "peer: ScanUsedCodecs"); };
  scan->setEnabled(true);  // the handler itself refuses without a project
  scan->activate(QAction::Trigger);
  EXPECT_EQ(scans(), 0) << "no project";
  OpenTestProject();
  // A disabled action ignores activate(), so it is enabled by hand again. The test does not depend
  // on when the window updates its enabled states.
  scan->setEnabled(true);
  scan->activate(QAction::Trigger);
  EXPECT_EQ(scans(), 1);
}

}  // namespace
}  // namespace mainwindowtest

namespace mainwindowtest {
namespace {

// Each edit mode's image action is one of the window's actions.
TEST_F(MainWindowTest, EveryEditModesImageActionExists) {
  for (const TSBMDescription& mode : EditModeTable) {
    // A mode may have no image action and then holds null here. The others name an action that the
    // window must know, so a mistyped name in the table fails with the description of its mode.
    if (mode.Action) EXPECT_NE(window_->Action(mode.Action), nullptr) << mode.Description;
  }
}

}  // namespace
}  // namespace mainwindowtest

#include "test_Form_MehrspurEditor.moc"
