// The global settings dialog on the shared fakes, a real 3D output on the fake render
// device with two adapters, real preset files and the registry stand-in in private folders.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMouseEvent>
#include <QButtonGroup>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "editor/DialogTransparencyControlSlider_Frame.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "support/EngineFakes.h"
#include "support/GlobalSettingsDialogTest.h"
#include "ui/FileNotFound_DLG.h"
#include "ui/Form_MOX.h"
#include "ui/KEL_Components.h"

namespace {

namespace fs = std::filesystem;

// X input sent by xdotool, run from the user-interface thread at a tick (0: none).
std::atomic<uint32_t> gXClickAtTick{0};
// Blocks until xdotool has ended. A program that cannot be started or that crashes gives a
// negative result and counts as failed, like a non-zero exit code.
bool SettingsXDoTool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

// Every read of the master tick is one millisecond later; after a click the tick stands
// still until the X server has had time to deliver it.
std::atomic<uint32_t> gSettingsTick{1000};
// Runs from the moment a click was sent and is invalid otherwise. It is used on the user-interface
// thread alone, which the tick function checks first, so it needs no lock.
QElapsedTimer gTickHeld;
// Serves as the program's clock. Waiting loops that poll the tick end after as many reads as they
// wait milliseconds, so pauses can be measured without passing in real time. On the user-interface
// thread it also sends the planned click: with gXClickAtTick at 1100, the first read at 1100 or
// later clicks and then returns the same tick for 300 ms of real time.
uint32_t SettingsTick() {
  if (QThread::currentThread() == qApp->thread()) {
    if (gTickHeld.isValid() && gTickHeld.elapsed() < 300) return gSettingsTick.load();
    gTickHeld.invalidate();
    const uint32_t at = gXClickAtTick.load();
    // The exchange takes the planned tick away in the same step, so one plan gives one click.
    if (at != 0 && gSettingsTick.load() >= at && gXClickAtTick.exchange(0) != 0) {
      SettingsXDoTool({"click", "1"});
      gTickHeld.start();
    }
  }
  return gSettingsTick.fetch_add(1);
}

// X input arrives when the server sends it: events are handled until done or timeout.
template <class F>
bool SettingsWaitFor(F done, int timeoutMs) {
  // The condition is checked before the time, so one that is already met succeeds at once. A
  // condition that stays false turns this into a plain wait during which events are still handled,
  // which some tests use on purpose.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Returns true when something is missing and puts the reason into why, which is also the skip
// message. The answer is read from the text, so the caller has to pass an empty string.
bool NeedsX11(std::string& why) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    why = "needs an X server: QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/tests_editor";
  else if (QStandardPaths::findExecutable("xdotool").isEmpty())
    why = "needs xdotool";
  return !why.empty();
}

// Stands for a server showing a preview on the local screen, the state in which the dialog locks
// its multi-head page.
struct TSettingsPreviewServer : IRendererMoxNetServer {
  void NotifyMultiheadConfigChanged() override {}
  bool IsLocalScreenPreviewMode() const override { return true; }
};

// Builds the engine for the dialog tests from a fake ZLNK output and a real 3D output that sees
// two adapters. Run opens the dialog, hands the form to the test's function and returns whether it
// was closed with OK; a function that clicks nothing ends in a cancel.
class GlobalSettingsDialogTest : public TGlobalSettingsDialogTest {
 protected:
  void SetUp() override {
    TGlobalSettingsDialogTest::SetUp();
    // Installed before the engine starts, so that the tick has one source from the first read on.
    platform::SetTimeSourceForTests(&SettingsTick);
    TLumaGRIDManagerEnvironment environment = LumaGRIDTestEnvironment();
    // Two adapters with different modes are the least that allows the choice of the adapter to be
    // changed and put back.
    environment.Renderer.EnumerateAdapters = [] {
      std::vector<TKEL_DirectX_AdapterDescription> adapters(2);
      adapters[0].DeviceName = "first";
      adapters[0].CurrentMode = {1024, 768, 60, 22};
      adapters[1].Index = 1;
      adapters[1].DeviceName = "second";
      adapters[1].CurrentMode = {1280, 720, 50, 22};
      return adapters;
    };
    TEngineOutputManagers managers;
    auto zlnk = std::make_unique<TFakeZLnkManager>();
    // The plain pointer is taken before the object moves into the managers, which own it from then
    // on. It is valid as long as the engine lives.
    zlnk_ = zlnk.get();
    managers.ZLnk = std::move(zlnk);
    output_ = &lumaGRID_.AddTo(managers, environment);
    // The managers are moved away here, so both outputs must have been added before.
    StartEngine(std::move(managers));
  }

