// The Z-LNK command editors on a real timeline: which editor each class opens, the fade's
// brightness and curve texts, a value ticked for all selected flashes, the transport's
// modes, the RS-232 grid and its bytes beyond the grid, and the infrared codes. Then the
// curve chooser, curve files dropped on fades and flashes (also as drags the explorer's list
// and the curve editor start), "Remove curves" and the command popups.
#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "devices/ZLNK_Command.h"
#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/FlashCommandCurveSelector_DLG.h"
#include "devices/forms/ZLNKDeviceSettings_DLG.h"
#include "devices/forms/ZLNKFlashCommandEditor_DLG.h"
#include "devices/forms/ZLNKIRCommandEditor_DLG.h"
#include "devices/forms/ZLNKLampCommandEditor_DLG.h"
#include "devices/forms/ZLNKRS232CommandEditor_DLG.h"
#include "devices/forms/ZLNKTransportCommandEditor_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MouseEditingSupport.h"
#include "explorer/forms/KELVirtualExplorerListviewWithThumbs.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Global_StartupManager.h"
#include "project/Curve.h"
#include "project/forms/Form_CurveEditor.h"
#include "support/CommandEditorDialogs.h"
#include "support/ModalDialogSteps.h"

using namespace timelinetest;

namespace {

// Drives the Z-LNK command editors through their real dialogs on a timeline with one Z-LNK track.
// A test adds commands to the track, opens an editor on one, works its widgets or calls their
// handlers, applies, and then reads the command and the undo count. Curve tests instead drop files
// on the track, with the curve chooser answered from its OnShown hook. The unit initialisers run
// before the track is made, and tear-down undoes them in reverse, except for the curve unit, which
// goes last.
class ZLNKCommandEditorTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    // Set ahead of the base set-up, so that nothing started there runs with the fallback still on.
    TRS232Manager::SetRealDeviceFallback(false);
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("ZLNKCommandEditorTest");
    InitUnit_CustomCommandEditor_DLG();
    InitUnit_ZLNK_SpurControl();
    InitUnit_ZLNKDeviceSettings_DLG();
    InitUnit_ZLNKLampCommandEditor_DLG();
    InitUnit_ZLNKFlashCommandEditor_DLG();
    InitUnit_ZLNKTransportCommandEditor_DLG();
    InitUnit_ZLNKRS232CommandEditor_DLG();
    InitUnit_ZLNKIRCommandEditor_DLG();
    InitUnit_FlashCommandCurveSelector_DLG();
    InitUnit_Curve();
    RegisterCommandClasses(ZLNKCommandClasses());
    engine_->SetActiveMehrSpurControl(control_);
    // The static cast holds only because the class asked for is the one cast to; change both
    // together.
    track_ = static_cast<TZLNKSpurControl*>(
        control_->AddTrackOfClass(-1, &TZLNKSpurControl::ClassDescriptor(), false, false));
    // On() aims at y 95, so the row has to stay higher than that for drops to land on the track.
    track_->GetTrackPanel()->SetRowHeight(100);
    Settle();
    // The process id keeps test runs in parallel processes apart. Tests within one process reuse
    // the name, which works because tear-down removes the folder.
    folder_ = std::filesystem::temp_directory_path() / ("zlnk_editors_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // Bus() depends on this manager being of exactly this kind, since it casts the engine's pointer
  // without testing the result.
  void AddOutputManagers(TEngineOutputManagers& managers) override { managers.ZLnk = std::make_unique<TZLnkManager>(); }
  void TearDown() override {
    // A failed ASSERT leaves a test at once, with its editor still open. The dialog is deleted
    // here while the editor units are still initialised.
    if (TForm_CustomCommandEditor* open = OpenCommandEditorDialog()) delete open;
    // Tests install choosers whose lambdas refer to their local variables, so the hook must not
    // outlive the test. The same goes for OnShown below.
    SetCurveFileChooser(nullptr);
    // The engine must not keep a pointer to the control past this test. The null check is there
    // because gtest runs TearDown even after a fatal failure in SetUp.
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FlashCommandCurveSelectorDLG->OnShown = {};
    FinalizeUnit_FlashCommandCurveSelector_DLG();
    FinalizeUnit_ZLNKIRCommandEditor_DLG();
    FinalizeUnit_ZLNKRS232CommandEditor_DLG();
    FinalizeUnit_ZLNKTransportCommandEditor_DLG();
    FinalizeUnit_ZLNKFlashCommandEditor_DLG();
    FinalizeUnit_ZLNKLampCommandEditor_DLG();
    FinalizeUnit_ZLNKDeviceSettings_DLG();
    FinalizeUnit_ZLNK_SpurControl();
    FinalizeUnit_CustomCommandEditor_DLG();
    StartupManager_FinalizeUnit("ZLNKCommandEditorTest");
    EditingTimelineTest::TearDown();
    FinalizeUnit_Curve();  // after the commands that use curves
    std::filesystem::remove_all(folder_);
  }
  template <class Form>
  Form* Open(TCustomCommand* command) {
    // Callers assert that the result is not null before they touch any widget.
    return OpenCommandEditorWithoutUpdate<Form>(command);
  }
  // OK, then the close timer's tick.
  void Ok(TCustomCommandEditor* editor) {
    editor->Dialog()->Button_OKClick();
    // The tick is delivered by hand, but only once the close delay has really passed. After Ok()
    // no editor is open, so a dialog pointer from Open() must not be used again.
    Wait(TCustomCommandEditor::kCloseDelayMs);
    editor->CloseTimerTick(TestTickSource());
    EXPECT_EQ(OpenCommandEditorDialog(), nullptr);
  }
  void Close() {
    // Drops the dialog without going through OK, so that a test can change the command and open a
    // second editor.
    if (TForm_CustomCommandEditor* open = OpenCommandEditorDialog()) delete open;
  }
  TZLNKFlashCommand* Flash(int64_t start) {
    auto* flash = Add<TZLNKFlashCommand>(0, start, 0);
    // The 4 s set here are the limit that the flash tests count on: a typed fade-in of 9 s comes
    // back as 4 s.
    flash->SetDuration(4 * kSecond);
    return flash;
  }
  std::string File(const char* name) {
    const std::string path = (folder_ / name).string();
    // The temporary stream closes at the end of the statement, so the file is on disk before its
    // path is returned. Its content is no curve; use Curve() where the file has to be loaded.
    std::ofstream(path) << "x";
    return path;
  }
  TZLnkManager& Bus() { return *dynamic_cast<TZLnkManager*>(engine_->ZLnkManager()); }
  // A curve file of three samples.
  std::string Curve(const char* name) {
    // The write order is the file layout: header text, one integer, then the samples, here rising
    // from 0 through half to the maximum. Unlike the result of File(), this one can be opened as a
    // curve.
    const std::string path = (folder_ / name).string();
    TKELFileStream out(path, -1, false, false);
    out.WriteString(CurveFileHeaderText);
    out.WriteInteger(0);
    for (int32_t sample : {0, CurveSampleMax / 2, CurveSampleMax}) out.WriteInteger(sample);
    out.Close();
    return path;
  }
  // The chooser answers with these ticks and OK (or closes without it).
  int Answer(bool fade, bool up, bool down, bool ok = true) {
    // Starting again at 0 makes asked_ count the questions since the latest Answer(), so each
    // expectation on it stands alone.
    asked_ = 0;
    // The hook stays installed and answers every later opening until it is replaced. It sets all
    // three boxes, ticked or not, because the chooser comes up with the ticks of its last use.
    // With ok false the ticks are still set before the form is rejected.
    FlashCommandCurveSelectorDLG->OnShown = [=, this](TForm_FlashCommandCurveSelectorDLG& form) {
      ++asked_;
      form.CheckBox_FadeCurve->setChecked(fade);
      form.CheckBox_FlashUp->setChecked(up);
      form.CheckBox_FlashDown->setChecked(down);
      ok ? form.Button_OK->click() : form.reject();
    };
    return 0;
  }
  // A point on the lamp command below its level.
  QPoint On(const TZLNKLampCommand* lamp) {
    // Three quarters into the command: for a flash at 10 s lasting 4 s that is 13 s. Tests that
    // drop first set the brightness to 100, which leaves room under the level at this height.
    return QPoint(track_->TimeToPixel(true, lamp->StartTime() + lamp->Duration() * 3 / 4), 95);
  }
  bool DragOver(const TZLNKLampCommand* lamp, const std::vector<std::string>& files) {
    // Starts as false, so a handler that leaves the flag alone counts as a refusal.
    bool accept = false;
    track_->DragOverFileList(track_, files, On(lamp).x(), On(lamp).y(), 2, accept);
    return accept;
  }
  // Calls the drop handler without asking DragOver() first, which lets a test drop where the drag
  // was refused. The name hides the base fixture's Drop(), so the event version has to be called
  // with its class name.
  void Drop(const TZLNKLampCommand* lamp, const std::vector<std::string>& files) {
    track_->DropFileList(track_, files, On(lamp).x(), On(lamp).y());
  }
  static std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }
  static std::string Curves(const TZLNKLampCommand* lamp) {
    // A plain fade gives "name|" and a flash "fade|up|down", with nothing between the bars for a
    // missing curve. "Other.CRV||Other.CRV" is thus a flash with a fade and a down curve but no up
    // curve.
    const auto* flash = dynamic_cast<const TZLNKFlashCommand*>(lamp);
    return NameOf(lamp->Curve()) + "|" + (flash ? NameOf(flash->UpCurve()) + "|" + NameOf(flash->DownCurve()) : "");
  }

