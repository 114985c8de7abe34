#pragma once
// The 3D output's device state objects: the global device and, per address 0..299, an
// object, scene, mask-coordinate, modifier, light and fog device. The object device finds
// the load-object command that holds its address at the show time and tells its image
// what to show; the renderer's loader brings the image there.
//
// Threads: created and freed on the user-interface thread; PrepareAtTime, EvaluateAtTime
// and ClearChangeFlags run on the render thread inside the manager's frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/Custom_Device.h"
#include "project/ProjektSettings.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_ImageServer_ModifierImage.h"
#include "renderer/KEL_D3D_Image_DrawStates.h"
#include "renderer/KEL_D3D_Image_Modifiers.h"
#include "renderer/KEL_D3D_Object.h"
#include "renderer/KEL_HeadCamera.h"
#include "renderer/KEL_ReservedResources.h"

class TCommandListmanager;
class TLumaGRIDObjectLoadObjectCommand;
class TLumaGRIDObjectSetParametersCommand;
class TLumaGRIDLightSetParametersCommand;
class TLumaGRIDFogSetParametersCommand;
class TLumaGRIDModifierLoadObjectCommand;
class TKEL_Bitmap;
class ILumaGRIDPicture;
class TLumaGRID_ObjectDevice;

// A LumaGRID device: the base device with the flags the tracks and the frame read.
class TLumaGRID_Device : public TCustom_Device {
 public:
  TLumaGRID_Device(std::string className, int32_t address, TDeviceNotifyEvent onSelectedChange);
  std::string ClassName() const override { return className_; }
  int32_t Address() const { return DeviceNumber(); }
  int32_t CustomValue() const { return customValue_; }
  void SetCustomValue(int32_t value);

  std::atomic<bool> DisplayChanged{false};
  std::atomic<bool> ForceEvaluate{false};
  std::atomic<bool> ReloadRequested{false};

 private:
  std::string className_;
  int32_t customValue_ = 0;
};

// Scene, mask-coordinate, modifier, light and fog devices. None is visited on its own:
// an object that refers to one lets it evaluate at the show time, at most once a frame
// (its marker), and learns whether its values changed; the renderer reads its values.
class TLumaGRID_SimpleDevice : public TLumaGRID_Device {
 public:
  // changedFlag: where the changed flag lives (null: in the device; the frame's table
  // for kinds whose flag the frame clears after each frame).
  TLumaGRID_SimpleDevice(std::string className, int32_t address, uint8_t* marker, uint8_t* changedFlag = nullptr);
  // The base operation; enabling evaluates once more even before the frame finds it on.
  void SetEnabled(bool value) override;
  // Once a frame; true while its values changed since the flag was last cleared.
  virtual bool EvaluateAtTime(TCommandListmanager* store, int64_t time) = 0;
  bool ValuesChanged() const { return *changed_ != 0; }
  // After a frame that drew an object using it.
  void ClearChanged() { *changed_ = 0; }
  // The scene device's camera follows the mouse and the keys instead of the project.
  std::atomic<bool> FreeCamera{false};

 protected:
  // The marker was clear (it is set now): this call evaluates.
  bool TakeMarker();
  // Marks the evaluation done: ForceEvaluate cleared, the changed flag raised on a change.
  bool EndEvaluation(bool changed);
  // From the user-interface thread: the next evaluation reports a change.
  void RequestChange() { changeRequested_ = true; }

 private:
  uint8_t* marker_;
  uint8_t ownChanged_ = 1;
  uint8_t* changed_;
  std::atomic<bool> changeRequested_{false};
};

