// The wave player selection dialog, alone and opened by a wave track's player button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

#include "audio/AudioTestSupport.h"
#include "audio/SoundTestClock.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "audio/forms/Wave_SpurControl.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"

using namespace timelinetest;

namespace {

// Runs action on the player dialog once it is shown modally.
void WhenPlayerDialogShown(std::function<void(TForm_SelectWaveplayerDLG&)> action) {
  // The shot is queued before Execute blocks and fires inside the dialog's own event loop. The
  // action is captured by value because this function has returned by then. With another modal
  // window, or none, the cast gives null and the action is skipped.
  QTimer::singleShot(0, [action] {
    if (auto* dialog = qobject_cast<TForm_SelectWaveplayerDLG*>(QApplication::activeModalWidget())) action(*dialog);
  });
}

void ClickPlayerEntry(TForm_SelectWaveplayerDLG& form, int row) {
  // The events go to the viewport, where a Qt item view receives its mouse input, at the centre of
  // the row. Row 0 stands for all players, so player n is row n + 1.
  QListWidget* list = form.ListBox_AvailableWavePlayers;
  const QPointF at = list->visualItemRect(list->item(row)).center();
  QWidget* viewport = list->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QApplication::sendEvent(viewport, &release);
}

// A timeline whose engine has a real wave mixer with streaming players but no sound card, so that
// routing and status texts can be checked without playing anything.
class SelectWaveplayerTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    EditingTimelineTest::SetUp();
    // The test registers as a unit of its own around the two form units: started before them,
    // finalized after them.
    StartupManager_InitUnit("SelectWaveplayerTest");
    InitUnit_Wave_SpurControl();
    InitUnit_SelectWaveplayer_DLG();
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    engine_->SetActiveMehrSpurControl(control_);
    mixer_ = dynamic_cast<TWaveMixer*>(engine_->WaveMixer());
    ASSERT_NE(mixer_, nullptr);
    mixer_->SetPlayerDevice(0, 0);
    mixer_->SetPlayerDevice(1, -1);
    // The base fixture's tracks are made low to leave room in view for the wave tracks added
    // later, whose headers are refreshed only there.
    for (TTestSpurControl* track : tracks_) track->GetTrackPanel()->SetRowHeight(20);
    // A fixed cursor position gives the dialog a known place to open at.
    SetCursorPosForTests(QPoint(300, 200));
  }
  void TearDown() override {
    SetCursorPosForTests(std::nullopt);
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_SelectWaveplayer_DLG();
    FinalizeUnit_Wave_SpurControl();
    StartupManager_FinalizeUnit("SelectWaveplayerTest");
    EditingTimelineTest::TearDown();
    GlobalWaveDateiManager.reset();
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    // Streaming players on the null device, whose clock never moves here.
    platform::TSoundDeviceOptions options;
    options.UseSoundCards = false;
    options.Clock = std::make_shared<audiotest::TManualSoundClock>();
    auto sound = std::make_unique<TDirectSoundManager>(options);
    // The mixer takes the sound manager as a bare pointer, so it has to be built before the move
    // below, which leaves sound null. Its time function returns 0 throughout.
    managers.WaveMixer = std::make_unique<TWaveMixer>(sound.get(), [] { return 0u; });
    managers.DirectSound = std::move(sound);
  }
  TWaveSpurControl* AddPlayerTrack(int32_t address) {
    auto* track = static_cast<TWaveSpurControl*>(
        control_->AddTrackOfClass(-1, &TWaveSpurControl::ClassDescriptor(), false, false));
    track->SetAddress(address);
    track->GetTrackPanel()->SetRowHeight(40);  // in view, where headers are refreshed
    Settle();
    return track;
  }
  std::string Status(int32_t player) const {
    // A player that is no stream player gives an empty text.
    auto* stream = dynamic_cast<TDirectSoundStreamPlayer*>(mixer_->GetWavePlayer(player));
    return stream ? stream->StatusText() : std::string();
  }

  TWaveMixer* mixer_ = nullptr;
};

