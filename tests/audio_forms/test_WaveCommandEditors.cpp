// The editors of volume points and wave references on a real store: decibel texts, the
// linked channels, a fade clamped to the duration, and a value ticked for all selected
// references applied to each of them as one undo step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveReferenceEditor_DLG.h"
#include "audio/forms/WaveVolumeEditor_DLG.h"
#include "audio_forms/WaveTrackTestSupport.h"
#include "foundation/Global_StartupManager.h"

using namespace timelinetest;

namespace {

// Opens the volume point and wave reference editors on commands of a test timeline, changes their
// fields and controls, and checks what ApplyToProject writes back and how far the undo count
// moves. The units start with the general command editor and the track before the two special
// editors, and are finalized in reverse. Open switches automatic updating off, so that changes
// wait in the dialog until a test applies them.
class WaveCommandEditorTest : public WaveTrackTimelineTest {
 protected:
  void SetUp() override {
    WaveTrackTimelineTest::SetUp();
    StartupManager_InitUnit("WaveCommandEditorTest");
    InitUnit_CustomCommandEditor_DLG();
    InitUnit_Wave_SpurControl();
    InitUnit_WaveVolumeEditor_DLG();
    InitUnit_WaveReferenceEditor_DLG();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    engine_->SetActiveMehrSpurControl(control_);
    AddWaveTrack(0);
  }
  void TearDown() override {
    // A dialog still open goes first, while the command it edits and the editor units still exist.
    if (TForm_CustomCommandEditor* open = OpenCommandEditorDialog()) delete open;
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_WaveReferenceEditor_DLG();
    FinalizeUnit_WaveVolumeEditor_DLG();
    FinalizeUnit_Wave_SpurControl();
    FinalizeUnit_CustomCommandEditor_DLG();
    StartupManager_FinalizeUnit("WaveCommandEditorTest");
    WaveTrackTimelineTest::TearDown();
  }
  template <class Form>
  Form* Open(TCustomCommand* command) {
    FindCommandEditor(command)->EditCommand(command);
    // Null when no dialog opened or it is of another class, so each test asserts the result before
    // using it.
    auto* dialog = dynamic_cast<Form*>(OpenCommandEditorDialog());
    if (dialog) {
      dialog->CheckBox_AutoUpdate->setChecked(false);
      // setChecked emits no clicked signal in Qt, so the click handler is called by hand.
      dialog->CheckBox_AutoUpdateClick();
    }
    return dialog;
  }
  TWaveReferenceCommand* Reference(int64_t start) {
    auto* c = Add<TWaveReferenceCommand>(0, start, 0);
    // With starts at 0, 4 and 8 s, a duration of 2 s keeps the references apart.
    c->SetDuration(2 * kSecond);
    return c;
  }
};

TEST_F(WaveCommandEditorTest, DecibelTextsAndTheLinkedChannels) {
  auto* point = Add<TWaveVolumeCommand>(0, kSecond, 0);
  EXPECT_EQ(FindCommandEditor(point), VolumeCommandEditor);
  auto* dialog = Open<TForm_VolumeCommandEditor>(point);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().contains("Edit"), true);
  EXPECT_EQ(dialog->TrackBar_VolumeL->maximum(), 1024);
  EXPECT_EQ(dialog->Edit_VolumeL->text(), "0.00 dB");

  // -6 dB is 513 of 1024, shown back in the two-decimal form; no number is silence.
  const struct {
    const char* typed;
    int32_t volume;
    const char* shown;
  } texts[] = {{"-6", 513, "-6.00 dB"}, {"-6 dB", 513, "-6.00 dB"}, {"loud", 0, "-inf. dB"}};
  // 10^(-6/20) is about 0.5012, times 1024 gives 513.2 and so 513. Back again, 20 *
  // log10(513/1024) is about -6.004, which shows as -6.00. The unit may be typed or left out.
  for (const auto& t : texts) {
    dialog->Edit_VolumeL->setText(t.typed);
    dialog->Edit_VolumeLExit();
    EXPECT_EQ(dialog->VolumeL, t.volume) << t.typed;
    EXPECT_EQ(dialog->Edit_VolumeL->text().toStdString(), t.shown) << t.typed;
  }

  // Linked, the right channel follows the left bar's move from 1024 to 900 by -124.
  dialog->VolumeL = dialog->VolumeR = 1024;
  // The fields were set past the controls. This brings the bars to 1024, so that the move below
  // starts from there.
  dialog->UpdateControls(nullptr);
  dialog->CheckBox_VolumeLR->setChecked(true);
  dialog->TrackBar_VolumeL->setValue(900);
  EXPECT_EQ(dialog->VolumeL, 900);
  EXPECT_EQ(dialog->VolumeR, 900);
  // The link works from the right side too: one step up takes both from 900 to 901.
  dialog->SpinButton_VolumeRUpClick();
  EXPECT_EQ(dialog->VolumeL, 901);
  EXPECT_EQ(dialog->VolumeR, 901);
  dialog->CheckBox_VolumeLR->setChecked(false);
  // With the link off, the right bar's move leaves the left channel at 901.
  dialog->TrackBar_VolumeR->setValue(1000);
  EXPECT_EQ(dialog->VolumeL, 901);

