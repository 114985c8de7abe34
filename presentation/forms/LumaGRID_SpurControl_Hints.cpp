// The hints of the LumaGRID tracks' rows: the row's name and command count, then what the
// device of the address shows now for that row's class.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_DeviceFades.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace {

// Float figures in these hints get their text from this one call, so a change to its arguments
// changes the object, shader and global lines together.
std::string Number(float value) { return FormatFloatFixed(true, 7, false, value); }

// "\r\n - " label "(X/Y/Z): " a / b / c
std::string VectorLine(const std::string& label, const char* axes, const std::vector<float>& values) {
  // The axes text is a literal from the caller and is not checked against the number of values;
  // both have to be kept in step by hand. The separator goes before each value except the first,
  // so three values give "a / b / c".
  std::string line = "\r\n - " + label + axes;
  for (size_t i = 0; i < values.size(); ++i) line += (i ? " / " : "") + Number(values[i]);
  return line;
}
std::string XYZ(const std::string& label, const TVector3& v) { return VectorLine(label, "(X/Y/Z): ", {v.x, v.y, v.z}); }
// The count must not exceed N, because the copy runs from begin() to begin() + count without a
// check. Callers pass 4 for colours with alpha and 3 for fog and light colours.
template <size_t N>
std::string RGBA(const std::string& label, const std::array<float, N>& c, size_t count) {
  return VectorLine(label, "(R/G/B/A): ", std::vector<float>(c.begin(), c.begin() + std::ptrdiff_t(count)));
}
std::string Line(const std::string& label, const std::string& value) { return "\r\n - " + label + value; }
// An integer or bool passed here would silently convert to float and be shown as one. That is why
// callers turn integers into text with std::to_string and flags with YesNo or OnOff first.
std::string Line(const std::string& label, float value) { return Line(label, Number(value)); }
std::string YesNo(bool value) { return value ? "true" : "false"; }
std::string OnOff(bool value) { return value ? "Enabled" : "Disabled"; }

// N comes from the table itself, so the bound follows when names are added. An index outside the
// table, negative ones included, is shown as its plain number instead of reading past the array;
// the int64_t parameter lets the sign be tested before the cast to size_t.
template <size_t N>
std::string NameIn(const std::string_view (&table)[N], int64_t index) {
  return index >= 0 && index < int64_t(N) ? std::string(table[size_t(index)]) : std::to_string(index);
}

// The 35 shader variables in the order of the shader values.
std::string ShaderVariableName(int32_t index) {
  // Three blocks of ten single variables come first, and the last digit is the position within the
  // block: 4 gives "fShaderVar[4]", 14 gives "fShaderVarB[4]" and 27 gives "iShaderVar[7]".
  if (index < 30) return std::string(index < 10 ? "fShaderVar[" : index < 20 ? "fShaderVarB[" : "iShaderVar[") +
                         std::to_string(index % 10) + "]";
  // From 30 on the colours follow, so 32 gives "colorShaderVar[2]". Nothing stops an index of 35
  // or more here; the callers test for that limit.
  return "colorShaderVar[" + std::to_string(index - 30) + "]";
}

// Trusts the count and reads items[0] to items[count - 1], so the caller has to clamp it first. A
// count of 0 leaves the label standing alone.
std::string DeviceList(const std::string& label, const TKEL_DeviceReference* items, int32_t count) {
  std::string line = "\r\n - " + label;
  for (int32_t i = 0; i < count; ++i) line += (i ? ", Dev[" : "Dev[") + std::to_string(items[i].DeviceAddress) + "]";
  return line;
}

