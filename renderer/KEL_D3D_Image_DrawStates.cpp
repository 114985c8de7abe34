/*
 * Turns an object's draw status, whose mode fields are row numbers in value tables, into one block
 * of Direct3D-style state values. UpdateParameterCapsFlags marks the rows the device supports; it
 * has to run before recording if filter and address modes are to be lowered to supported ones,
 * since the tables start with each row marked as supported. RecordObjectStates then resets the
 * block and fills it group by group, with SetObjectLights filling the light slots and the devices
 * interface supplying lights, fog and world matrices. Corrected indexes go back into the status,
 * and computed light positions and directions into the light devices. The tables are globals, so
 * changed flags affect the later recordings of all objects.
 */
#include "renderer/KEL_D3D_Image_DrawStates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Capability bits: comparisons NEVER 0x01, LESS 0x02, EQUAL 0x04, LESSEQUAL 0x08, GREATER
// 0x10, NOTEQUAL 0x20, GREATEREQUAL 0x40, ALWAYS 0x80; blends by value bit (value - 1);
// filters and addresses as Direct3D's texture filter and address capabilities.
#define KEL_COMPARE_ROWS                                                                                    \
  {{1, 0x01, 1, "NEVER"}, {8, 0x80, 1, "ALWAYS"}, {2, 0x02, 1, "LESS"}, {5, 0x10, 1, "GREATER"},           \
   {4, 0x08, 1, "LESSEQUAL"}, {7, 0x40, 1, "GREATEREQUAL"}, {3, 0x04, 1, "EQUAL"}, {6, 0x20, 1, "NOTEQUAL"}}
// The status stores the row number, not the device value, and the rows are not in value order: the
// default AlphaFunc of 3 means GREATER with value 5. Reordering rows would change what stored
// indexes mean.
TKEL_D3DParameter AlphaFuncParameters[kCompareRows] = KEL_COMPARE_ROWS;
TKEL_D3DParameter DepthFuncParameters[kCompareRows] = KEL_COMPARE_ROWS;
#undef KEL_COMPARE_ROWS

// Values 3 and 4 have no row here, so a row number is not simply the value minus one: row 2 is
// DESTCOLOR with value 9 and bit 1 << 8 = 0x100.
TKEL_D3DParameter BlendSourceParameters[kBlendSourceRows] = {
    {1, 0x001, 1, "ZERO"},          {2, 0x002, 1, "ONE"},
    {9, 0x100, 1, "DESTCOLOR"},     {10, 0x200, 1, "ONE_MINUS_DESTCOLOR"},
    {5, 0x010, 1, "SRCALPHA"},      {6, 0x020, 1, "ONE_MINUS_SRCALPHA"},
    {7, 0x040, 1, "DESTALPHA"},     {8, 0x080, 1, "ONE_MINUS_DESTALPHA"},
    {11, 0x400, 1, "SRC_ALPHA_SATURATE"}};
TKEL_D3DParameter BlendDestParameters[kBlendDestRows] = {
    {1, 0x001, 1, "ZERO"},     {2, 0x002, 1, "ONE"},         {3, 0x004, 1, "SRCCOLOR"},  {4, 0x008, 1, "INVSRCCOLOR"},
    {5, 0x010, 1, "SRCALPHA"}, {6, 0x020, 1, "INVSRCALPHA"}, {7, 0x040, 1, "DESTALPHA"}, {8, 0x080, 1, "INVDESTALPHA"}};
// The three filter tables are checked against the same capability word and use separate bit ranges
// of it: min from 0x100, mip from 0x10000, mag from 0x01000000.
TKEL_D3DParameter TexFilterMinParameters[kFilterRows] = {
    {1, 0x100, 1, "POINT"}, {2, 0x200, 1, "LINEAR"}, {3, 0x400, 1, "ANISOTROPIC"}};
TKEL_D3DParameter TexFilterMagParameters[kFilterRows] = {
    {1, 0x01000000, 1, "POINT"}, {2, 0x02000000, 1, "LINEAR"}, {3, 0x04000000, 1, "ANISOTROPIC"}};
TKEL_D3DParameter TexFilterMipParameters[kFilterRows] = {
    {0, 0, 1, "NONE"}, {1, 0x10000, 1, "BILINEAR"}, {2, 0x20000, 1, "TRILINEAR"}};