  // Points at the track that the control created; the fixture does not delete it.
  TZLNKSpurControl* track_ = nullptr;
  std::filesystem::path folder_;
  int asked_ = 0;
};

TEST_F(ZLNKCommandEditorTest, EachClassOpensItsEditorTheNearestFirst) {
  const struct {
    TCustomCommand* command;
    TCustomCommandEditor* editor;
  } cases[] = {
      {Add<TZLNKLampCommand>(0, 0, kSecond), ZLNKFadeCommandEditor},
      {Add<TZLNKFlashCommand>(0, 2 * kSecond, kSecond), ZLNKFlashCommandEditor},
      {Add<TZLNKTransportCommand>(0, 0, 0), ZLNKTransportCommandEditor},
      {Add<TZLNKRS232Command>(0, 0, 0), ZLNKRS232CommandEditor},
      {Add<TZLNKIRCommand>(0, 0, 0), ZLNKIRCommandEditor},
      {Add<TZLNKShutterCommand>(0, 0, kSecond), GetCustomCommandEditor()},
  };
  // A flash command is also a lamp command, so a search that took the first match by base class
  // could give it the fade's editor. The shutter command has no editor of its own here and gets
  // the general one.
  for (const auto& c : cases) EXPECT_EQ(FindCommandEditor(c.command), c.editor) << c.command->GetCommandName();
}

