// The wave track's four popups, and "Show in wave-editor" marking a reference's frames in
// the wave editor's sheet of its file.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStringList>

#include "audio/AudioTestSupport.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveEditControl.h"
#include "audio/forms/Wave_SpurControl.h"
#include "audio_forms/WaveTrackTestSupport.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Global_StartupManager.h"

using namespace timelinetest;

namespace {

// Separators are left out, so a joined result lists just the entries' texts in menu order, and a
// moved separator does not change it.
QStringList Captions(QMenu* menu) {
  QStringList captions;
  for (QAction* entry : menu->actions())
    if (!entry->isSeparator()) captions << entry->text();
  return captions;
}

// Fixture with one wave track on a timeline that is made the engine's active one. The wave editor
// starts out absent; a test that needs one creates it in editor_.
class WaveTrackPopupTest : public WaveTrackTimelineTest {
 protected:
  // The base set-up comes first because engine_ and control_ are used further down. The two
  // command classes are registered here, before a test adds commands of them.
  void SetUp() override {
    WaveTrackTimelineTest::SetUp();
    StartupManager_InitUnit("AudioFormsPopupTest");
    InitUnit_Wave_SpurControl();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    engine_->SetActiveMehrSpurControl(control_);
    track_ = AddWaveTrack(0);
  }
  // The window role is cleared while the editor still exists, so that the role does not point to a
  // destroyed form. The check on engine_ lets the tear-down run without an engine too.
  void TearDown() override {
    SetProgramWindow(TProgramWindowRole::WaveEditor, nullptr);
    editor_.reset();
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_Wave_SpurControl();
    StartupManager_FinalizeUnit("AudioFormsPopupTest");
    WaveTrackTimelineTest::TearDown();
    GlobalWaveDateiManager.reset();
  }
  TWaveSpurControl* track_ = nullptr;
  // Declared before editor_, which is given its address: members are destroyed in reverse order,
  // so the editor goes first. It is a different object from GlobalWaveDateiManager.
  TGlobalWaveDateiManager files_;
  std::unique_ptr<TFormWaveEditor> editor_;
};

// Each popup is compared as one string, so a missing, renamed or reordered entry fails. Spelling
// counts to the letter: the reference popup has "Edit..." with three dots, the volume-point popup
// "Edit.." with two.
TEST_F(WaveTrackPopupTest, TheTrackHeaderAndCommandPopupsHoldTheirEntries) {
  EXPECT_EQ(track_->PopupMenu.data(), WaveSpurPopupMenu());
  EXPECT_EQ(Captions(WaveSpurPopupMenu()).join("|").toStdString(),
            "- Wave-track -|Normal editing|Insert Sample...|Insert Volume-points|Rectangle select|Area|"
            "WAVE export...|Save as macro...|Cut|Copy|Paste|Delete");
  EXPECT_EQ(Captions(WaveSpurHeaderPopupMenu()).join("|").toStdString(),
            "- Wave-track-header -|minimum size|standard size|big size|fit to window|(un)select track|"
            "(un)select all tracks|(un)select all wave-tracks|Add / Remove tracks...");
  EXPECT_EQ(Captions(WaveReferenceCommandPopupMenu()).join("|").toStdString(),
            "- Wave-reference- |Edit...|Unselect|Split at locator|Auto volume reduction|Show in wave-editor|Group|"
            "Total UnGroup|Fit to window|Zoom to start|Zoom to end|Scroll to start|Scroll to end|Save as macro...|"
            "Cut|Copy|Paste|Delete");
  EXPECT_EQ(Captions(WaveVolumeCommandPopupMenu()).join("|").toStdString(),
            "- Volume-point -|Edit..|Unselect|Group|Total UnGroup|Save as macro...|Cut|Copy|Paste|Delete");
  // Here "Cut" cuts; only the other command popups copy under that caption.
  for (QMenu* menu : {WaveReferenceCommandPopupMenu(), WaveVolumeCommandPopupMenu()})
    for (QAction* entry : menu->actions())
      if (entry->text() == "Cut") EXPECT_EQ(entry->property("MainAction").toString(), "Action_Edit_Cut");

  // Each command opens its own popup, the header its own.
  auto* reference = Add<TWaveReferenceCommand>(0, 0, kSecond);
  auto* point = Add<TWaveVolumeCommand>(0, 2 * kSecond, 0);
  // The openers are lambdas so that each popup opens inside the loop, just before its own check,
  // and is hidden again before the next one opens.
  const std::vector<std::pair<std::function<void()>, QMenu*>> cases = {
      {[&] { reference->PopupAtCursor(); }, WaveReferenceCommandPopupMenu()},
      {[&] { point->PopupAtCursor(); }, WaveVolumeCommandPopupMenu()},
      {[&] { emit track_->GetHeaderPanel()->customContextMenuRequested(QPoint(4, 4)); }, WaveSpurHeaderPopupMenu()},
  };
  for (const auto& [open, menu] : cases) {
    open();
    Settle();
    EXPECT_TRUE(menu->isVisible()) << menu->objectName().toStdString();
    menu->hide();
  }
}

TEST_F(WaveTrackPopupTest, ShowInWaveEditorMarksTheReferencesFramesInItsSheet) {
  audiotest::TWaveContent tone;
  tone.rate = 44100;
  tone.samples = audiotest::Sine(3 * 44100, 2, 441, 44100, 20000);
  const std::string file = audiotest::WriteWave(env_.Dir("wave") / "tone.wav", tone).string();
  auto* reference = Add<TWaveReferenceCommand>(0, 0, 0);
  reference->SetWaveFile(file);
  // This position counts samples of the file, 44100 being one second into the tone, while the
  // duration below is in timeline time. The expected end mark therefore needs a conversion.
  reference->SetPlayFromPosition(44100);
  reference->SetDuration(kSecond);

  // No wave editor, or no sheet of the file: nothing is marked.
  EXPECT_FALSE(ShowWaveReferenceInWaveEditor(*reference));
  // The fixture owns the editor, so TearDown can clear the window role first even when an ASSERT
  // ends the test early.
  editor_ = std::make_unique<TFormWaveEditor>(nullptr, &files_);
  SetProgramWindow(TProgramWindowRole::WaveEditor, editor_.get());
  EXPECT_FALSE(ShowWaveReferenceInWaveEditor(*reference));

  editor_->OpenFileSheet(file);
  TWaveEditControl* control = editor_->ActiveControl();
  ASSERT_NE(control, nullptr);
  const auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
  ASSERT_NE(mixer, nullptr);
  // The length comes from the mixer's own conversion, so the expected end mark does not assume a
  // mixer rate.
  const int64_t frames = mixer->RefTimeToSamples(kSecond);
  // From a range lying past the command's, and from one before it.
  for (const auto& [s, e] : {std::pair<int64_t, int64_t>{100000, 120000}, {0, 10}}) {
    // The two ranges make the marks move in opposite directions. From 100000..120000 both must
    // come down, and the new stop lies below the old start; from 0..10 both must go up, and the
    // new start 44100 lies above the old stop 10.
    control->SetMarkedSampleStop(e);
    control->SetMarkedSampleStart(s);
    EXPECT_TRUE(ShowWaveReferenceInWaveEditor(*reference));
    EXPECT_EQ(control->GetMarkedSampleStart(), 44100);
    EXPECT_EQ(control->GetMarkedSampleStop(), 44100 + frames);
    EXPECT_EQ(control->GetLocator(), 44100);
  }
}

}  // namespace