// A camera: position, rotation, viewing angle and clipping planes. A disabled scene keeps
// its last camera; its parameter fades still run.
class TLumaGRID_SceneDevice : public TLumaGRID_SimpleDevice {
 public:
  // renderer: the free camera's motion (null: none); actual: the manager's actual scene.
  TLumaGRID_SceneDevice(int32_t address, uint8_t* marker, TKEL_D3D_Renderer* renderer = nullptr,
                        const std::atomic<TLumaGRID_SceneDevice*>* actual = nullptr);
  // Enabling ends the free camera and tells the actual scene's header to refresh.
  void SetEnabled(bool value) override;
  // The operator steers the camera (the device is disabled then).
  void SetFreeCamera(bool on);
  bool IsActual() const { return actual_ && actual_->load() == this; }
  // Back to the default camera: position, rotation and orientation.
  void ToInitialPosition();
  bool IsAtInitialPosition() const;
  // Enables the device after the base keys: a loaded project's cameras follow it.
  void LoadFromSection(TSectionItemDatei& file) override;
  bool EvaluateAtTime(TCommandListmanager* store, int64_t time) override;
  // View and projection are made with a 4:3 aspect ratio; each head pass makes its own.
  TKEL_Camera& Camera() { return camera_; }
  const TKEL_Camera& Camera() const { return camera_; }

 private:
  // The renderer's free-camera motion over its last frame, moving along and turning the
  // camera's orientation; true when it moved or turned.
  bool StepFreeCamera();

  TKEL_D3D_Renderer* const renderer_;
  const std::atomic<TLumaGRID_SceneDevice*>* const actual_;
  TKEL_Camera camera_;
  TMatrix4 orientation_ = IdentityMatrix;
};

// The texture-coordinate placement of a mask: position, scale and rotation.
class TLumaGRID_MaskCoordsDevice : public TLumaGRID_SimpleDevice {
 public:
  TLumaGRID_MaskCoordsDevice(int32_t address, uint8_t* marker, uint8_t* changedFlag);
  bool EvaluateAtTime(TCommandListmanager* store, int64_t time) override;
  // The values with the current changed flag.
  TKEL_MaskCoordinates Values() const;

 private:
  TKEL_MaskCoordinates values_;
};

// A modifier picture and its placement, which the renderer applies to the objects using
// it. Its load command holds it from 5 s before its start to its end.
class TLumaGRID_ModifierDevice : public TLumaGRID_SimpleDevice {
 public:
  static constexpr int64_t PreloadTime = 5000 * ShowTimePerMillisecond;

  TLumaGRID_ModifierDevice(TKEL_D3D_Renderer* renderer, int32_t address, uint8_t* marker, uint8_t* changedFlag);
  ~TLumaGRID_ModifierDevice() override;
  // The base operation; the next frame evaluates and takes its command again.
  void SetEnabled(bool value) override;
  // Forgets the command (the next update takes it again), and without keepSettings the
  // picture too.
  void Reset(bool keepSettings) override;
  // Sets the selected flag alone (the object track's selection; no callback).
  void SetSelectedFlag(bool value);
  // True when a command holds the device at time.
  bool UpdateLoadObject(TCommandListmanager* store, bool deferred, int64_t time);
  bool EvaluateAtTime(TCommandListmanager* store, int64_t time) override;

  TKEL_D3D_ImageServer_ModifierImage& Image() { return *image_; }
  const TKEL_ModifierValues& Values() const { return values_; }
  TLumaGRIDModifierLoadObjectCommand* CurrentCommand() const { return current_; }
  TKEL_Bitmap* Picture() const { return picture_; }
  // What the renderer's preparation reads (render thread).
  TKEL_ModifierDeviceStatus& Status();

 private:
  void EvaluateFades(TCommandListmanager* store, int64_t time);

  // Drops the picture the image no longer holds.
  void ReleaseUnloadedPicture();

  TKEL_D3D_Renderer* const renderer_;
  TKEL_ModifierDeviceData data_;
  // The wanted picture and the one the image may still hold open stay alive, also after
  // their file left the registry (declared before the image, so they outlive it).
  std::shared_ptr<ILumaGRIDPicture> pictureOwner_, loadedOwner_;
  std::unique_ptr<TKEL_D3D_ImageServer_ModifierImage> image_;
  TLumaGRIDModifierLoadObjectCommand* current_ = nullptr;
  TKEL_Bitmap* picture_ = nullptr;
  TKEL_ModifierValues values_;
  TKEL_ModifierDeviceStatus status_;
};

