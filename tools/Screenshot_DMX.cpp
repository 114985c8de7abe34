// The demo show's three DMX tracks on the timeline: their set and fade commands with the fade
// levels, and each header with its device's name and the value at the play position.
#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "devices/DMX_Command.h"
#include "devices/DMX_Manager.h"
#include "devices/forms/DMX_SpurControl.h"
#include "foundation/Global_StartupManager.h"
#include "project/MehrSpur_Projekt.h"

std::unique_ptr<QWidget> MakeSampleDMXTracks() {
  if (StartupManager_InitUnit("ui_screenshots_dmx")) InitUnit_DMX_SpurControl();
  TDemoTimelineSetup setup;
  setup.Tracks = {&TDMXSpurControl::ClassDescriptor()};
  setup.Commands = {&TDMXFadeValueCommand::ClassDescriptor()};
  setup.Managers = [](TEngineOutputManagers& managers) { managers.DMX = std::make_unique<TDMXManager>(); };
  setup.Size = QSize(1280, 310);
  setup.Position = 25 * TGlobalMediaManager::UnitsPerSecond;
  setup.AtPosition = [](TGlobalMediaManager& engine, TMehrSpurProjekt& project, TMehrSpurControl& control) {
    // What the DMX thread would have sent at the play position.
    auto* dmx = dynamic_cast<TDMXManager*>(engine.DMXManager());
    for (int32_t i = 0; i < control.GetTrackCount(); ++i)
      if (auto* track = dynamic_cast<TDMXSpurControl*>(control.GetTrack(i))) {
        if (dmx) dmx->Device(track->GetTrackAddress()).EvaluateAt(&project.Store(), engine.GetPosition());
        track->UpdateHeaderAndCursor();
        track->GetHeaderPanel()->update();
      }
  };
  return std::make_unique<TDemoTimeline>(setup);
}