TKEL_D3DParameter TexAddressParameters[kAddressRows] = {
    {1, 0x01, 1, "WRAP"}, {2, 0x02, 1, "MIRROR"}, {3, 0x04, 1, "CLAMP"}, {4, 0x08, 1, "BORDER"},
    {5, 0x20, 1, "MIRRORonce"}};
// Here the row number does equal the value minus one, and the capability bit is 1 shifted by the
// row number.
TKEL_D3DParameter TexOpParameters[kTexOpRows] = {
    {1, 1u << 0, 1, "DISABLE"},
    {2, 1u << 1, 1, "SELECTARG1"},
    {3, 1u << 2, 1, "SELECTARG2"},
    {4, 1u << 3, 1, "MODULATE"},
    {5, 1u << 4, 1, "MODULATE2X"},
    {6, 1u << 5, 1, "MODULATE4X"},
    {7, 1u << 6, 1, "ADD"},
    {8, 1u << 7, 1, "ADDSIGNED"},
    {9, 1u << 8, 1, "ADDSIGNED2X"},
    {10, 1u << 9, 1, "SUBTRACT"},
    {11, 1u << 10, 1, "ADDSMOOTH"},
    {12, 1u << 11, 1, "BLENDDIFFUSEALPHA"},
    {13, 1u << 12, 1, "BLENDTEXTUREALPHA"},
    {14, 1u << 13, 1, "BLENDFACTORALPHA"},
    {15, 1u << 14, 1, "BLENDTEXTUREALPHAPM"},
    {16, 1u << 15, 1, "BLENDCURRENTALPHA"},
    {17, 1u << 16, 1, "PREMODULATE"},
    {18, 1u << 17, 1, "MODULATEALPHA_ADDCOLOR"},
    {19, 1u << 18, 1, "MODULATECOLOR_ADDALPHA"},
    {20, 1u << 19, 1, "MODULATEINVALPHA_ADDCOLOR"},
    {21, 1u << 20, 1, "MODULATEINVCOLOR_ADDALPHA"},
    {22, 1u << 21, 1, "BUMPENVMAP"},
    {23, 1u << 22, 1, "BUMPENVMAPLUMINANCE"},
    {24, 1u << 23, 1, "DOTPRODUCT3"}};
// The low digit of the value is the argument's source, 0x10 adds the complement and 0x20 the alpha
// replicate. A capability bit of 0 keeps these rows supported on each device.
TKEL_D3DParameter TexArgParameters[kTexArgRows] = {
    {0x00, 0, 1, "DIFFUSE"},          {0x10, 0, 1, "DIFFUSE COMPLEMENT"},
    {0x20, 0, 1, "DIFFUSE ALPHAREPLICATE"}, {0x30, 0, 1, "DIFFUSE COMP. ALPHAREP"},
    {0x01, 0, 1, "CURRENT"},          {0x11, 0, 1, "CURRENT COMPLEMENT"},
    {0x21, 0, 1, "CURRENT ALPHAREPLICATE"}, {0x31, 0, 1, "CURRENT COMP. ALPHAREP"},
    {0x02, 0, 1, "TEXTURE"},          {0x12, 0, 1, "TEXTURE COMPLEMENT"},
    {0x22, 0, 1, "TEXTURE ALPHAREPLICATE"}, {0x32, 0, 1, "TEXTURE COMP. ALPHAREP"},
    {0x03, 0, 1, "TFACTOR"},          {0x13, 0, 1, "TFACTOR COMPLEMENT"},
    {0x23, 0, 1, "TFACTOR ALPHAREPLICATE"}, {0x33, 0, 1, "TFACTOR COMP. ALPHAREP"}};
// The value's low 16 bits are left free for the stage number, which recording ORs in.
const TKEL_D3DParameter2 TexCoordOpParameters[kTexCoordOpRows] = {
    {0, 0, "Software (standard)"},
    {2, 0, "Direct3D (faster, but no modifiers)"},
    {2, 0x10000, "CAMERASPACENORMAL (no modifiers)"},
    {2, 0x20000, "CAMERASPACEPOSITION (no modifiers)"},
    {2, 0x30000, "CAMERASPACEREFLECTIONVECTOR (no modifiers)"},
    {2, 0x40000, "SPHEREMAP (no modifiers)"}};
// Splits a row of TexArgParameters into source (row / 4) and modifier (row % 4), so both arrays
// must follow that table's order. Row 9, TEXTURE COMPLEMENT, gives source 2 and modifier 1.
const int32_t ArgBaseOf[kTexArgRows] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
const int32_t ArgModifierOf[kTexArgRows] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

