// The project settings dialog on the shared engine fakes: the clock and buffer rules, the
// order of OK's steps, a bad sample rate that changes nothing, the last-bit rule, the
// ports probed on pseudo-terminals and the remembered pages.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "devices/RS232_Manager.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/OutputSettingsFrames.h"
#include "renderer/KEL_ReservedResources.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/VolumeText.h"
#include "support/EngineFakes.h"
#include "support/SerialRecorder.h"

#include "ProjektSettingsDialogTestSupport.h"

namespace {

// The mixer with its settings record, as the real one offers it to the snapshot.
class TRecordMixer : public TFakeWaveMixer, public IProjectSettingsManager {
 public:
  using TFakeWaveMixer::TFakeWaveMixer;
  TManagerSettingsRecord GetSettings() override { return record; }
  // Keeps the whole record for the tests to read and logs the sample rate alone, which is what the
  // order test matches as "mixer.ApplySettings 44100". A record without "SampleRate" makes at()
  // throw.
  void ApplySettings(const TManagerSettingsRecord& settings) override {
    record = settings;
    Record("ApplySettings", settings.at("SampleRate"));
  }
  void SaveToProject(TSectionItemDatei&) override {}
  void LoadFromProject(TSectionItemDatei&) override {}
  // The values agree with each other: 100 ms at 44100 Hz are 4410 frames, and at 4 bytes a frame
  // that is 17640 bytes. Device 7 is there to be out of range.
  TManagerSettingsRecord record{{"SampleRate", "44100"}, {"BlockNumber", "4"}, {"BlockSize", "17640"},
                                {"BlockSizeMS", "100"}, {"DevIDForWavePlayerNr0", "7"}};
};

// Builds an engine from fake managers for each test and takes the settings snapshot from it, so
// what the dialog stores can be read back from the fakes and from the snapshot.
class ProjektSettingsDialogTest : public TProjektSettingsDialogTest {
 protected:
  void SetUp() override {
    TProjektSettingsDialogTest::SetUp();
    TRS232Manager::SetRealDeviceFallback(false);
    TEngineOutputManagers managers;
    auto mixer = std::make_unique<TRecordMixer>(&log_);
    // The plain pointer is taken before the move, because the engine owns the mixer afterwards. It
    // is valid until TearDown resets the engine; the same holds for zlnk_.
    mixer_ = mixer.get();
    managers.WaveMixer = std::move(mixer);
    auto zlnk = std::make_unique<TFakeZLnkManager>(&log_);
    zlnk_ = zlnk.get();
    managers.ZLnk = std::move(zlnk);
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    // Set before the fetch below, which is handed no engine and so depends on the global one.
    GlobalMediaManager = engine_.get();
    settings_.FetchFromEngine();
  }
  void TearDown() override {
    // Cleared before the engine is destroyed, so nothing can reach a half-destroyed engine through
    // the global pointer.
    GlobalMediaManager = nullptr;
    engine_.reset();
    TProjektSettingsDialogTest::TearDown();
  }
  bool Run(std::function<int(TForm_ProjektSettingsDialog&)> edit, const std::string& page = "") {
    return RunOn(settings_, std::move(edit), page);
  }
  // Plays the operator typing a text and leaving the field. QLineEdit::setText does not emit
  // editingFinished, so the exit handler is called by hand.
  static void Leave(QLineEdit* edit, const QString& text, TForm_ProjektSettingsDialog& f,
                    void (TForm_ProjektSettingsDialog::*exit)()) {
    edit->setText(text);
    (f.*exit)();
  }

  // Declared before the engine because members are destroyed in reverse order: the fakes hold a
  // pointer to this log, and it has to outlive them.
  TEngineCallLog log_;
  TRecordMixer* mixer_ = nullptr;
  TFakeZLnkManager* zlnk_ = nullptr;
  std::unique_ptr<TGlobalMediaManager> engine_;
  TProjektSettingsClass settings_;
};

}  // namespace