// Builds the text from the stored parameters, first the settings of the whole object, then one
// block per texture stage, then the attached devices. The address is needed only for the
// connection texts, which FormatDeviceConnectionText forms from it and the stored reference.
std::string SetParametersLines(const TKEL_SetParametersStatus& st, int32_t address) {
  using N = TSetParametersNames;
  // The Z-buffer line at the end of this chain has two forms: the clear value as a number when
  // clearing is on, otherwise the word "Disabled".
  std::string text = Line("Draw order: ", std::to_string(st.DrawOrder)) +
                     Line("Draw method: ", SetParametersOptionName(N::DrawMethod, st.DrawMethod)) +
                     Line("Draw fillmethod: ", SetParametersOptionName(N::FillMethod, st.DrawFillMethod)) +
                     Line("Connected to object: ", FormatDeviceConnectionText(address, st.ConnectedToObject)) +
                     Line("Belongs to scene: ", FormatDeviceConnectionText(address, st.ConnectedToScene)) +
                     Line("Rotation order: ", SetParametersOptionName(N::RotationOrder, st.RotationOrder)) +
                     Line("Blending: ", OnOff(st.BlendModeEnabled)) +
                     Line("BlendSourceFunc: ", std::string(BlendSourceOptionName(st.BlendSourceFunc))) +
                     Line("BlendDestFunc: ", std::string(BlendDestOptionName(st.BlendDestFunc))) +
                     Line("Automatic alpha-test: ", OnOff(st.AutoAlphaTestEnabled)) +
                     Line("Alpha-test: ", OnOff(st.AlphaTestEnabled)) +
                     Line("AlphaFunc: ", std::string(DepthFuncOptionName(st.AlphaFunc))) +
                     Line("Depth-test: ", OnOff(st.DepthTestEnabled)) +
                     Line("Depth-func: ", std::string(DepthFuncOptionName(st.DepthFunc))) +
                     Line("Z-buffer read only: ", OnOff(st.ZBufferReadOnly)) +
                     Line("Z-buffer is cleared before drawing with: ",
                          st.ZBufferClearBefore ? Number(st.ZBufferClearValue) : OnOff(false));
  // One index k runs through all the per-stage arrays, so each of them must hold at least three
  // entries. Stage 0 is headed as the object texture, stage 1 as the mask texture and stage 2 as
  // "Mask2".
  for (size_t k = 0; k < 3; ++k) {
    text += k == 0 ? "\r\n - Object-texture status:"
            : k == 1 ? "\r\n - Mask-texture status:"
                     : "\r\n - Mask" + std::to_string(k) + " texture status:";
    // Captures the text by reference and appends to it directly. The two extra spaces in front of
    // the dash indent these lines below the heading of their stage.
    const auto sub = [&text](const char* label, const std::string& value) { text += "\r\n   - " + std::string(label) + value; };
    sub("Used mask-coordinates-device: ", FormatDeviceConnectionText(address, st.UsedMaskCoords[k]));
    sub("Filter MIN: ", SetParametersOptionName(N::Filter, st.TexFilterMIN[k]));
    sub("Filter MAG: ", SetParametersOptionName(N::Filter, st.TexFilterMAG[k]));
    sub("Max anisotropy: ", std::to_string(st.MaxAnisotropy[k]));
    sub("Mipmapping: ", SetParametersOptionName(N::Mip, st.TexFilterMIP[k]));
    sub("Addressing U (X): ", SetParametersOptionName(N::Addressing, st.TexAddressU[k]));
    sub("Addressing V (Y): ", SetParametersOptionName(N::Addressing, st.TexAddressV[k]));
    sub("Color-operation: ", SetParametersOptionName(N::TextureOp, st.TexColorOp[k]));
    sub("Color-op-argument1: ", std::string(TextureArgOptionName(st.TexColorArg1[k])));
    sub("Color-op-argument2: ", std::string(TextureArgOptionName(st.TexColorArg2[k])));
    sub("Alpha-operation: ", SetParametersOptionName(N::TextureOp, st.TexAlphaOp[k]));
    sub("Alpha-op-argument1: ", std::string(TextureArgOptionName(st.TexAlphaArg1[k])));
    sub("Alpha-op-argument2: ", std::string(TextureArgOptionName(st.TexAlphaArg2[k])));
  }
  // The three texture-coordinate settings share one line, in stage order, instead of being
  // repeated in the blocks above.
  std::string coords;
  for (size_t k = 0; k < 3; ++k) coords += (k ? " /" : "") + SetParametersOptionName(N::TexCoord, st.TexCoordOp[k]);
  text += Line("Automatic texture-coordinates: ", coords);
  // DeviceList does not check its count, so the stored one is limited here: -1 becomes 0 and gives
  // an empty list, and a number above MaxUsedModifiers is cut to that maximum. The lights below
  // are handled the same way.
  text += DeviceList("Modifiers: ", st.UsedModifiers.Items.data(),
                     std::clamp<int32_t>(st.UsedModifiers.Count, 0, MaxUsedModifiers));
  text += DeviceList("Lights: ", st.Lights.Items.data(), std::clamp<int32_t>(st.Lights.Count, 0, MaxUsedLights));
  return text;
}

