// The curve editor on real curve files: drawing strokes, the area's edges, the area
// operations, each zoom and area handler, the menu's open, close, close all and save copy,
// the remembered file name and the read-only hint, drags from the explorer's list, and a
// stroke that a Z-LNK fade sees at once. Under an X server (ORVEL_TEST_X11=1 xvfb-run -a) a stroke drawn with the real
// pointer (xdotool).
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QLabel>
#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "devices/DMX_Command.h"
#include "devices/ZLNK_Command.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/Curve.h"
#include "project/FadeEvaluation.h"
#include "project/forms/CurveEditor_Component.h"
#include "project/forms/Form_CurveEditor.h"
#include "project/forms/MD1_CurveImport_DLG.h"
#include "support/ExplorerListPeers.h"
#include "support/ModalDialogSteps.h"
#include "project/SearchPath_Manager.h"
#include "ui/FileNotFound_DLG.h"
#include "support/TestFiles.h"

using namespace timelinetest;

namespace {

class CurveEditorTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    TRS232Manager::SetRealDeviceFallback(false);
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("CurveEditorTest");
    InitUnit_ZLNK_SpurControl();
    InitUnit_Curve();
    std::vector<const TCommandClassDescriptor*> classes = ZLNKCommandClasses();
    classes.push_back(&TDMXFadeValueCommand::ClassDescriptor());
    RegisterCommandClasses(classes);
    engine_->SetActiveMehrSpurControl(control_);
    folder_ = env_.Dir("data") / "curves";
    std::filesystem::create_directories(folder_);
    editor_ = std::make_unique<TFormCurveEditor>();
    editor_->resize(600, 300);
    editor_->show();
    editor_->RunOpenDialog = [this](const QString& caption, std::string& name) {
      captions_.push_back(caption.toStdString());
      if (chosen_.empty()) return false;
      name = chosen_;
      return true;
    };
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override { managers.ZLnk = std::make_unique<TZLnkManager>(); }
  void TearDown() override {
    editor_.reset();
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_ZLNK_SpurControl();
    StartupManager_FinalizeUnit("CurveEditorTest");
    EditingTimelineTest::TearDown();
    FinalizeUnit_Curve();
  }
  // A curve file of count samples rising from 0.
  std::string CurveFile(const char* name, int32_t count = 101) {
    const std::string path = (folder_ / name).string();
    TKELFileStream out(path, -1, false, false);
    out.WriteString(CurveFileHeaderText);
    out.WriteInteger(0);
    for (int32_t i = 0; i < count; ++i) out.WriteInteger(int32_t(int64_t(CurveSampleMax) * i / (count - 1)));
    out.Close();
    return path;
  }
  TCurveEditorPanel* Open(const char* name, int32_t count = 101) {
    TCurve* curve = GlobalCurveManager->OpenCurve(CurveFile(name, count));
    EXPECT_NE(editor_->OpenCurveSheet(curve->GetFileName(), curve), nullptr);
    QCoreApplication::processEvents();  // the manager's queued sheet finds it open
    TCurveEditorPanel* panel = editor_->ActivePanel();
    panel->SetPosition(0);
    panel->SetBereich(count);
    return panel;
  }
  int X(TCurveEditorPanel* p, int64_t index) { return p->XOfValue(index); }

  std::filesystem::path folder_;
  std::unique_ptr<TFormCurveEditor> editor_;
  std::vector<std::string> captions_;
  std::string chosen_;
};