TEST_F(SelectWaveplayerTest, TheListShowsAllPlayersThenEachWithItsStatusAndOneClickPicks) {
  ASSERT_NE(SelectWaveplayerDLG, nullptr);
  QStringList lines;
  QString caption;
  // -2 is neither a row nor Qt's -1 for no current row, so a callback that never ran is noticed.
  int selected = -2;
  QPoint topLeft;
  WhenPlayerDialogShown([&](TForm_SelectWaveplayerDLG& form) {
    caption = form.windowTitle();
    QListWidget* list = form.ListBox_AvailableWavePlayers;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    selected = list->currentRow();
    topLeft = form.pos();
    // Row 3 less the leading entry for all players is player 2, the value Execute returns.
    ClickPlayerEntry(form, 3);
  });
  bool chosen = false;
  EXPECT_EQ(SelectWaveplayerDLG->Execute(-1, &chosen), 2) << "the entry of player C";
  EXPECT_TRUE(chosen);
  EXPECT_EQ(caption, "Select waveplayer");
  EXPECT_EQ(selected, 0) << "-1 selects the first entry";
  EXPECT_EQ(topLeft, QPoint(300, 200)) << "at the mouse";
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], "ALL waveplayers (A...D)");
  // Guards the loop below: if Status found no stream player, both sides could agree on an empty
  // text.
  EXPECT_FALSE(Status(0).empty());
  // For n = 2, row 3 has to read "Waveplayer C: " followed by that player's status.
  for (int32_t n = 0; n < 4; ++n)
    EXPECT_EQ(lines[n + 1].toStdString(), std::string("Waveplayer ") + char('A' + n) + ": " + Status(n));
}

TEST_F(SelectWaveplayerTest, ClosingWithoutAClickReturnsTheCurrentRouting) {
  int selected = -2;
  WhenPlayerDialogShown([&](TForm_SelectWaveplayerDLG& form) {
    selected = form.ListBox_AvailableWavePlayers->currentRow();
    form.reject();
  });
  // Starts as true so that Execute has to write false itself.
  bool chosen = true;
  EXPECT_EQ(SelectWaveplayerDLG->Execute(1, &chosen), 1);
  EXPECT_FALSE(chosen);
  // Routing to player 1 is shown as row 2.
  EXPECT_EQ(selected, 2);
}

// Addresses are linked through selected tracks. twin is not selected but shares address 1 with
// second, so its header has to change too, while apart on address 2 has to stay out of it.
TEST_F(SelectWaveplayerTest, ThePlayerButtonRoutesEveryLinkedAddressAndUpdatesTheHeaders) {
  TWaveSpurControl* first = AddPlayerTrack(0);
  TWaveSpurControl* second = AddPlayerTrack(1);
  TWaveSpurControl* twin = AddPlayerTrack(1);
  TWaveSpurControl* apart = AddPlayerTrack(2);
  // Addresses 0 and 1 start on different players and neither on the one picked first, so both have
  // to change for the checks to hold.
  mixer_->SetAddressPlayer(0, 0);
  mixer_->SetAddressPlayer(1, 3);
  mixer_->SetAddressPlayer(2, 0);
  first->SetTrackSelected(true);
  second->SetTrackSelected(true);
  EXPECT_TRUE(first->IsLinkedAddress(1));
  EXPECT_FALSE(first->IsLinkedAddress(2));
  // A track's own address counts as linked even when the track is not selected.
  EXPECT_TRUE(apart->IsLinkedAddress(2));
  EXPECT_FALSE(apart->IsLinkedAddress(0)) << "not selected itself";

  int selected = -2;
  WhenPlayerDialogShown([&](TForm_SelectWaveplayerDLG& form) {
    selected = form.ListBox_AvailableWavePlayers->currentRow();
    ClickPlayerEntry(form, 2);
  });
  // click() returns only after the dialog has closed, so the callback must already be queued and
  // the routing can be checked straight afterwards.
  first->PlayerButton()->click();
  EXPECT_EQ(selected, 1) << "opened with the address's own routing";
  EXPECT_EQ(mixer_->GetAddressPlayer(0), 1);
  EXPECT_EQ(mixer_->GetAddressPlayer(1), 1);
  EXPECT_EQ(mixer_->GetAddressPlayer(2), 0);
  EXPECT_EQ(second->PlayerButton()->text(), "B");
  EXPECT_EQ(twin->PlayerButton()->text(), "B");
  EXPECT_EQ(apart->PlayerButton()->text(), "A");

  // All players, picked from the other selected track.
  WhenPlayerDialogShown([](TForm_SelectWaveplayerDLG& form) { ClickPlayerEntry(form, 0); });
  second->PlayerButton()->click();
  // Row 0 is stored as -1 for both linked addresses, although this time the pick came from the
  // track on address 1.
  EXPECT_EQ(mixer_->GetAddressPlayer(0), -1);
  EXPECT_EQ(mixer_->GetAddressPlayer(1), -1);
  EXPECT_EQ(first->PlayerButton()->text(), "ALL");

  // Closed without a pick, the linked address keeps its own routing.
  mixer_->SetAddressPlayer(1, 3);
  WhenPlayerDialogShown([](TForm_SelectWaveplayerDLG& form) { form.reject(); });
  first->PlayerButton()->click();
  EXPECT_EQ(mixer_->GetAddressPlayer(0), -1);
  // Writing back the -1 that the dialog was opened with would have overwritten the 3 of the linked
  // address.
  EXPECT_EQ(mixer_->GetAddressPlayer(1), 3);
}

}  // namespace