// One light of the scene; it may follow an object (its connection).
class TLumaGRID_LightDevice : public TLumaGRID_SimpleDevice {
 public:
  TLumaGRID_LightDevice(int32_t address, uint8_t* marker);
  ~TLumaGRID_LightDevice() override;
  // Disabling the selected light clears the selection.
  void SetEnabled(bool value) override;
  void SetSelected(bool value) override;
  bool EvaluateAtTime(TCommandListmanager* store, int64_t time) override;
  TKEL_LightDeviceStatus& Values() { return values_; }
  int32_t ConnectedToObject() const { return connectedToObject_; }
  // The light device selected last (null: none).
  static TLumaGRID_LightDevice* Selected();

 private:
  TLumaGRIDLightSetParametersCommand* current_ = nullptr;
  int32_t connectedToObject_;
  TKEL_LightDeviceStatus values_;
};

class TLumaGRID_FogDevice : public TLumaGRID_SimpleDevice {
 public:
  TLumaGRID_FogDevice(int32_t address, uint8_t* marker);
  bool EvaluateAtTime(TCommandListmanager* store, int64_t time) override;
  TKEL_FogDeviceStatus& Values() { return values_; }

 private:
  TLumaGRIDFogSetParametersCommand* current_ = nullptr;
  TKEL_FogDeviceStatus values_;
};

// The default camera: the scene's defaults, view and projection made at 4:3.
const TKEL_Camera& LumaGRIDDefaultCamera();

class TLumaGRID_GlobalDevice : public TLumaGRID_Device {
 public:
  TLumaGRID_GlobalDevice();
  // Disabling evaluates once more, so the values return to their defaults.
  void SetEnabled(bool value) override;
  void SaveToSection(TSectionItemDatei& file) override;
  void LoadFromSection(TSectionItemDatei& file) override;
  // Once a frame while enabled or forced: the global track's fades at time; disabled or
  // without a store the values return to their defaults.
  void EvaluateAtTime(TCommandListmanager* store, int64_t time);
  // The project's global 3D settings, as named values, and its reserved resources (saved
  // with it; a project file without a list keeps the one held).
  TManagerSettingsRecord Settings;
  TKELReservedTextureOrSurfaceList Reserved;

  // What the renderer draws with.
  struct TValues {
    std::array<float, 3> BackgroundColor{};
    float BackgroundAlpha = 0;
    float MotionBlurFactor = 0;
  };
  const TValues& Values() const { return values_; }

 private:
  TValues values_;
};

// What an object device shows: the load command it holds, as the loader's wanted state.
class TLumaGRIDObjectImage : public TKEL_D3D_Object {
 public:
  using TKEL_D3D_Object::TKEL_D3D_Object;
  ~TLumaGRIDObjectImage() override { LeaveLoader(); }
  // The content of command (or another image's); a new one is requested from the loader.
  void SetWantedContent(const void* content);
  void ClearContent() override;
  bool LoadObject() override;
  void Unload() override;
  bool PrepareDraw() override { return true; }
  bool HasPendingChanges() override { return wantedContent_.load() != loadedContent_.load(); }
  // Loaded and ready to draw (the frame takes it only then).
  bool IsReady() const { return Loaded.load() && Published.load(); }
  // Ready with what is wanted now (another device may share it then).
  bool HoldsWantedContent() const { return IsReady() && Wanted.load() && loadedContent_.load() == wantedContent_.load(); }
  const void* WantedContent() const { return wantedContent_.load(); }
  const void* LoadedContent() const { return loadedContent_.load(); }
  // For tests and loaderless use: as if the loader had run.
  void MarkLoaded();

 private:
  std::atomic<const void*> wantedContent_{nullptr};
  std::atomic<const void*> loadedContent_{nullptr};
};

// The drawing's copy of an object device's set-parameters status, field by field as far as
// the record holds them; the rest keeps what the drawing set.
void CopyToObjectDrawStatus(const TKEL_SetParametersStatus& from, TLumaGRID_ObjectDrawStatus& to);

