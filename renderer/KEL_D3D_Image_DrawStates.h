#pragma once
// What an image object's drawing makes of its device status: the value tables the status
// indexes (with the device's support of each row), the drawing groups of the object
// device's status, the light and fog values it is lit and fogged with, and the recording
// of its render, sampler and stage states into one block that later frames replay.
//
// Threads: render thread only. The device evaluation writes the status records before
// drawing in the same thread; recording writes corrected indexes and light positions back
// into them without further locking.
#include <array>
#include <cstdint>
#include <string>

#include "renderer/KEL_Renderer_Types.h"
#include "renderer/effects/KEL_FixedFunctionPrograms.h"

struct TKEL_Camera;
class TKEL_D3D_Image;

// One row of a value table: the device value, the capability bit the device must report
// for it (0: always there), whether it does, and the editors' name.
struct TKEL_D3DParameter {
  uint32_t Value;
  uint32_t CapsBit;
  uint8_t Supported;
  const char* Name;
};
// A texture-coordinate row: the transform flags and the coordinate index value.
struct TKEL_D3DParameter2 {
  uint32_t Flags;
  uint32_t Value;
  const char* Name;
};

inline constexpr int kCompareRows = 8, kBlendSourceRows = 9, kBlendDestRows = 8, kFilterRows = 3,
                     kAddressRows = 5, kTexOpRows = 24, kTexArgRows = 16, kTexCoordOpRows = 6;
extern TKEL_D3DParameter AlphaFuncParameters[kCompareRows];
extern TKEL_D3DParameter DepthFuncParameters[kCompareRows];
extern TKEL_D3DParameter BlendSourceParameters[kBlendSourceRows];
extern TKEL_D3DParameter BlendDestParameters[kBlendDestRows];
extern TKEL_D3DParameter TexFilterMinParameters[kFilterRows];
extern TKEL_D3DParameter TexFilterMagParameters[kFilterRows];
extern TKEL_D3DParameter TexFilterMipParameters[kFilterRows];
extern TKEL_D3DParameter TexAddressParameters[kAddressRows];
extern TKEL_D3DParameter TexOpParameters[kTexOpRows];
extern TKEL_D3DParameter TexArgParameters[kTexArgRows];
extern const TKEL_D3DParameter2 TexCoordOpParameters[kTexCoordOpRows];
extern const int32_t ArgBaseOf[kTexArgRows];
extern const int32_t ArgModifierOf[kTexArgRows];

// The capability bits of a device, one word per kind (Direct3D's bit meanings).
struct TKEL_DeviceParameterCaps {
  uint32_t AlphaCompareCaps = 0xFF, ZCompareCaps = 0xFF;
  uint32_t SourceBlendCaps = 0x7FF, DestBlendCaps = 0x7FF;
  uint32_t TextureFilterCaps = 0x07030700;
  uint32_t TextureAddressCaps = 0x3F;
  uint32_t TextureOpCaps = 0xFFFFFF;
  int32_t MaxSimultaneousTextures = 8;
  int32_t MaxAnisotropy = 16;
};
// Sets the supported flags of every table from the device's capabilities.
void UpdateParameterCapsFlags(const TKEL_DeviceParameterCaps& caps);
// "  NAME" for a supported row, "! NAME" for one the device lacks.
std::string ParameterCaption(const TKEL_D3DParameter& row);

// The drawing groups of an object device's status (the geometry group is
// TLumaGRID_ObjectGeometryStatus). Indexes are rows of the tables above; addresses are
// absolute, -1 when the relative one fell outside the devices.
// A stage's mask coordinates (rotation in degrees).
struct TKEL_MaskCoordinates {
  float PositionX = 0, PositionY = 0, ScalingX = 1, ScalingY = 1, Rotation = 0;
  uint8_t Changed = 1;
  int32_t DeviceAddress = -1;  // the mask-coordinates device they come from; -1 the object's own
};

class TKEL_D3D_ImageServer_ModifierImage;
struct TKEL_ModifierValues;

