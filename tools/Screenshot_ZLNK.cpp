// The demo show's Z-LNK track: a projector's fades with the held level, the slide change
// while the lamp is dark, a flash with its handles and a shutter bar; the header with its
// icon, bus address, enabled glyph, output, tray and brightness controls. Then the same
// header after a scan, and the device settings dialog's four pages.
#include <unistd.h>

#include <QVBoxLayout>
#include <fstream>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "devices/ZLNK_Command.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNKDeviceSettings_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "foundation/Globale_Definitionen.h"
#include "tests/devices/AnsweringAdapters.h"
#include "tests/support/TempEnvironment.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpur_Projekt.h"

namespace {
// The demo show's Z-LNK tracks in 40 s of view.
TDemoTimelineSetup ZLNKDemoSetup() {
  InitUnit_ZLNK_SpurControl();
  TDemoTimelineSetup setup;
  setup.Tracks = {&TZLNKSpurControl::ClassDescriptor()};
  setup.Commands = ZLNKCommandClasses();
  setup.Managers = [](TEngineOutputManagers& managers) { managers.ZLnk = std::make_unique<TZLnkManager>(); };
  setup.Size = QSize(1280, 300);
  setup.ViewLength = 40 * TGlobalMediaManager::UnitsPerSecond;
  return setup;
}
}  // namespace

std::unique_ptr<QWidget> MakeSampleZLNKTrack() {
  TDemoTimelineSetup setup = ZLNKDemoSetup();
  setup.Position = 21 * TGlobalMediaManager::UnitsPerSecond;
  setup.AtPosition = [](TGlobalMediaManager&, TMehrSpurProjekt& project, TMehrSpurControl& control) {
    for (int32_t i = 0; i < control.GetTrackCount(); ++i)
      if (auto* track = dynamic_cast<TZLNKSpurControl*>(control.GetTrack(i))) {
        // The flash selected and focused, so that its handles show.
        TCommandListmanager& store = project.Store();
        if (TCommandList* fades = track->GetCommandListByIndex(TZLNKSpurControl::ListFade, track->GetTrackAddress()))
          for (int32_t j = 0; j < fades->Size(); ++j)
            if (auto* flash = dynamic_cast<TZLNKFlashCommand*>(fades->At(j))) {
              store.SelectCommand(flash);
              store.SetFocusedCommand(flash);
            }
        track->UpdateAddressDisplay();
        track->update();
      }
  };
  return std::make_unique<TDemoTimeline>(setup);
}

// ---------------------------------------------------------------------------------------
// What a scan finds: adapters answering on a pseudo-terminal as COM1, in settings of the
// sample's own (so no real settings file is touched), for as long as the sample lives.

namespace {

class TSampleBusSide {
 public:
  TSampleBusSide() {
    if (!IsGlobaleDefinitionenSetUp()) {
      InitGlobaleDefinitionen();
      ownsSettings_ = true;
    }
    TRS232Manager::SetRealDeviceFallback(false);
    std::string name;
    farSide_ = devtest::OpenRawPty(name);
    WriteGlobalString("SerialPorts", "COM1", name);
    adapters_ = std::make_unique<devtest::TAnsweringBus>(farSide_);
    devtest::TSimulatedAdapter projector = devtest::SimulatedProjector(0, 0x43, 0x12, 0x08);  // Ektapro 4020
    projector.SystemStatus = {0x07, 0xC4, 0x40};  // lamp 2 defect, tray motor jammed
    projector.Keys = {0x07, 0xB0, 0x28};          // tray 140, wheel 30 s
    adapters_->Add(projector);
    devtest::TSimulatedAdapter knet = devtest::SimulatedAdapter(2, 4, false, "KNet1 V2");
    adapters_->Add(knet);
    devtest::TSimulatedAdapter ir = devtest::SimulatedAdapter(4, 38, false, "IR");
    ir.IRSlots[0] = {93, {0x85, 0x10, 0x8A, 0x22, 0x83, 0x0C}};
    adapters_->Add(ir);
  }
  ~TSampleBusSide() {
    adapters_.reset();
    ::close(farSide_);
    TRS232Manager::SetRealDeviceFallback(true);
    if (ownsSettings_) FinalizeGlobaleDefinitionen();
  }
  // The bus's block A on the far side (its ports closed first: a show may have opened
  // them before the far side existed).
  static void Attach(TZLnkManager& bus) {
    bus.SetPortsOpen(false);
    TZLNKManagerSettings s = bus.GetSettingsRecord();
    s.COMNumbers = {1, 0, 0, 0};
    s.PortsOpen = true;
    bus.ApplySettingsRecord(s);
  }

