#pragma once
// The show engine with the program's own outputs (app/ProgramUnits.cpp's managers, the
// schedule, the mixer's media side and the video players on the 3D output's clock, as the
// program sets them up before its windows), the 3D output drawing into a window of a fixed
// size (EGL surfaceless); and a show file opened into a timeline as the main window opens
// it. Needs the program's units started (InitProgramUnits) and a widget application.
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "app/ProgramUnits.h"
#include "audio/WaveMixer.h"
#include "audio/WaveMixer_StreamingMedia.h"
#include "editor/MehrSpur_Component.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "platform/PlatformTime.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_LoadObjectAudio.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "project/CommandList_Manager.h"
#include "project/EngineSchedule.h"
#include "project/GlobalMedia_Manager.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/ProjektSettings.h"
#include "project/SearchPath_Manager.h"
#include "tests/support/MesaRendererSupport.h"

class TProgramShow {
 public:
  TProgramShow(int32_t width, int32_t height) : window_(width, height) {
    ProgramClosing = false;
    ShutdownBegun = false;
    if (GlobalImageDateiManager) GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    engine_ = std::make_unique<TGlobalMediaManager>(false, CreateEngineOutputManagers());
    schedule_ = std::make_unique<TEngineSchedule>(*engine_);
    GlobalMediaManager = engine_.get();
    engine_->SetStreamingMediaObjectsManager(GetStreamingMediaObjectsManager());
    if (auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer())) {
      mediaAudio_ = std::make_unique<TWaveMixerStreamingMediaSide>(*mixer);
      mixer->SetLoadObjectWalk(&loadObjectAudio_);
    }
    luma_ = dynamic_cast<TLumaGRIDManager*>(engine_->LumaGRIDManager());
    TKEL_D3D_Renderer* renderer = &luma_->Renderer();
    players_ = std::make_unique<TGlobal_VideoObjectsManager>(luma_);
    upload_ = std::make_unique<TKEL_VideoTextureUploader>();
    upload_->SetDeviceLock([renderer] { renderer->LockDevice(kRendererInfinite); },
                           [renderer] { renderer->UnlockDevice(); });
    players_->SetUploader(upload_.get());
    players_->SetVideoTimingSlot([renderer](uint32_t& ticket, float smoothedMs, float periodMs) {
      return renderer->ClaimVideoTimingSlot(ticket, smoothedMs, periodMs);
    });
    renderer->VideoObjects = players_.get();
    luma_->SetVideoPlayers(players_.get());
    engine_->SetVideoObjectsManager(players_.get());
    renderer->SetOutputControl(&window_);
  }

  ~TProgramShow() {
    if (engine_) engine_->Stop();
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    if (project_) project_->DetachControl();
    project_.reset();
    delete sheet_;
    luma_->SetVideoPlayers(nullptr);
    luma_->SuspendObjectLoader(true);
    luma_->Renderer().SetRenderLoopActive(false);
    luma_->Renderer().WaitForRenderLoopIdle(2000);
    luma_->Renderer().VideoObjects = nullptr;
    engine_->SetVideoObjectsManager(nullptr);
    players_.reset();
    upload_.reset();
    schedule_.reset();
    if (auto* mixer = dynamic_cast<TWaveMixer*>(engine_->WaveMixer())) mixer->SetLoadObjectWalk(nullptr);
    mediaAudio_.reset();
    ProgramClosing = true;
    engine_->StopAndSaveSettings();
    GlobalMediaManager = nullptr;
    engine_.reset();
  }
  TProgramShow(const TProgramShow&) = delete;
  TProgramShow& operator=(const TProgramShow&) = delete;

  // The file opened as the main window opens a project: a timeline in a sheet of its own,
  // made the engine's active one, the file read into it, the project's settings applied
  // and the show at 0; then the engine's first idle tick starts it. False: not read.
  bool Open(const std::string& fileName) {
    sheet_ = new QWidget;
    sheet_->resize(1280, 720);
    auto* layout = new QVBoxLayout(sheet_);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new TMehrSpurControl(sheet_);
    layout->addWidget(control_);
    // The project manager's open: names the show holds are looked for beside it.
    if (SearchPathManager) SearchPathManager->SetBaseFolder(fileName);
    if (FileNotFoundDLG) FileNotFoundDLG->ClearIgnoredFiles();
    engine_->BeginOrEndOutputUpdate(false);
    project_ = TMehrSpurProjekt::Create(GlobalMehrspurProjektDateiManager.get());
    project_->Rename(fileName);
    project_->AttachControl(control_);
    if (TProjektSettingsClass* settings = control_->GetProjectSettings()) settings->FetchFromEngine();
    engine_->SetActiveMehrSpurControl(control_);
    const bool loaded = project_->LoadFromFile(control_);
    if (loaded) {
      if (TCommandListmanager* store = control_->Store()) store->RebuildIndexes(true, false);
      if (TProjektSettingsClass* settings = control_->GetProjectSettings()) {
        settings->ApplyToEngine();
        settings->FetchFromEngine();
      }
      control_->SetLocator(0);
      engine_->SetPosition(0);
    }
    engine_->BeginOrEndOutputUpdate(true);
    ProgramStarted = false;
    engine_->IdleTick(platform::TimeGetTimeMS());
    return loaded;
  }

  TGlobalMediaManager& Engine() { return *engine_; }
  TLumaGRIDManager& LumaGRID() { return *luma_; }
  TWaveMixer& Mixer() { return *dynamic_cast<TWaveMixer*>(engine_->WaveMixer()); }
  TMehrSpurControl& Control() { return *control_; }

 private:
  TFixedOutputWindow window_;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TEngineSchedule> schedule_;
  std::unique_ptr<TWaveMixerStreamingMediaSide> mediaAudio_;
  TLumaGRIDLoadObjectAudioWalk loadObjectAudio_;
  TLumaGRIDManager* luma_ = nullptr;
  std::unique_ptr<TGlobal_VideoObjectsManager> players_;
  std::unique_ptr<TKEL_VideoTextureUploader> upload_;
  QWidget* sheet_ = nullptr;
  TMehrSpurControl* control_ = nullptr;
  std::unique_ptr<TMehrSpurProjekt> project_;
};