namespace {

// N is deduced from the array, so a table that gains rows is still covered in full.
template <size_t N>
void MarkSupported(TKEL_D3DParameter (&rows)[N], uint32_t caps) {
  for (auto& r : rows) r.Supported = r.CapsBit == 0 || (caps & r.CapsBit) != 0;
}

// A damaged or hand-edited project may hold any number: outside the table the index
// takes the given row, and the status keeps the corrected value.
int32_t LimitIndex(int32_t& index, int32_t rows, int32_t fallback) {
  if (index < 0 || index >= rows) index = fallback;
  return index;
}

// Clamped into the table first (a value above it or below 0 read past its rows), then
// lowered to the next row the device supports, down to row 0.
template <size_t N>
uint32_t LowerToSupported(int32_t& index, const TKEL_D3DParameter (&rows)[N]) {
  // Row 0 is returned even if it is unsupported, so the caller gets a value in any case. An index
  // of 7 in a filter table becomes 2 (ANISOTROPIC), then 1 (LINEAR) if the device lacks the
  // former.
  index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(N) - 1);
  while (index > 0 && !rows[index].Supported) --index;
  return rows[index].Value;
}

// Stored row after row: element [3][0] lands in out[12].
void CopyMatrix(float (&out)[16], const TMatrix4& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = m[static_cast<size_t>(r)][static_cast<size_t>(c)];
}

void CopyColor(float (&out)[4], const std::array<float, 4>& c) { std::copy(c.begin(), c.end(), out); }

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Starts from +z and turns about x, then y, then z; another order gives another direction. A z
// angle alone changes nothing, because the start vector lies on that axis.
TVector3 LightDirection(const TVector3& anglesDeg) {
  TVector3 d{0, 0, 1};
  if (anglesDeg.x == 0 && anglesDeg.y == 0 && anglesDeg.z == 0) return d;
  TMatrix4 m;
  MatrixRotationX(m, -anglesDeg.x * kDegToRad);
  TransformVector3(d, d, m);
  MatrixRotationY(m, -anglesDeg.y * kDegToRad);
  TransformVector3(d, d, m);
  MatrixRotationZ(m, anglesDeg.z * kDegToRad);
  TransformVector3(d, d, m);
  return d;
}

}  // namespace

void UpdateParameterCapsFlags(const TKEL_DeviceParameterCaps& caps) {
  MarkSupported(AlphaFuncParameters, caps.AlphaCompareCaps);
  MarkSupported(DepthFuncParameters, caps.ZCompareCaps);
  MarkSupported(BlendSourceParameters, caps.SourceBlendCaps);
  MarkSupported(BlendDestParameters, caps.DestBlendCaps);
  MarkSupported(TexFilterMinParameters, caps.TextureFilterCaps);
  MarkSupported(TexFilterMagParameters, caps.TextureFilterCaps);
  MarkSupported(TexFilterMipParameters, caps.TextureFilterCaps);
  MarkSupported(TexAddressParameters, caps.TextureAddressCaps);
  MarkSupported(TexOpParameters, caps.TextureOpCaps);
  // No argument row has a capability bit, so a word of 0 still marks them all as supported.
  MarkSupported(TexArgParameters, 0);
}

std::string ParameterCaption(const TKEL_D3DParameter& row) {
  return std::string(row.Supported ? " " : "!") + " " + row.Name;
}