TEST_F(ZLNKCommandEditorTest, TheFadesBrightnessAndCurveTexts) {
  auto* fade = Add<TZLNKLampCommand>(0, 0, 2 * kSecond);
  fade->SetDestBrightness(40);
  auto* dialog = Open<TForm_ZLNKFadeCommandEditor>(fade);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->PageControl_Editor->tabText(1), "Fade-parameters");
  EXPECT_EQ(dialog->Edit_Brightness->text(), "40%");

  const struct {
    const char* typed;
    int32_t brightness;
    const char* shown;
  } texts[] = {{"75% ", 75, "75%"}, {"150", 100, "100%"}, {"abc", 100, "100%"}, {"-3%", 0, "0%"}};
  // The rows run in order on one dialog: "150" is cut to 100, so "abc" starts from 100 and leaves
  // 100, and "-3%" is raised to 0. The text is rewritten each time with the value actually taken.
  for (const auto& t : texts) {
    // Setting the text from code does not move the focus, so the exit handler that reads the text
    // is called directly. The other tests do the same with their fields.
    dialog->Edit_Brightness->setText(t.typed);
    dialog->Edit_BrightnessExit();
    EXPECT_EQ(dialog->Brightness, t.brightness) << t.typed;
    EXPECT_EQ(dialog->Edit_Brightness->text().toStdString(), t.shown) << t.typed;
  }

  // A missing file is refused, an existing one taken, an empty name removes the curve; the
  // "browse" dialog's choice is checked the same way.
  const std::string curve = File("Fade1.CRV");
  dialog->Edit_Curve->setText((folder_ / "missing.CRV").c_str());
  dialog->Edit_CurveExit();
  EXPECT_EQ(dialog->CurveName, "");
  dialog->Edit_Curve->setText(curve.c_str());
  dialog->Edit_CurveExit();
  EXPECT_EQ(dialog->CurveName, curve);
  std::string offered;
  // The name goes both ways: it arrives holding the current curve and leaves holding the choice,
  // and true means a choice was made. The file named here does not exist, so CurveName must keep
  // the old curve.
  SetCurveFileChooser([&](QWidget*, std::string& name) {
    offered = name;
    name = (folder_ / "none.CRV").string();
    return true;
  });
  dialog->Button_BrowseCurve->click();
  EXPECT_EQ(offered, curve);
  EXPECT_EQ(dialog->CurveName, curve);
  dialog->Edit_Curve->setText("");
  dialog->Edit_CurveExit();
  EXPECT_EQ(dialog->CurveName, "");

  dialog->Brightness = 75;
  // Counted with the dialog already open, yet OK still adds two steps: the one for the opening is
  // recorded together with the change.
  const int32_t before = UndoCount();
  Ok(ZLNKFadeCommandEditor);
  EXPECT_EQ(fade->DestBrightness(), 75);
  EXPECT_EQ(UndoCount(), before + 2) << "one step for the opening";
}