// The values come from the draw status of the device, except the centre point, which is kept with
// the geometry as its rotation pivot.
std::string FadeParametersLines(const TLumaGRID_ObjectDevice& object) {
  const TLumaGRID_ObjectDrawStatus& d = object.DrawStatus();
  std::string text = RGBA("Diffuse-color ", d.DiffuseColor, 4) + RGBA("Emissive-color ", d.EmissiveColor, 4) +
                     RGBA("Specular-color ", d.SpecularColor, 4) + Line("Specular-power: ", d.SpecularPower) +
                     Line("Alpha-reference-value: ", d.AlphaRefValue) + XYZ("Centerpoint ", object.Geometry().RotationPivot);
  // Pairs each label with a pointer to the array of three stage values it describes. The pointers
  // refer into the device's own draw status, so the table is good only within this call. A further
  // stage value needs just one more entry.
  const std::pair<const char*, const std::array<float, 3>*> stageValues[] = {
      {"MipMapLODBias: ", &d.MipMapLODBias}, {"BumpEnvMat00: ", &d.BumpEnvMat00},   {"BumpEnvMat01: ", &d.BumpEnvMat01},
      {"BumpEnvMat10: ", &d.BumpEnvMat10},   {"BumpEnvMat11: ", &d.BumpEnvMat11},   {"BumpEnvLScale: ", &d.BumpEnvLScale},
      {"BumpEnvLOffset: ", &d.BumpEnvLOffset}};
  // The stage is the outer loop, so all values of one stage stand together: seven lines for
  // Stage[0], then seven for Stage[1] and seven for Stage[2].
  for (size_t k = 0; k < 3; ++k)
    for (const auto& [label, values] : stageValues)
      text += Line("Stage[" + std::to_string(k) + "] " + label, (*values)[k]);
  return text;
}

// Classes are compared by the address of their descriptor. The accepted set is the all-values
// class and the ten single-value classes, the same ones ShaderLines has an answer for, so a new
// shader class has to be added in both.
bool IsShaderRow(const TCustomSubTrackCommand::TClass* rowClass) {
  if (rowClass == &TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor()) return true;
  for (int32_t n = 0; n < 10; ++n)
    if (rowClass == &LumaGRIDShaderFadeValueClass(n)) return true;
  return false;
}