TEST_F(CurveEditorTest, StrokesAreStraightEitherWayAndStopAtTheEdges) {
  TCurveEditorPanel* p = Open("a.crv");
  TCurve* curve = p->Curve();
  ASSERT_GT(p->width(), 100);
  p->SetEditMode(TCurveEditorPanel::emMouseDrawing);
  const int y = p->YOfFraction(0.5);
  // Left to right: from sample 10's value to the half at 30, straight (the press draws from
  // where the pointer hovered last).
  p->MouseMove(X(p, 10), p->YOfFraction(double(curve->GetRawSample(10)) / CurveSampleMax), false);
  p->MouseDown(X(p, 10), p->YOfFraction(double(curve->GetRawSample(10)) / CurveSampleMax));
  p->MouseMove(X(p, 30), y, true);
  std::vector<int32_t> forward;
  for (int i = 10; i <= 30; ++i) forward.push_back(curve->GetRawSample(i));
  p->MouseUp(X(p, 30), y);
  // Right to left over fresh samples gives the same segment.
  TCurveEditorPanel* q = Open("b.crv");
  q->SetEditMode(TCurveEditorPanel::emMouseDrawing);
  q->MouseMove(X(q, 30), y, false);
  q->MouseDown(X(q, 30), y);
  q->MouseMove(X(q, 10), q->YOfFraction(double(q->Curve()->GetRawSample(10)) / CurveSampleMax), true);
  for (int i = 10; i <= 30; ++i) EXPECT_NEAR(q->Curve()->GetRawSample(i), forward[size_t(i - 10)], 40000000) << i;
  // Leaving at the top stores the maximum, at the bottom 0.
  q->MouseMove(X(q, 50), -40, true);
  EXPECT_EQ(q->Curve()->GetRawSample(50), CurveSampleMax);
  q->MouseMove(X(q, 60), q->height() + 40, true);
  EXPECT_EQ(q->Curve()->GetRawSample(60), 0);
}

TEST_F(CurveEditorTest, AStrokeShowsAtOnceInTheFadeThatUsesTheCurve) {
  TCurveEditorPanel* p = Open("fade.crv");
  auto* fade = Add<TZLNKLampCommand>(0, 0, 10 * kSecond);
  fade->SetDestBrightness(100);
  fade->SetCurveFile(p->Curve()->GetFileName());
  ASSERT_EQ(fade->CurveFile(), p->Curve());
  const float before = fade->BrightnessAt(0, 5 * kSecond);
  // A DMX fade with the same curve, as the fade evaluation gives it.
  auto* dmx = Add<TDMXFadeValueCommand>(0, 0, 10 * kSecond);
  dmx->SetValue(0, 200);
  dmx->SetCurveFile(p->Curve()->GetFileName());
  const auto dmxValue = [&] {
    float value = 0;
    bool changed = false;
    TCommandStoreAccess access(&Store(), false);
    EvaluateFadeValuesAtTime(dmx->GetCommandList(), &value, nullptr, 5 * kSecond, 1, changed, nullptr);
    return value;
  };
  const float dmxBefore = dmxValue();
  p->SetEditMode(TCurveEditorPanel::emMouseDrawing);
  p->MouseDown(X(p, 0), p->height());
  p->MouseMove(X(p, 100), p->height(), true);
  p->MouseUp(X(p, 100), p->height());
  EXPECT_NEAR(before, 50.0f, 2.0f);
  EXPECT_EQ(fade->BrightnessAt(0, 5 * kSecond), 0.0f);
  EXPECT_GT(dmxBefore, 50.0f);
  EXPECT_EQ(dmxValue(), 0.0f);
  // The refresh shows the mode; locked tool windows take the editor's content with them.
  editor_->IdleUpdate(nullptr, 1000);
  EXPECT_TRUE(editor_->SpeedButton_DrawMode->isChecked());
  EXPECT_EQ(editor_->Label_ActualEditMode->text(), "mouse-drawing");
  ToolsWindowsLocked = true;
  editor_->IdleUpdate(nullptr, 1100);
  EXPECT_FALSE(editor_->Panel_BaseContent->isEnabled());
  ToolsWindowsLocked = false;
  editor_->IdleUpdate(nullptr, 1200);
  EXPECT_TRUE(editor_->Panel_BaseContent->isEnabled());
  // The sheet's zoom bar and vertical bar take their hover state with the refresh, every 500 ms.
  TCurveEditorComponent* c = editor_->ActiveComponent();
  c->Bar()->setEnabled(false);
  c->VerticalBar()->setEnabled(false);
  editor_->IdleUpdate(nullptr, 1400);
  EXPECT_EQ(c->Bar()->GetHotState(), hsNormal);
  EXPECT_EQ(c->VerticalBar()->GetHotState(), hsNormal);
  editor_->IdleUpdate(nullptr, 1500);
  EXPECT_EQ(c->Bar()->GetHotState(), hsDisabled);
  EXPECT_EQ(c->VerticalBar()->GetHotState(), hsDisabled);
  // A curve a command uses does not close.
  editor_->PopupMenu_CurveEditorPopup();
  EXPECT_FALSE(editor_->MI_CurveEditor_Close->isEnabled());
  editor_->MI_CurveEditor_CloseClick();
  EXPECT_EQ(editor_->GetSheetCount(), 1);
}