TEST_F(ZLNKCommandEditorTest, AFlashsPeriodForAllSelectedAndItsTimesWithinTheDuration) {
  TZLNKFlashCommand* a = Flash(0);
  TZLNKFlashCommand* b = Flash(10 * kSecond);
  TZLNKFlashCommand* c = Flash(20 * kSecond);
  Select({a, b});
  // Kept to show later that b's fade-in is untouched, as only the period is ticked for the
  // selection.
  const int64_t fadeIn = b->EffectiveFadeIn();
  a->SetPeriod(8 * kSecond);  // longer than the duration
  // Brings the effective times up to date before the dialog opens: the 8 s period is cut to the
  // flash's 4 s, and that is what the dialog shows.
  a->UpdateEffectiveTimes();
  auto* dialog = Open<TForm_ZLNKFlashCommandEditor>(a);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().contains("Edit"), true);
  EXPECT_EQ(dialog->PageControl_Editor->tabText(1), "Flash-parameters");
  EXPECT_EQ(dialog->Period, 4 * kSecond);
  EXPECT_EQ(dialog->Edit_Period->text().toStdString(), dialog->FormatTime(4 * kSecond));

  // The dialog's own formatter writes the text, so the test does not depend on how times are
  // spelled.
  dialog->Edit_Period->setText(dialog->FormatTime(kSecond).c_str());
  dialog->Edit_PeriodExit();
  dialog->Edit_FadeIn->setText(dialog->FormatTime(9 * kSecond).c_str());
  dialog->Edit_FadeInExit();
  EXPECT_EQ(dialog->FadeIn, 4 * kSecond) << "limited to the duration";
  dialog->FadeIn = kSecond / 2;
  dialog->Brightness = 30;
  // With just this box ticked, the 1 s period goes to a and b, while the half-second fade-in and
  // the brightness of 30 go to a alone.
  dialog->CheckBox_Selected_Period->setChecked(true);
  const int32_t before = UndoCount();
  // Applied without OK, because the dialog has to stay open for the curve checks further down.
  ASSERT_TRUE(ZLNKFlashCommandEditor->ApplyToProject());
  EXPECT_EQ(a->EffectivePeriod(), kSecond);
  EXPECT_EQ(b->EffectivePeriod(), kSecond);
  EXPECT_NE(c->EffectivePeriod(), kSecond) << "not selected";
  EXPECT_EQ(a->EffectiveFadeIn(), kSecond / 2);
  EXPECT_EQ(b->EffectiveFadeIn(), fadeIn);
  EXPECT_EQ(a->DestBrightness(), 30);
  EXPECT_NE(b->DestBrightness(), 30);
  EXPECT_EQ(UndoCount(), before + 2);

  // The up and down curves: a typed missing name reverts, "browse" takes its choice as it is.
  const std::string up = File("FlashUp1.CRV");
  dialog->Edit_FlashUpCurve->setText(up.c_str());
  dialog->Edit_FlashUpCurveExit();
  dialog->Edit_FlashDownCurve->setText("nowhere.CRV");
  dialog->Edit_FlashDownCurveExit();
  EXPECT_EQ(dialog->UpCurveName, up);
  EXPECT_EQ(dialog->DownCurveName, "");
  // The file does not exist and is still taken, unlike the choice for the fade's curve, which is
  // checked. Both rules are pinned by these tests.
  SetCurveFileChooser([](QWidget*, std::string& name) {
    name = "unchecked.CRV";
    return true;
  });
  dialog->Button_BrowseFlashDownCurve->click();
  EXPECT_EQ(dialog->DownCurveName, "unchecked.CRV");
  EXPECT_EQ(dialog->CurveName, "") << "the fade curve stays";
}

TEST_F(ZLNKCommandEditorTest, TheBrowseButtonsOpenTheCurveEditorsDialog) {
  // No chooser is installed in this test, so the browse buttons go to the file dialog of this
  // curve editor, which must therefore exist before the first click.
  TFormCurveEditor curveEditor;
  const std::string fade = Curve("Browsed.CRV"), down = Curve("BrowsedDown.CRV");
  TZLNKFlashCommand* flash = Flash(0);
  auto* dialog = Open<TForm_ZLNKFlashCommandEditor>(flash);
  ASSERT_NE(dialog, nullptr);
  // The names are typed without an extension, while the flash must end up with the full paths
  // ending in .CRV, so the dialog has to complete them.
  const std::pair<QPushButton*, const char*> steps[] = {{dialog->Button_BrowseCurve, "Browsed"},
                                                        {dialog->Button_BrowseFlashDownCurve, "BrowsedDown"}};
  for (const auto& [button, typed] : steps) {
    // Armed before the click, because the click does not return until the modal dialog has closed.
    // The name is captured by an initialiser, as it is a structured binding.
    WhenModalShows<QFileDialog>([&, typed = typed](QFileDialog& shown) {
      EXPECT_EQ(&shown, curveEditor.OpenDialog_CRV_Files);
      EXPECT_EQ(shown.windowTitle(), "Open a curve...");
      // This is the object name of the line edit inside Qt's own file dialog; a native dialog
      // would have no such child.
      auto* name = shown.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      shown.setDirectory(QString::fromStdString(folder_.string()));
      // Selected first, so that typing replaces a name already in the field instead of adding to
      // it.
      name->selectAll();
      TypeText(name, typed);
      PressKey(name, Qt::Key_Return);
    });
    const TModalGuard guard;
    button->click();
    EXPECT_EQ(guard.Closed, 0);
  }
  Ok(ZLNKFlashCommandEditor);
  EXPECT_EQ(flash->Curve(), fade);
  EXPECT_EQ(flash->DownCurve(), down);
  // The curve is loaded as well as named, which is why the files come from Curve() and not File().
  EXPECT_NE(flash->CurveFile(), nullptr);
}

TEST_F(ZLNKCommandEditorTest, TheTransportsNewTrayAbsoluteAndRelativeModes) {
  auto* transport = Add<TZLNKTransportCommand>(0, 0, 0);
  transport->SetSlideNr(12);
  auto* dialog = Open<TForm_ZLNKTransportCommandEditor>(transport);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->Edit_Dauer->isEnabled());
  EXPECT_EQ(dialog->SpinEdit_SlideNr->value(), 12);
  EXPECT_TRUE(dialog->SpeedButton_Absolute_SlideNr->isChecked());

  dialog->SpeedButton_NewTray->click();
  EXPECT_FALSE(dialog->SpinEdit_SlideNr->isEnabled());
  EXPECT_FALSE(dialog->SpinEdit_SlideSteps->isEnabled());
  // New tray is held in the same field as the slide number, as 255. Going back to absolute gives
  // 250, the top of the range, and not the 12 from before.
  EXPECT_EQ(dialog->SlideNr, 255);
  dialog->SpeedButton_Absolute_SlideNr->click();
  EXPECT_FALSE(dialog->SpeedButton_NewTray->isChecked());
  EXPECT_EQ(dialog->SlideNr, 250);
  EXPECT_TRUE(dialog->SpinEdit_SlideNr->isEnabled());

  dialog->SpeedButton_Relative_SlideStep->click();
  EXPECT_TRUE(dialog->SpinEdit_SlideSteps->isEnabled());
  // Steps may be negative. The value reaches the dialog's field through the exit handler called
  // next.
  dialog->SpinEdit_SlideSteps->setValue(-3);
  dialog->SpinEdit_SlideStepsExit();
  ASSERT_TRUE(ZLNKTransportCommandEditor->ApplyToProject());
  EXPECT_TRUE(transport->IsRelative());
  EXPECT_EQ(transport->SlideSteps(), -3);
}