// The all-values row lists the current values that differ from their defaults. A single-value row
// shows no value but the shader variable it is assigned to.
std::string ShaderLines(const TLumaGRID_ObjectDevice& object, const TCustomSubTrackCommand::TClass* rowClass) {
  const std::array<float, 50>& values = object.ShaderValues();
  const float* defaults = lumagrid::DefaultsOf<TLumaGRIDShaderFadeAllValuesCommand>();
  if (rowClass == &TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor()) {
    std::string text;
    for (int32_t v = 0; v < 35; ++v) {
      // Maps a variable number to its place among the 50 floats. The first 30 take one float each
      // and the five colours four each: variable 31 begins at 30 + 4 * 1 = 34, and variable 34
      // covers 46 to 49, the end of the array.
      const int32_t first = v < 30 ? v : 30 + 4 * (v - 30), count = v < 30 ? 1 : 4;
      // The comparison is exact and covers the whole variable, so a colour with one changed
      // channel is listed with all four. When everything stands at its default the text stays
      // empty.
      if (std::equal(values.begin() + first, values.begin() + first + count, defaults + first)) continue;
      const float* c = values.data() + first;
      text += Line(ShaderVariableName(v) + ": ", count == 1 ? Number(c[0])
                                                            : "R=" + Number(c[0]) + " G=" + Number(c[1]) +
                                                                  " B=" + Number(c[2]) + " A=" + Number(c[3]));
    }
    return text;
  }
  for (int32_t n = 0; n < 10; ++n) {
    if (rowClass != &LumaGRIDShaderFadeValueClass(n)) continue;
    const TLumaGRIDObjectLoadObjectCommand* load = object.CurrentLoadCommand();
    // Assignments belong to the current load-object command. While there is none, the default
    // assignment for the same number is shown.
    const TLumaGRIDShaderAssignment a = load ? load->ShaderAssignment(n) : DefaultShaderAssignment(n);
    // Only destinations below 35 have a name and an entry in the variable names. A higher one is
    // shown as its number with an empty description, which also keeps the lookup on the next line
    // inside its range.
    const std::string variable = a.Destination < 35 ? ShaderVariableName(a.Destination) : std::to_string(a.Destination);
    const std::string description = a.Destination < 35 ? object.ShaderVariableNames()[a.Destination] : "";
    return Line("Assigned to ", variable + "  " + description + " (Dim: " + std::to_string(a.Dimensions) + ")");
  }
  return {};
}

}  // namespace

std::string LumaGRIDGlobalRowHint(const TCustomSubTrackCommand::TClass* rowClass) {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  if (!manager) return {};
  if (!manager->ScreenEnabled()) return "\r\nScreen is disabled";
  if (!manager->GetGlobalDevice().Enabled()) return "\r\nGlobal-device is disabled";
  const TLumaGRID_GlobalDevice::TValues& v = manager->GetGlobalDevice().Values();
  if (rowClass == &TLumaGRIDGlobalFadeBackgroundColorCommand::ClassDescriptor())
    return Line("R: ", v.BackgroundColor[0]) + Line("G: ", v.BackgroundColor[1]) + Line("B: ", v.BackgroundColor[2]);
  if (rowClass == &TLumaGRIDGlobalFadeBackgroundAlphaCommand::ClassDescriptor()) return Line("A: ", v.BackgroundAlpha);
  if (rowClass == &TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::ClassDescriptor())
    return Line("Motion-blur factor: ", v.MotionBlurFactor);
  return {};
}

