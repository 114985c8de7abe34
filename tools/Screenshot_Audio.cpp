// The level meters, the wave player selection dialog, the demo show's wave track and the
// editors of its volume points and wave references.
#include <QHBoxLayout>
#include <QLabel>
#include <QCheckBox>
#include <QVBoxLayout>
#include <functional>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/Wave_Command.h"
#include "audio/WaveMixer.h"
#include "audio/forms/FadeSettings_DLG.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "audio/forms/WaveReferenceEditor_DLG.h"
#include "audio/forms/WaveVolumeEditor_DLG.h"
#include "audio/forms/Wave_SpurControl.h"
#include <QTemporaryDir>

#include "project/CommandList_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/WaveAussteuerung_Component.h"

std::unique_ptr<QWidget> MakeSampleLevelMeters() {
  auto window = std::make_unique<QWidget>();
  window->setObjectName("SampleLevelMeters");
  auto* layout = new QHBoxLayout(window.get());
  auto* left = new QVBoxLayout;
  layout->addLayout(left);
  // The timeline's master meter: held peaks beyond the falling bars.
  auto* master = new TWaveAussteuerungControl(window.get());
  master->SetHorizontal(true);
  master->SetIsStereo(true);
  master->SetBereich(36408);
  master->SetLowArea(30000);
  master->SetHighArea(32768);
  master->SetColor(clBtnFace);
  master->SetColorLowArea(TWaveAussteuerungControl::kYellow);
  master->SetColorNormalArea(TWaveAussteuerungControl::kRed);
  master->SetColorHighArea(TWaveAussteuerungControl::kWhite);
  master->SetLevels(31500, 24000);
  master->SetL(22000);
  master->SetR(12000);
  master->setFixedSize(152, 22);
  left->addWidget(new QLabel("Timeline master meter", window.get()));
  left->addWidget(master);
  // The default colours and zones, mono and stereo.
  auto* mono = new TWaveAussteuerungControl(window.get());
  mono->SetHorizontal(true);
  mono->SetColor(0x00202020);
  mono->SetLevels(32767, 0);
  mono->SetL(3000);
  mono->setFixedSize(152, 14);
  left->addWidget(new QLabel("Mono, full scale held", window.get()));
  left->addWidget(mono);
  left->addStretch();
  auto* vertical = new TWaveAussteuerungControl(window.get());
  vertical->SetIsStereo(true);
  vertical->SetColor(0x00202020);
  vertical->SetLevels(30500, 16000);
  vertical->SetL(26000);
  vertical->SetR(4000);
  vertical->setFixedSize(24, 120);
  layout->addWidget(vertical);
  window->resize(220, 140);
  return window;
}

std::unique_ptr<QWidget> MakeSampleSelectWaveplayer() {
  auto form = std::make_unique<TForm_SelectWaveplayerDLG>();
  const char* statuses[] = {" 0: Null output", " 1: WAV file output", "-1: OFF", "-1: OFF"};
  form->FillList(1, [&](int32_t n) { return std::string(statuses[n]); });
  return form;
}

// The fade settings with a preset saved; the normalise settings to an absolute peak.
std::unique_ptr<QWidget> MakeSampleFadeSettings() {
  auto form = std::make_unique<TForm_FadeSettingsDialog>();
  form->Prepare(1000, 500);
  form->PresetButtons[0]->setText("0 -> 1000");
  return form;
}

std::unique_ptr<QWidget> MakeSampleNormalizeSettings() {
  auto form = std::make_unique<TForm_NormalizeSettingsDialog>();
  form->Prepare(true, 1000, 32767);
  form->PresetButtons[1]->setText("30000 maximum");
  return form;
}

namespace {

// The demo show's wave track; atPosition sees its store and the track once shown.
std::unique_ptr<TDemoTimeline> DemoWaveTrack(
    const std::function<void(TCommandListmanager& store, TWaveSpurControl& track)>& atPosition) {
  InitUnit_Wave_SpurControl();
  if (!GlobalWaveDateiManager) GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
  // The show names its wave files without a folder: they are found beside it.
  static QTemporaryDir settings;
  if (!SearchPathManager) SearchPathManager = std::make_unique<TSearchPathManager>(settings.path().toStdString());
  SearchPathManager->AddFolderTree(ORVEL_DEMO_DIR, false);
  TDemoTimelineSetup setup;
  setup.Tracks = {&TWaveSpurControl::ClassDescriptor()};
  setup.Commands = {&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()};
  setup.Managers = [](TEngineOutputManagers& managers) {
    auto sound = std::make_unique<TDirectSoundManager>(
        [](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); });
    managers.WaveMixer = std::make_unique<TWaveMixer>(sound.get(), [] { return 0u; });
    managers.DirectSound = std::move(sound);
  };
  setup.Size = QSize(1280, 300);
  setup.ViewLength = 40 * TGlobalMediaManager::UnitsPerSecond;
  setup.Position = 10 * TGlobalMediaManager::UnitsPerSecond;
  setup.AtPosition = [atPosition](TGlobalMediaManager&, TMehrSpurProjekt& project, TMehrSpurControl& control) {
    for (int32_t i = 0; i < control.GetTrackCount(); ++i)
      if (auto* track = dynamic_cast<TWaveSpurControl*>(control.GetTrack(i))) atPosition(project.Store(), *track);
  };
  return std::make_unique<TDemoTimeline>(setup);
}

// The second command of its class on the track, or null.
TCustomCommand* SecondCommand(TCommandListmanager& store, const TWaveSpurControl& track,
                              const TCommandClassDescriptor& cls) {
  TCommandList* list = store.GetCommandList(&cls, track.GetTrackAddress(), false);
  return list && list->Size() > 1 ? list->At(1) : nullptr;
}

// The editor of the demo track's second command of that class, opened; the show goes with it.
std::unique_ptr<QWidget> OpenWaveCommandEditor(const TCommandClassDescriptor& cls) {
  static bool started = false;
  if (!started) {
    started = true;
    InitUnit_WaveVolumeEditor_DLG();
    InitUnit_WaveReferenceEditor_DLG();
  }
  TCustomCommand* command = nullptr;
  std::unique_ptr<TDemoTimeline> timeline =
      DemoWaveTrack([&](TCommandListmanager& store, TWaveSpurControl& track) {
        if (!command) command = SecondCommand(store, track, cls);
      });
  TCustomCommandEditor* editor = command ? FindCommandEditor(command) : nullptr;
  if (!editor) return timeline;
  editor->EditCommand(command);
  TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
  dialog->CheckBox_AutoUpdate->setChecked(false);
  dialog->CheckBox_AutoUpdateClick();
  timeline->hide();
  timeline.release()->setParent(dialog, Qt::Window);
  return std::unique_ptr<QWidget>(dialog);
}

}  // namespace

// The demo show's wave track: two references shaped by their fades and the volume points
// between them, the second reference selected with its grips and volume handles.
std::unique_ptr<QWidget> MakeSampleWaveTrack() {
  return DemoWaveTrack([](TCommandListmanager& store, TWaveSpurControl& track) {
    if (TCustomCommand* second = SecondCommand(store, track, TWaveReferenceCommand::ClassDescriptor())) {
      store.SelectCommand(second);
      store.SetFocusedCommand(second);
    }
    track.update();
  });
}

std::unique_ptr<QWidget> MakeSampleWaveVolumeEditor() {
  return OpenWaveCommandEditor(TWaveVolumeCommand::ClassDescriptor());
}

std::unique_ptr<QWidget> MakeSampleWaveReferenceEditor() {
  return OpenWaveCommandEditor(TWaveReferenceCommand::ClassDescriptor());
}
