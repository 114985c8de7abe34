// The wave editor window offscreen on the null and WAV-file devices: sheets, the streams
// stopped before sheets close and samples change, the clipboard, zoom and range commands.
#include "audio/forms/Form_WaveEditor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTabWidget>
#include <array>
#include <climits>
#include <fstream>
#include <memory>

#include "audio/AudioTestSupport.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/SoundTestClock.h"
#include "audio/WaveStreamTestSupport.h"
#include "audio/WaveDatei.h"
#include "audio/forms/WaveEditControl.h"
#include "audio/forms/WaveEditor_Properties_DLG.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "ui/KEL_Components.h"
#include "platform/PlatformTime.h"
#include "support/ExplorerListPeers.h"

namespace {

using namespace audiotest;
using namespace std::chrono_literals;

// Runs the wave editor window on test devices with a manual sound clock and a time source the
// tests advance themselves. The tests open sheets on small generated files, set a range or
// locator, run a command and read the result from the control, the stream or the file on disk.
// Step ties the parts together: it plays a period, handles the queued events, advances the tick
// and runs the idle update. SetUp and TearDown keep a strict order, because the editor uses the
// devices, the file manager and the time source for as long as it exists.
std::atomic<uint32_t> gEditorWindowTick{100000};
uint32_t EditorWindowTick() { return gEditorWindowTick.load(); }

class WaveEditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ProgramClosing is shared by the whole process, so its value is kept here and put back in
    // TearDown.
    savedClosing_ = ProgramClosing.load();
    ProgramClosing = false;
    // The time source and the devices are in place before the editor is built, so it does not
    // start on real time.
    platform::SetTimeSourceForTests(&EditorWindowTick);
    devices = std::make_unique<TWaveStreamDevices>(clock, folder.File("output.wav"), folder.File("input.wav"));
    SetWaveClipboardFileName(folder.File("clipboard.wav").string());
    editor = std::make_unique<TFormWaveEditor>(nullptr, &files);
    editor->Stream().Player().SetDevID(0);
    editor->Stream().Recorder().SetDevID(1);
    editor->resize(900, 400);
    editor->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The editor goes first, while the devices, the file manager and the test time source it works
    // with still exist.
    editor.reset();
    devices.reset();
    platform::SetTimeSourceForTests(nullptr);
    ProgramClosing = savedClosing_;
  }
  // Writes a ramp of the given length into the test folder and returns its path. The ramp lets a
  // test tell from a sample's value which frame it came from.
  std::string Make(const std::string& name, int32_t frames, int channels = 2) {
    TWaveContent w;
    w.channels = uint16_t(channels);
    w.samples = Ramp(frames, channels);
    return WriteWave(folder.File(name), w).string();
  }
  // The control comes from ActiveControl and not from OpenFileSheet, which returns null when the
  // file already has a sheet and is merely activated.
  TWaveEditControl& OpenSheet(const std::string& file) {
    editor->OpenFileSheet(file);
    TWaveEditControl* c = editor->ActiveControl();
    EXPECT_NE(c, nullptr);
    return *c;
  }
  // Events raised by the played period are handled before the idle update looks at the streams.
  // Step(5) moves the tick on by 50. A failed ASSERT here leaves Step, not the calling test.
  void Step(int periods) {
    for (int i = 0; i < periods; ++i) {
      ASSERT_TRUE(devices->PlayPeriod());
      QApplication::processEvents();
      gEditorWindowTick += 10;
      editor->IdleUpdate(nullptr, gEditorWindowTick);
    }
  }
  // Reads interleaved 16-bit stereo at 4 bytes a frame, so 3 frames are 12 bytes and 6 values,
  // with the left sample of frame k at index 2k. The vector shrinks to the frames really read, and
  // a negative result gives an empty one.
  std::vector<int16_t> Frames(const std::string& file, int32_t from, int32_t count) {
    TWaveDatei f(nullptr);
    f.Open(file);
    std::vector<int16_t> out(size_t(count) * 2);
    out.resize(size_t(std::max(0, f.ReadFrames(from, count, count * 4, out.data()))) * 2);
    return out;
  }

  TAudioTestFolder folder;
  std::shared_ptr<TManualSoundClock> clock = std::make_shared<TManualSoundClock>();
  std::unique_ptr<TWaveStreamDevices> devices;
  // The editor gets a pointer to this manager, so the manager has to outlive it; TearDown resets
  // the editor before the members are destroyed.
  TGlobalWaveDateiManager files;
  std::unique_ptr<TFormWaveEditor> editor;
  bool savedClosing_ = true;
};

