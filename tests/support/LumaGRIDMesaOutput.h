#pragma once
// A 3D manager drawing on Mesa (EGL surfaceless) with what it needs around it: an engine
// without its thread (the caller drives its passes), the LumaGRID command classes, the
// image-file registry, a scratch texture cache, a show-wide access and a command store, an
// output window of a fixed size; on request the video players with their upload. Freed
// as the program frees them: the players while the renderer still exists.
#include <memory>

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Definitionen.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "tests/support/MesaRendererSupport.h"

struct TLumaGRIDMesaOutput {
  std::unique_ptr<TGlobalMediaManager> engine;
  std::unique_ptr<TEngineSchedule> schedule;
  TScratchTextureCache cache;
  TSyncThreadAccessManager access;
  std::unique_ptr<TCommandListmanager> store;
  TFixedOutputWindow window;
  std::unique_ptr<TLumaGRIDManager> manager;
  std::unique_ptr<TKEL_VideoTextureUploader> upload;
  std::unique_ptr<TGlobal_VideoObjectsManager> players;

  // freeze: the global freeze screen's setting for the manager to read.
  TLumaGRIDMesaOutput(int32_t width, int32_t height, ICommandStoreHost* host, bool freeze) : window(width, height) {
    InitGlobaleDefinitionen();
    engine = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, false);
    schedule = std::make_unique<TEngineSchedule>(*engine);
    GlobalMediaManager = engine.get();
    RegisterCommandClasses(LumaGRIDCommandClasses());
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    WriteGlobalBool(LumaGRIDManagerSection, "GlobalFreezeScreenEnabled", freeze);
    store = std::make_unique<TCommandListmanager>(host, &access);
    TLumaGRIDManagerEnvironment e;
    e.Renderer = MesaRendererEnvironment(width, height);
    e.Access = [this] { return &access; };
    e.Store = [this] { return store.get(); };
    e.StoredProgramVersion = [] { return 497; };
    e.InhibitScreenSaver = [](bool) {};
    manager = std::make_unique<TLumaGRIDManager>(std::move(e));
    manager->Renderer().SetOutputControl(&window);
  }
  ~TLumaGRIDMesaOutput() {
    const bool media = players != nullptr;
    if (players) {
      manager->SetVideoPlayers(nullptr);
      manager->SuspendObjectLoader(true);
      manager->Renderer().SetRenderLoopActive(false);
      manager->Renderer().VideoObjects = nullptr;
      players.reset();
      TKEL_D3D_Renderer& r = manager->Renderer();
      r.LockDevice(kRendererInfinite);
      if (platform::IRenderDevice* device = r.GetDevice()) device->MakeCurrent();
      upload.reset();
      r.UnlockDevice();
    }
    ProgramClosing = true;
    manager.reset();
    store.reset();
    // The commands let go of their media objects before the unit frees them.
    if (media) FinalizeStreamingMediaUnit();
    GlobalImageDateiManager.reset();
    UnregisterCommandClasses();
    GlobalMediaManager = nullptr;
    schedule.reset();
    engine.reset();
    FinalizeGlobaleDefinitionen();
  }
  TLumaGRIDMesaOutput(const TLumaGRIDMesaOutput&) = delete;
  TLumaGRIDMesaOutput& operator=(const TLumaGRIDMesaOutput&) = delete;

  // The streaming-media unit, the player pool and its upload, handed to the manager.
  void StartPlayers() {
    InitializeStreamingMediaUnit();
    upload = std::make_unique<TKEL_VideoTextureUploader>();
    players = std::make_unique<TGlobal_VideoObjectsManager>(manager.get());
    players->SetUploader(upload.get());
    manager->Renderer().VideoObjects = players.get();
    manager->SetVideoPlayers(players.get());
  }
};