// A modifier device as the preparation reads it: its values, its change flag and the
// server that holds its picture open.
struct TKEL_ModifierDeviceStatus {
  const TKEL_ModifierValues* Values = nullptr;
  uint8_t Changed = 1;
  TKEL_D3D_ImageServer_ModifierImage* Server = nullptr;
};

struct TLumaGRID_ObjectDrawStatus {
  uint8_t StatusChanged = 1, SetParametersChanged = 1;
  // The frame's geometry and scale change flags (the device side clears them).
  uint8_t GeometryChanged = 1, ScaleChanged = 0;
  // Used modifiers (absolute addresses, -1 outside the devices) and their change flags.
  int32_t ModifierCount = 0;
  std::array<int32_t, 10> ModifierAddresses{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<uint8_t, 10> ModifierChanged{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::array<TKEL_MaskCoordinates, 3> MaskCoords{};
  // The shader values an object's own effect gets.
  std::array<float, 10> fShaderVar{}, fShaderVarB{};
  std::array<int32_t, 10> iShaderVar{};
  std::array<std::array<float, 4>, 5> colorShaderVar{};
  // The object device's own switches.
  uint8_t EyeSelection = 0, Highlighted = 0;
  std::array<float, 4> Color{1, 1, 1, 1};
  std::array<float, 4> DiffuseColor{1, 1, 1, 1}, EmissiveColor{}, SpecularColor{};
  float SpecularPower = 0, AlphaRefValue = 0;
  std::array<float, 3> MipMapLODBias{}, BumpEnvMat00{}, BumpEnvMat01{}, BumpEnvMat10{}, BumpEnvMat11{},
      BumpEnvLScale{}, BumpEnvLOffset{};
  uint8_t DrawMethod = 0, DrawFillMethod = 2, AutoAlphaTestEnabled = 1, BlendModeEnabled = 1, AlphaTestEnabled = 1,
          DepthTestEnabled = 1, ZBufferReadOnly = 0, ZBufferClearBefore = 0;
  float ZBufferClearValue = 1.0f;
  int32_t BlendSourceFunc = 1, BlendDestFunc = 5, AlphaFunc = 3, DepthFunc = 1;
  int32_t SceneDeviceAddress = -1, ConnectedObjectAddress = -1;
  std::array<int32_t, 3> TexCoordOp{0, 0, 0}, TexFilterMIN{1, 1, 1}, TexFilterMAG{1, 1, 1}, TexFilterMIP{2, 2, 2},
      MaxAnisotropy{1, 1, 1}, TexAddressU{2, 2, 2}, TexAddressV{2, 2, 2}, TexColorOp{3, 3, 3}, TexAlphaOp{3, 3, 3},
      TexColorArg1{8, 8, 8}, TexColorArg2{0, 4, 4}, TexAlphaArg1{8, 8, 8}, TexAlphaArg2{0, 4, 4};
  int32_t LightCount = 0;
  std::array<int32_t, 8> LightAddresses{-1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t FlatLights = 0, InvertNormalVectors = 0;
  int32_t UsedFogDevice = -999999, FogDeviceAddress = -1;
  // Redirection into a render-target stage of another object (relative 0: none).
  int32_t Rendertarget_RelativeDevice = 0, RendertargetDeviceAddress = -1, Rendertarget_TextureLevel = 0;
  // This object's own render-target stages are cleared to it after each frame's use.
  std::array<float, 4> RendertargetClearColor{0, 0, 0, 0};
  float MotionBlurFactor = 0;
};

// A light device's values; Position and Direction are written back by the drawing.
struct TKEL_LightDeviceStatus {
  bool Enabled = true;
  uint8_t LightType = 0;  // 0 point, 1 spot, 2 directional
  std::array<float, 4> Diffuse{1, 1, 1, 1}, Specular{}, Ambient{};
  TVector3 LightPosition, Angles;  // angles in degrees
  float Range = 100, Falloff = 1;
  std::array<float, 3> Attenuation{1, 0, 0};
  float OuterAngle = 90, InnerAngle = 45;  // degrees
  int32_t AttachedToObject = -1;           // absolute object address, -1 none
  TVector3 Position, Direction;
};

struct TKEL_FogDeviceStatus {
  bool Enabled = true;
  uint8_t FogType = 3;  // 0 none, 1 EXP, 2 EXP2, 3 LINEAR
  bool RangeFog = false;
  std::array<float, 4> Color{0, 0, 0, 1};
  float Start = 0, End = 10, Density = 0.1f;
};

// The 3D devices as the drawing looks them up (addresses 0..299; null: none there).
class IKEL_ImageDrawDevices {
 public:
  virtual ~IKEL_ImageDrawDevices() = default;
  virtual TKEL_LightDeviceStatus* GetLightDevice(int32_t address) = 0;
  virtual TKEL_FogDeviceStatus* GetFogDevice(int32_t address) = 0;
  // An object device's world matrix and whether its status changed this frame.
  virtual const TMatrix4* GetObjectWorld(int32_t address) = 0;
  virtual bool ObjectStatusChanged(int32_t /*address*/) { return false; }
  virtual TKEL_Camera* GetSceneCamera(int32_t address) = 0;
  virtual TKEL_D3D_Image* GetObjectImage(int32_t /*address*/) { return nullptr; }
  virtual TKEL_ModifierDeviceStatus* GetModifierDevice(int32_t /*address*/) { return nullptr; }
  // The manager's selected object device and the light editor's selected light; -1 none.
  virtual int32_t ActualObjectAddress() { return -1; }
  virtual int32_t SelectedLightAddress() { return -1; }
};

struct TKEL_D3DMaterial {
  std::array<float, 4> Diffuse{}, Ambient{}, Specular{}, Emissive{};
  float Power = 0;
};

// Direct3D's fill modes.
inline constexpr int kFillPoint = 1, kFillWireframe = 2, kFillSolid = 3;

struct TKEL_ObjectSamplerState {
  uint32_t MinFilter = 2, MagFilter = 2, MipFilter = 0;  // D3DTEXF values
  int32_t MaxAnisotropy = 1;
  float MipLODBias = 0;
  uint32_t AddressU = 1, AddressV = 1;  // D3DTADDRESS values
};

// The recorded states of one object: the fixed-function record and the pipeline states
// it leaves out.
struct TKEL_ObjectStateBlock {
  bool Recorded = false;
  TKEL_FixedFunctionState Fixed;
  bool AlphaBlendEnable = false;
  uint32_t SourceBlend = 2, DestBlend = 1;  // D3DBLEND values
  bool ZEnable = true, ZWriteEnable = true;
  uint32_t ZFunc = 4;  // D3DCMP value
  int32_t FillMode = 0;  // 0 leaves the fill mode as it is
  std::array<TKEL_ObjectSamplerState, 3> Samplers{};
  int32_t StagesSet = 0;
  int32_t LightCount = 0;
  bool FogForEffect = false;
};

// What recording needs besides the status.
struct TKEL_ObjectStateInputs {
  const TMatrix4* World = nullptr;
  float AlphaOffset = 0.007f, AlphaOffsetRest = 1 - 0.007f;
  IKEL_ImageDrawDevices* Devices = nullptr;
  // Stages 1 and 2 have a texture (stage 0 always takes part).
  std::array<bool, 3> StageHasTexture{true, false, false};
  int32_t MaxSimultaneousTextures = 8, MaxAnisotropy = 16;
  // The effect computes the coordinates (the object's effect or the built-in one).
  bool ShaderCoordinates = false;
  const std::array<TMatrix4, 3>* StageMatrices = nullptr;
};

// Fills the light slots from the object's used lights; with off, or for an entry without
// an enabled light, the slot is off. Returns the lights switched on.
int32_t SetObjectLights(bool off, const TLumaGRID_ObjectDrawStatus& status, IKEL_ImageDrawDevices* devices,
                        TKEL_FixedFunctionLight (&lights)[8]);

// Records the object's states into block (its material into material), correcting the
// status's indexes into their tables and writing them back.
void RecordObjectStates(TLumaGRID_ObjectDrawStatus& status, const TKEL_ObjectStateInputs& in,
                        TKEL_D3DMaterial& material, TKEL_ObjectStateBlock& block);