TEST_F(CurveEditorTest, ShowInCurveEditorActivatesTheCurvesSheet) {
  const std::string up = CurveFile("up.crv");
  Open("first.crv");
  auto* flash = Add<TZLNKFlashCommand>(0, 0, 4 * kSecond);
  flash->SetUpCurveFile(up);
  Store().SetFocusedCommand(flash);
  QMenu* menu = ZLNKCommandPopupMenu(*flash);
  emit menu->aboutToShow();
  QMenu* show = menu->findChild<QMenu*>("MI_ShowInCurveEditor");
  ASSERT_NE(show, nullptr);
  ASSERT_EQ(show->actions().size(), 3);
  EXPECT_FALSE(show->actions()[0]->isEnabled()) << "no fade curve";
  ASSERT_TRUE(show->actions()[1]->isEnabled());
  show->actions()[1]->trigger();
  ASSERT_NE(editor_->ActiveCurve(), nullptr);
  EXPECT_EQ(std::filesystem::path(editor_->ActiveCurve()->GetFileName()).stem(), "up");
  editor_->SetActivePage(editor_->GetDateiSheet(0));
  show->actions()[1]->trigger();
  EXPECT_EQ(std::filesystem::path(editor_->ActiveCurve()->GetFileName()).stem(), "up") << "its sheet again";
  EXPECT_EQ(editor_->GetSheetCount(), 2);
}

TEST_F(CurveEditorTest, TheAreasEdgesSwapAndTheOperationsEndBeforeTheStop) {
  TCurveEditorPanel* p = Open("area.crv");
  editor_->Area_Create();
  p->MouseDown(X(p, 20), 10);
  EXPECT_EQ(p->EditMode(), TCurveEditorPanel::emMoveAreaStop);
  p->MouseMove(X(p, 40), 10, true);
  p->MouseUp(X(p, 40), 10);
  EXPECT_EQ(p->GetAreaStart(), 20);
  EXPECT_EQ(p->GetAreaStop(), 40);
  // Hovering grabs the start; dragged past the stop it becomes the stop.
  p->SetEditMode(TCurveEditorPanel::emViewing);
  p->MouseMove(X(p, 20) + 1, 10, false);
  EXPECT_EQ(p->EditMode(), TCurveEditorPanel::emMoveAreaStart);
  p->MouseDown(X(p, 20), 10);
  p->MouseMove(X(p, 50), 10, true);
  p->MouseUp(X(p, 50), 10);
  EXPECT_EQ(p->GetAreaStart(), 40);
  EXPECT_EQ(p->GetAreaStop(), 50);
  EXPECT_EQ(p->EditMode(), TCurveEditorPanel::emMoveAreaStop);
  p->MouseMove(X(p, 80), 10, false);
  EXPECT_EQ(p->EditMode(), TCurveEditorPanel::emViewing) << "back to the base mode";

  // "Sinus" on 10..20 writes 10..19 and reaches sample 20's value at 19.
  TCurve* c = p->Curve();
  for (int i = 0; i <= 30; ++i) c->SetRawSample(i, i == 20 ? 1000000 : 0);
  p->SetAreaStart(10);
  p->SetAreaStop(20);
  editor_->SpeedButton_SinusAreaClick();
  EXPECT_EQ(c->GetRawSample(9), 0);
  EXPECT_EQ(c->GetRawSample(10), 0);
  EXPECT_EQ(c->GetRawSample(19), 1000000);
  EXPECT_GT(c->GetRawSample(15), 0);
  EXPECT_EQ(c->GetRawSample(20), 1000000);
  // "Mirror" turns 10..19 about the diagonal; sample 20 stays.
  const int32_t s19 = c->GetRawSample(19);
  editor_->SpeedButton_MirrorClick();
  EXPECT_NE(c->GetRawSample(10), 0);
  EXPECT_NE(c->GetRawSample(19), s19);
  EXPECT_EQ(c->GetRawSample(20), 1000000);
}