class ILumaGRIDObjectDeviceLookup {
 public:
  virtual ~ILumaGRIDObjectDeviceLookup() = default;
  virtual TLumaGRID_ObjectDevice* ObjectDeviceAt(int32_t address) = 0;
  // A head of this machine's output is in the list (an empty list counts as all).
  virtual bool IsAnyHeadInList(const std::vector<int32_t>& heads) = 0;
  // The devices an object refers to (null: none there).
  virtual TLumaGRID_SceneDevice* SceneDeviceAt(int32_t /*address*/) { return nullptr; }
  virtual TLumaGRID_MaskCoordsDevice* MaskCoordsDeviceAt(int32_t /*address*/) { return nullptr; }
  virtual TLumaGRID_ModifierDevice* ModifierDeviceAt(int32_t /*address*/) { return nullptr; }
  virtual TLumaGRID_LightDevice* LightDeviceAt(int32_t /*address*/) { return nullptr; }
  virtual TLumaGRID_FogDevice* FogDeviceAt(int32_t /*address*/) { return nullptr; }
};

class TLumaGRID_ObjectDevice : public TLumaGRID_Device {
 public:
  TLumaGRID_ObjectDevice(TKEL_D3D_Renderer* renderer, ILumaGRIDObjectDeviceLookup& lookup, int32_t address,
                         TDeviceNotifyEvent onSelectedChange, uint8_t* loadMarker, uint8_t* valuesMarker);
  void SetEnabled(bool value) override;
  void Reset(bool keepSettings) override;

  // Resolves the load command (once a frame unless forced or asked to reload); true when
  // it is active: in force between its start and end, with something to show.
  bool UpdateLoadObject(TCommandListmanager* store, bool force, int64_t time);
  // UpdateLoadObject and the device enabled.
  bool PrepareAtTime(TCommandListmanager* store, int64_t time);
  // Once a frame: the set-parameters command in force, the shader values and fades, then
  // the world matrix on the parent's (the parent evaluated first).
  void EvaluateAtTime(TCommandListmanager* store, int64_t time);
  // After a drawn frame; an object not drawn keeps its flags for the frame that draws it.
  void ClearChangeFlags();

  TLumaGRIDObjectImage& Image() { return image_; }
  // The content goes, from the frame's record and from the renderer image; the loader
  // unloads it.
  void ClearImageContent();
  TLumaGRIDObjectLoadObjectCommand* CurrentLoadCommand() const { return currentLoad_.load(); }
  const TKEL_SetParametersStatus& Parameters() const { return parameters_; }
  // The object the load command's content comes from (own address when its own).
  int32_t ContentSource() const { return contentSource_; }
  // Own address + the current parameters' object connection; own address without one.
  int32_t ConnectedObjectAddress() const;
  bool DrawFlag() const { return drawFlag_; }
  // The camera-space depth of the object's origin and its place on the screen (x and y
  // over the depth; 0, 0 at a depth of 0.01 or less).
  float Depth() const { return depth_; }
  const std::array<float, 2>& ScreenPosition() const { return screen_; }
  float Alpha() const { return drawStatus_.Color[3]; }
  float TargetAlpha() const { return targetAlpha_; }
  float VideoOffset() const { return videoOffset_; }
  // The object's fade parameters and its shader values (scalars 0..29, then five vectors).
  const std::array<float, 38>& ObjectParameters() const { return objectParameters_; }
  const std::array<float, 50>& ShaderValues() const { return shaderValues_; }
  const TLumaGRID_ObjectGeometryStatus& Geometry() const { return geometry_; }
  // The object values changed (fades, shader values) since the flags were last cleared.
  bool ValuesChanged() const { return valuesChanged_; }
  bool ScaleChanged() const { return scaleChanged_; }