TEST_F(WaveEditorWindowTest, EachFileGetsOneSheetShowingTheWholeFile) {
  const std::string a = Make("a.wav", 10000);
  TWaveEditControl& c = OpenSheet(a);
  EXPECT_EQ(c.GetSampleBereich(), 10000);
  EXPECT_EQ(c.GetColorBereich(), TFormWaveEditor::ColorSheetBereich);
  EXPECT_EQ(editor->OpenFileSheet(a), nullptr) << "a second open only activates";
  EXPECT_EQ(editor->GetSheetCount(), 1);
  OpenSheet(Make("b.wav", 500));
  EXPECT_EQ(editor->GetSheetCount(), 2);
}

TEST_F(WaveEditorWindowTest, AFileThatWillNotOpenIsNotOverwritten) {
  const std::string bad = folder.File("24bit.wav").string();
  TWaveContent w;
  w.bits = 24;
  w.samples = Ramp(100, 2);
  WriteWave(bad, w);
  // The whole content is compared, so a fallback that created a new file under this name after the
  // failed open would show up.
  const std::string before = ReadAll(bad);
  editor->OpenFileSheet(bad);
  EXPECT_EQ(ReadAll(bad), before);
}

TEST_F(WaveEditorWindowTest, ClosingAPlayingSheetStopsThePlayerFirst) {
  TWaveEditControl& c = OpenSheet(Make("a.wav", 44100));
  (void)c;
  editor->StartClick();
  Step(5);
  ASSERT_EQ(editor->Stream().Player().GetStatus(), msPlaying);
  EXPECT_TRUE(editor->CloseActiveSheet());
  EXPECT_NE(editor->Stream().Player().GetStatus(), msPlaying);
  EXPECT_EQ(editor->Stream().ActiveFile(), nullptr);
  // More periods after the close show that neither the device nor the idle update still works on
  // the closed file.
  Step(5);
}

TEST_F(WaveEditorWindowTest, CloseAllKeepsTheSheetAFileInUseHas) {
  const std::string used = Make("used.wav", 1000);
  OpenSheet(Make("a.wav", 1000));
  TWaveEditControl& u = OpenSheet(used);
  OpenSheet(Make("b.wav", 1000));
  // The pointer serves as a mere token in the file's user list: it is the control's address under
  // another type and must not be dereferenced.
  auto* command = reinterpret_cast<TCustomCommand*>(&u);  // a user; never called
  u.WaveDatei()->AddUser(command);
  editor->StartClick();
  editor->CloseAll();
  // Three sheets were open and the last one active; the two without a user close, and the used one
  // becomes the active sheet.
  EXPECT_EQ(editor->GetSheetCount(), 1);
  EXPECT_EQ(editor->ActiveControl(), &u);
  // The token is taken out again before teardown, so the file is no longer held by a user that
  // does not exist.
  u.WaveDatei()->RemoveUser(command);
}

TEST_F(WaveEditorWindowTest, ADeleteWhileRecordingStopsTheRecorderFirst) {
  WriteWave(folder.File("input.wav"), [] {
    TWaveContent w;
    // One input of 44100 frames, which also sets the upper bound of the last check.
    w.samples = Ramp(44100, 2);
    return w;
  }());
  TWaveEditControl& c = OpenSheet(Make("a.wav", 20000));
  editor->SetRecordMode(true);
  c.SetLocator(20000);
  editor->StartClick();
  Step(20);
  ASSERT_EQ(editor->Stream().Recorder().GetStatus(), msRecording);
  c.SetMarkedSampleStart(1000);
  c.SetMarkedSampleStop(5000);
  // Message boxes are answered from this field, so the answer has to be set before the command
  // that asks.
  folder.dialogs.messageAnswer = IDOK;
  editor->Delete();
  EXPECT_NE(editor->Stream().Recorder().GetStatus(), msRecording);
  Step(5);
  // Appending the whole input without deleting would give 20000 + 44100 = 64100 frames. Stopping
  // early and removing the marked 4000 must leave fewer.
  EXPECT_LT(c.GetSampleCount(), 20000 + 44100);
}