TEST_F(ZLNKCommandEditorTest, TheRS232GridItsBytesBeyondAndTheDelay) {
  std::vector<uint8_t> forty(40);
  // Each byte equals its position, so a cell tells which byte it shows: column 30 reads 30, and
  // column 16 reads 10 in hexadecimal.
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = uint8_t(i + 1);
  auto* rs232 = Add<TZLNKRS232Command>(0, 0, 0);
  rs232->SetData(forty, 0);
  auto* dialog = Open<TForm_ZLNKRS232CommandEditor>(rs232);
  ASSERT_NE(dialog, nullptr);
  // Column 0 holds the row titles, so byte n is in column n and 30 bytes need 31 columns. Row 0 is
  // the number, row 1 the character, row 2 the decimal value and row 3 the hexadecimal one.
  QTableWidget* grid = dialog->StringGrid_RS2332Data;
  EXPECT_EQ(grid->columnCount(), 31) << "the first 30 bytes";
  EXPECT_EQ(grid->item(0, 0)->text(), "No.");
  EXPECT_EQ(grid->item(2, 30)->text(), "30");
  EXPECT_EQ(grid->item(3, 16)->text(), "10");
  // The command's delay is 0 but the box shows 3. Applying must therefore write the delay only
  // after it was changed, or opening and confirming would alter the command.
  EXPECT_EQ(dialog->SpinEdit_RS232Delay->value(), 3);

  // Untouched, OK keeps bytes and delay (a stored 0 stays 0).
  EXPECT_FALSE(ZLNKRS232CommandEditor->ApplyToProject());
  EXPECT_EQ(rs232->RS232Data, forty);
  EXPECT_EQ(rs232->RS232Delay, 0);

  // A grid edit keeps bytes 31..40; a delay changed alone is applied.
  grid->item(2, 1)->setText("300");
  EXPECT_EQ(grid->item(2, 1)->text(), "255");
  EXPECT_EQ(grid->item(3, 1)->text(), "FF");
  ASSERT_TRUE(ZLNKRS232CommandEditor->ApplyToProject());
  std::vector<uint8_t> edited = forty;
  edited[0] = 255;
  // Compares all 40 bytes, so losing the ten that the grid does not show would fail here.
  EXPECT_EQ(rs232->RS232Data, edited);
  dialog->SpinEdit_RS232Delay->setValue(20);
  ASSERT_TRUE(ZLNKRS232CommandEditor->ApplyToProject());
  EXPECT_EQ(rs232->RS232Delay, 20);
  EXPECT_EQ(rs232->RS232Data, edited);
  Close();

  // On a short command: "A" in STR fills INT and HEX, moves on and adds a column; an empty
  // cell before the last column removes the last again; HEX is clamped to "FF".
  auto* shortOne = Add<TZLNKRS232Command>(0, 5 * kSecond, 0);
  shortOne->SetData({7}, 10);
  dialog = Open<TForm_ZLNKRS232CommandEditor>(shortOne);
  ASSERT_NE(dialog, nullptr);
  grid = dialog->StringGrid_RS2332Data;
  // Title column, the one byte, and an empty column for entering the next.
  EXPECT_EQ(grid->columnCount(), 3);
  // An empty cell can have no item, and item() would then return null; it is given one before its
  // text is set.
  grid->setItem(1, 2, new QTableWidgetItem);
  // The key handler called below moves on from the current cell, so that has to be the edited one.
  grid->setCurrentCell(1, 2);
  // Only the first character is kept: "A" is 65, or 41 in hexadecimal. Since this filled the last
  // column, a fourth is added for the next byte.
  grid->item(1, 2)->setText("AB");
  EXPECT_EQ(grid->item(1, 2)->text(), "A");
  EXPECT_EQ(grid->item(2, 2)->text(), "65");
  EXPECT_EQ(grid->item(3, 2)->text(), "41");
  EXPECT_EQ(grid->columnCount(), 4);
  dialog->StringGrid_RS2332DataKeyUp(Qt::Key_A);
  EXPECT_EQ(grid->currentColumn(), 3);
  grid->item(1, 2)->setText("");
  EXPECT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->item(2, 2)->text(), "");
  // 1ff is 511, above the byte range, so it ends as FF and 255.
  grid->item(3, 1)->setText("1ff");
  EXPECT_EQ(grid->item(3, 1)->text(), "FF");
  EXPECT_EQ(grid->item(2, 1)->text(), "255");
  ASSERT_TRUE(ZLNKRS232CommandEditor->ApplyToProject());
  // The empty entry column adds no byte, so the command is left with the single edited one.
  EXPECT_EQ(shortOne->RS232Data, std::vector<uint8_t>{255});
  EXPECT_EQ(shortOne->RS232Delay, 10);
}