  TKEL_D3D_Renderer& Renderer() { return output_->Renderer(); }
  // Pages are identified by their object names, the same names that callers pass to open the
  // dialog on a page.
  static std::string Page(const TForm_GlobalSettingsDLG& form) {
    return form.PageControl_GlobalSettings->currentWidget()->objectName().toStdString();
  }

  // Borrowed from the engine, which owns both outputs.
  TFakeZLnkManager* zlnk_ = nullptr;
  TLumaGRIDManager* output_ = nullptr;
};

TEST_F(GlobalSettingsDialogTest, OpensOnTheNamedPageAndKeepsItsPagesInTheSettings) {
  WriteGlobalInteger("GlobalSettingsDialog", "ActivePage", 99);  // no such page: ignored
  std::string shown;
  Run("", "", [&](TForm_GlobalSettingsDLG& form) {
    shown = Page(form);
    // Changing the page is enough: closing the dialog stores it, even without OK.
    form.PageControl_GlobalSettings->setCurrentWidget(form.TabSheet_Editor);
  });
  EXPECT_EQ(shown, "TabSheet_FileAssociations");
  EXPECT_EQ(ReadGlobalInteger("GlobalSettingsDialog", "ActivePage", -1), 3);

  // The cases depend on their order, since each run starts from the pages the one before has
  // stored. Names match without regard to case, an empty name keeps the stored page, and so does
  // an unknown one: the last row still shows the pages of the row above.
  const struct {
    const char* page;
    const char* subPage;
    const char* expectedPage;
    const char* expectedSubPage;
  } cases[] = {
      {"", "", "TabSheet_Editor", "TabSheet_Device"},  // the stored page
      {"tabsheet_searchpath", "", "TabSheet_SearchPath", "TabSheet_Device"},
      {"TabSheet_LumaGRIDSettings", "TabSheet_Multihead", "TabSheet_LumaGRIDSettings", "TabSheet_Multihead"},
      {"TabSheet_ZLNKSettings", "", "TabSheet_ZLNKSettings", "TabSheet_Multihead"},
      {"NoSuchPage", "NoSuchSubPage", "TabSheet_ZLNKSettings", "TabSheet_Multihead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    std::string subPage;
    Run(c.page, c.subPage, [&](TForm_GlobalSettingsDLG& form) {
      shown = Page(form);
      subPage = form.PageControl_LumaGRIDSettings->currentWidget()->objectName().toStdString();
    });
    EXPECT_EQ(shown, c.expectedPage);
    EXPECT_EQ(subPage, c.expectedSubPage);
  }

  // A server's preview: the multi-head sub-page is shown, disabled.
  TSettingsPreviewServer server;
  Renderer().MoxNetServer = &server;
  bool enabled = true;
  std::string caption;
  Run("", "", [&](TForm_GlobalSettingsDLG& form) {
    // The page is found by its widget, so the check does not depend on its position among the
    // tabs.
    const int index = form.PageControl_LumaGRIDSettings->indexOf(form.TabSheet_Multihead);
    enabled = form.PageControl_LumaGRIDSettings->isTabEnabled(index);
    caption = form.PageControl_LumaGRIDSettings->tabText(index).toStdString();
  });
  // The server is a local object, so the renderer must let go of it before the test ends.
  Renderer().MoxNetServer = nullptr;
  EXPECT_FALSE(enabled);
  EXPECT_EQ(caption, "Multihead (disabled by MOX-NET Server!)");
}

// The missing-file window's "Edit Search-path" as the program connects it: this dialog on
// the search-path page; OK there retries the search.
TEST_F(GlobalSettingsDialogTest, TheMissingFileWindowEditsTheSearchPathOnItsPage) {
  TFileNotFoundDialogWindow window;
  ConnectSearchPathEdit(window);
  // The program-wide pointer is what the connected button uses to open the dialog; it is cleared
  // again below because the launcher belongs to the fixture.
  GlobalSettingsDLG = launcher_.get();
  std::string shown;
  window.OnShowing = [&](TForm_FileNotFoundDLG& missing) {
    // Runs once the modal window handles events. ShowModal does not return before that window
    // closes, so everything the test does in it has to come from its event loop.
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(missing.Button_EditSearchPath->isEnabled());
      // Queued before the click on purpose. The click opens the settings dialog modally and
      // returns only when that one closes, so this timer fires inside the dialog's own loop and
      // finds its form there.
      QTimer::singleShot(0, [&] {
        shown = Page(*launcher_->Form());
        launcher_->Form()->Button_OK->click();
      });
      missing.Button_EditSearchPath->click();
    });
  };
  std::string name = "Nowhere.wav";
  // The OK in the settings dialog travels back through the missing-file window as its answer.
  EXPECT_EQ(window.ShowModal("Nowhere.wav", name, false), TFileNotFoundAnswer::Retry);
  GlobalSettingsDLG = nullptr;
  EXPECT_EQ(shown, "TabSheet_SearchPath");
}

