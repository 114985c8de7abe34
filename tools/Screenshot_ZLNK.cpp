// The demo show's Z-LNK track: a projector's fades with the held level, the slide change
// while the lamp is dark, a flash with its handles and a shutter bar; the header with its
// icon, bus address, enabled glyph, output, tray and brightness controls.
#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "devices/ZLNK_Command.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpur_Projekt.h"

std::unique_ptr<QWidget> MakeSampleZLNKTrack() {
  InitUnit_ZLNK_SpurControl();
  TDemoTimelineSetup setup;
  setup.Tracks = {&TZLNKSpurControl::ClassDescriptor()};
  setup.Commands = ZLNKCommandClasses();
  setup.Managers = [](TEngineOutputManagers& managers) { managers.ZLnk = std::make_unique<TZLnkManager>(); };
  setup.Size = QSize(1280, 300);
  setup.ViewLength = 40 * TGlobalMediaManager::UnitsPerSecond;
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