// Slot i belongs to entry i of the status; slots are not packed together. With LightCount 3,
// addresses {5, -1, 7} and both lights enabled, slots 0 and 2 are lit and the result is 2, so the
// result must not be used as an upper bound for slot numbers.
int32_t SetObjectLights(bool off, const TLumaGRID_ObjectDrawStatus& status, IKEL_ImageDrawDevices* devices,
                        TKEL_FixedFunctionLight (&lights)[8]) {
  int32_t n = 0;
  // LightAddresses has eight entries; a larger count would read past them.
  const int32_t used = std::clamp<int32_t>(status.LightCount, 0, 8);
  for (int32_t i = 0; i < 8; ++i) {
    TKEL_FixedFunctionLight& slot = lights[i];
    // Clears what an earlier call left; type 0 marks the slot as off if the loop continues below.
    slot = TKEL_FixedFunctionLight{};
    slot.Type = 0;
    const int32_t address = i < used ? status.LightAddresses[static_cast<size_t>(i)] : -1;
    TKEL_LightDeviceStatus* light =
        !off && devices && address >= 0 && address <= 299 ? devices->GetLightDevice(address) : nullptr;
    if (!light || !light->Enabled) continue;
    // Maps the device's 0 point, 1 spot, 2 directional to Direct3D's 1, 2, 3; an unknown type
    // becomes a point light.
    slot.Type = light->LightType == 1 ? 2 : light->LightType == 2 ? 3 : 1;
    CopyColor(slot.Diffuse, light->Diffuse);
    CopyColor(slot.Specular, light->Specular);
    CopyColor(slot.Ambient, light->Ambient);
    // Working copies: LightPosition and Angles keep the light's own values, so recording again
    // does not apply the world matrix twice.
    TVector3 position = light->LightPosition;
    TVector3 direction = LightDirection(light->Angles);
    const TMatrix4* world = light->AttachedToObject >= 0 && light->AttachedToObject <= 299
                                ? devices->GetObjectWorld(light->AttachedToObject)
                                : nullptr;
    if (world) {
      TransformVector3(position, position, *world);
      // The light's own direction turned with the object: W(10 d) - W(d) drops the
      // translation and keeps an attached light shining along d under the identity.
      TVector3 far, near;
      // With a world that only moves by (5, 0, 0) and d = (0, 0, 1), far is (5, 0, 10) and near
      // (5, 0, 1); the difference (0, 0, 9) normalizes back to (0, 0, 1).
      Vec3Scale(far, direction, 10);
      TransformVector3(far, far, *world);
      TransformVector3(near, direction, *world);
      Vec3Subtract(direction, far, near);
      Vec3Normalize(direction, direction);
    }
    light->Position = position;
    light->Direction = direction;
    slot.Position[0] = position.x, slot.Position[1] = position.y, slot.Position[2] = position.z;
    slot.Direction[0] = direction.x, slot.Direction[1] = direction.y, slot.Direction[2] = direction.z;
    slot.Range = std::min(light->Range, 1.8439088915e18f);
    slot.Falloff = light->Falloff;
    slot.Attenuation0 = light->Attenuation[0];
    slot.Attenuation1 = light->Attenuation[1];
    slot.Attenuation2 = light->Attenuation[2];
    // Attenuation divides the light by A0 + A1 * d + A2 * d * d. With all three at 0 that would be
    // a division by zero; the small constant keeps the divisor above it.
    if (light->Attenuation[0] <= 0 && light->Attenuation[1] <= 0 && light->Attenuation[2] <= 0)
      slot.Attenuation0 = 0.00001f;
    // Theta is limited by the already limited Phi, so the inner cone cannot be wider than the
    // outer one: outer 90 and inner 120 degrees both give about 1.571 radians.
    slot.Phi = std::min(light->OuterAngle * kDegToRad, std::numbers::pi_v<float>);
    slot.Theta = std::min(light->InnerAngle * kDegToRad, slot.Phi);
    ++n;
  }
  return n;
}

