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
#include "renderer/KEL_D3D_Object.h"

class TCommandListmanager;
class TLumaGRIDObjectLoadObjectCommand;
class TLumaGRIDObjectSetParametersCommand;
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

// Scene, mask-coordinate, modifier, light and fog devices: their values come with their
// evaluation; here they carry their settings and, for the scene, the free camera.
class TLumaGRID_SimpleDevice : public TLumaGRID_Device {
 public:
  using TLumaGRID_Device::TLumaGRID_Device;
  // The scene device's camera follows the mouse and the keys instead of the project.
  std::atomic<bool> FreeCamera{false};
};

class TLumaGRID_GlobalDevice : public TLumaGRID_Device {
 public:
  TLumaGRID_GlobalDevice();
  // Disabling evaluates once more, so the values return to their defaults.
  void SetEnabled(bool value) override;
  void SaveToSection(TSectionItemDatei& file) override;
  void LoadFromSection(TSectionItemDatei& file) override;
  // The project's global 3D settings, as named values.
  TManagerSettingsRecord Settings;
};

// What an object device shows: the load command it holds, as the loader's wanted state.
class TLumaGRIDObjectImage : public TKEL_D3D_Object {
 public:
  using TKEL_D3D_Object::TKEL_D3D_Object;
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
  float Depth() const { return depth_; }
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

  int32_t DrawIndex = -1;
  std::atomic<bool> SetParametersRefresh{true};
  // Evaluate the fades even without a load command (a child asks it of its parent).
  std::atomic<bool> FadeRefresh{true};

  // Draws into the renderer's current head pass through the object's drawer, with this
  // frame's status (render thread).
  void Draw();
  // Made at the first draw: a device that never draws registers no image with the loader.
  TKEL_Object_Drawer& Drawer();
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

  ILumaGRIDObjectDeviceLookup& lookup_;
  TKEL_D3D_Renderer* const renderer_;
  TLumaGRIDObjectImage image_;
  TLumaGRID_ObjectGeometryStatus geometry_;
  TLumaGRID_ObjectDrawStatus drawStatus_;
  std::unique_ptr<TKEL_Object_Drawer> drawer_;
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
  bool valuesChanged_ = true, scaleChanged_ = true;
};

// The absolute address of a relative reference: own + relative in 0..299, else -1.
int32_t LumaGRIDAbsoluteAddress(int32_t own, int32_t relative);