TEST_F(ProjektSettingsDialogTest, TheClockAndBufferRules) {
  // Lengths count in units of 100 ns, 10,000,000 to the second. Starting from 60 s makes sure that
  // the 10 s found at the end come from the edit.
  settings_.Length = 60 * 10000000LL;
  EXPECT_TRUE(Run([](TForm_ProjektSettingsDialog& f) {
    // 44100 Hz, 4 buffers of 100 ms: 17640 bytes, 400 ms in all.
    EXPECT_EQ(f.SpinEdit_OutputBufferSize->value(), 17640);
    EXPECT_EQ(f.Edit_TotalBufferSize_WaveMixer->text(), "400");
    EXPECT_FALSE(f.SpinEdit_OutputBufferSize->isEnabled());
    EXPECT_EQ(f.RadioGroup_SampleRatePresets->checkedId(), 1);
    // 1500 ms with a minimum of -1.0: leaving the minimum raises the size to 2000 ms.
    f.SpinEdit_OutputBufferSizeMS->setValue(1500);
    Leave(f.MouseUpDownEdit_Clock_Speed_Minimum, "-1.0", f,
          &TForm_ProjektSettingsDialog::MouseUpDownEdit_Clock_Speed_MinimumExit);
    EXPECT_EQ(f.SpinEdit_OutputBufferSizeMS->value(), 2000);
    f.SpinEdit_OutputBufferSizeMS->setValue(1500);  // set back: the minimum is stored as 0.0
    f.MouseUpDownEdit_Clock_Speed_Maximum->setText("0.5");
    // 5 s becomes 10 s when the length is left.
    Leave(f.MouseUpDownEdit_TotalLength, "0:00:05.000", f, &TForm_ProjektSettingsDialog::MouseUpDownEdit_TotalLengthExit);
    // The form keeps the corrected length to itself at first; the settings are checked for it
    // after OK.
    EXPECT_EQ(f.EditedLength, 10 * 10000000LL);
    // A rate outside the players' range is brought into it when the edit is left.
    Leave(f.MouseUpDownEdit_Samplerate, "500", f, &TForm_ProjektSettingsDialog::MouseUpDownEdit_SamplerateExit);
    // The correction also moves the preset group, from button 1 for 44100 Hz to button 4 for 11025
    // Hz.
    EXPECT_EQ(f.MouseUpDownEdit_Samplerate->text(), "11025");
    EXPECT_EQ(f.RadioGroup_SampleRatePresets->checkedId(), 4);
    f.ComboBox_WavePlayerForAllTracks->setCurrentIndex(1);
    // The volume level: a dB text sets it, the spin buttons step it by one.
    f.Edit_AutoVolumeLevelAnzeige->setText("-6 dB");
    // The text is turned into a level only when the field is left, so this call has to come before
    // the click, which then adds one to the converted level.
    f.Edit_AutoVolumeLevelAnzeigeExit();
    // The button is looked up by its object name, so renaming it in the form breaks this line.
    f.findChild<QToolButton*>("SpinButton_AFDVolume_Up")->click();
    return int(mrOk);
  }));
  EXPECT_EQ(settings_.EngineBlock.AutoFadeDown_VolumeLevel, DBToVolume1024(-6) + 1);
  EXPECT_EQ(settings_.EngineBlock.Playbackrate_Min, 0.0);
  // The maximum typed as 0.5 does not survive OK: it is stored as 1.0, so normal speed stays
  // within the range.
  EXPECT_EQ(settings_.EngineBlock.Playbackrate_Max, 1.0);
  EXPECT_EQ(settings_.Length, 10 * 10000000LL);
  EXPECT_EQ(mixer_->record.at("SampleRate"), "11025");
  // Index 1 of the wave player box is one choice for all tracks, and OK writes it out as a
  // separate entry for each of the eight addresses.
  for (int a = 0; a < 8; ++a) EXPECT_EQ(mixer_->record.at("Address" + std::to_string(a) + "_WavePlayerNr"), "-1");
  EXPECT_EQ(mixer_->record.at("DevIDForWavePlayerNr0"), "-2") << "a device out of range is kept as -2";
  // A second run with a minimum above zero: 0.25 is not kept either and ends as 0.0.
  Run([](TForm_ProjektSettingsDialog& f) {
    Leave(f.MouseUpDownEdit_Clock_Speed_Minimum, "0.25", f,
          &TForm_ProjektSettingsDialog::MouseUpDownEdit_Clock_Speed_MinimumExit);
    return int(mrOk);
  });
  EXPECT_EQ(settings_.EngineBlock.Playbackrate_Min, 0.0);
}