TEST_F(WaveEditorWindowTest, CopyAndPasteInsertRoundTripOnRealFiles) {
  const std::string a = Make("a.wav", 10000);
  const std::string b = Make("b.wav", 3000);
  TWaveEditControl& ca = OpenSheet(a);
  ca.SetMarkedSampleStart(1000);
  ca.SetMarkedSampleStop(2000);
  editor->Copy();
  TWaveEditControl& cb = OpenSheet(b);
  cb.SetLocator(500);
  folder.dialogs.messageAnswer = IDYES;
  editor->Paste(TFormWaveEditor::pkInsert);
  // The pasted length is taken from the range marked after the paste, as it may be somewhat more
  // than the 1000 frames copied.
  const int64_t pasted = cb.GetMarkedSampleStop() - cb.GetMarkedSampleStart();
  EXPECT_GE(pasted, 1000);
  EXPECT_EQ(cb.GetSampleCount(), 3000 + pasted);
  // The sheets are closed first, so the file is read back from disk after the editor has let go of
  // it.
  editor->CloseAll();
  const std::vector<int16_t> got = Frames(b, 500, 3);
  ASSERT_EQ(got.size(), 6u);
  // In the ramp the left sample equals the frame number here: pasted frame 0 was frame 1000 and
  // holds 1000, and index 2 is the left sample of the next frame, 1001.
  EXPECT_EQ(got[0], 1000);
  EXPECT_EQ(got[2], 1001);
  // The frame once at 500 moves behind the insert. With 1000 frames pasted it would stand at 1500,
  // still holding 500.
  EXPECT_EQ(Frames(b, 500 + int32_t(pasted), 1)[0], 500) << "the old frames follow the pasted ones";
}

TEST_F(WaveEditorWindowTest, ACopyInTheClipboardsOwnSheetLeavesItByteIdentical) {
  const std::string clip = GetWaveClipboardFileName();
  // This is the same path SetUp gave to the clipboard, so the sheet opened below shows the
  // clipboard file itself. Copying from it would make one file both source and target.
  Make("clipboard.wav", 5000);
  const std::string before = ReadAll(clip);
  TWaveEditControl& c = OpenSheet(clip);
  c.SetMarkedSampleStart(100);
  c.SetMarkedSampleStop(900);
  editor->Copy();
  editor->Cut();
  // Copy and Cut are each refused with a message of their own. The rfind from position 0 tests
  // that the text starts with "WARNING|".
  ASSERT_EQ(folder.dialogs.messages.size(), 2u);
  EXPECT_EQ(folder.dialogs.messages[0].rfind("WARNING|", 0), 0u);
  // Even with Yes as the standing answer the mix must leave the file alone, in length and in
  // bytes.
  folder.dialogs.messageAnswer = IDYES;
  editor->Paste(TFormWaveEditor::pkMix);
  EXPECT_EQ(c.GetSampleCount(), 5000);
  editor->CloseAll();
  EXPECT_EQ(ReadAll(clip), before);
}

TEST_F(WaveEditorWindowTest, ZoomAndRangeCommands) {
  TWaveEditControl& c = OpenSheet(Make("a.wav", 100000));
  c.SetSampleBereich(10);
  editor->ZoomIn();
  EXPECT_EQ(c.GetSampleBereich(), 10) << "the view's smallest window";

  c.SetMarkedSampleStart(10000);
  c.SetMarkedSampleStop(17000);
  editor->ZoomToArea();
  // The 7000 marked frames are to fill 70 % of the view: 7000 / 0.7 = 10000. The other 3000 are
  // split evenly, so the left edge is 10000 - 1500 = 8500.
  EXPECT_EQ(c.GetSampleBereich(), 10000);
  EXPECT_EQ(c.GetSamplePos_links(), 8500) << "the range fills the middle 70 %";

  editor->Unmark();
  EXPECT_FALSE(c.HasMarkedRange());
  c.SetLocator(40000);
  // With no range marked, setting the start at 40000 takes the end of the file, 100000, as the
  // stop.
  editor->AreaStartToLocator();
  EXPECT_EQ(c.GetMarkedSampleStart(), 40000);
  EXPECT_EQ(c.GetMarkedSampleStop(), 100000);
  editor->MarkAll();
  EXPECT_EQ(c.GetMarkedSampleStart(), 0);
  EXPECT_EQ(c.GetMarkedSampleStop(), 100000);
  editor->ZoomAll();
  EXPECT_EQ(c.GetSampleBereich(), 100000);
}