TEST_F(CurveEditorTest, EachZoomAndAreaHandler) {
  TCurveEditorPanel* p = Open("zoom.crv", 1001);
  const struct {
    const char* name;
    void (TFormCurveEditor::*handler)();
    int64_t position, length, locator, areaStart, areaStop;  // before
    int64_t wantPosition, wantLength;
  } zooms[] = {
      {"in around the locator", &TFormCurveEditor::Zoom_In, 0, 500, 100, 0, 0, 100 - 200, 400},
      {"out around the middle", &TFormCurveEditor::Zoom_Out, 200, 500, 0, 0, 0, 450 - 300, 600},
      {"in around the area start", &TFormCurveEditor::Zoom_In, 0, 500, 0, 300, 800, 300 - 200, 400},
      {"all", &TFormCurveEditor::Zoom_All, 100, 200, 0, 0, 0, 0, 1001},
      {"area: the stop as length", &TFormCurveEditor::Zoom_Area, 0, 1001, 0, 100, 300, 100, 300},
      {"1 s: 20 samples", &TFormCurveEditor::Zoom_1s, 0, 1001, 500, 0, 0, 490, 20},
      {"10 s: 200 samples", &TFormCurveEditor::Zoom_10s, 0, 1001, 500, 0, 0, 400, 200},
  };
  for (const auto& z : zooms) {
    p->SetAreaStart(0);
    p->SetAreaStop(0);
    p->SetBereich(z.length);
    p->SetPosition(z.position);
    p->SetLocator(z.locator);
    p->SetAreaStop(z.areaStop);
    p->SetAreaStart(z.areaStart);
    (editor_.get()->*z.handler)();
    EXPECT_EQ(std::clamp<int64_t>(z.wantPosition, 0, 1001 - p->GetBereich()), p->GetPosition()) << z.name;
    EXPECT_EQ(std::min<int64_t>(z.wantLength, 1001), p->GetBereich()) << z.name;
  }

  const struct {
    const char* name;
    void (TFormCurveEditor::*handler)();
    int64_t areaStart, areaStop;  // before, with the locator at 400
    int64_t wantStart, wantStop;
  } areas[] = {
      {"unmark", &TFormCurveEditor::Area_Unmark, 10, 20, 0, 0},
      {"mark all", &TFormCurveEditor::Area_All, 10, 20, 0, 1001},
      {"start to 0 without an area", &TFormCurveEditor::Area_ToStart, 0, 0, 0, 400},
      {"start to 0", &TFormCurveEditor::Area_ToStart, 100, 200, 0, 200},
      {"end to the file's end without an area", &TFormCurveEditor::Area_ToEnd, 0, 0, 400, 1001},
      {"start to the locator without an area", &TFormCurveEditor::AreaStart_ToLocator, 0, 0, 400, 1001},
      {"stop to the locator without an area", &TFormCurveEditor::AreaStop_ToLocator, 0, 0, 0, 400},
      {"stop to the locator", &TFormCurveEditor::AreaStop_ToLocator, 100, 200, 100, 400},
  };
  for (const auto& a : areas) {
    p->SetAreaStart(0);
    p->SetAreaStop(a.areaStop);
    p->SetAreaStart(a.areaStart);
    p->SetLocator(400);
    (editor_.get()->*a.handler)();
    EXPECT_EQ(p->GetAreaStart(), a.wantStart) << a.name;
    EXPECT_EQ(p->GetAreaStop(), a.wantStop) << a.name;
  }
  editor_->Area_Create();
  EXPECT_EQ(p->EditMode(), TCurveEditorPanel::emMarkArea);
}

// "Save copy as..." over an existing curve writes beside it and renames: a link to the old
// file keeps the old bytes (a copy in place would have rewritten them), and a copy that
// cannot be written says so and leaves nothing.
TEST_F(CurveEditorTest, SaveCopyAsReplacesTheTargetWholeOrReportsTheFailure) {
  Open("source.crv", 21);
  const std::string source = ReadAll(folder_ / "source.crv");
  const std::filesystem::path target = CurveFile("target.crv", 5), link = folder_ / "old-link";
  const std::string old = ReadAll(target);
  std::filesystem::create_hard_link(target, link);
  chosen_ = target.string();
  editor_->Savecopyas1Click();
  EXPECT_EQ(ReadAll(target), source);
  EXPECT_EQ(ReadAll(link), old);
  EXPECT_TRUE(dialogs_.messages.empty());

  editor_->SetActivePage(editor_->FindSheetByFileName((folder_ / "source.crv").string()));
  const int sheets = editor_->GetSheetCount();
  chosen_ = (folder_ / "missing-folder" / "copy.crv").string();
  editor_->Savecopyas1Click();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], "Save copy as...|Cannot copy curve file to " + chosen_);
  EXPECT_EQ(editor_->GetSheetCount(), sheets);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing-folder"));
  EXPECT_EQ(ReadAll(folder_ / "source.crv"), source);
}