// The status is changed as well as read, because index corrections are stored in it. Lights and
// material come first, since the material is copied into the fixed-function record afterwards.
void RecordObjectStates(TLumaGRID_ObjectDrawStatus& st, const TKEL_ObjectStateInputs& in, TKEL_D3DMaterial& material,
                        TKEL_ObjectStateBlock& block) {
  // The reset matters: groups that are skipped below, such as fog, a null World or a fill method
  // above 2, keep the defaults instead of values from the last recording.
  block = TKEL_ObjectStateBlock{};
  TKEL_FixedFunctionState& ff = block.Fixed;
  if (in.World) CopyMatrix(ff.World, *in.World);
  ff.Lighting = true;
  ff.SpecularEnable = true;

  // 1. Material and lights.
  const bool invisible = st.Color[0] == 0 && st.Color[1] == 0 && st.Color[2] == 0 && st.Color[3] == 0;
  // Needs all four components at exactly 0; opaque black is drawn normally. Lights go off, the
  // material is zeroed and the alpha test uses NEVER, so no pixel passes. The status's own
  // AlphaFunc stays untouched for when the colour returns.
  if (invisible) {
    block.LightCount = SetObjectLights(true, st, in.Devices, ff.Lights);
    material = TKEL_D3DMaterial{};
    ff.AlphaTestEnable = true;
    ff.AlphaFunc = AlphaFuncParameters[0].Value;
  } else {
    block.LightCount = SetObjectLights(false, st, in.Devices, ff.Lights);
    material.Ambient = st.Color;
    // Alpha is squeezed into the range from AlphaOffset to 1: with the defaults 0 becomes 0.007,
    // 0.5 becomes 0.5035 and 1 stays 1.
    material.Diffuse = {st.DiffuseColor[0], st.DiffuseColor[1], st.DiffuseColor[2],
                        st.Color[3] * in.AlphaOffsetRest + in.AlphaOffset};
    material.Specular = st.SpecularColor;
    material.Emissive = st.EmissiveColor;
    material.Power = std::max(st.SpecularPower, 0.0f);
    // In automatic mode the test depends on the object's original alpha, not on the offset one,
    // which would be above 0 even for alpha 0.
    ff.AlphaTestEnable = st.AutoAlphaTestEnabled ? st.Color[3] > 0 : st.AlphaTestEnabled != 0;
    // A damaged index falls back to row 1, ALWAYS, which lets pixels through instead of hiding the
    // object.
    ff.AlphaFunc = AlphaFuncParameters[LimitIndex(st.AlphaFunc, kCompareRows, 1)].Value;
  }
  // The status counts in steps of 0 to 255 and the record in 0 to 1: 127.6 rounds to 128 and
  // becomes about 0.502.
  ff.AlphaRef = std::clamp(std::round(st.AlphaRefValue), 0.0f, 255.0f) / 255.0f;
  CopyColor(ff.MaterialDiffuse, material.Diffuse);
  CopyColor(ff.MaterialAmbient, material.Ambient);
  CopyColor(ff.MaterialSpecular, material.Specular);
  CopyColor(ff.MaterialEmissive, material.Emissive);
  ff.MaterialPower = material.Power;

  // 2. Blending.
  block.AlphaBlendEnable = st.BlendModeEnabled != 0;
  // The fallbacks, ONE and INVSRCALPHA, equal the status's defaults. Both factors are recorded
  // even while blending is off.
  block.SourceBlend = BlendSourceParameters[LimitIndex(st.BlendSourceFunc, kBlendSourceRows, 1)].Value;
  block.DestBlend = BlendDestParameters[LimitIndex(st.BlendDestFunc, kBlendDestRows, 5)].Value;

  // 3. Depth.
  block.ZEnable = st.DepthTestEnabled != 0;
  // Out-of-range values go to the nearest row here, not to a fixed fallback: 20 becomes row 7,
  // NOTEQUAL.
  st.DepthFunc = std::clamp<int32_t>(st.DepthFunc, 0, kCompareRows - 1);
  block.ZFunc = DepthFuncParameters[st.DepthFunc].Value;
  block.ZWriteEnable = st.ZBufferReadOnly == 0;

  // 4. Fog.
  TKEL_FogDeviceStatus* fog = st.UsedFogDevice != -999999 && in.Devices && st.FogDeviceAddress >= 0 &&
                                      st.FogDeviceAddress <= 299
                                  ? in.Devices->GetFogDevice(st.FogDeviceAddress)
                                  : nullptr;
  // Without an enabled fog device the fog fields keep the defaults from the reset. FogType is
  // passed on unchanged as the mode.
  if (fog && fog->Enabled && fog->FogType != 0) {
    ff.FogEnable = true;
    ff.RangeFogEnable = fog->RangeFog;
    CopyColor(ff.FogColor, fog->Color);
    ff.FogMode = fog->FogType;
    ff.FogStart = fog->Start;
    ff.FogEnd = fog->End;
    ff.FogDensity = fog->Density;
    block.FogForEffect = true;
  }

  // 5. Texture stages.
  int32_t s = 0;
  // Stages are filled without gaps: with textures on stages 0 and 2 but not 1, the loop ends after
  // stage 0. Stage 0 takes part even without a texture.
  while (s < 3 && (s == 0 || in.StageHasTexture[static_cast<size_t>(s)]) && s < in.MaxSimultaneousTextures) {
    const size_t i = static_cast<size_t>(s);
    TKEL_ObjectSamplerState& sampler = block.Samplers[i];
    ff.TextureSet[i] = true;
    sampler.MinFilter = LowerToSupported(st.TexFilterMIN[i], TexFilterMinParameters);
    sampler.MagFilter = LowerToSupported(st.TexFilterMAG[i], TexFilterMagParameters);
    // The lowered limit is written back to the status, as the filter rows are.
    st.MaxAnisotropy[i] = std::min(st.MaxAnisotropy[i], in.MaxAnisotropy);
    sampler.MaxAnisotropy = st.MaxAnisotropy[i];
    sampler.MipFilter = LowerToSupported(st.TexFilterMIP[i], TexFilterMipParameters);
    sampler.MipLODBias = st.MipMapLODBias[i];
    sampler.AddressU = LowerToSupported(st.TexAddressU[i], TexAddressParameters);
    sampler.AddressV = LowerToSupported(st.TexAddressV[i], TexAddressParameters);
    // The effect supplies finished coordinates, so the stage passes set s through untransformed.
    // TexCoordOp is neither used nor corrected in this case.
    if (in.ShaderCoordinates) {
      ff.TexCoordIndex[i] = s;
      ff.TexTransformFlags[i] = 0;
      CopyMatrix(ff.TexTransform[i], IdentityMatrix);
    } else {
      const TKEL_D3DParameter2& row = TexCoordOpParameters[LimitIndex(st.TexCoordOp[i], kTexCoordOpRows, 0)];
      // The stage number goes into the low bits: SPHEREMAP on stage 1 gives 0x40001.
      ff.TexCoordIndex[i] = static_cast<int>(row.Value) | s;
      ff.TexTransformFlags[i] = static_cast<int>(row.Flags);
      CopyMatrix(ff.TexTransform[i], in.StageMatrices ? (*in.StageMatrices)[i] : IdentityMatrix);
    }
    TKEL_FixedFunctionStage& stage = ff.Stages[i];
    const int32_t arg1Default = 8, arg2Default = 0;  // TEXTURE, DIFFUSE
    // The record counts operations from 0, so DISABLE is 0 and the fallback row, MODULATE, is 3.
    // Unlike filters, an operation the device lacks is not lowered to another one.
    stage.ColorOp = static_cast<int>(TexOpParameters[LimitIndex(st.TexColorOp[i], kTexOpRows, 3)].Value) - 1;
    stage.AlphaOp = static_cast<int>(TexOpParameters[LimitIndex(st.TexAlphaOp[i], kTexOpRows, 3)].Value) - 1;
    const int32_t c1 = LimitIndex(st.TexColorArg1[i], kTexArgRows, arg1Default);
    const int32_t c2 = LimitIndex(st.TexColorArg2[i], kTexArgRows, arg2Default);
    const int32_t a1 = LimitIndex(st.TexAlphaArg1[i], kTexArgRows, arg1Default);
    const int32_t a2 = LimitIndex(st.TexAlphaArg2[i], kTexArgRows, arg2Default);
    stage.ColorArg1 = ArgBaseOf[c1], stage.ColorMod1 = ArgModifierOf[c1];
    stage.ColorArg2 = ArgBaseOf[c2], stage.ColorMod2 = ArgModifierOf[c2];
    stage.AlphaArg1 = ArgBaseOf[a1], stage.AlphaMod1 = ArgModifierOf[a1];
    stage.AlphaArg2 = ArgBaseOf[a2], stage.AlphaMod2 = ArgModifierOf[a2];
    // Compared with the zero-based numbers, not the table's values 22 and 23.
    if (stage.ColorOp == 21 || stage.ColorOp == 22) {  // BUMPENVMAP, BUMPENVMAPLUMINANCE
      ff.BumpEnvMat[0] = st.BumpEnvMat00[i];
      ff.BumpEnvMat[1] = st.BumpEnvMat01[i];
      ff.BumpEnvMat[2] = st.BumpEnvMat10[i];
      ff.BumpEnvMat[3] = st.BumpEnvMat11[i];
      ff.BumpEnvLScale = st.BumpEnvLScale[i];
      ff.BumpEnvLOffset = st.BumpEnvLOffset[i];
    }
    block.StagesSet = ++s;
  }
  // StagesSet is both the number of stages filled and the first one to switch off; operation 0 is
  // DISABLE.
  for (int32_t rest = block.StagesSet; rest < 3; ++rest) {
    ff.TextureSet[rest] = false;
    ff.Stages[rest].ColorOp = 0;
  }

  // 6. Fill mode.
  if (st.DrawFillMethod <= 2) block.FillMode = kFillPoint + st.DrawFillMethod;
  // Set last, once all groups are filled; the reset at the start had cleared it.
  block.Recorded = true;
}