TEST_F(GlobalSettingsDialogTest, OKAppliesTheValuesAndOnlyValidDelays) {
  // The hours in the second row come to about 3.6e14 ms, far beyond the 2147483647 that 32 bits
  // can hold. A refused text leaves the delay at the 60000 ms set before each run, shown as one
  // minute.
  const struct {
    const char* standby;
    int32_t expected;
    const char* shownAfterExit;
  } cases[] = {
      {"0:00:30", 30000, "0:00:30"},
      {"99999999:00:00", 60000, "0:01:00"},  // would wrap to a short stand-by
      {"abc", 60000, "0:01:00"},
      {"-0:00:05", 60000, "0:01:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standby);
    zlnk_->autoStandbyDelay = 60000;
    std::string shown;
    EXPECT_TRUE(Run("TabSheet_ZLNKSettings", "", [&](TForm_GlobalSettingsDLG& form) {
      form.MouseUpDownEdit_AutoStandbyDelay->setText(c.standby);
      form.MouseUpDownEdit_AutoStandbyDelayExit();
      shown = form.MouseUpDownEdit_AutoStandbyDelay->text().toStdString();
      // Leaving the field has just replaced a refused text. Typing it again shows that OK checks
      // the text itself and does not rely on that earlier correction.
      form.MouseUpDownEdit_AutoStandbyDelay->setText(c.standby);  // OK applies what is typed
      form.Button_OK->click();
    }));
    EXPECT_EQ(shown, c.shownAfterExit);
    EXPECT_EQ(zlnk_->autoStandbyDelay, c.expected);
  }

  // Spin edits: no whole number reads as the lower bound, outside the range as the bound.
  const bool shadows = GetMOXFormWindowShadows();
  Run("TabSheet_Editor", "", [&](TForm_GlobalSettingsDLG& form) {
    form.CheckBox_WindowShadows->click();  // acts at once, the dialog stays open
    EXPECT_EQ(GetMOXFormWindowShadows(), !shadows);
    EXPECT_TRUE(form.isVisible());
    form.CheckBox_WindowShadows->click();
    // The text goes into the inner line edit as if typed, since setting a value would not allow
    // text that is no number. The results are 0 for the letters and 9 for 12.
    form.SpinEdit_UndoSteps->findChild<QLineEdit*>()->setText("abc");
    form.SpinEdit_BackupVersions->findChild<QLineEdit*>()->setText("12");
    form.Memo_SearchPath->setPlainText(QString::fromStdString(env_.Dir("media").string()));
    form.Timeformat->button(2)->setChecked(true);
    form.Button_OK->click();
  });
  EXPECT_EQ(engine_->GlobalBlock.Undo_MaxUndo, 0);
  EXPECT_EQ(engine_->GlobalBlock.Version_MaxVersion, 9);
  EXPECT_EQ(SearchPathManager->GetSearchPathText(), env_.Dir("media").string() + "\n");
  EXPECT_EQ(TimeFormat.load(), 2);
  // The format is shared by the whole program and would otherwise carry over into other tests.
  TimeFormat = 1;
}

TEST_F(GlobalSettingsDialogTest, AHeadingShowsItsRowsStateAndARowWritesTheRegistryStandIn) {
  // The registry stand-in lives in the test's private configuration folder.
  const std::string savedPrefix = ProgIDPrefix;
  // Program-wide as well. It is restored after the run; a failing ASSERT inside the function
  // leaves just that function, so the restoring still happens.
  ProgIDPrefix = "MOX.ORVEL server";
  Run("", "", [&](TForm_GlobalSettingsDLG& form) {
    QStandardItemModel& model = *form.FileTypesModel;
    QStandardItem* heading = nullptr;
    // Looks for a heading with at least two rows whose rows can be checked. With a single row,
    // checking it would make the heading fully checked, and the partial state expected below could
    // not occur.
    for (int r = 0; r < model.rowCount() && !heading; ++r)
      if (model.item(r, 0)->rowCount() > 1 && model.item(r, 0)->child(0, 0)->isCheckable()) heading = model.item(r, 0);
    ASSERT_NE(heading, nullptr);
    QStandardItem* row = heading->child(0, 0);
    // A row carries the index of its file type in the global table and not the type itself.
    const TFileTypeDescr& type = AllFileTypes[size_t(row->data(Qt::UserRole).toInt())];
    ASSERT_TRUE(TGlobalRegistryManager::IsAssociable(type)) << type.Description;
    EXPECT_FALSE(GlobalRegistryManager->IsFileTypeAssociated(type));
    // The change of the check mark writes the association at once, without OK.
    row->setCheckState(Qt::Checked);
    EXPECT_TRUE(GlobalRegistryManager->IsFileTypeAssociated(type)) << type.Extension;
    EXPECT_EQ(heading->data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    row->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(GlobalRegistryManager->IsFileTypeAssociated(type));
    EXPECT_EQ(heading->data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  });
  ProgIDPrefix = savedPrefix;
}

TEST(GlobalSettingsFilters, TheLinesASelectionTouches) {
  // The first line takes the offsets 0 to 11 with its break at 12, the second 13 to 23 with its
  // break at 24, and the third starts at 25. The end of a selection is exclusive, so 12 to 13
  // covers just the first break, while 12 to 14 also takes the first letter of the second line.
  // The final break adds no empty line.
  const std::string text = "decoder:h264\ndemuxer:mov\nfilter:scale\n";
  const struct {
    int start, end;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 0, {"decoder:h264"}},                   // the caret's line
      {6, 18, {"decoder:h264", "demuxer:mov"}},   // half of two lines
      {13, 13, {"demuxer:mov"}},                  // caret at a line's start
      {12, 13, {"decoder:h264"}},                 // the line break belongs to the first
      {12, 14, {"decoder:h264", "demuxer:mov"}},
      {0, int(text.size()), {"decoder:h264", "demuxer:mov", "filter:scale"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(LinesTouchedBySelection(text, c.start, c.end), c.lines);
  }
}

TEST_F(GlobalSettingsDialogTest, CancelPutsTheSnapshotBackOnlyAfterAnAdapterChange) {
  output_->SetScreenEnabled(true);
  // Without an adapter change: the values that act at once stay, the rest is not applied.
  Run("TabSheet_LumaGRIDSettings", "", [&](TForm_GlobalSettingsDLG& form) {
    // Both adapters have to be listed, since the second part selects index 1.
    ASSERT_EQ(form.ComboBox_LumaGRID_BaseAdapter->count(), 2);
    form.CheckBox_EnableVSync->setChecked(!form.CheckBox_EnableVSync->isChecked());
    form.ComboBox_LumaGRID_RenderPriority->setCurrentIndex(1);
  });
  EXPECT_TRUE(output_->ScreenEnabled());
  // The priority selected in the list takes effect with an apply, so the cancelled run leaves 6 in
  // place.
  EXPECT_EQ(output_->GetRenderPriority(), 6);
  EXPECT_TRUE(output_->GetVSync());

  const uint32_t format = Renderer().FTexFmtARGB;
  Run("TabSheet_LumaGRIDSettings", "", [&](TForm_GlobalSettingsDLG& form) {
    form.CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode->setChecked(false);
    // setChecked and setCurrentIndex move the controls without a click by the operator, so the
    // handlers are called directly.
    form.CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedModeClick(true);
    form.ComboBox_LumaGRID_BaseAdapter->setCurrentIndex(1);
    form.ComboBox_LumaGRID_BaseAdapterClick();
    // The adapter is the exception to applying on OK: the renderer is asked for it at once, and
    // this is why a cancel needs a snapshot to go back to.
    EXPECT_EQ(Renderer().FRequestedAdapterIndex, 1);  // at once
    QComboBox* argb = form.ComboBox_lumaGRID_TextureFormatWanted[1];
    // With one entry there is no other format to choose, and the step is left out; the later
    // comparison then holds without it.
    if (argb->count() > 1) {
      argb->setCurrentIndex(argb->count() - 1);
      form.DeviceListSelect(argb);
    }
  });
  // Adapter, texture format, automatic selection and the enabled screen are all back, although the
  // first of them had already been changed in the renderer.
  EXPECT_EQ(Renderer().FRequestedAdapterIndex, 0);
  EXPECT_EQ(Renderer().FTexFmtARGB, format);
  EXPECT_TRUE(Renderer().FAutoSelectAdapterInWindowedMode);
  EXPECT_TRUE(output_->ScreenEnabled());
  output_->SetScreenEnabled(false);
}

TEST_F(GlobalSettingsDialogTest, OKPausesAndUnloadsOnlyForNewFormatsAndAlwaysLimitsTheFrameRateTo30) {
  // Counts the calls that unload everything, which is how the test sees an unload without real
  // videos. The renderer keeps a plain pointer to it, cleared at the end because this object is
  // local.
  TCountingRendererVideos videos;
  Renderer().VideoObjects = &videos;
  Renderer().SetRenderFPSLimitEnabled(true);
  // Starts from an enabled limit of 60, so that both the switch and the value must change for the
  // later checks to hold.
  Renderer().SetRenderFPSLimit(60);
  uint32_t before = gSettingsTick.load();
  uint32_t ticks = 0;
  int unloads = 0;
  Run("TabSheet_LumaGRIDSettings", "", [&](TForm_GlobalSettingsDLG& form) {
    form.ComboBox_LumaGRID_RenderPriority->setCurrentIndex(4);
    // The baseline is read inside the run, because opening the dialog may read the tick too and
    // that must not count.
    before = gSettingsTick.load();
    unloads = videos.CloseAlls.load();  // opening with the output off queries the device
    form.Button_OK->click();
  });
  unloads = videos.CloseAlls.load() - unloads;  // OK applies once the run has ended
  ticks = gSettingsTick.load() - before;
  // Each read of the tick is one millisecond, so staying below the length of the pause means that
  // no pause was run.
  EXPECT_LT(ticks, TGlobalSettingsDLG::kFormatChangePauseMs) << "a priority only: no pause";
  EXPECT_EQ(unloads, 0) << "a priority only: nothing unloaded";
  EXPECT_EQ(output_->GetRenderPriority(), 4);
  EXPECT_FALSE(Renderer().FRenderFPSLimitEnable.load());
  // The value is set to 30 while the limit itself is switched off.
  EXPECT_EQ(Renderer().FRenderFPSLimit.load(), 30);

  Run("TabSheet_LumaGRIDSettings", "", [&](TForm_GlobalSettingsDLG& form) {
    form.CheckBox_EnableVSync->setChecked(!form.CheckBox_EnableVSync->isChecked());
    before = gSettingsTick.load();
    unloads = videos.CloseAlls.load();
    // Set applies within the click, unlike OK, so here both differences can be taken while the
    // form is still open.
    form.Button_Set->click();
    ticks = gSettingsTick.load() - before;
    unloads = videos.CloseAlls.load() - unloads;
    EXPECT_TRUE(form.isVisible()) << "Set leaves the dialog open";
  });
  EXPECT_GE(ticks, TGlobalSettingsDLG::kFormatChangePauseMs) << "new V-sync: the pause before the formats";
  EXPECT_GE(unloads, 1) << "new V-sync: everything unloaded";
  Renderer().VideoObjects = nullptr;
}

// Adds the folder for the preset files, so that the tests can save into it and look at the files
// directly.
class GlobalSettingsPresetTest : public GlobalSettingsDialogTest {
 protected:
  void SetUp() override {
    GlobalSettingsDialogTest::SetUp();
    fs::create_directories(MultiheadPresetsPath);
  }
  static fs::path PresetFile(const std::string& name) { return MultiheadPresetsPath / (name + kMultiHeadPresetExt); }
};

TEST_F(GlobalSettingsPresetTest, SaveSaveAsAndDeleteWorkOnThePresetFiles) {
  auto& presets = Renderer().FPresetManager;
  // Takes the place of the file dialog: it names the file and answers that the operator accepted.
  launcher_->ExecuteSaveDialog = [](std::string& fileName) {
    fileName = PresetFile("Four heads").string();
    return true;
  };
  Run("TabSheet_LumaGRIDSettings", "TabSheet_Multihead", [&](TForm_GlobalSettingsDLG& form) {
    // Choosing a preset applies the whole dialog at once.
    ASSERT_GT(form.ComboBox_Multihead_PresetSelector->count(), 0);
    // Any value other than 30 would do. Seeing 30 afterwards shows that choosing a preset went
    // through the complete apply.
    Renderer().SetRenderFPSLimit(60);
    form.ComboBox_Multihead_PresetSelector->setCurrentIndex(0);
    form.ComboBox_Multihead_PresetSelectorSelect(form.ComboBox_Multihead_PresetSelector);
    EXPECT_EQ(Renderer().FRenderFPSLimit.load(), 30);
    EXPECT_EQ(presets.CurrentPreset().GetName(), presets.GetPreset(0)->GetName());
    // The form edits this working copy. The current preset in the renderer follows when the form
    // is told about a change, which the call below does.
    TKEL_MultiAdapterPresentationConfiguration_Preset& working = *launcher_->WorkingPreset();
    working.SetHeadCount(4);
    form.MultiheadPresetChanged(nullptr);
    EXPECT_EQ(presets.CurrentPreset().AdaptersCount(), 4) << "a head edit reaches the current preset";
    form.Button_MultiheadPreset_SaveAsClick();
    EXPECT_TRUE(fs::exists(PresetFile("Four heads")));
    // The preset takes its name from the chosen file, without folder and extension.
    EXPECT_EQ(form.ComboBox_Multihead_PresetSelector->currentText().toStdString(), "Four heads");
    EXPECT_EQ(presets.CurrentPreset().GetName(), "Four heads");
    form.Button_MultiheadPreset_SaveClick();
    EXPECT_TRUE(fs::exists(PresetFile("Four heads")));

    // An answer other than yes must keep the file, and a question that timed out is such an
    // answer.
    dialogs_.messageAnswer = IDTIMEOUT;  // no answer: the file stays
    form.Button_MultiheadPreset_DeleteClick();
    EXPECT_TRUE(fs::exists(PresetFile("Four heads")));
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back(), "Confirm delete...|Really delete preset: Four heads ?");
    dialogs_.messageAnswer = IDYES;
    form.Button_MultiheadPreset_DeleteClick();
    EXPECT_FALSE(fs::exists(PresetFile("Four heads")));
  });
}

// The current preset as text: every stored field of it and of its heads.
std::string PresetText(const TKEL_MultiAdapterPresentationConfiguration_Preset& preset) {
  std::string text = preset.PresetMainConfigToString();
  for (int32_t h = 0; h < preset.AdaptersCount(); ++h) text += "\n" + preset.AdapterConfigToString(h);
  return text;
}

// While another thread holds the device lock, a head edit must leave the current preset
// as it is; once the lock is free the same edit reaches it.
TEST_F(GlobalSettingsPresetTest, AHeadEditWritesTheCurrentPresetOnlyUnderTheDeviceLock) {
  using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
  auto& presets = Renderer().FPresetManager;
  // The order matters: three heads have to exist before the last row can reach the head with index
  // 2. Each row must change something that the current preset does not have yet, as the final
  // comparison expects a difference.
  const struct {
    const char* what;
    std::function<void(TPreset&)> edit;
    std::function<std::string(const TPreset&)> value;
  } edits[] = {
      {"head count", [](TPreset& p) { p.SetHeadCount(3); },
       [](const TPreset& p) { return std::to_string(p.AdaptersCount()); }},
      {"a head's description", [](TPreset& p) { p.GetHead(1)->HeadDescription = "Left wall"; },
       [](const TPreset& p) { return p.GetHeadDescription(1); }},
      {"a head's black-out", [](TPreset& p) { p.GetHead(2)->BlackHead = true; },
       [](const TPreset& p) { return std::to_string(p.GetHeadBlackHead(2)); }},
  };
  Run("TabSheet_LumaGRIDSettings", "TabSheet_Multihead", [&](TForm_GlobalSettingsDLG& form) {
    TPreset& working = *launcher_->WorkingPreset();
    presets.ClearCurrentPresetMarks();  // as Apply does: a built-in preset takes no edits
    for (const auto& e : edits) {
      SCOPED_TRACE(e.what);
      const std::string before = PresetText(presets.CurrentPreset());
      // The first promise reports that the lock is held, the second tells the thread to give it
      // back. Together they fix the order of the two threads without waiting times.
      std::promise<void> locked, release;
      std::thread holder([&] {
        Renderer().LockDevice(kDeviceLockNoTimeOut);
        locked.set_value();
        release.get_future().wait();
        Renderer().UnlockDevice();
      });
      // Without this wait the edit could run before the other thread has the lock, and would then
      // rightly be written.
      locked.get_future().wait();
      // This thread is the one that lets the holder go further down, so waiting for the lock here
      // could only run into the time-out. With 0 it gives up at once.
      presets.SetDeviceLockTimeOut(0);
      e.edit(working);
      form.MultiheadPresetChanged(nullptr);
      // Has to be a non-fatal check: leaving the function here would destroy a thread that has not
      // been joined, which ends the program.
      EXPECT_EQ(PresetText(presets.CurrentPreset()), before) << "written without the device lock";
      presets.SetDeviceLockTimeOut(kDeviceLockTimeOutMs);
      release.set_value();
      // After the join the lock is certainly free. The form is then told again without a new edit,
      // because the working copy has kept the one that was not written.
      holder.join();
      form.MultiheadPresetChanged(nullptr);
      EXPECT_EQ(e.value(presets.CurrentPreset()), e.value(working));
      EXPECT_NE(PresetText(presets.CurrentPreset()), before);
    }
  });
}

using GlobalSettingsOnX11 = GlobalSettingsDialogTest;

// Counts the presses that reach any widget.
struct TSettingsPressSpy : QObject {
  int presses = 0;
  // Installed on the application, the filter sees events before their receivers do. The window
  // object gets the same press ahead of the widget, so counting is restricted to widgets. A press
  // that a widget ignores goes on to its parent and counts again, so the number tells whether
  // presses arrived, not how many clicks were made. Returning false lets the event pass.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) ++presses;
    return false;
  }
};

TEST_F(GlobalSettingsOnX11, ClicksDuringApplysPauseChangeNothing) {
  if (std::string why; NeedsX11(why)) GTEST_SKIP() << why;
  int duringPause = -1, afterPause = -1;
  uint32_t ticks = 0;
  const bool ok = Run("TabSheet_LumaGRIDSettings", "", [&](TForm_GlobalSettingsDLG& form) {
    // An X click goes to what is on the screen, so the form has to be visible there first.
    ASSERT_TRUE(SettingsWaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 5000));
    form.CheckBox_EnableVSync->setChecked(!form.CheckBox_EnableVSync->isChecked());  // a pause before the formats
    const QPoint inside = form.mapToGlobal(form.rect().center());
    SettingsXDoTool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
    // Gives the pointer movement time to arrive before the presses are counted.
    SettingsWaitFor([] { return false; }, 200);
    TSettingsPressSpy spy;
    qApp->installEventFilter(&spy);
    const uint32_t before = gSettingsTick.load();
    // The tick advances by one for each read, so the click falls some 100 reads after Set has
    // begun, inside the pause that the changed V-sync brings.
    gXClickAtTick = before + 100;
    form.Button_Set->click();
    ticks = gSettingsTick.load() - before;
    // Taken directly after the click on Set returns, so it holds just what reached a widget while
    // Set was at work.
    duringPause = spy.presses;
    // The same click after the pause reaches the form: the X input itself works.
    SettingsXDoTool({"click", "1"});
    SettingsWaitFor([&] { return spy.presses > duringPause; }, 3000);
    afterPause = spy.presses;
    // The spy is local to this function and must be off the application before it is destroyed.
    qApp->removeEventFilter(&spy);
  });
  // Had the tick never been reached, the planned click would otherwise still be waiting for a
  // later test.
  gXClickAtTick = 0;
  EXPECT_GE(ticks, TGlobalSettingsDLG::kFormatChangePauseMs);
  EXPECT_EQ(duringPause, 0) << "a click during the pause reached the dialog";
  EXPECT_GT(afterPause, 0);
  // The form was closed without OK; the click in its middle did not accept it either.
  EXPECT_FALSE(ok);
}

TEST_F(GlobalSettingsOnX11, TheTransparencySliderDraggedByThePointerChangesTheOpacity) {
  if (std::string why; NeedsX11(why)) GTEST_SKIP() << why;
  engine_->GlobalBlock.TransparencyByte_Dialogs = 255;
  QDialog dialog;
  // Owned by the dialog as its child, which deletes it at the end of the test.
  auto* frame = new TFrame_TransparencyControl(&dialog);
  frame->setGeometry(10, 10, 300, 30);
  dialog.setGeometry(100, 100, 320, 60);
  frame->AttachDialog(&dialog);
  dialog.show();
  ASSERT_TRUE(SettingsWaitFor([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }, 5000));
  QSlider& bar = *frame->TrackBar_Transparency;
  bar.setValue(200);  // the program's move: nothing changes
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, 255);
  // Puts the handle back at the right end, where the pointer is about to grab it, 6 pixels from
  // the edge.
  bar.setValue(255);
  const QPoint handle = bar.mapToGlobal(QPoint(bar.width() - 6, bar.height() / 2));
  const auto at = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
  ASSERT_TRUE(SettingsXDoTool(at(handle)));
  ASSERT_TRUE(SettingsXDoTool({"mousedown", "1"}));
  // The drag goes in steps with events handled in between, so the slider sees a movement with the
  // button held and not a single jump.
  for (int dx : {-40, -90, -140}) {
    ASSERT_TRUE(SettingsXDoTool(at(handle + QPoint(dx, 0))));
    SettingsWaitFor([] { return false; }, 60);
  }
  ASSERT_TRUE(SettingsXDoTool({"mouseup", "1"}));
  // The server delivers the last movements with a delay, so the value is awaited. It has to fall
  // below 200, which the programmatic move above did not achieve.
  EXPECT_TRUE(SettingsWaitFor([&] { return engine_->GlobalBlock.TransparencyByte_Dialogs < 200; }, 3000))
      << engine_->GlobalBlock.TransparencyByte_Dialogs;
  // Stored value, slider and opacity have to agree wherever the drag ended; the exact position
  // depends on the style's handle and is not checked.
  EXPECT_EQ(engine_->GlobalBlock.TransparencyByte_Dialogs, bar.value());
  EXPECT_NEAR(dialog.windowOpacity(), bar.value() / 255.0, 0.01);
}

}  // namespace