TEST_F(ProjektSettingsDialogTest, OKStepsInOrderAndABadRateChangesNothing) {
  bool stayedOpen = false;
  Run([&](TForm_ProjektSettingsDialog& f) {
    f.MouseUpDownEdit_Samplerate->setText("44k");
    // The handler is called directly so that the form can be examined between a refused OK and its
    // closing. A result of 0 means that neither OK nor Cancel has ended the dialog.
    f.Button_OKClick();
    stayedOpen = f.result() == 0;
    return int(mrCancel);
  });
  EXPECT_TRUE(stayedOpen);
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_NE(dialogs_.messages.back().find("44k"), std::string::npos) << "the box names the field";
  // The rate has to be checked before the first step of OK, since even the transport call must be
  // absent from the log.
  EXPECT_TRUE(log_.Calls({"mixer.SetTransportState", "mixer.ApplySettings"}).empty()) << "nothing applied";

  zlnk_->numBuffers = 20;
  zlnk_->tickOutputLength = 1000;  // 20,000 bus bytes against 4 x 17640 / 4 mixer frames
  // These are the mixer's live block values, separate from the strings in its record. 4 x 17640
  // bytes at 4 bytes a frame make 17,640 frames, fewer than the bus's 20,000, so the switch may go
  // on.
  mixer_->blockNumber = 4;
  mixer_->blockSize = 17640;
  // Drops what the refused OK and the setup logged, so the calls counted below belong to the next
  // run alone.
  log_.Clear();
  Run([](TForm_ProjektSettingsDialog& f) {
    f.CheckBox_EnableLastBitEncoding->setChecked(true);
    return int(mrOk);
  });
  // Picks the named calls out of the log in the order they were made. The transport call has to
  // come before the new settings, and the last-bit switch after them.
  const std::vector<std::string> calls = log_.Calls({"mixer.SetTransportState", "mixer.ApplySettings",
                                                     "mixer.SetEncodeToLastBit"});
  // Stops the test here on a wrong count, because the lines below index the list.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "mixer.SetTransportState 1");
  EXPECT_EQ(calls[1], "mixer.ApplySettings 44100");
  EXPECT_EQ(calls[2], "mixer.SetEncodeToLastBit 1");
  // A mixer buffer that outlasts the bus's: the switch goes off whatever the box says.
  zlnk_->numBuffers = 2;
  // The bus now holds 2 x 1000 = 2,000 bytes against the mixer's 17,640 frames.
  log_.Clear();
  Run([](TForm_ProjektSettingsDialog& f) {
    f.CheckBox_EnableLastBitEncoding->setChecked(true);
    return int(mrOk);
  });
  EXPECT_EQ(log_.Calls({"mixer.SetEncodeToLastBit"}), std::vector<std::string>{"mixer.SetEncodeToLastBit 0"});
}