TEST_F(CurveEditorTest, TheMenuOpensClosesAndCopiesAndTheFileNameIsKept) {
  // Open: the chosen file gets a sheet and becomes the dialog's name.
  chosen_ = CurveFile("one.crv");
  editor_->MI_CurveEditor_OpenCurveClick();
  ASSERT_EQ(editor_->GetSheetCount(), 1);
  EXPECT_EQ(captions_.back(), "Open a curve...");
  EXPECT_EQ(std::filesystem::path(editor_->OpenDialogFileName).stem(), "one");
  for (QAction* a : editor_->ToolActions) EXPECT_TRUE(a->isEnabled());

  // Save copy onto another open curve: that curve reads the copied samples.
  TCurveEditorPanel* two = Open("two.crv", 11);
  ASSERT_EQ(two->Curve()->SampleCount(), 11);
  editor_->SetActivePage(editor_->FindSheetByFileName(editor_->OpenDialogFileName));
  chosen_ = two->Curve()->GetFileName();
  editor_->Savecopyas1Click();
  EXPECT_EQ(two->Curve()->SampleCount(), 101);
  EXPECT_EQ(editor_->GetSheetCount(), 2);

  // The read-only hint.
  std::string extra;
  editor_->OnSheetHint(editor_.get(), extra);
  EXPECT_EQ(extra, "");

  // Dropped files open only when every one is a curve.
  const std::string three = CurveFile("three.crv");
  editor_->FilesDropped({three, "clip.WAV"}, {});
  EXPECT_EQ(editor_->GetSheetCount(), 2);
  editor_->FilesDropped({three}, {});
  EXPECT_EQ(editor_->GetSheetCount(), 3);
  // From the explorer's list a selection with any curve is taken, and only its curves open.
  TExplorerListPeers peers;
  const TInstalledPeers installed(&peers);
  QObject elsewhere;
  peers.selected = {(folder_ / "clip.WAV").string()};
  EXPECT_FALSE(editor_->AcceptsExplorerDrag(&peers.explorerList));
  peers.selected.push_back(CurveFile("four.CRV"));
  EXPECT_TRUE(editor_->AcceptsExplorerDrag(&peers.explorerList));
  EXPECT_FALSE(editor_->AcceptsExplorerDrag(&elsewhere));
  EXPECT_TRUE(editor_->DropExplorerFiles(&peers.explorerList));
  EXPECT_EQ(editor_->GetSheetCount(), 4);

  // Close all, then the name survives the window.
  editor_->MI_CurveEditor_CloseallClick();
  EXPECT_EQ(editor_->GetSheetCount(), 0);
  for (QAction* a : editor_->ToolActions) EXPECT_FALSE(a->isEnabled());
  TCloseAction action = TCloseAction::caHide;
  editor_->FormClose(action);
  const std::string kept = editor_->OpenDialogFileName;
  editor_ = std::make_unique<TFormCurveEditor>();
  EXPECT_EQ(editor_->OpenDialogFileName, kept);
  std::filesystem::remove(kept);
  editor_ = std::make_unique<TFormCurveEditor>();
  EXPECT_EQ(editor_->OpenDialogFileName, "") << "a file that is gone";
}

TEST_F(CurveEditorTest, OpenNewTakesANewNameAndCreateItMakesTheCurve) {
  // The real dialogs: the name typed into the open dialog, then "Create it".
  editor_->RunOpenDialog = nullptr;
  SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("prog"));
  TFileNotFoundDialogWindow window;
  FileNotFoundDLG = std::make_unique<TFileNotFoundDLG>(*SearchPathManager, &window);
  const std::filesystem::path made = folder_ / "Rise.CRV";
  editor_->OpenDialogFileName = CurveFile("old.crv");
  bool created = false;
  WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Open a curve...");
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The dialog reads its folder on a thread of its own and selects the start file when it
    // has; a name typed before that would be overwritten, as it would be for the operator.
    auto* files = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    QElapsedTimer waited;
    waited.start();
    while (files->rowCount(files->index(dialog.directory().absolutePath())) == 0 && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    name->selectAll();
    TypeText(name, "Rise");
    PressKey(name, Qt::Key_Return);
  });
  WhenModalShows<TForm_FileNotFoundDLG>([&](TForm_FileNotFoundDLG& form) {
    created = form.Button_CreateIt->isEnabled();
    form.Button_CreateIt->click();
  });
  {
    const TModalGuard guard;
    editor_->MI_CurveEditor_OpenCurveClick();
    QCoreApplication::processEvents();  // the manager's queued sheet
    EXPECT_EQ(guard.Closed, 0) << "no dialog was left open";
  }
  FileNotFoundDLG.reset();
  SearchPathManager.reset();
  EXPECT_TRUE(created);
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(made, ec), 435u) << "a new curve: header and the 101 samples of the ease";
  ASSERT_NE(editor_->ActiveCurve(), nullptr);
  EXPECT_EQ(std::filesystem::path(editor_->ActiveCurve()->GetFileName()), made);
  EXPECT_EQ(editor_->OpenDialogFileName, made.string());
}