  const int32_t before = UndoCount();
  ASSERT_TRUE(VolumeCommandEditor->ApplyToProject());
  EXPECT_EQ(point->GetVolumeL(), 901);
  EXPECT_EQ(point->GetVolumeR(), 1000);
  EXPECT_EQ(UndoCount(), before + 2);
}

TEST_F(WaveCommandEditorTest, AReferencesFadesAndAValueForAllSelected) {
  TWaveReferenceCommand* a = Reference(0);
  TWaveReferenceCommand* b = Reference(4 * kSecond);
  TWaveReferenceCommand* c = Reference(8 * kSecond);
  EXPECT_EQ(FindCommandEditor(a), WaveReferenceCommandEditor);
  a->SetFadeOut(kSecond / 2);
  // c stays out of the selection, to show that ticked values go no further than the selected
  // references.
  Select({a, b});
  auto* dialog = Open<TForm_WaveReferenceCommandEditor>(a);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Edit_FadeIN->text().toStdString(), dialog->FormatTime(0));

  // A fade-in longer than the duration less the fade-out keeps only what fits; the
  // fade-out, ticked, goes to the other selected reference.
  EXPECT_EQ(dialog->FadeOut, kSecond / 2);
  // The duration is 2 s and the fade-out takes 0.5 s, so of these 3 s only 1.5 s remain.
  dialog->FadeIn = 3 * kSecond;
  dialog->CheckBox_Selected_FadeOut->setChecked(true);
  dialog->VolumeL = 300;  // only the edited reference: its box is not ticked
  const int32_t before = UndoCount();
  ASSERT_TRUE(WaveReferenceCommandEditor->ApplyToProject());
  EXPECT_EQ(a->GetFadeOut(), kSecond / 2);
  EXPECT_EQ(a->GetFadeIn(), 2 * kSecond - kSecond / 2);
  EXPECT_EQ(b->GetFadeOut(), kSecond / 2);
  // The fade-in's box was not ticked, so b keeps its 0 although a's value changed.
  EXPECT_EQ(b->GetFadeIn(), 0);
  EXPECT_EQ(c->GetFadeOut(), 0) << "not selected";
  EXPECT_EQ(a->GetVolumeL(), 300);
  EXPECT_EQ(b->GetVolumeL(), 1024);
  // Two references were changed here and a single point in the volume test, yet the count rises by
  // the same 2.
  EXPECT_EQ(UndoCount(), before + 2);

  // A name that is no wave file is refused.
  dialog->Edit_WaveFile->setText("clip.mp3");
  dialog->Edit_WaveFileExit();
  EXPECT_EQ(dialog->WaveFileName, "");
  EXPECT_EQ(dialog->Edit_WaveFile->text(), "");
  // An upper-case extension is accepted as well.
  dialog->Edit_WaveFile->setText("clip.WAV");
  dialog->Edit_WaveFileExit();
  EXPECT_EQ(dialog->WaveFileName, "clip.WAV");
  EXPECT_FALSE(dialog->Button_BrowseWaveFile->isEnabled()) << "no wave editor";
}

TEST_F(WaveCommandEditorTest, BrowseUsesTheWaveEditorsOpenDialog) {
  TFormWaveEditor editor;
  // The editor is registered before the command dialog opens, which then enables its browse
  // button.
  SetProgramWindow(TProgramWindowRole::WaveEditor, &editor);
  TWaveReferenceCommand* a = Reference(0);
  a->SetWaveFile("start.wav");
  auto* dialog = Open<TForm_WaveReferenceCommandEditor>(a);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->Button_BrowseWaveFile->isEnabled());
  std::vector<std::string> startedAt;
  std::string answer = "/sound/chosen.WAV";
  // Stands in for the real file dialog: it notes the name it would start with and returns answer.
  // That is captured by reference, so changing it below changes the result of the second click.
  editor.RunOpenDialog = [&](TKELOpenDialog& open) {
    startedAt.push_back(open.GetFileName());
    open.SetFileName(answer);
    return true;
  };
  dialog->Button_BrowseWaveFile->click();
  answer = "/sound/chosen.mp3";
  dialog->Button_BrowseWaveFile->click();
  EXPECT_EQ(dialog->WaveFileName, "/sound/chosen.WAV") << "a name that is no wave file is refused";
  ASSERT_EQ(startedAt.size(), 2u);
  // Only the file name is looked for, since a directory may have been put before it. The second
  // start must be exactly the first pick.
  EXPECT_NE(startedAt[0].find("start.wav"), std::string::npos);
  EXPECT_EQ(startedAt[1], "/sound/chosen.WAV");
  // The dialog goes before the editor that its browse button uses.
  delete dialog;
  SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
}

}  // namespace