// Tests the classes every object device has first, then those of the special devices that may
// exist at the same address, and the load-object row last. Each test returns on a match, so a row
// that fits no block falls through to the end.
std::string LumaGRIDObjectRowHint(const TCustomSubTrackCommand::TClass* rowClass, int32_t address) {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  // The manager is tested only here. The later uses of it are covered by the check on the object,
  // which can be non-null only if the manager was.
  TLumaGRID_ObjectDevice* object = manager ? manager->GetObjectDevice(address) : nullptr;
  if (!object || !rowClass) return {};
  // Compares for identity, not inheritance: a class derived from one of those below needs a test
  // of its own.
  const auto is = [rowClass](const TCommandClassDescriptor& cls) { return rowClass == &cls; };
  const TLumaGRID_ObjectGeometryStatus& geometry = object->Geometry();
  const auto& colour = object->DrawStatus().Color;
  if (is(TLumaGRIDObjectFadeColorACommand::ClassDescriptor())) return Line("Alpha: ", colour[3]);
  // The RGB row shows all four components, so the alpha value appears here as well as in its own
  // row.
  if (is(TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor())) return RGBA("", colour, 4);
  if (is(TLumaGRIDObjectFadePositionCommand::ClassDescriptor())) return XYZ("", geometry.Position);
  if (is(TLumaGRIDObjectFadeRotationCommand::ClassDescriptor())) return XYZ("", geometry.RotationAngles);
  if (is(TLumaGRIDObjectFadeScaleCommand::ClassDescriptor())) return XYZ("", geometry.Scale);
  if (is(TLumaGRIDObjectFadeParametersCommand::ClassDescriptor())) return FadeParametersLines(*object);
  if (is(TLumaGRIDObjectSetParametersCommand::ClassDescriptor())) return SetParametersLines(object->Parameters(), address);
  if (IsShaderRow(rowClass)) return ShaderLines(*object, rowClass);
  // A device kind missing at this address gives null and its block is skipped. Within a block only
  // the classes of that kind are tested, and a miss goes on to the next block.
  if (TLumaGRID_SceneDevice* scene = manager->GetSceneDevice(address)) {
    const TKEL_Camera& camera = scene->Camera();
    if (is(TLumaGRIDSceneCameraFadePositionCommand::ClassDescriptor())) return XYZ("Position ", camera.Position);
    if (is(TLumaGRIDSceneCameraFadeRotationCommand::ClassDescriptor())) return XYZ("Rotation ", camera.RotationDeg);
    if (is(TLumaGRIDSceneFadeParametersCommand::ClassDescriptor()))
      return Line("ViewingAngle: ", camera.ViewingAngleDeg) + Line("NearPlane: ", camera.NearPlane) +
             Line("FarPlane: ", camera.FarPlane);
  }
  if (TLumaGRID_FogDevice* fog = manager->GetFogDevice(address)) {
    const TKEL_FogDeviceStatus& f = fog->Values();
    if (is(TLumaGRIDFogFadeColorCommand::ClassDescriptor())) return RGBA("Color ", f.Color, 3);
    if (is(TLumaGRIDFogFadeParametersCommand::ClassDescriptor()))
      return Line("Density: ", f.Density) + Line("StartPos: ", f.Start) + Line("EndPos: ", f.End);
    if (is(TLumaGRIDFogSetParametersCommand::ClassDescriptor()))
      return Line("Fog type: ", NameIn(LumaGRIDFogTypeNames, f.FogType)) + Line("Range fog: ", YesNo(f.RangeFog));
  }
  if (TLumaGRID_LightDevice* light = manager->GetLightDevice(address)) {
    const TKEL_LightDeviceStatus& l = light->Values();
    if (is(TLumaGRIDLightFadeColorCommand::ClassDescriptor())) return RGBA("Diffuse-color ", l.Diffuse, 3);
    if (is(TLumaGRIDLightFadeParametersCommand::ClassDescriptor()))
      return RGBA("Specular-color ", l.Specular, 3) + RGBA("Ambient-color ", l.Ambient, 3) + Line("Range: ", l.Range) +
             Line("Falloff: ", l.Falloff) + Line("Attenuation0: ", l.Attenuation[0]) +
             Line("Attenuation1: ", l.Attenuation[1]) + Line("Attenuation2: ", l.Attenuation[2]) +
             Line("Theta: ", l.InnerAngle) + Line("Phi: ", l.OuterAngle);
    if (is(TLumaGRIDLightFadePositionCommand::ClassDescriptor())) return XYZ("Position ", l.LightPosition);
    if (is(TLumaGRIDLightFadeRotationCommand::ClassDescriptor())) return XYZ("Direction ", l.Angles);
    if (is(TLumaGRIDLightSetParametersCommand::ClassDescriptor()))
      return Line("Light-type: ", NameIn(LumaGRIDLightTypeNames, l.LightType)) +
             Line("Connected to: ", std::to_string(l.AttachedToObject));
  }
  if (TLumaGRID_MaskCoordsDevice* mask = manager->GetMaskCoordsDevice(address)) {
    const TKEL_MaskCoordinates m = mask->Values();
    if (is(TLumaGRIDMaskCoordsFadePositionCommand::ClassDescriptor()))
      return VectorLine("Position ", "(X/Y): ", {m.PositionX, m.PositionY});
    if (is(TLumaGRIDMaskCoordsFadeRotationCommand::ClassDescriptor())) return Line("Rotation: ", m.Rotation);
    if (is(TLumaGRIDMaskCoordsFadeScaleCommand::ClassDescriptor()))
      return VectorLine("Scaling: ", "(X/Y): ", {m.ScalingX, m.ScalingY});
  }
  if (TLumaGRID_ModifierDevice* modifier = manager->GetModifierDevice(address)) {
    const TKEL_ModifierValues& m = modifier->Values();
    if (is(TLumaGRIDModifierFadeEffectFactorCommand::ClassDescriptor())) return Line("Factor: ", m.EffectFactor);
    if (is(TLumaGRIDModifierFadeEffectOffsetCommand::ClassDescriptor())) return Line("Offset: ", m.EffectOffset);
    if (is(TLumaGRIDModifierFadePositionCommand::ClassDescriptor()))
      return VectorLine("", "(X/Y): ", {m.ImagePositionX, m.ImagePositionY});
    if (is(TLumaGRIDModifierFadeRotationCommand::ClassDescriptor())) return Line("Rotation: ", m.ImageRotation);
    if (is(TLumaGRIDModifierFadeScaleCommand::ClassDescriptor()))
      return VectorLine("", "(X/Y): ", {m.ImageScalingX, m.ImageScalingY});
    // Type, target and addressing are numbers with name tables. NameIn shows a value without a
    // name as its number, so an unexpected setting stays visible.
    if (is(TLumaGRIDModifierLoadObjectCommand::ClassDescriptor()))
      return Line("Source: ", NameIn(LumaGRIDBasicFormNames, m.Source)) +
             Line("Target: ", NameIn(LumaGRIDModifierTargetNames, m.Target)) +
             Line("Image-addressing (X/Y): ", NameIn(LumaGRIDModifierAddressingNames, m.Addressing[0]) + " / " +
                                                  NameIn(LumaGRIDModifierAddressingNames, m.Addressing[1]));
  }
  if (is(TLumaGRIDObjectLoadObjectCommand::ClassDescriptor())) {
    TLumaGRIDObjectLoadObjectCommand* load = object->CurrentLoadCommand();
    // A command can still be referenced while it is already marked as deleted, so both cases count
    // as no active command.
    if (!load || load->IsDeleted()) return "\r\nNo active " + rowClass->GetCommandName() + " command at locator-position";
    std::string text;
    // Empty slots are left out. Slot 0 is the image and the others are masks that carry their slot
    // number, so a file in slot 2 is listed as "Mask 2" even when slot 1 is empty.
    for (int32_t slot = 0; slot < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++slot)
      if (!load->GetImageFileName(slot).empty())
        text += std::string(slot == 0 ? "\r\n - Image " : "\r\n - Mask ") + (slot ? std::to_string(slot) + " " : "") +
                load->GetImageFileName(slot);
    if (!load->ZImageFile().empty()) text += "\r\n - Z-image: " + load->ZImageFile();
    // The connection is stored as an offset from this device's address: at address 5 an offset of
    // 3 names device 8. Both 0 and LumaGRIDNotConnected stand for no connection and give no line.
    if (load->IndexConnectedObject() != 0 && load->IndexConnectedObject() != LumaGRIDNotConnected) {
      text += "\r\n - Draw object of device [" + std::to_string(address + load->IndexConnectedObject()) + "]";
      // Added only when the content source differs from the directly connected device, so that a
      // plain connection names its device once.
      if (object->ContentSource() != address + load->IndexConnectedObject())
        text += " (Resolves to device " + std::to_string(object->ContentSource()) + ")";
    }
    return text;
  }
  // Rows the table of device values has no lines for.
  return "\r\n???";
}