TEST_F(ProjektSettingsDialogTest, PortsAreProbedAndTheBusPortsClosedWhileOpen) {
  serialrec::TPtyRecorder pty;
  ASSERT_TRUE(pty.Open());
  // COM3 leads to a pseudo-terminal that can really be opened. The other nine names are emptied,
  // so no setting left from elsewhere can make them answer.
  WriteGlobalString("SerialPorts", "COM3", pty.Path());
  for (int n : {1, 2, 4, 5, 6, 7, 8, 9, 10}) WriteGlobalString("SerialPorts", "COM" + std::to_string(n), "");
  // The ports start open, so that both the closing while the dialog is shown and the reopening
  // afterwards can be seen.
  engine_->SetSerialPortsOpen(true);
  log_.Clear();
  Run([&](TForm_ProjektSettingsDialog& f) {
    EXPECT_FALSE(engine_->SerialPortsOpen());
    // "COM-OFF" and the ten ports. With the off entry at 0, a port's index in the box equals its
    // number.
    EXPECT_EQ(f.ComboBox_COMNrForDMX->count(), 11);
    EXPECT_EQ(f.ComboBox_COMNrForDMX->itemText(0), "COM-OFF");
    EXPECT_EQ(f.ComboBox_COMNrForDMX->itemText(3), "COM3  --> OK");
    EXPECT_EQ(f.ComboBox_COMNrForDMX->itemText(4), "COM4");
    EXPECT_EQ(f.ComboBox_ZLNK_Addresses->itemText(0), "Block A: (A0 .. A15 .. A31)  -  (Device 0 .. 15)");
    // Left with Cancel, so the reopening checked below cannot depend on OK.
    return int(mrCancel);
  });
  EXPECT_TRUE(engine_->SerialPortsOpen()) << "opened again as they were";
}

TEST_F(ProjektSettingsDialogTest, ThePagesAreRememberedAndACaptionChoosesOne) {
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_EQ(f.PageControl_ProjectSettings->tabText(f.PageControl_ProjectSettings->currentIndex()), "Screen");
    // Changed after the caption had chosen "Screen", and the dialog is then cancelled: the page
    // that is open at closing is the one remembered, whichever way the dialog ends.
    f.PageControl_ProjectSettings->setCurrentIndex(4);
    f.PageControl_Information->setCurrentIndex(1);
    return int(mrCancel);
  }, "Screen");
  EXPECT_EQ(dialog_.Index_SettingsPage, 4);
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_EQ(f.PageControl_ProjectSettings->currentIndex(), 4) << "\"Main\" matches no caption";
    EXPECT_EQ(f.PageControl_Information->currentIndex(), 1);
    return int(mrCancel);
  }, "Main");
  // A new launcher starts with the same pages, so they are kept beyond the launcher object that
  // showed the dialog.
  TProjektSettingsDialog again;
  EXPECT_EQ(again.Index_SettingsPage, 4);
  EXPECT_EQ(again.Index_InformationPage, 1);
}

namespace {

// Writes each call down as text, in order, so a whole sequence can be compared at once.
// std::to_string prints six decimals, so 1.5 appears as "Screen 1.500000".
class TRecordingScreen : public IProjectSettingsScreen {
 public:
  void SetExpandView(bool on) override { calls.push_back(std::string("ExpandView ") + (on ? "1" : "0")); }
  void SetAutoCalcAspectRatio(bool on) override { calls.push_back(std::string("AutoCalc ") + (on ? "1" : "0")); }
  void SetAspectRatioScreen(double r) override { calls.push_back("Screen " + std::to_string(r)); }
  void SetAspectRatioProject(double r) override { calls.push_back("Project " + std::to_string(r)); }
  void ReinitializeIfRunning() override { calls.push_back("Reinitialize"); }
  void ForceReInit(const std::string& reason) override { calls.push_back("ForceReInit " + reason); }
  std::vector<std::string> calls;
};

}  // namespace