TEST_F(ZLNKCommandEditorTest, TheInfraredCodesKeepACodeBeyondTheListAndProgrammingOpensTheDevice) {
  Bus().GetDevice(0).SetIRCommandDescription(5, "Power");
  auto* ir = Add<TZLNKIRCommand>(0, 0, 0);
  ir->IR_Command_ID = 5;
  auto* dialog = Open<TForm_ZLNKIRCommandEditor>(ir);
  ASSERT_NE(dialog, nullptr);
  QListWidget* list = dialog->ListBox_IR_Command_IDs;
  // One row per code from 0 to 63, so the row number is the code.
  ASSERT_EQ(list->count(), 64);
  EXPECT_EQ(list->item(5)->text(), "5  Power");
  EXPECT_EQ(list->item(6)->text(), "6  ( ? )");
  EXPECT_EQ(list->currentRow(), 5);

  // "Programming..." opens the device dialog on its infrared page at the code; the list
  // shows the descriptions after it.
  int shown = 0;
  // Runs while the button click below is still waiting in the modal dialog; without the click on
  // Exit it would not return. The new text for code 6 is set in here to show that the list is
  // refilled afterwards with its selection kept.
  ZLNKDeviceSettingsDLG->OnShown = [&](TForm_ZLNKDeviceSettingsDLG& form) {
    ++shown;
    EXPECT_EQ(form.PageControl_Main->currentIndex(), int(TForm_ZLNKDeviceSettingsDLG::pgIR));
    EXPECT_EQ(form.SpinEdit_IRCommandNumber->value(), 5);
    Bus().GetDevice(0).SetIRCommandDescription(6, "Mute");
    form.Button_Exit->click();
  };
  dialog->Button_IR_Adapter_Programing->click();
  // The hook refers to the local counter, so it is removed as soon as it has served.
  ZLNKDeviceSettingsDLG->OnShown = {};
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(list->item(6)->text(), "6  Mute");
  EXPECT_EQ(list->currentRow(), 5);

  list->setCurrentRow(9);
  ASSERT_TRUE(ZLNKIRCommandEditor->ApplyToProject());
  EXPECT_EQ(ir->IR_Command_ID, 9);
  Close();

  // 70 lies past the last row, 63, so no row is selected. OK must then leave the code as it is and
  // not store the -1 of the empty selection.
  ir->IR_Command_ID = 70;
  dialog = Open<TForm_ZLNKIRCommandEditor>(ir);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ListBox_IR_Command_IDs->currentRow(), -1);
  Ok(ZLNKIRCommandEditor);
  EXPECT_EQ(ir->IR_Command_ID, 70);
}

TEST_F(ZLNKCommandEditorTest, TheChooserRemembersItsTicksInvertAndNextRotate) {
  const struct {
    bool before[3];
    void (TForm_FlashCommandCurveSelectorDLG::*button)();
    bool after[3];
  } cases[] = {
      {{true, false, false}, &TForm_FlashCommandCurveSelectorDLG::Button_InvertClick, {false, true, true}},
      {{true, false, false}, &TForm_FlashCommandCurveSelectorDLG::Button_NextClick, {false, true, false}},
      {{false, true, true}, &TForm_FlashCommandCurveSelectorDLG::Button_NextClick, {true, false, true}},
  };
  // Next moves every tick one place on, from fade to up to down and back to fade: up and down
  // become down and fade. Each row uses a new form, so no case starts from another's ticks.
  for (const auto& c : cases) {
    TForm_FlashCommandCurveSelectorDLG form;
    form.CheckBox_FadeCurve->setChecked(c.before[0]);
    form.CheckBox_FlashUp->setChecked(c.before[1]);
    form.CheckBox_FlashDown->setChecked(c.before[2]);
    (form.*c.button)();
    EXPECT_EQ(form.CheckBox_FadeCurve->isChecked(), c.after[0]);
    EXPECT_EQ(form.CheckBox_FlashUp->isChecked(), c.after[1]);
    EXPECT_EQ(form.CheckBox_FlashDown->isChecked(), c.after[2]);
  }
  // Whatever closed it, the next opening shows the last ticks.
  Answer(false, true, false, false);
  EXPECT_EQ(FlashCommandCurveSelectorDLG->Execute("Select curves to set"), mrCancel);
  bool shown[3] = {};
  // Unlike Answer(), this hook reads the boxes before changing any, so it sees what the cancelled
  // opening left behind.
  FlashCommandCurveSelectorDLG->OnShown = [&](TForm_FlashCommandCurveSelectorDLG& form) {
    shown[0] = form.CheckBox_FadeCurve->isChecked();
    shown[1] = form.CheckBox_FlashUp->isChecked();
    shown[2] = form.CheckBox_FlashDown->isChecked();
    EXPECT_EQ(form.windowTitle(), "Select curves");
    form.Button_OK->click();
  };
  EXPECT_EQ(FlashCommandCurveSelectorDLG->Execute(""), mrOk);
  EXPECT_FALSE(shown[0]);
  EXPECT_TRUE(shown[1]);
  EXPECT_FALSE(shown[2]);
}