  // The names the current load command's shader file gives the 35 shader variables (empty
  // where it gives none), asked again after the command changed: true when they were
  // (user-interface thread, for the track's labels).
  bool RefreshShaderVariableNames();
  const std::array<std::string, 35>& ShaderVariableNames() const { return shaderNames_; }

  int32_t DrawIndex = -1;
  std::atomic<bool> ShaderNamesChanged{true};
  std::atomic<bool> SetParametersRefresh{true};
  // Evaluate the fades even without a load command (a child asks it of its parent).
  std::atomic<bool> FadeRefresh{true};
  // From the user-interface thread: the next evaluation marks the geometry changed, so the
  // vertices and modifier results are computed anew.
  std::atomic<bool> GeometryRefresh{false};

  // Draws into the renderer's current head pass through the object's drawer, with this
  // frame's status (render thread).
  void Draw();
  // After the frame's last head: the next frame prepares its drawing anew, so that its
  // states, colours and normals follow the values evaluated for it (render thread).
  void EndFrameDrawing();
  // Made at the first draw: a device that never draws registers no image with the loader.
  TKEL_Object_Drawer& Drawer();
  // The drawer's image once the first draw made it, else none (any thread; makes nothing).
  TKEL_D3D_Image* DrawnImage() const { return drawnImage_.load(); }
  const TLumaGRID_ObjectDrawStatus& DrawStatus() const { return drawStatus_; }

 private:
  bool ShowsSomething(TLumaGRIDObjectLoadObjectCommand& command) const;
  // The renderer image's wanted values: the command's own content, or the content source's
  // with this command's own settings.
  void HandOwnImageValues(TLumaGRIDObjectLoadObjectCommand& command);
  void HandSharedImageValues(TLumaGRIDObjectLoadObjectCommand& command);
  void UpdateSetParameters(TCommandListmanager* store, int64_t time);
  void EvaluateShaderValues(TCommandListmanager* store, int64_t time);
  void EvaluateFades(TCommandListmanager* store, int64_t time);
  void ResetObjectValues();
  // The object parameters and shader values into the drawing's status.
  void ApplyObjectValues();
  bool HasRenderTargetSlot() const;
  // The devices the parameters refer to, each evaluated at time.
  void EvaluateScene(TCommandListmanager* store, int64_t time);
  void EvaluateUsedDevices(TCommandListmanager* store, int64_t time);

  ILumaGRIDObjectDeviceLookup& lookup_;
  TKEL_D3D_Renderer* const renderer_;
  TLumaGRIDObjectImage image_;
  TLumaGRID_ObjectGeometryStatus geometry_;
  TLumaGRID_ObjectDrawStatus drawStatus_;
  std::unique_ptr<TKEL_Object_Drawer> drawer_;
  std::atomic<TKEL_D3D_Image*> drawnImage_{nullptr};
  uint8_t* loadMarker_;
  uint8_t* valuesMarker_;
  std::atomic<TLumaGRIDObjectLoadObjectCommand*> currentLoad_{nullptr};
  TLumaGRIDObjectSetParametersCommand* currentSetParameters_ = nullptr;
  TKEL_SetParametersStatus parameters_;
  TLumaGRIDObjectImage* shared_ = nullptr;
  int32_t contentSource_;
  bool drawFlag_ = false;
  std::array<TLumaGRIDShaderAssignment, LumaGRIDShaderAssignmentCount> shaderAssignments_;
  std::array<float, 38> objectParameters_{};
  std::array<float, 50> shaderValues_{};
  float depth_ = 0, targetAlpha_ = 0, videoOffset_ = 0;
  std::array<float, 2> screen_{};
  std::array<std::string, 35> shaderNames_;
  // A mask slot without a valid device draws with its neutral record.
  std::array<TKEL_MaskCoordinates, 3> neutralMasks_{};
  std::array<TLumaGRID_MaskCoordsDevice*, 3> maskDevices_{};
  bool valuesChanged_ = true, scaleChanged_ = true;
};

// The absolute address of a relative reference: own + relative in 0..299, else -1.
int32_t LumaGRIDAbsoluteAddress(int32_t own, int32_t relative);
