#pragma once
// The object set-parameters command: a point command that fixes how the object of its
// address is drawn from its start on (draw order and method, blending, tests, the three
// texture stages) and which devices it is connected to, all in one record. Connections
// are offsets from the command's own address; -999999 is none.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "presentation/LumaGRID_Command.h"

// The fields in their order, each naturally aligned: no file or peer reads these records as
// bytes, and members of a packed record could not be called or bound to a reference.
struct TKEL_DeviceReference {
  int32_t RelativeAddress = 0;
  int32_t DeviceAddress = -1;  // resolved by the object device
  bool operator==(const TKEL_DeviceReference&) const = default;
};

inline constexpr int32_t MaxUsedModifiers = 10;
inline constexpr int32_t MaxUsedLights = 8;

// Fixed capacities keep the record a plain block the object device copies each frame
// without allocating.
struct TKEL_ModifiersArray {
  int32_t Count = 0;
  std::array<TKEL_DeviceReference, MaxUsedModifiers> Items{};
  bool operator==(const TKEL_ModifiersArray&) const = default;
};
struct TKEL_LightsArray {
  uint8_t FlatLights = 0;
  uint8_t InvertNormalVectors = 0;
  int32_t Count = 0;
  std::array<TKEL_DeviceReference, MaxUsedLights> Items{};
  bool operator==(const TKEL_LightsArray&) const = default;
};

struct TKEL_SetParametersStatus {
  uint8_t StatusChanged = 1;
  uint8_t DrawMethod = 0;
  uint8_t DrawFillMethod = 2;
  uint8_t AutoAlphaTestEnabled = 1;
  uint8_t BlendModeEnabled = 1;
  uint8_t AlphaTestEnabled = 1;
  uint8_t DepthTestEnabled = 1;
  uint8_t ZBufferReadOnly = 0;
  uint8_t ZBufferClearBefore = 0;
  float ZBufferClearValue = 1.0f;
  int32_t BlendSourceFunc = 1;
  int32_t BlendDestFunc = 5;
  int32_t AlphaFunc = 3;
  int32_t DepthFunc = 1;
  int32_t DrawOrder = 0;
  int32_t ConnectedToScene = 0;
  int32_t ConnectedToObject = -999999;
  int32_t SceneDeviceAddress = -1;
  int32_t ConnectedObjectAddress = -1;
  uint8_t RotationOrder = 0;
  std::array<int32_t, 3> TexCoordOp{0, 0, 0};
  std::array<int32_t, 3> TexFilterMIN{1, 1, 1};
  std::array<int32_t, 3> TexFilterMAG{1, 1, 1};
  std::array<int32_t, 3> TexFilterMIP{2, 2, 2};
  std::array<int32_t, 3> MaxAnisotropy{1, 1, 1};
  std::array<int32_t, 3> TexAddressU{2, 2, 2};
  std::array<int32_t, 3> TexAddressV{2, 2, 2};
  std::array<int32_t, 3> TexColorOp{3, 3, 3};
  std::array<int32_t, 3> TexAlphaOp{3, 3, 3};
  std::array<int32_t, 3> TexColorArg1{8, 8, 8};
  std::array<int32_t, 3> TexColorArg2{0, 4, 4};
  std::array<int32_t, 3> TexAlphaArg1{8, 8, 8};
  std::array<int32_t, 3> TexAlphaArg2{0, 4, 4};
  std::array<int32_t, 3> UsedMaskCoords{-999999, 0, 0};
  std::array<int32_t, 3> MaskCoordsDeviceAddress{-999999, -1, -1};
  TKEL_ModifiersArray UsedModifiers;
  TKEL_LightsArray Lights;
  int32_t UsedFogDevice = 0;
  int32_t FogDeviceAddress = -1;
  int32_t Rendertarget_RelativeDevice = 0;
  int32_t RendertargetDeviceAddress = -1;
  int32_t Rendertarget_TextureLevel = 0;
  bool operator==(const TKEL_SetParametersStatus&) const = default;
};

const TKEL_SetParametersStatus& DefaultSetParametersStatus();
bool SameSetParametersStatus(const TKEL_SetParametersStatus& a, const TKEL_SetParametersStatus& b);

// The names the hints and the editor show.
std::string_view DepthFuncOptionName(int32_t index);
std::string_view BlendSourceOptionName(int32_t index);
std::string_view BlendDestOptionName(int32_t index);
std::string_view TextureOpOptionName(int32_t index);
std::string_view TextureArgOptionName(int32_t index);
// The other name tables of the record; an index past its table gives the number.
enum class TSetParametersNames { RotationOrder, DrawMethod, FillMethod, Filter, Mip, Addressing, TextureOp, TexCoord };
std::string SetParametersOptionName(TSetParametersNames table, int64_t index);

class TLumaGRIDObjectSetParametersCommand : public TLumaGRIDCustomSetParametersCommand {
 public:
  explicit TLumaGRIDObjectSetParametersCommand(TCommandListmanager* store);
  ~TLumaGRIDObjectSetParametersCommand() override;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  float GetMaxValue(int32_t /*index*/) const override { return 0.0f; }

  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  bool HasDefaultValues() const override;
  // Inherited, then the object device's whole record.
  void TakeOverValuesAtLocator() override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  void ResolveReferences() override;
  void UpdateReferences(int32_t addressDelta) override;

  void ClearReferences();
  // After the editor set the render target with "Fit base aspect ratio": the own
  // load-object command takes the ratio of the target's picture. False when there is no
  // own load-object command, no render target or the target slot renders nothing.
  bool FitAspectRatioToRendertarget();
  TKEL_SetParametersStatus& Status() { return status_; }
  const TKEL_SetParametersStatus& Status() const { return status_; }

 private:
  TKEL_SetParametersStatus status_;
  // Kept between ResolveReferences and UpdateReferences; not owned.
  TLumaGRIDObjectLoadObjectCommand* rendertargetObject_ = nullptr;
  TLumaGRIDObjectLoadObjectCommand* sceneObject_ = nullptr;
  TLumaGRIDObjectLoadObjectCommand* connectedObject_ = nullptr;
  TLumaGRIDObjectLoadObjectCommand* fogObject_ = nullptr;
  std::array<TLumaGRIDObjectLoadObjectCommand*, 3> maskCoordsObjects_{};
  std::array<TLumaGRIDObjectLoadObjectCommand*, MaxUsedModifiers> modifierObjects_{};
  std::array<TLumaGRIDObjectLoadObjectCommand*, MaxUsedLights> lightObjects_{};
  bool referencesKept_ = false;
};