// The waveform of a range as the cache gives it: the largest left peak of each of 20 columns.
int32_t LargestPeak(TWaveDatei& file, int64_t from, int64_t to) {
  std::array<TWavePeakRecord, 20> peaks{};
  // GetPeaks takes positions multiplied by 10000, the end before the start, and the index of the
  // last column: 19 for 20 columns.
  file.GetPeaks(peaks.data(), 0, to * 10000, from * 10000, int32_t(peaks.size()) - 1);
  // Starting from 0 means a result of 0 says that no column has a positive left peak, as in
  // silence.
  int32_t largest = 0;
  for (const TWavePeakRecord& p : peaks) largest = std::max<int32_t>(largest, p.MaxL);
  return largest;
}

TEST_F(WaveEditorWindowTest, AreaGraphicRefreshRedrawsTheMarkedRangeFromTheFile) {
  const std::string name = Make("a.wav", 100000);
  TWaveEditControl& c = OpenSheet(name);
  // Another program silences two stretches of the file behind the editor's back.
  {
    // Opening for both reading and writing keeps the existing content; writing alone would
    // truncate the file.
    std::fstream raw(name, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros(20000 * 4, 0);
    for (const int64_t at : {20000, 60000}) {
      // The samples start after a 44-byte header with 4 bytes a frame, so frame 20000 lies at byte
      // 44 + 80000 = 80044.
      raw.seekp(44 + at * 4);
      raw.write(zeros.data(), std::streamsize(zeros.size()));
    }
  }
  TWaveDatei& file = *c.WaveDatei();
  // The range stays 1000 frames inside the silenced stretch of 20000 to 40000, so a column at its
  // edge cannot bring in loud neighbours.
  ASSERT_GT(LargestPeak(file, 21000, 39000), 0) << "the cache still shows the old samples";
  QMenu* area = nullptr;
  for (QAction* entry : editor->PopupMenu()->actions())
    if (entry->menu() && entry->text() == "Area") area = entry->menu();
  ASSERT_NE(area, nullptr);
  QAction* refresh = nullptr;
  for (QAction* entry : area->actions())
    if (entry->text() == "Graphic refresh") refresh = entry;
  ASSERT_NE(refresh, nullptr);
  // The entries are enabled or disabled as the menu is about to show. Sending the signal by hand
  // runs that update without opening a popup.
  emit editor->PopupMenu()->aboutToShow();
  EXPECT_FALSE(refresh->isEnabled()) << "no range marked";
  c.SetMarkedSampleStop(40000);
  c.SetMarkedSampleStart(20000);
  emit editor->PopupMenu()->aboutToShow();
  ASSERT_TRUE(refresh->isEnabled());
  refresh->trigger();
  EXPECT_EQ(LargestPeak(file, 21000, 39000), 0) << "the marked range is drawn from the file";
  // Frames 60000 to 80000 are silent on disk too, but were not marked. Their old peaks prove that
  // the refresh reads the marked range and not the whole file.
  EXPECT_GT(LargestPeak(file, 61000, 79000), 0) << "outside it the cache is left as it was";
  // This stretch was not silenced, so a zero here would mean the refresh had wiped peaks beside
  // the range.
  EXPECT_GT(LargestPeak(file, 1000, 19000), 0);
}

TEST_F(WaveEditorWindowTest, TheKeyBesideTheLeftShiftZoomsWhereverItLies) {
  TWaveEditControl& c = OpenSheet(Make("a.wav", 100000));
  c.SetSampleBereich(10000);
  // On a German layout the key types "<"; the physical key is what counts.
  QKeyEvent in(QEvent::KeyPress, Qt::Key_Less, Qt::NoModifier, 94, 0, 0, "<");
  // The event carries 94 as its native scan code. Zooming in multiplies the view by 0.8: 10000
  // becomes 8000.
  QApplication::sendEvent(editor.get(), &in);
  EXPECT_EQ(c.GetSampleBereich(), 8000);
  QKeyEvent out(QEvent::KeyPress, Qt::Key_Greater, Qt::ShiftModifier, 94, 0, 0, ">");
  QApplication::sendEvent(editor.get(), &out);
  // With Shift the same key zooms out by 1.2, so 8000 becomes 9600 and an in followed by an out
  // does not return to 10000.
  EXPECT_EQ(c.GetSampleBereich(), 9600);
  // Same key value, text and modifiers as the first event, but scan code 50, so a check on the
  // character would wrongly zoom here.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_Less, Qt::NoModifier, 50, 0, 0, "<");
  QApplication::sendEvent(editor.get(), &other);
  EXPECT_EQ(c.GetSampleBereich(), 9600) << "another key typing the same character";
}

TEST_F(WaveEditorWindowTest, SettingsRestoreTheBlockCounts) {
  editor->Stream().Player().SetBlockAnzahl(7);
  editor->Stream().Recorder().SetBlockAnzahl(12);
  editor->SetPlayMode(TWaveEditorStream::pmLoop);
  editor->SaveSettings();
  // The old window is destroyed before the new one is built, so the values can reach it through
  // the saved settings alone.
  editor.reset();
  editor = std::make_unique<TFormWaveEditor>(nullptr, &files);
  EXPECT_EQ(editor->Stream().Player().GetBlockAnzahl(), 7);
  EXPECT_EQ(editor->Stream().Recorder().GetBlockAnzahl(), 12);
  EXPECT_EQ(editor->Stream().GetPlayMode(), TWaveEditorStream::pmLoop);
}

// The explorer's list and the media player as the editor asks them.
class TWavePeers : public TExplorerListPeers {
 public:
  bool MediaPlayerSyncDown() override { return syncDown; }
  bool MediaPlayerPlaying() override { return playing; }
  // Playing and stopping change the state the editor can ask for and count the calls, so a test
  // can also see a call made once too often.
  void MediaPlayerPlay() override { playing = true, ++plays; }
  void MediaPlayerStop() override { playing = false, ++stops; }

  bool syncDown = false, playing = false;
  int plays = 0, stops = 0;
};

TEST_F(WaveEditorWindowTest, OpenReopenDropsAndExplorerDragsGiveSheets) {
  const std::string a = Make("a.wav", 1000);
  std::string chosen = a;
  // Stands in for running the dialog: it picks the file named in chosen and returns true for
  // accepted. The same hook answers the missing-file search below.
  editor->RunOpenDialog = [&](TKELOpenDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Open a wave file...");
    dialog.SetFileName(chosen);
    return true;
  };
  editor->OpenOrNew();
  ASSERT_EQ(editor->GetSheetCount(), 1);
  EXPECT_EQ(editor->SelectMissingFile(folder.File("").string(), "gone.wav"), a) << "the missing-file search asks here";
  editor->Reopen();
  ASSERT_EQ(editor->GetSheetCount(), 1);
  EXPECT_EQ(editor->ActiveControl()->GetDateiName(), a);
  EXPECT_EQ(editor->OpenDialog().GetFileName(), a) << "the dialog's name follows the opened file";

  const std::string b = Make("b.wav", 500);
  // The capital extension checks that dropped names are recognised as wave files whatever their
  // case.
  const std::string c = Make("c.WAV", 500);
  editor->FilesDropped({b, folder.File("d.mp3").string()}, {});
  EXPECT_EQ(editor->GetSheetCount(), 1) << "a list with another file opens none";
  editor->FilesDropped({b, c}, {});
  EXPECT_EQ(editor->GetSheetCount(), 3);

  TWavePeers peers;
  // Declared after peers, so it is destroyed first and peers outlives its installation.
  TInstalledPeers installed(&peers);
  QObject elsewhere;
  peers.selected = {folder.File("notes.txt").string()};
  EXPECT_FALSE(editor->AcceptsExplorerDrag(&peers.explorerList)) << "no wave file selected";
  // The selection now holds notes.txt and one wave file. Unlike the dropped list above, a mixed
  // explorer selection is accepted, and its one wave file takes the count from 3 to 4.
  peers.selected.push_back(Make("e.wav", 500));
  EXPECT_TRUE(editor->AcceptsExplorerDrag(&peers.explorerList));
  EXPECT_FALSE(editor->AcceptsExplorerDrag(&elsewhere));
  EXPECT_TRUE(editor->DropExplorerFiles(&peers.explorerList));
  EXPECT_EQ(editor->GetSheetCount(), 4);
}

TEST_F(WaveEditorWindowTest, TheSettingsDialogShowsTheFileAndAppliesWhileMonitoring) {
  EXPECT_FALSE(TWaveEditor_PropertiesDialog(nullptr).Execute());
  ASSERT_NE(editor->SettingsAction(), nullptr);
  EXPECT_EQ(editor->SettingsAction()->text().toStdString(), "Settings...");
  {
    TForm_WaveEditor_PropertiesDialog form(*editor);
    EXPECT_FALSE(form.PageControl->isTabVisible(0)) << "no file page without a sheet";
  }
  TWaveEditControl& c = OpenSheet(Make("mono.wav", 1000, 1));
  editor->SetRecordMode(true);
  // Pausing in record mode starts monitoring: the recorder is open and reports msPaused, so Apply
  // meets a device in use.
  editor->PauseClick();
  Step(2);
  ASSERT_EQ(editor->Stream().Recorder().GetStatus(), msPaused);

  TForm_WaveEditor_PropertiesDialog form(*editor);
  EXPECT_TRUE(form.PageControl->isTabVisible(0));
  EXPECT_EQ(form.Memo_Channels->text().toStdString(), "MONO");
  EXPECT_EQ(form.Memo_LengthSamples->text().toStdString(), FormatInt64Dotted8(1000));
  EXPECT_EQ(form.Memo_FileName->text().toStdString(), c.GetDateiName());
  EXPECT_EQ(form.SpinEdit_NumInputBuffers->value(), editor->Stream().Recorder().GetBlockAnzahl());
  EXPECT_EQ(form.SpinEdit_WaveRecorderDevID->value(), 1);
  // A value of 0 milliseconds hands the block size over to the other spin edit; 200 takes it back
  // and disables that edit.
  form.SpinEdit_InputBufferSizeMS->setValue(0);
  EXPECT_TRUE(form.SpinEdit_InputBufferSize->isEnabled());
  form.SpinEdit_InputBufferSizeMS->setValue(200);
  EXPECT_FALSE(form.SpinEdit_InputBufferSize->isEnabled()) << "milliseconds rule the size";
  form.SpinEdit_NumInputBuffers->setValue(5);
  form.SpinEdit_NumOutputBuffers->setValue(4);
  form.CheckBox_Show_VerticalZoom->setChecked(false);
  const std::string clipboard = folder.File("other_clipboard.wav").string();
  form.Edit_ClipboardFile->setText(QString::fromStdString(clipboard));
  form.Apply();
  // Apply has to close the monitoring recorder before new block counts and sizes can take effect;
  // a further PauseClick opens it again.
  EXPECT_EQ(editor->Stream().Recorder().GetStatus(), msClosed);
  EXPECT_EQ(editor->Stream().Recorder().GetBlockAnzahl(), 5);
  EXPECT_EQ(editor->Stream().Recorder().GetBlockSizeMS(), 200);
  EXPECT_EQ(editor->Stream().Player().GetBlockAnzahl(), 4);
  EXPECT_FALSE(editor->VerticalZoomVisible());
  EXPECT_EQ(GetWaveClipboardFileName(), clipboard);
  editor->PauseClick();
  Step(2);
  EXPECT_EQ(editor->Stream().Recorder().GetStatus(), msPaused) << "monitoring again on the new blocks";
}

TEST_F(WaveEditorWindowTest, TimeEditsAndTheVerticalZoomBar) {
  TWaveEditControl& c = OpenSheet(Make("a.wav", 100000));
  const uint8_t savedFormat = TimeFormat.load();
  // With format 0 the edits take plain sample numbers, so "100" means sample 100. The setting is
  // global and is put back after the time edits are checked.
  TimeFormat = 0;
  c.SetLocator(1234);
  EXPECT_EQ(editor->TimeEdit(TFormWaveEditor::teLocator)->text().toStdString(),
            FormatSamplePosition(44100, 0, true, 1234));
  struct TCase {
    TFormWaveEditor::TTimeEdit edit;
    const char* text;
  };
  // The order matters: the locator is first set to 300, then gets a text that cannot be read. It
  // must stay at 300, and the edit must show 300 again.
  for (const TCase& t : {TCase{TFormWaveEditor::teAreaStart, "100"}, TCase{TFormWaveEditor::teAreaEnd, "500"},
                         TCase{TFormWaveEditor::teBereich, "2000"}, TCase{TFormWaveEditor::teLocator, "300"},
                         TCase{TFormWaveEditor::teLocator, "no time"}}) {
    editor->TimeEdit(t.edit)->setText(t.text);
    editor->TimeEditExit(t.edit);
  }
  EXPECT_EQ(c.GetMarkedSampleStart(), 100);
  EXPECT_EQ(c.GetMarkedSampleStop(), 500);
  EXPECT_EQ(c.GetSampleBereich(), 2000);
  EXPECT_EQ(c.GetLocator(), 300) << "a text that is no time changes nothing";
  EXPECT_EQ(editor->TimeEdit(TFormWaveEditor::teLocator)->text().toStdString(), FormatSamplePosition(44100, 0, true, 300));
  TimeFormat = savedFormat;

  QScrollBar* bar = editor->VerticalZoomBar();
  EXPECT_EQ(bar->maximum(), c.FitToTrackZoom());
  EXPECT_EQ(c.GetVerticalZoom(), c.FitToTrackZoom()) << "a new sheet shows normal";
  editor->VerticalZoom_Maximum();
  // Smaller values mean a taller waveform: 1 is the largest zoom, and the bar's maximum is the
  // normal view.
  EXPECT_EQ(c.GetVerticalZoom(), 1);
  bar->setValue(bar->maximum() / 2);
  EXPECT_EQ(c.GetVerticalZoom(), bar->maximum() / 2);
  editor->VerticalZoom_Normal();
  EXPECT_EQ(c.GetVerticalZoom(), bar->maximum());
}

TEST_F(WaveEditorWindowTest, TheDropDownToolBarsRunTheirCommandsAndNeedARangeWhereTheySay) {
  TWaveEditControl& c = OpenSheet(Make("a.wav", 100000));
  const auto action = [&](const char* name) {
    auto* a = editor->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  };
  // The idle update refreshes the enabled state of the buttons, so a step comes before each check
  // of it.
  Step(1);
  EXPECT_FALSE(action("SpeedButton_Zoom_Bereich")->isEnabled()) << "no range";
  action("SpeedButton_1s")->trigger();
  // One second at 44100 frames a second.
  EXPECT_EQ(c.GetSampleBereich(), 44100);
  c.SetLocator(5000);
  action("SpeedButton_BereichAnfang_Locator")->trigger();
  EXPECT_EQ(c.GetMarkedSampleStart(), 5000);
  EXPECT_EQ(c.GetMarkedSampleStop(), 100000) << "without a range to the end of the file";
  Step(1);
  EXPECT_TRUE(action("SpeedButton_Zoom_Bereich")->isEnabled());
  action("SpeedButton_Ende")->trigger();
  EXPECT_EQ(c.GetLocator(), 100000);

  ToolsWindowsLocked = true;
  // The lock is a global flag that the window notices in its idle update, so a step is needed
  // after setting it and again after clearing it.
  Step(1);
  auto* content = editor->findChild<QWidget*>("Panel_BaseContent");
  ASSERT_NE(content, nullptr);
  EXPECT_FALSE(content->isEnabled()) << "the main window's tool-window lock";
  ToolsWindowsLocked = false;
  Step(1);
  EXPECT_TRUE(content->isEnabled());
}

TEST_F(WaveEditorWindowTest, TheDisplayMethodOfTheActiveSheetGoesToEverySheet) {
  TWaveEditControl& a = OpenSheet(Make("a.wav", 1000));
  const TWaveDarstellung before = a.GetWaveDarstellung();
  TWaveEditControl& b = OpenSheet(Make("b.wav", 1000));
  // The sheet opened last is the active one, so a has to follow b's change without being
  // activated.
  editor->ToggleDisplayMethod();
  EXPECT_NE(b.GetWaveDarstellung(), before);
  EXPECT_EQ(a.GetWaveDarstellung(), b.GetWaveDarstellung());
  editor->ToggleDisplayMethod();
  EXPECT_EQ(a.GetWaveDarstellung(), before);
}

TEST_F(WaveEditorWindowTest, ARecordingStartsAndStopsTheSyncedMediaPlayer) {
  TWavePeers peers;
  TInstalledPeers installed(&peers);
  OpenSheet(Make("a.wav", 1000));
  editor->SetRecordMode(true);
  editor->StartClick();
  editor->StopClick(false);
  // The sum covers both calls at once: with the sync button up, a recording may neither start nor
  // stop the media player.
  EXPECT_EQ(peers.plays + peers.stops, 0) << "button up";
  // The flag changes between two recordings of the same editor, so the editor has to ask for it
  // afresh at the next start.
  peers.syncDown = true;
  editor->StartClick();
  EXPECT_EQ(peers.plays, 1);
  editor->StopClick(false);
  EXPECT_EQ(peers.stops, 1);
}

}  // namespace