TEST_F(CurveEditorTest, TheImportDialogKeepsTheFoldersOfItsEdits) {
  TMD1_CurveImport_DLG launcher;
  launcher.SourcePath = "/old/";
  launcher.OnShown = [](TForm_MD1_CurveImport_DLG& form) {
    EXPECT_EQ(form.Edit_SourcePath->text(), "/old/");
    form.RunOpenDialog = [](const std::string& caption, const std::string&, std::string& name) {
      EXPECT_EQ(caption, "Select source path where is MOX.BLE and MOX.BLI");
      EXPECT_EQ(name, "/old/");
      name = "/tables/MOX.BLE";
      return true;
    };
    form.Button_BrowseSourcePath->click();
    EXPECT_EQ(form.Edit_SourcePath->text(), "/tables/");
    form.Edit_DestPath->setText("/shows/curves/Fade1.CRV");
    form.Button_OK->click();
  };
  EXPECT_TRUE(launcher.Execute());
  EXPECT_EQ(launcher.SourcePath, "/tables/");
  EXPECT_EQ(launcher.DestinationPath, "/shows/curves/");
  launcher.OnShown = [](TForm_MD1_CurveImport_DLG& form) {
    form.Edit_SourcePath->setText("/elsewhere/");
    form.Button_CANCEL->click();
  };
  EXPECT_FALSE(launcher.Execute());
  EXPECT_EQ(launcher.SourcePath, "/tables/");
}

class CurveEditorOnX11 : public CurveEditorTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server (ORVEL_TEST_X11=1 xvfb-run -a)";
    CurveEditorTest::SetUp();
  }
  // Runs the event loop until done holds, at most about two seconds of the X server's pace.
  static bool ProcessUntil(const std::function<bool()>& done, int rounds = 200) {
    for (int i = 0; i < rounds && !done(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  static void Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

TEST_F(CurveEditorOnX11, AStrokeWithTheRealPointer) {
  TCurveEditorPanel* p = Open("x11.crv");
  ASSERT_TRUE(ProcessUntil([&] { return editor_->windowHandle() && editor_->windowHandle()->isExposed(); }));
  p->SetEditMode(TCurveEditorPanel::emMouseDrawing);
  // Low in the part of the panel the viewer shows.
  QWidget* content = editor_->ActiveComponent()->ContentPanel();
  const int y = p->mapFrom(content, QPoint(0, content->height() * 9 / 10)).y();
  const double level = p->FractionAtY(y) * CurveSampleMax;
  const QPoint from = p->mapToGlobal(QPoint(X(p, 20), y));
  const QPoint to = p->mapToGlobal(QPoint(X(p, 60), y));
  Xdotool("mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()));
  ProcessUntil([] { return false; }, 10);  // the server's events in
  Xdotool("mousedown 1");
  ProcessUntil([] { return false; }, 10);  // the server's events in
  Xdotool("mousemove " + std::to_string(to.x()) + " " + std::to_string(to.y()));
  ProcessUntil([] { return false; }, 10);  // the server's events in
  Xdotool("mouseup 1");
  // The rising curve lies at the stroke's level along it.
  EXPECT_TRUE(ProcessUntil([&] { return std::abs(p->Curve()->GetRawSample(50) - level) < CurveSampleMax / 50; }));
  EXPECT_NEAR(p->Curve()->GetRawSample(30), level, CurveSampleMax / 50);
  EXPECT_GT(p->Curve()->GetRawSample(80), CurveSampleMax / 2) << "beyond the stroke";
}

}  // namespace