TEST_F(ProjektSettingsDialogTest, TheScreenActsAtOnceAndCancelPutsItBack) {
  TRecordingScreen screen;
  // The screen is a local object, so the previous one is kept and put back at the end; otherwise
  // the global pointer would outlive it.
  IProjectSettingsScreen* previous = SetProjectSettingsScreen(&screen);
  // Each value that the run changes starts out different from its new value, so every step back on
  // Cancel shows in the calls.
  settings_.LumaGRIDSettings.GlobalDeviceSettings = {
      {"AspectRatio_Screen", "1.5"}, {"AspectRatio_Project", "2"}, {"ExpandView", "1"}, {"AutoCalcAspectRatio", "0"}};
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_EQ(f.MouseUpDownEdit_AspectRatio_Screen->text(), "01.5000000");
    // The signal is emitted by hand, because QComboBox sends activated only for a choice by the
    // user and not for setCurrentIndex.
    f.ComboBox_SetAspectRatio_Screen->activated(7);  // 16:9
    f.CheckBox_Screen_TouchFromOutside->click();
    f.CheckBox_AspectRatioAutoCalc->setChecked(true);
    // While the ratio is calculated automatically, it cannot be typed.
    EXPECT_FALSE(f.MouseUpDownEdit_AspectRatio_Screen->isEnabled());
    return int(mrCancel);
  });
  // The first three calls come from the edits, as they are made. Cancel then sends all four stored
  // values, including the project ratio that nobody touched, and reinitializes once at the end.
  const std::vector<std::string> expected = {"Screen " + std::to_string(16.0 / 9.0), "ExpandView 0", "AutoCalc 1",
                                             "Project 2.000000", "Screen 1.500000", "ExpandView 1", "AutoCalc 0",
                                             "Reinitialize"};
  EXPECT_EQ(screen.calls, expected);
  EXPECT_EQ(settings_.LumaGRIDSettings.GlobalDeviceSettings.at("AspectRatio_Screen"), "1.5") << "nothing stored";
  // OK stores the page into the global device settings.
  Run([](TForm_ProjektSettingsDialog& f) {
    f.ComboBox_SetAspectRatio_Project->activated(4);
    f.SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(300);
    return int(mrOk);
  });
  const TManagerSettingsRecord& g = settings_.LumaGRIDSettings.GlobalDeviceSettings;
  // The ratio is stored as decimal text, so reading it back gives 4:3 only to the digits written.
  EXPECT_NEAR(std::stod(g.at("AspectRatio_Project")), 4.0 / 3.0, 1e-6);
  // The page shows milliseconds and the record holds units of 100 ns: 300 x 10,000 = 3,000,000.
  EXPECT_EQ(g.at("Video_Multibuffer_TotalLength"), "3000000");
  SetProjectSettingsScreen(previous);
}

TEST_F(ProjektSettingsDialogTest, ImageSizePresetsFollowTheTextureField) {
  Run([](TForm_ProjektSettingsDialog& f) {
    f.ComboBox_lumaGRID_TextureFieldSize->setCurrentIndex(8);  // "  256"
    f.RebuildImageSizePresets();
    // A field of 256 yields 254 usable pixels, two fewer than its size, and the presets are
    // multiples of that: 2 x 254 = 508, up to 16 x 254 = 4064.
    EXPECT_EQ(f.ComboBox_MaxImagesizePresets->itemText(4), "254x254");
    EXPECT_EQ(f.ComboBox_MaxImagesizePresets->itemText(5), "508x508");
    EXPECT_EQ(f.ComboBox_MaxImagesizePresets->itemText(f.ComboBox_MaxImagesizePresets->count() - 1), "4064x4064");
    // The up and down buttons step in whole fields.
    f.SpinEdit_LumaGRID_MAX_ImageX->setValue(300);
    f.SpinEdit_LumaGRID_MAX_ImageX->stepUp();
    // 300 lies between one field (254) and two (508). The step goes to the next whole multiple and
    // does not add 254 to 300, which would give 554.
    EXPECT_EQ(f.SpinEdit_LumaGRID_MAX_ImageX->value(), 508);
    f.SpinEdit_LumaGRID_MAX_ImageX->stepDown();
    EXPECT_EQ(f.SpinEdit_LumaGRID_MAX_ImageX->value(), 254);
    // An entry below the smallest size allowed: rebuilding the presets also corrects the choice
    // itself.
    f.ComboBox_lumaGRID_TextureFieldSize->setCurrentIndex(2);
    f.RebuildImageSizePresets();
    EXPECT_EQ(f.ComboBox_lumaGRID_TextureFieldSize->currentIndex(), 4) << "raised to 16";
    return int(mrCancel);
  });
}