TEST_F(ZLNKCommandEditorTest, CurveFilesDroppedOnFadesAndFlashes) {
  const std::string crv = Curve("soft.crv"), other = Curve("Other.CRV");
  auto* fade = Add<TZLNKLampCommand>(0, 0, 4 * kSecond);
  fade->SetDestBrightness(100);
  TZLNKFlashCommand* a = Flash(10 * kSecond);
  TZLNKFlashCommand* b = Flash(20 * kSecond);
  auto* fade2 = Add<TZLNKLampCommand>(0, 30 * kSecond, 4 * kSecond);
  // The casts give the list one element type; a and b are flashes, fade2 is a plain fade.
  for (TZLNKLampCommand* lamp : {static_cast<TZLNKLampCommand*>(a), static_cast<TZLNKLampCommand*>(b), fade2})
    lamp->SetDestBrightness(100);

  // A wave file alone is refused; with a curve file beside it the curve is taken, in one step.
  EXPECT_FALSE(DragOver(fade, {"clip.WAV"}));
  EXPECT_TRUE(DragOver(fade, {"clip.wav", crv}));
  int32_t before = UndoCount();
  Drop(fade, {"clip.wav", crv});
  EXPECT_EQ(Curves(fade), "soft.crv|");
  EXPECT_GT(UndoCount(), before);

  // On an unselected flash only that flash changes; the chooser's ticks decide.
  Select({b, fade2});
  Answer(true, false, true);
  Drop(a, {other});
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(Curves(a), "Other.CRV||Other.CRV");
  EXPECT_EQ(Curves(b), "||");
  EXPECT_EQ(Curves(fade2), "|");

  // On a selected flash with "Flash-Up curve" alone: every selected flash its up curve, every
  // selected fade its curve, one question. Entering the track with curves keeps the selection.
  Select({a, b, fade2});
  bool entered = false;
  track_->DragOverFileList(track_, {crv}, On(b).x(), On(b).y(), 0, entered);
  EXPECT_TRUE(entered);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected() && fade2->IsSelected());
  Answer(false, true, false);
  before = UndoCount();
  Drop(b, {crv});
  EXPECT_EQ(asked_, 1);
  // Only the up curve is replaced; the fade and down curves from the drop before stay. fade2 takes
  // the file although the fade box was not ticked, since the ticks concern flashes.
  EXPECT_EQ(Curves(a), "Other.CRV|soft.crv|Other.CRV");
  EXPECT_EQ(Curves(b), "|soft.crv|");
  EXPECT_EQ(Curves(fade2), "soft.crv|");
  EXPECT_GT(UndoCount(), before);

  // Cancelled, each selected flash asks again (the one dropped on among them); the fades
  // take the curve.
  Answer(true, true, true, false);
  Drop(b, {other});
  // One question for the whole selection, then one each for a and b, makes three.
  EXPECT_EQ(asked_, 3);
  EXPECT_EQ(Curves(a), "Other.CRV|soft.crv|Other.CRV");
  EXPECT_EQ(Curves(b), "|soft.crv|");
  EXPECT_EQ(Curves(fade2), "Other.CRV|");

  // Locked: nothing is accepted or changed.
  project_->SetEditPassword(SilentLockMarker);
  control_->SetEditMode(EditModeLocked);
  // Stops here if the lock did not take hold, as the checks below would then say nothing about a
  // locked project.
  ASSERT_EQ(control_->GetEditMode(), EditModeLocked);
  before = UndoCount();
  EXPECT_FALSE(DragOver(fade, {other}));
  // Dropped despite the refusal above, to show that the drop handler checks the lock itself.
  Drop(fade, {other});
  EXPECT_EQ(Curves(fade), "soft.crv|");
  EXPECT_EQ(UndoCount(), before);
}