 private:
  TTempEnvironment env_;
  bool ownsSettings_ = false;
  int farSide_ = -1;
  std::unique_ptr<devtest::TAnsweringBus> adapters_;
};

struct TSampleBus {
  TSampleBusSide side;
  std::unique_ptr<TZLnkManager> bus = std::make_unique<TZLnkManager>();
  TSampleBus() { TSampleBusSide::Attach(*bus); }
};

// The dialog on one of its pages, the device rescanned as it opens.
class TSampleDeviceSettings : private TSampleBus, public TForm_ZLNKDeviceSettingsDLG {
 public:
  TSampleDeviceSettings(int32_t device, TPage page) : TForm_ZLNKDeviceSettingsDLG(*bus, nullptr) {
    Edit_DeviceNumber->setText(QString::number(device));
    SetGridPulseCount(0);
    PageControl_Main->setCurrentIndex(page);
    DisplayActualDeviceSettings();
    if (page == pgIR) Button_IRReadClick();
    Timer_IRUpdate->stop();
    if (page == pgDownload) {
      std::ofstream firmware(BasePath / TZLnkManager::FirmwareFileName(8), std::ios::binary);
      firmware << std::string(400, '\x3C');
      firmware.close();
      Button_DownloadClick();
    }
    resize(760, 560);
  }
  ~TSampleDeviceSettings() override { bus->SetPortsOpen(false); }
};

// The demo track's header after a scan of its projector: its type, the focus control and
// the jam and lamp lines in the hints.
class TSampleScannedHeader : public QWidget {
 public:
  TSampleScannedHeader() {
    TDemoTimelineSetup setup = ZLNKDemoSetup();
    setup.AtPosition = [](TGlobalMediaManager& engine, TMehrSpurProjekt&, TMehrSpurControl& control) {
      auto* bus = dynamic_cast<TZLnkManager*>(engine.ZLnkManager());
      if (!bus) return;
      TSampleBusSide::Attach(*bus);
      for (int32_t i = 0; i < control.GetTrackCount(); ++i)
        if (auto* track = dynamic_cast<TZLNKSpurControl*>(control.GetTrack(i))) {
          bus->ScanDevice(bus->GetDeviceAddress(track->GetTrackAddress()));
          track->UpdateAddressDisplay();
          track->UpdateHeaderAndCursor();
        }
      bus->SetPortsOpen(false);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TDemoTimeline(setup));
    resize(setup.Size);
  }

 private:
  TSampleBusSide side_;  // before the timeline: its scan needs the far side
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleZLNKDeviceSettings(int page) {
  InitUnit_ZLNK_SpurControl();
  const int32_t device = page == TForm_ZLNKDeviceSettingsDLG::pgIR         ? 4
                         : page == TForm_ZLNKDeviceSettingsDLG::pgDownload ? 2
                                                                           : 0;
  return std::make_unique<TSampleDeviceSettings>(device, TForm_ZLNKDeviceSettingsDLG::TPage(page));
}

std::unique_ptr<QWidget> MakeSampleZLNKScannedHeader() { return std::make_unique<TSampleScannedHeader>(); }
