// The demo clip on a turned picture object at two show times, drawn by the renderer's frame
// on Mesa (EGL surfaceless) and read back: a pooled player opens the clip, and frame by
// frame, once the pool has the frame for the show time, it is prepared into the object's
// texture, as the render loop does in frame-exact mode.
#include <QLabel>
#include <chrono>
#include <filesystem>
#include <thread>

#include "UiScreenshots.h"
#include "foundation/Globale_ProgramState.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "media/KEL_VideoTextureUpload.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Image_DrawStates.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_HeadCamera.h"
#include "tests/media/ScriptedVideoShow.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

// The scene's camera at address 0, a little back from the object; no lights, no fog.
struct TVideoShotDevices : IKEL_ImageDrawDevices {
  TKEL_Camera Camera;
  TKEL_LightDeviceStatus* GetLightDevice(int32_t) override { return nullptr; }
  TKEL_FogDeviceStatus* GetFogDevice(int32_t) override { return nullptr; }
  const TMatrix4* GetObjectWorld(int32_t) override { return nullptr; }
  TKEL_Camera* GetSceneCamera(int32_t address) override { return address == 0 ? &Camera : nullptr; }
  int32_t SelectedLightAddress() override { return -1; }
  TKEL_ModifierDeviceStatus* GetModifierDevice(int32_t) override { return nullptr; }
};

std::unique_ptr<QWidget> VideoObjectShot(int64_t showMs) {
  auto label = std::make_unique<QLabel>();
  const std::filesystem::path clip = std::filesystem::path(ORVEL_DEMO_DIR) / "Demo_Clip.avi";
  if (!std::filesystem::exists(clip)) {
    label->setText("no demo clip (the build writes it)");
    return label;
  }
  // The players open media only in a running program.
  struct TRunning {
    bool was = ProgramClosing.exchange(false);
    ~TRunning() { ProgramClosing = was; }
  } running;
  InitializeStreamingMediaUnit();
  TFixedOutputWindow window(640, 480);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(640, 480));
  renderer.SetOutputControl(&window);
  if (!renderer.Renderer_Initialize()) {
    FinalizeStreamingMediaUnit();
    label->setText("no EGL surfaceless OpenGL 3.3 context");
    return label;
  }
  renderer.FLoadingDelayUntil = -1;  // loaded here, not by the loader thread
  TScriptedVideoShow show;
  show.FrameExact = true;
  show.PlayStatus = 3;
  show.ShowTime = showMs * 10000;
  auto upload = std::make_unique<TKEL_VideoTextureUploader>();
  auto players = std::make_unique<TGlobal_VideoObjectsManager>(&show);
  players->SetUploader(upload.get());
  renderer.VideoObjects = players.get();
  // The media object as a load command holds it, freed before the media unit ends.
  auto media = std::make_unique<TKEL_StreamingMediaDataObject>();
  media->AddUser(&show);
  media->SetSourceName(clip.string());
  media->SetVideoStreamIndex(0);
  media->SetStartPosMS(0);
  media->SetEndPosMS(12000);
  media->SetPlayFromPosMS(0);
  media->SetPlayToPosMS(0);
  media->SetLoadPosMS(0);
  media->Analyse();

  TLumaGRID_ObjectGeometryStatus geometry;
  geometry.RotationAngles = {-14, 32, 8};  // turned about all three axes
  TLumaGRID_ObjectDrawStatus status;
  status.SceneDeviceAddress = 0;
  status.EmissiveColor = {1, 1, 1, 1};  // unlit: the clip's own colours
  TVideoShotDevices devices;
  devices.Camera.Position = {0, 0, -4.2f};
  renderer.ImageDrawDevices = &devices;
  auto drawer = MakeShotDrawer(renderer, geometry, status);
  TKEL_D3D_ImageValues values;
  values.VideoPlayback[0] = 1;
  values.MediaData = media.get();
  values.StageFormat[0] = D3DFMT_A8R8G8B8;
  values.StageAspect[0] = 320.0f / 240;
  values.ImageWorldAspectRatio = 320.0f / 240;
  // A texture of the video's own size (GL takes any): the object shows the whole frame.
  values.ImageRendertargetNonSquare = 1;
  values.MaxImageWidth = 320;
  values.MaxImageHeight = 240;
  drawer->Image().SetWantedValues(values);

  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  bool shown = false;
  if (drawer->Image().LoadObject()) {
    // The player opens and positions its graph on its own thread; 20 s is a bound, not a pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(shown = players->AreFramesReadyAt(show.ShowTime.load())) && std::chrono::steady_clock::now() < deadline) {
      players->WakeReadyPlayers();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    renderer.LockDevice(kRendererInfinite);
    if (platform::IRenderDevice* device = renderer.GetDevice()) device->MakeCurrent();
    players->PrepareAllFrames(10, true);
    renderer.UnlockDevice();
    renderer.OnDrawObjects = [&drawer](void*) { drawer->DrawFrame(); };
    PresentOneRendererFrame(renderer, rgba, w, h);
    renderer.OnDrawObjects = nullptr;
  }
  // The object gives its player back, then the players go while the renderer still exists;
  // the upload's GL objects are freed in its context.
  drawer.reset();
  renderer.ImageDrawDevices = nullptr;
  renderer.VideoObjects = nullptr;
  players.reset();
  renderer.LockDevice(kRendererInfinite);
  if (platform::IRenderDevice* device = renderer.GetDevice()) device->MakeCurrent();
  upload.reset();
  renderer.UnlockDevice();
  renderer.Renderer_Reset(true, true, true);
  media.reset();
  FinalizeStreamingMediaUnit();
  if (!shown) w = h = 0;
  ShowReadBack(*label, rgba, w, h, "the clip's frame did not come");
  return label;
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleVideoObjectAt2s() { return VideoObjectShot(2000); }
std::unique_ptr<QWidget> MakeSampleVideoObjectAt7s() { return VideoObjectShot(7480); }