// The drags as their windows build them: the explorer's list from its selected rows, the
// curve editor from its active curve; sent to the track as drag events.
TEST_F(ZLNKCommandEditorTest, DragsFromTheExplorerListAndTheCurveEditorReachFadesAndFlashes) {
  // Both files must exist before the list browses to the folder, or they would have no rows to
  // select.
  Curve("Listed.CRV");
  File("clip.wav");
  auto* fade = Add<TZLNKLampCommand>(0, 0, 4 * kSecond);
  TZLNKFlashCommand* flash = Flash(10 * kSecond);
  fade->SetDestBrightness(100);
  flash->SetDestBrightness(100);

  TKELVirtualExplorerListviewWithThumbs list(nullptr, nullptr, false);
  ASSERT_TRUE(list.BrowseTo(folder_.string()));
  QListView* view = list.ListControl();
  // Builds the drag the way the view does, from its selected rows. The model hands over a new
  // object, which the returned pointer owns. A missing row is reported with EXPECT, since ASSERT
  // cannot be used in a lambda that returns a value.
  const auto dragOf = [&](std::initializer_list<const char*> names) {
    view->selectionModel()->clear();
    for (const char* name : names) {
      const int row = list.IndexOfPath((folder_ / name).string());
      EXPECT_GE(row, 0) << name;
      view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }
    return std::unique_ptr<QMimeData>(view->model()->mimeData(view->selectionModel()->selectedIndexes()));
  };
  const auto wave = dragOf({"clip.wav"});
  EXPECT_FALSE(DragEnter(track_, On(fade), wave.get()));
  const auto both = dragOf({"clip.wav", "Listed.CRV"});
  EXPECT_TRUE(DragEnter(track_, On(fade), both.get()));
  EXPECT_TRUE(DragMove(track_, On(fade), both.get()));
  // Named with its class because the fixture's own Drop() takes a lamp and a file list and hides
  // this one.
  EXPECT_TRUE(EditingTimelineTest::Drop(track_, On(fade), both.get()));
  EXPECT_EQ(Curves(fade), "Listed.CRV|");

  TFormCurveEditor editor;
  // With no curve open there is nothing to drag, and the result is null.
  EXPECT_EQ(editor.CurveDragData(), nullptr);
  TCurve* drawn = GlobalCurveManager->OpenCurve(Curve("drawn.crv"));
  ASSERT_NE(editor.OpenCurveSheet(drawn->GetFileName(), drawn), nullptr);
  // Lets pending events run before the editor is asked for its active curve.
  QCoreApplication::processEvents();
  const std::unique_ptr<QMimeData> data(editor.CurveDragData());
  ASSERT_NE(data, nullptr);
  Answer(false, true, true);
  EXPECT_TRUE(DragEnter(track_, On(flash), data.get()));
  EXPECT_TRUE(EditingTimelineTest::Drop(track_, On(flash), data.get()));
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(Curves(flash), "|drawn.crv|drawn.crv");
}

TEST_F(ZLNKCommandEditorTest, RemoveCurvesAsksOnceForFlashesAndACancelRemovesNothing) {
  const std::string crv = Curve("soft.crv");
  auto* fade = Add<TZLNKLampCommand>(0, 0, 4 * kSecond);
  TZLNKFlashCommand* a = Flash(10 * kSecond);
  TZLNKFlashCommand* b = Flash(20 * kSecond);
  for (TZLNKLampCommand* lamp : {static_cast<TZLNKLampCommand*>(fade), static_cast<TZLNKLampCommand*>(a),
                                 static_cast<TZLNKLampCommand*>(b)})
    lamp->SetCurveFile(crv);
  for (TZLNKFlashCommand* f : {a, b}) {
    f->SetUpCurveFile(crv);
    f->SetDownCurveFile(crv);
  }

  // Popups: the lamp's entry is enabled for a lamp with a curve; RS-232 takes the relay's.
  Store().SetFocusedCommand(fade);
  QMenu* lampMenu = ZLNKCommandPopupMenu(*fade);
  EXPECT_EQ(lampMenu->objectName(), "PopupMenu_ZLNKDeviceLampCommand");
  QAction* remove = lampMenu->findChild<QAction*>("MI_PFLCommand_SelectedRemoveCurve");
  ASSERT_NE(remove, nullptr);
  // The menu is not really opened; emitting the signal runs the code that enables or disables its
  // entries.
  emit lampMenu->aboutToShow();
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(ZLNKCommandPopupMenu(*a)->objectName(), "PopupMenu_ZLNKDeviceFlashCommand");
  EXPECT_EQ(ZLNKCommandPopupMenu(*Add<TZLNKRS232Command>(0, 40 * kSecond, 0))->objectName(),
            "PopupMenu_ZLNKDeviceRelaisCommand");

  Select({fade, a, b});
  int32_t before = UndoCount();
  // The cancel must also spare the fade, which needs no question of its own. This differs from a
  // cancelled drop, where the selected fades still take the curve.
  Answer(true, false, true, false);
  RemoveCurvesOfSelectedCommands(control_);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(Curves(fade), "soft.crv|");
  EXPECT_EQ(Curves(a), "soft.crv|soft.crv|soft.crv");
  EXPECT_EQ(UndoCount(), before) << "a cancel records nothing";

  // Fade and down are ticked, so each flash keeps just its up curve.
  Answer(true, false, true);
  RemoveCurvesOfSelectedCommands(control_);
  EXPECT_EQ(asked_, 1) << "one question for both flashes";
  EXPECT_EQ(Curves(fade), "|");
  EXPECT_EQ(Curves(a), "|soft.crv|");
  EXPECT_EQ(Curves(b), "|soft.crv|");
  EXPECT_GT(UndoCount(), before);
  emit lampMenu->aboutToShow();
  EXPECT_FALSE(remove->isEnabled());

  // Fades alone lose their curve unasked.
  fade->SetCurveFile(crv);
  Select({fade});
  // Installed although no question is expected: if one came up it would be answered and counted,
  // instead of leaving the test waiting.
  Answer(true, true, true);
  RemoveCurvesOfSelectedCommands(control_);
  EXPECT_EQ(asked_, 0);
  EXPECT_EQ(Curves(fade), "|");
}

}  // namespace