namespace {

// A reserved-resources frame that reports the change it is told to.
class TFakeReservedFrame : public TOutputReservedResourcesFrame {
 public:
  using TOutputReservedResourcesFrame::TOutputReservedResourcesFrame;
  void SetList(TKELReservedTextureOrSurfaceList* list) override { bound = list; }
  void ApplyChanges() override { applied = true; }
  bool Modified() const override { return modified; }
  TKELReservedTextureOrSurfaceList* bound = nullptr;
  bool applied = false;
  // Static because the dialog creates the frame through the factory, so the test has no instance
  // to set before the dialog runs.
  static inline bool modified = false;
};

}  // namespace

TEST_F(ProjektSettingsDialogTest, AReservedChangeReinitialisesTheRenderer) {
  TRecordingScreen screen;
  IProjectSettingsScreen* previous = SetProjectSettingsScreen(&screen);
  // The fourth factory makes the reserved-resources frame; the other three pages get none.
  SetOutputSettingsFrames({nullptr, nullptr, nullptr, [](QWidget* parent) { return new TFakeReservedFrame(parent); }});
  // The unchanged pass has to come first: both passes share settings_, and the item added in the
  // second one stays in it.
  for (bool modified : {false, true}) {
    TFakeReservedFrame::modified = modified;
    screen.calls.clear();
    Run([&](TForm_ProjektSettingsDialog& f) {
      auto* frame = static_cast<TFakeReservedFrame*>(f.Frame_ReservedResources);
      // The frame works on the form's own list, which is what OK stores into the project.
      EXPECT_EQ(frame->bound, f.ReservedResources.get());
      // Adds to the list directly, as an edit in the frame would, so the item has to arrive in the
      // settings without further help.
      if (modified) frame->bound->Add()->Number = 2;
      return int(mrOk);
    });
    // Searched for and not compared as a whole list, since OK may make other calls to the screen
    // as well.
    const bool reinit = std::find(screen.calls.begin(), screen.calls.end(), "ForceReInit Update reserved resources") !=
                        screen.calls.end();
    EXPECT_EQ(reinit, modified);
    // The key exists only if the list had a first item when it was stored, so the count is 0 in
    // the first pass and 1 in the second.
    EXPECT_EQ(settings_.LumaGRIDSettings.ReservedResources.count("ReservedTextureOrSurfaceListItem0/Number"), size_t(modified))
        << "the edited list is the project's";
  }
  // Takes the factory out again, so later tests do not get the fake frame.
  SetOutputSettingsFrames({});
  SetProjectSettingsScreen(previous);
}

namespace {

// Offers the device information and notes which device it was asked for, without opening a window.
class TDeviceInfoPeers : public IMehrspurEditorPeers {
 public:
  bool HasWaveDeviceInformation() const override { return true; }
  bool ShowWaveDeviceInformation(int32_t device) override {
    shown.push_back(device);
    return true;
  }
  std::vector<int32_t> shown;
};

}  // namespace

TEST_F(ProjektSettingsDialogTest, TheDeviceInformationOpensByItsPeerOrStaysOff) {
  // Runs before the peer is set: with nobody to show the information, the button has to be
  // disabled.
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_FALSE(f.Button_WaveDevInfo->isEnabled());
    return int(mrCancel);
  });
  TDeviceInfoPeers peers;
  IMehrspurEditorPeers* previous = SetMehrspurEditorPeers(&peers);
  Run([](TForm_ProjektSettingsDialog& f) {
    EXPECT_TRUE(f.Button_WaveDevInfo->isEnabled());
    f.Button_WaveDevInfo->click();
    return int(mrCancel);
  });
  // Comparing the whole list also proves that one click asks exactly once, for device 0.
  EXPECT_EQ(peers.shown, std::vector<int32_t>{0});
  // The peers object is local, so it must not stay registered after the test.
  SetMehrspurEditorPeers(previous);
}
