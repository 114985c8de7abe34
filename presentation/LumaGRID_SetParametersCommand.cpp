/*
 * Holds one object's render settings and its links to other devices, which are stored as address
 * offsets from the command's own address. The values live in one status record, which the section
 * and binary forms save and load and which the hint compares with a shared default record.
 * ResolveReferences turns the offsets into command pointers, and UpdateReferences later turns
 * those pointers back into offsets and drops them, so that links survive a change of addresses
 * between the two calls. One ordered list of texture stage fields serves saving, loading and the
 * hint.
 */
#include "presentation/LumaGRID_SetParametersCommand.h"

#include <algorithm>
#include <cstring>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/KELIniFile.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"

namespace {

// In this and the following tables the position is the stored value, so moving an entry changes
// what existing commands show. The alpha test uses this table for its function as well.
constexpr std::string_view kDepthFuncNames[] = {"  NEVER", "  ALWAYS", "  LESS", "  GREATER",
                                                "  LEQUAL", "  GEQUAL", "  EQUAL", "  NOTEQUAL"};
constexpr std::string_view kBlendSourceNames[] = {"  ZERO",      "  ONE",           "  DST_COLOR",
                                                  "  ONE_MINUS_DST_COLOR", "  SRC_ALPHA", "  ONE_MINUS_SRC_ALPHA",
                                                  "  DST_ALPHA", "  ONE_MINUS_DST_ALPHA", "  SRC_ALPHA_SATURATE"};
constexpr std::string_view kBlendDestNames[] = {"  ZERO",      "  ONE",       "  SRC_COLOR", "  ONE_MINUS_SRC_COLOR",
                                                "  SRC_ALPHA", "  ONE_MINUS_SRC_ALPHA", "  DST_ALPHA",
                                                "  ONE_MINUS_DST_ALPHA"};
constexpr std::string_view kFilterNames[] = {"  POINT", "  LINEAR", "  ANISOTROPIC"};
constexpr std::string_view kMipNames[] = {"  NONE", "  BILINEAR", "  TRILINEAR"};
constexpr std::string_view kAddressNames[] = {"  WRAP", "  MIRROR", "  CLAMP", "  BORDER", "  MIRRORonce"};
// NormaliseTextureArguments relies on SELECTARG1 being at 1 and SELECTARG2 at 2.
constexpr std::string_view kTextureOpNames[] = {
    "  DISABLE",           "  SELECTARG1",          "  SELECTARG2",           "  MODULATE",
    "  MODULATE2X",        "  MODULATE4X",          "  ADD",                  "  ADDSIGNED",
    "  ADDSIGNED2X",       "  SUBTRACT",            "  ADDSMOOTH",            "  BLENDDIFFUSEALPHA",
    "  BLENDTEXTUREALPHA", "  BLENDFACTORALPHA",    "  BLENDTEXTUREALPHAPM",  "  BLENDCURRENTALPHA",
    "  PREMODULATE",       "  MODULATEALPHA_ADDCOLOR", "  MODULATECOLOR_ADDALPHA", "  MODULATEINVALPHA_ADDCOLOR",
    "  MODULATEINVCOLOR_ADDALPHA", "  BUMPENVMAP",  "  BUMPENVMAPLUMINANCE",  "  DOTPRODUCT3"};
constexpr std::string_view kTexCoordNames[] = {"  Software (standard)",
                                               "  Direct3D (faster, but no modifiers)",
                                               "  CAMERASPACENORMAL (no modifiers)",
                                               "  CAMERASPACEPOSITION (no modifiers)",
                                               "  CAMERASPACEREFLECTIONVECTOR (no modifiers)",
                                               "  SPHEREMAP (no modifiers)"};
constexpr std::string_view kRotationOrderNames[] = {"Z Y X", "Z X Y", "Y X Z", "Y Z X", "X Z Y", "X Y Z"};
constexpr std::string_view kDrawMethodNames[] = {
    "Quick-draw: Fastest, but many drawing-errors at non-flat objects",
    "Sorted-draw (Behind to front): Slow, but nearly no drawing-errors for any objects"};
constexpr std::string_view kFillMethodNames[] = {"Points", "Wireframe", "Solid (Standard)"};

// A stored index past its table shows as the number.
template <size_t N>
std::string NameOf(const std::string_view (&table)[N], int64_t index) {
  // Compared as a signed 64-bit value, so negative indices fail the test too: 3 in the three-entry
  // mipmapping table shows as "3", and -1 as "-1".
  if (index >= 0 && index < int64_t(N)) return std::string(table[size_t(index)]);
  return std::to_string(index);
}
std::string Enabled(bool value) { return value ? "Enabled" : "Disabled"; }

// Stages 0 and 1 keep the texture in their first argument: a stored second texture
// argument is swapped over, and the select operation with it.
void NormaliseTextureArguments(std::array<int32_t, 3>& arg1, std::array<int32_t, 3>& arg2,
                               std::array<int32_t, 3>& op) {
  // Stage 2 is left as stored.
  for (size_t s = 0; s < 2; ++s) {
    // 8 to 11 are the four TEXTURE variants in the numbering of TextureArgOptionName. Any other
    // second argument needs no swap.
    if (arg2[s] < 8 || arg2[s] > 11) continue;
    std::swap(arg1[s], arg2[s]);
    // The select operations name an argument by its position, so they must follow the swap.
    // Arguments 0 and 8 with operation 2 become 8 and 0 with operation 1, which still selects the
    // texture.
    if (op[s] == 1)
      op[s] = 2;
    else if (op[s] == 2)
      op[s] = 1;
  }
}



// These keys run parallel to StageFields, entry by entry, and with "_0" to "_2" appended they are
// the names in saved sections. A renamed key makes existing sections fall back to the default for
// that field.
const char* const kStageKeys[] = {"UsedMaskCoords", "TexFilterMIN", "TexFilterMAG", "MaxAnisotropy", "TexFilterMIP",
                                  "TexAddressU",    "TexAddressV",  "TexColorOp",   "TexColorArg1",  "TexColorArg2",
                                  "TexAlphaOp",     "TexAlphaArg1", "TexAlphaArg2", "TexCoordOp"};

// The order here is also the order of the binary record and the source of the case numbers in
// GetHintText, so a field cannot be inserted or moved without changing all of them. The pointers
// lead into s and are valid only as long as it lives.
std::array<std::array<int32_t, 3>*, 14> StageFields(TKEL_SetParametersStatus& s) {
  return {&s.UsedMaskCoords, &s.TexFilterMIN, &s.TexFilterMAG, &s.MaxAnisotropy, &s.TexFilterMIP,
          &s.TexAddressU,    &s.TexAddressV,  &s.TexColorOp,   &s.TexColorArg1,  &s.TexColorArg2,
          &s.TexAlphaOp,     &s.TexAlphaArg1, &s.TexAlphaArg2, &s.TexCoordOp};
}

// An offset of 0 would point at the command's own address, so it counts as no link, just like the
// explicit not-connected value.
bool IsSet(int32_t offset) { return offset != 0 && offset != LumaGRIDNotConnected; }

}  // namespace

// The option name functions return an empty view outside their table, where
// SetParametersOptionName returns the number as text. Their limits are written out by hand and
// must change together with the table's length.
std::string_view DepthFuncOptionName(int32_t i) { return i >= 0 && i < 8 ? kDepthFuncNames[i] : ""; }
std::string_view BlendSourceOptionName(int32_t i) { return i >= 0 && i < 9 ? kBlendSourceNames[i] : ""; }
std::string_view BlendDestOptionName(int32_t i) { return i >= 0 && i < 8 ? kBlendDestNames[i] : ""; }
std::string_view TextureOpOptionName(int32_t i) { return i >= 0 && i < 24 ? kTextureOpNames[i] : ""; }
std::string_view TextureArgOptionName(int32_t i) {
  // The sixteen names are built once, on the first call, and live until the program ends, which is
  // why a view into them can be returned.
  static const std::array<std::string, 16> names = [] {
    std::array<std::string, 16> out;
    const char* sources[] = {"DIFFUSE", "CURRENT", "TEXTURE", "TFACTOR"};
    const char* modifiers[] = {"", " COMPLEMENT", " ALPHAREPLICATE", " COMP. ALPHAREP"};
    // Source times four plus modifier gives the stored value: 9 is source 2 with modifier 1,
    // "TEXTURE COMPLEMENT".
    for (int s = 0; s < 4; ++s)
      for (int m = 0; m < 4; ++m) out[size_t(4 * s + m)] = std::string("  ") + sources[s] + modifiers[m];
    return out;
  }();
  return i >= 0 && i < 16 ? std::string_view(names[size_t(i)]) : std::string_view();
}

std::string SetParametersOptionName(TSetParametersNames table, int64_t index) {
  switch (table) {
    case TSetParametersNames::RotationOrder: return NameOf(kRotationOrderNames, index);
    case TSetParametersNames::DrawMethod: return NameOf(kDrawMethodNames, index);
    case TSetParametersNames::FillMethod: return NameOf(kFillMethodNames, index);
    case TSetParametersNames::Filter: return NameOf(kFilterNames, index);
    case TSetParametersNames::Mip: return NameOf(kMipNames, index);
    case TSetParametersNames::Addressing: return NameOf(kAddressNames, index);
    case TSetParametersNames::TextureOp: return NameOf(kTextureOpNames, index);
    case TSetParametersNames::TexCoord: return NameOf(kTexCoordNames, index);
  }
  // Reached only for a table value without a case above.
  return std::to_string(index);
}

const TKEL_SetParametersStatus& DefaultSetParametersStatus() {
  // One record shared by all commands as the reference for comparisons and missing keys; it must
  // never be written to.
  static const TKEL_SetParametersStatus status;
  return status;
}

bool SameSetParametersStatus(const TKEL_SetParametersStatus& a, const TKEL_SetParametersStatus& b) {
  return a == b;
}

const TLumaGRIDCommandClass& TLumaGRIDObjectSetParametersCommand::ClassDescriptor() {
  // Built on the first call. Asking for the parent's descriptor inside the initialiser ensures
  // that the parent's exists before this one.
  static const TLumaGRIDCommandClass d("TLumaGRIDObjectSetParametersCommand",
                                       &TLumaGRIDCustomSetParametersCommand::ClassDescriptor(),
                                       &CreateCommandOf<TLumaGRIDObjectSetParametersCommand>,
                                       {27, "Object: Set-parameters", 0, false, true,
                                        &TLumaGRIDCustomSetParametersCommand::ClassDescriptor()});
  return d;
}

TLumaGRIDObjectSetParametersCommand::TLumaGRIDObjectSetParametersCommand(TCommandListmanager* store)
    : TLumaGRIDCustomSetParametersCommand(store), status_(DefaultSetParametersStatus()) {
  InitValues();
}

// The kept references are plain pointers to commands owned elsewhere, so they are forgotten and
// not deleted.
TLumaGRIDObjectSetParametersCommand::~TLumaGRIDObjectSetParametersCommand() { ClearReferences(); }

// Gives the load command of this object the aspect ratio of the render target it draws into. False
// means that nothing was changed: no own load command, no target offset, no access to the store,
// or no usable target. True is also returned when the ratio set is the plain 1.0.
bool TLumaGRIDObjectSetParametersCommand::FitAspectRatioToRendertarget() {
  TLumaGRIDObjectLoadObjectCommand* own = nullptr;
  if (!FindOwnLoadObjectCommand(own) || status_.Rendertarget_RelativeDevice == 0) return false;
  TCommandListmanager* store = Store();
  if (!store) return false;
  // Held until the method returns, because the list and the command found in it are used right to
  // the end.
  TCommandStoreAccess access(store, false);
  if (!access) return false;
  // The offset is relative: a command at address 100 with an offset of 5 looks for its target at
  // 105.
  const int32_t address = Address() + status_.Rendertarget_RelativeDevice;
  if (address < 0 || address > LumaGRIDMaxAddress) return false;
  // The target is looked up at this command's end, so a start of 10 with a duration of 2 asks for
  // the load command at 12.
  TCommandList* list = store->GetCommandList(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), address, false);
  auto* target = list ? dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(
                            list->GetCommandAtTime(StartTime() + Duration()))
                      : nullptr;
  // The level comes from stored data, so it is checked against the slot count before it is used to
  // ask for a render target.
  const int32_t level = status_.Rendertarget_TextureLevel;
  if (!target || level < 0 || level >= TLumaGRIDObjectLoadObjectCommand::ImageSlotCount ||
      !target->GetRendertarget(level))
    return false;
  double ratio = 1.0;
  // A target of height 0 has no ratio of its own: 1.0 stays.
  const uint32_t width = uint32_t(target->MaxImageWidth()), height = uint32_t(target->MaxImageHeight());
  // Only level 0 with a non-square target has a ratio other than 1.0: 1920 by 1080 gives about
  // 1.78. The height test keeps the division from running on zero.
  if (level == 0 && target->ImageRendertargetNonSquare() && height != 0) ratio = double(width) / double(height);
  own->SetImageWorldAspectRatio(ratio);
  return true;
}

void TLumaGRIDObjectSetParametersCommand::TakeOverValuesAtLocator() {
  TLumaGRIDCustomSetParametersCommand::TakeOverValuesAtLocator();
  const TLumaGRIDDeviceValueHooks& hooks = LumaGRIDDeviceValueHooks();
  // The hook is optional, and without one only the base class's values are taken over.
  if (Address() < 0 || Address() > LumaGRIDMaxAddress || !hooks.SetParametersStatus) return;
  // The hook fills a copy, so a call that reports failure cannot leave status_ half changed.
  TKEL_SetParametersStatus status = status_;
  if (hooks.SetParametersStatus(Address(), status)) status_ = status;
}

bool TLumaGRIDObjectSetParametersCommand::HasDefaultValues() const {
  return SameSetParametersStatus(status_, DefaultSetParametersStatus());
}

// Only the pointers are dropped; the offsets in status_ stay, and later lookups start from those.
// The cleared flag tells UpdateReferences that the modifier and light pointers no longer count.
void TLumaGRIDObjectSetParametersCommand::ClearReferences() {
  rendertargetObject_ = sceneObject_ = connectedObject_ = fogObject_ = nullptr;
  maskCoordsObjects_.fill(nullptr);
  modifierObjects_.fill(nullptr);
  lightObjects_.fill(nullptr);
  referencesKept_ = false;
}

// ---------------------------------------------------------------------------------------
// Section form

void TLumaGRIDObjectSetParametersCommand::SaveToSection(TSectionItemDatei& f, const std::string& s) {
  TCustomSubTrackFadeValuesCommand::SaveToSection(f, s);
  const TKEL_SetParametersStatus& st = status_;
  f.WriteInt64(s, "DrawOrder", st.DrawOrder);
  f.WriteInt64(s, "DrawMethod", st.DrawMethod);
  f.WriteInt64(s, "DrawFillMethod", st.DrawFillMethod);
  f.WriteInt64(s, "ConnectedToObject", st.ConnectedToObject);
  f.WriteInt64(s, "ConnectedToScene", st.ConnectedToScene);
  f.WriteInt64(s, "RotationOrder", st.RotationOrder);
  f.WriteBool(s, "BlendModeEnabled", st.BlendModeEnabled);
  f.WriteBool(s, "AlphaTestEnabled", st.AlphaTestEnabled);
  f.WriteBool(s, "DepthTestEnabled", st.DepthTestEnabled);
  f.WriteBool(s, "ZBufferReadOnly", st.ZBufferReadOnly);
  f.WriteBool(s, "ZBufferClearBefore", st.ZBufferClearBefore);
  f.WriteFloat(s, "ZBufferClearValue", st.ZBufferClearValue);
  f.WriteInt64(s, "BlendSourceFunc", st.BlendSourceFunc);
  f.WriteInt64(s, "BlendDestFunc", st.BlendDestFunc);
  f.WriteInt64(s, "AlphaFunc", st.AlphaFunc);
  f.WriteInt64(s, "DepthFunc", st.DepthFunc);
  f.WriteBool(s, "AutoAlphaTestEnabled", st.AutoAlphaTestEnabled);
  auto fields = StageFields(status_);
  // Writes 3 times 14 values, from "UsedMaskCoords_0" to "TexCoordOp_2".
  for (int32_t stage = 0; stage < 3; ++stage)
    for (size_t k = 0; k < fields.size(); ++k)
      f.WriteInt64(s, std::string(kStageKeys[k]) + "_" + std::to_string(stage), (*fields[k])[size_t(stage)]);
  // The count tells the loader how many numbered keys to ask for. Only the relative address of an
  // entry is saved; the other value in the entry is set to 0 on loading.
  f.WriteInt64(s, "UsedModifiersCount", st.UsedModifiers.Count);
  for (int32_t n = 0; n < st.UsedModifiers.Count; ++n)
    f.WriteInt64(s, "UsedModifier_" + std::to_string(n), st.UsedModifiers.Items[size_t(n)].RelativeAddress);
  f.WriteBool(s, "InvertNormalVectors", st.Lights.InvertNormalVectors);
  f.WriteBool(s, "FlatLights", st.Lights.FlatLights);
  f.WriteInt64(s, "UsedLightsCount", st.Lights.Count);
  for (int32_t n = 0; n < st.Lights.Count; ++n)
    f.WriteInt64(s, "UsedLight_" + std::to_string(n), st.Lights.Items[size_t(n)].RelativeAddress);
  f.WriteInt64(s, "UsedFogDevice", st.UsedFogDevice);
  f.WriteInt64(s, "Rendertarget_RelativeDevice", st.Rendertarget_RelativeDevice);
  f.WriteInt64(s, "Rendertarget_TextureLevel", st.Rendertarget_TextureLevel);
}

void TLumaGRIDObjectSetParametersCommand::LoadFromSection(TSectionItemDatei& f, const std::string& s) {
  TLumaGRIDCustomSetParametersCommand::LoadFromSection(f, s);
  const TKEL_SetParametersStatus& d = DefaultSetParametersStatus();
  TKEL_SetParametersStatus& st = status_;
  // Each reader passes the default along, so a section without the key still gives a defined
  // value.
  auto i32 = [&](const char* key, int32_t def) { return Int32Of(f.ReadInt64(s, key, def), def); };
  // Keeps the low eight bits, so a stored 258 becomes 2.
  auto u8 = [&](const char* key, uint8_t def) { return uint8_t(f.ReadInt64(s, key, def) & 0xFF); };
  // Brings flags to exactly 0 or 1, so that comparing them with the default record does not trip
  // over other non-zero values.
  auto flag = [&](const char* key, uint8_t def) { return uint8_t(f.ReadBool(s, key, def != 0) ? 1 : 0); };
  st.DrawOrder = i32("DrawOrder", d.DrawOrder);
  st.DrawMethod = u8("DrawMethod", d.DrawMethod);
  st.DrawFillMethod = u8("DrawFillMethod", d.DrawFillMethod);
  st.ConnectedToObject = i32("ConnectedToObject", d.ConnectedToObject);
  st.ConnectedToScene = i32("ConnectedToScene", d.ConnectedToScene);
  st.RotationOrder = u8("RotationOrder", d.RotationOrder);
  st.BlendModeEnabled = flag("BlendModeEnabled", d.BlendModeEnabled);
  st.AlphaTestEnabled = flag("AlphaTestEnabled", d.AlphaTestEnabled);
  st.DepthTestEnabled = flag("DepthTestEnabled", d.DepthTestEnabled);
  st.ZBufferReadOnly = flag("ZBufferReadOnly", d.ZBufferReadOnly);
  st.ZBufferClearBefore = flag("ZBufferClearBefore", d.ZBufferClearBefore);
  st.ZBufferClearValue = float(f.ReadFloat(s, "ZBufferClearValue", d.ZBufferClearValue));
  st.BlendSourceFunc = i32("BlendSourceFunc", d.BlendSourceFunc);
  st.BlendDestFunc = i32("BlendDestFunc", d.BlendDestFunc);
  st.AlphaFunc = i32("AlphaFunc", d.AlphaFunc);
  st.DepthFunc = i32("DepthFunc", d.DepthFunc);
  st.AutoAlphaTestEnabled = flag("AutoAlphaTestEnabled", d.AutoAlphaTestEnabled);
  auto fields = StageFields(status_);
  // The cast is needed only because StageFields takes a modifiable record. These pointers are for
  // reading; writing through them would alter the defaults of all commands.
  auto defaults = StageFields(const_cast<TKEL_SetParametersStatus&>(d));
  for (int32_t stage = 0; stage < 3; ++stage)
    for (size_t k = 0; k < fields.size(); ++k) {
      // Held in a named string because the reader takes a character pointer, which has to stay
      // valid during the call.
      const std::string key = std::string(kStageKeys[k]) + "_" + std::to_string(stage);
      (*fields[k])[size_t(stage)] = i32(key.c_str(), (*defaults[k])[size_t(stage)]);
    }
  // Clamped while still 64 bits wide, before it is narrowed: -5 becomes 0, and a huge count
  // becomes MaxUsedModifiers. The loop below can therefore index the fixed array without a check
  // of its own.
  const int64_t modifiers = std::clamp<int64_t>(f.ReadInt64(s, "UsedModifiersCount", 0), 0, MaxUsedModifiers);
  // Emptied first, so that entries of a longer earlier list do not remain behind the new count.
  st.UsedModifiers = {};
  st.UsedModifiers.Count = int32_t(modifiers);
  for (int32_t n = 0; n < st.UsedModifiers.Count; ++n)
    st.UsedModifiers.Items[size_t(n)] = {i32(("UsedModifier_" + std::to_string(n)).c_str(), 0), 0};
  st.Lights.InvertNormalVectors = flag("InvertNormalVectors", st.Lights.InvertNormalVectors);
  st.Lights.FlatLights = flag("FlatLights", st.Lights.FlatLights);
  const int64_t lights = std::clamp<int64_t>(f.ReadInt64(s, "UsedLightsCount", 0), 0, MaxUsedLights);
  st.Lights.Count = int32_t(lights);
  // As with the modifiers, old entries must not remain behind the new count.
  st.Lights.Items = {};
  for (int32_t n = 0; n < st.Lights.Count; ++n)
    st.Lights.Items[size_t(n)] = {i32(("UsedLight_" + std::to_string(n)).c_str(), 0), 0};
  st.UsedFogDevice = i32("UsedFogDevice", st.UsedFogDevice);
  st.Rendertarget_RelativeDevice = i32("Rendertarget_RelativeDevice", st.Rendertarget_RelativeDevice);
  st.Rendertarget_TextureLevel = i32("Rendertarget_TextureLevel", st.Rendertarget_TextureLevel);
  // Has to come after the stage loop, since it needs both arguments and the operation of a stage.
  // Colour and alpha are handled separately because each has its own operation.
  NormaliseTextureArguments(st.TexColorArg1, st.TexColorArg2, st.TexColorOp);
  NormaliseTextureArguments(st.TexAlphaArg1, st.TexAlphaArg2, st.TexAlphaOp);
}

// ---------------------------------------------------------------------------------------
// Binary form

void TLumaGRIDObjectSetParametersCommand::WriteBinary(TKELFileStream& stream) {
  // The record has no keys: ReadBinary finds each value by its position alone, so order and width
  // here must match it exactly. AutoAlphaTestEnabled has no place in the record.
  TCustomSubTrackFadeValuesCommand::WriteBinary(stream);
  const TKEL_SetParametersStatus& st = status_;
  // The byte-sized methods and the rotation order are written as full integers, and the reader
  // narrows them again.
  for (int32_t v : {st.DrawOrder, int32_t(st.DrawMethod), int32_t(st.DrawFillMethod), st.ConnectedToObject,
                    st.ConnectedToScene, int32_t(st.RotationOrder)})
    stream.WriteInteger(v);
  for (uint8_t b : {st.BlendModeEnabled, st.AlphaTestEnabled, st.DepthTestEnabled, st.ZBufferReadOnly,
                    st.ZBufferClearBefore})
    stream.WriteByte(b);
  // Takes ten bytes in the record although the field is a float; the reader checks for that
  // length.
  stream.WriteExtended(st.ZBufferClearValue);
  for (int32_t v : {st.BlendSourceFunc, st.BlendDestFunc, st.AlphaFunc, st.DepthFunc}) stream.WriteInteger(v);
  auto fields = StageFields(status_);
  // Runs stage by stage, with all fourteen fields of stage 0 before those of stage 1. Swapping the
  // loops would change the format.
  for (int32_t stage = 0; stage < 3; ++stage)
    for (auto* field : fields) stream.WriteInteger((*field)[size_t(stage)]);
  stream.WriteInteger(st.UsedModifiers.Count);
  for (int32_t n = 0; n < st.UsedModifiers.Count; ++n) stream.WriteInteger(st.UsedModifiers.Items[size_t(n)].RelativeAddress);
  stream.WriteByte(st.Lights.InvertNormalVectors);
  stream.WriteByte(st.Lights.FlatLights);
  stream.WriteInteger(st.Lights.Count);
  for (int32_t n = 0; n < st.Lights.Count; ++n) stream.WriteInteger(st.Lights.Items[size_t(n)].RelativeAddress);
  for (int32_t v : {st.UsedFogDevice, st.Rendertarget_RelativeDevice, st.Rendertarget_TextureLevel})
    stream.WriteInteger(v);
}

void TLumaGRIDObjectSetParametersCommand::ReadBinary(TKELFileStream& stream) {
  TLumaGRIDCustomSetParametersCommand::ReadBinary(stream);
  // Read aside: a record cut short leaves the command as it was.
  TKEL_SetParametersStatus st = status_;
  st.DrawOrder = ReadRecordInt(stream, "DrawOrder");
  // Written as an integer, so a whole integer is consumed here even though only its low byte is
  // kept.
  st.DrawMethod = uint8_t(ReadRecordInt(stream, "DrawMethod") & 0xFF);
  st.DrawFillMethod = uint8_t(ReadRecordInt(stream, "DrawFillMethod") & 0xFF);
  st.ConnectedToObject = ReadRecordInt(stream, "ConnectedToObject");
  st.ConnectedToScene = ReadRecordInt(stream, "ConnectedToScene");
  st.RotationOrder = uint8_t(ReadRecordInt(stream, "RotationOrder") & 0xFF);
  // Any non-zero byte counts as set and is stored as 1.
  st.BlendModeEnabled = ReadRecordByte(stream, "BlendModeEnabled") ? 1 : 0;
  st.AlphaTestEnabled = ReadRecordByte(stream, "AlphaTestEnabled") ? 1 : 0;
  st.DepthTestEnabled = ReadRecordByte(stream, "DepthTestEnabled") ? 1 : 0;
  st.ZBufferReadOnly = ReadRecordByte(stream, "ZBufferReadOnly") ? 1 : 0;
  st.ZBufferClearBefore = ReadRecordByte(stream, "ZBufferClearBefore") ? 1 : 0;
  // The extended value is read directly from the stream, so its ten bytes are checked for
  // beforehand.
  RequireStreamBytes(stream, 10, "ZBufferClearValue");
  st.ZBufferClearValue = float(stream.ReadExtended());
  st.BlendSourceFunc = ReadRecordInt(stream, "BlendSourceFunc");
  st.BlendDestFunc = ReadRecordInt(stream, "BlendDestFunc");
  st.AlphaFunc = ReadRecordInt(stream, "AlphaFunc");
  st.DepthFunc = ReadRecordInt(stream, "DepthFunc");
  // Points into the local copy st and not into status_, so that the stage values take part in the
  // single assignment at the end.
  auto fields = StageFields(st);
  for (int32_t stage = 0; stage < 3; ++stage)
    for (auto* field : fields) (*field)[size_t(stage)] = ReadRecordInt(stream, "texture stage");
  // Records come from peers too: the counts are checked against the bytes left, and only
  // as many entries as the record holds are kept.
  const int32_t modifiers = std::max(0, ReadRecordInt(stream, "UsedModifiersCount"));
  // The product is formed in 64 bits: a count of 1073741824 needs 4294967296 bytes, which does not
  // fit into 32 bits.
  RequireStreamBytes(stream, int64_t(modifiers) * 4, "modifiers");
  st.UsedModifiers = {};
  st.UsedModifiers.Count = std::min(modifiers, MaxUsedModifiers);
  // Runs over the count in the record, not the reduced one. Entries beyond the limit must still be
  // consumed, otherwise the light flags that follow would be read from leftover modifier values.
  for (int32_t n = 0; n < modifiers; ++n) {
    const int32_t relative = stream.ReadInteger();
    if (n < MaxUsedModifiers) st.UsedModifiers.Items[size_t(n)] = {relative, 0};
  }
  st.Lights.InvertNormalVectors = ReadRecordByte(stream, "InvertNormalVectors") ? 1 : 0;
  st.Lights.FlatLights = ReadRecordByte(stream, "FlatLights") ? 1 : 0;
  const int32_t lights = std::max(0, ReadRecordInt(stream, "UsedLightsCount"));
  // Same check as for the modifiers, made before the first light is read.
  RequireStreamBytes(stream, int64_t(lights) * 4, "lights");
  st.Lights.Count = std::min(lights, MaxUsedLights);
  st.Lights.Items = {};
  // Surplus lights are read and dropped for the same reason: the fog and render target values come
  // right after them.
  for (int32_t n = 0; n < lights; ++n) {
    const int32_t relative = stream.ReadInteger();
    if (n < MaxUsedLights) st.Lights.Items[size_t(n)] = {relative, 0};
  }
  st.UsedFogDevice = ReadRecordInt(stream, "UsedFogDevice");
  st.Rendertarget_RelativeDevice = ReadRecordInt(stream, "Rendertarget_RelativeDevice");
  st.Rendertarget_TextureLevel = ReadRecordInt(stream, "Rendertarget_TextureLevel");
  // The only place where the values read above reach the command, once the whole record has been
  // read.
  status_ = st;
}

void TLumaGRIDObjectSetParametersCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TLumaGRIDCustomSetParametersCommand::AssignFrom(source, withDuration);
  auto* other = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(source);
  // A source of another class hands over only what the base class can take, and assigning a
  // command to itself has nothing left to do.
  if (!other || other == this) return;
  // Everything but the automatic alpha test, the z-buffer clear, the change flag and the
  // resolved addresses.
  TKEL_SetParametersStatus st = other->status_;
  // The copy starts from the source's whole record and then puts back what this command keeps. A
  // field added to the record is thus copied unless it is listed here. Offsets come over
  // unchanged: 5 taken from a command at 100 means device 105 there, but 205 for a command at 200.
  st.AutoAlphaTestEnabled = status_.AutoAlphaTestEnabled;
  st.ZBufferClearBefore = status_.ZBufferClearBefore;
  st.ZBufferClearValue = status_.ZBufferClearValue;
  st.StatusChanged = status_.StatusChanged;
  st.SceneDeviceAddress = status_.SceneDeviceAddress;
  st.ConnectedObjectAddress = status_.ConnectedObjectAddress;
  st.MaskCoordsDeviceAddress = status_.MaskCoordsDeviceAddress;
  st.FogDeviceAddress = status_.FogDeviceAddress;
  st.RendertargetDeviceAddress = status_.RendertargetDeviceAddress;
  status_ = st;
}

// ---------------------------------------------------------------------------------------
// Hint

std::string TLumaGRIDObjectSetParametersCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return "";
  std::string text = TLumaGRIDCustomSetParametersCommand::GetHintText(dragMode, parts);
  // Bit 2 of parts asks for the settings; without it the base class's text is the whole hint.
  if (!(parts & 2)) return text;
  const TKEL_SetParametersStatus& st = status_;
  const TKEL_SetParametersStatus& d = DefaultSetParametersStatus();
  const int32_t own = Address();
  // The line break goes in front, so each line attaches to the base text and the hint does not end
  // with an empty line.
  auto line = [&](const std::string& s) { text += "\r\n" + s; };
  // From here on a setting mostly appears only where it differs from the default record, which
  // keeps the hint of a barely changed command short.
  if (st.DrawOrder != d.DrawOrder) line("Draw order: " + std::to_string(st.DrawOrder));
  if (st.DrawMethod != d.DrawMethod) line("Draw method: " + NameOf(kDrawMethodNames, st.DrawMethod));
  if (st.DrawFillMethod != d.DrawFillMethod) line("Draw fillmethod: " + NameOf(kFillMethodNames, st.DrawFillMethod));
  if (st.ConnectedToObject != d.ConnectedToObject)
    line("Connected to object-" + FormatDeviceConnectionText(own, st.ConnectedToObject));
  if (st.ConnectedToScene != d.ConnectedToScene)
    line("Connected to scene-" + FormatDeviceConnectionText(own, st.ConnectedToScene));
  if (st.RotationOrder != d.RotationOrder) line("Rotation order: " + NameOf(kRotationOrderNames, st.RotationOrder));
  // One difference among the three shows the group, so that the reader sees it in context. With
  // the test disabled the function is left out, even if it was the value that differed.
  if (st.AlphaTestEnabled != d.AlphaTestEnabled || st.AutoAlphaTestEnabled != d.AutoAlphaTestEnabled ||
      st.AlphaFunc != d.AlphaFunc) {
    line("Automatic Alpha-test: " + Enabled(st.AutoAlphaTestEnabled));
    line("AlphaTest: " + Enabled(st.AlphaTestEnabled));
    if (st.AlphaTestEnabled) line("  - AlphaFunc: " + NameOf(kDepthFuncNames, st.AlphaFunc));
  }
  // Works like the alpha group: function and read-only state are listed only while the test is
  // enabled.
  if (st.DepthTestEnabled != d.DepthTestEnabled || st.DepthFunc != d.DepthFunc || st.ZBufferReadOnly != d.ZBufferReadOnly) {
    line("DepthTest: " + Enabled(st.DepthTestEnabled));
    if (st.DepthTestEnabled) {
      line("  - DepthFunc: " + NameOf(kDepthFuncNames, st.DepthFunc));
      line("  - Z-buffer read only: " + Enabled(st.ZBufferReadOnly));
    }
  }
  // Decided by the flag alone; a changed clear value on its own adds no line.
  if (st.ZBufferClearBefore != d.ZBufferClearBefore)
    line("Z-buffer is cleared before drawing with: " + FloatToTextGeneral(st.ZBufferClearValue, 7));
  auto fields = StageFields(status_);
  auto defaults = StageFields(const_cast<TKEL_SetParametersStatus&>(d));
  // A third list in the order of StageFields, indexed by the same k as the fields and the
  // defaults.
  const char* const labels[] = {" - Used mask-coordinates-", " - Filter MIN: ", " - Filter MAG: ", " - Max anisotropy: ",
                                " - Mipmapping: ", " - Addressing U (X): ", " - Addressing V (Y): ",
                                " - Color-operation: ", " - Color-op-argument1: ", " - Color-op-argument2: ",
                                " - Alpha-operation: ", " - Alpha-op-argument1: ", " - Alpha-op-argument2: ",
                                " - Automatic texture-coordinates: "};
  for (size_t stage = 0; stage < 3; ++stage) {
    // The heading is added for every stage, including one where all values are at their defaults.
    line(stage == 0 ? "Image (stage 0) status:" : "Mask " + std::to_string(stage) + " status:");
    for (size_t k = 0; k < fields.size(); ++k) {
      const int32_t v = (*fields[k])[stage];
      if (v == (*defaults[k])[stage]) continue;
      std::string value;
      // The case numbers are positions in StageFields: 1 and 2 are the two filters, 7 and 10 the
      // colour and alpha operations. The four texture arguments, 8, 9, 11 and 12, fall to the
      // default branch, which shows an unknown value as its number.
      switch (k) {
        case 0: value = FormatDeviceConnectionText(own, v); break;
        case 1: case 2: value = NameOf(kFilterNames, v); break;
        case 3: value = std::to_string(v); break;
        case 4: value = NameOf(kMipNames, v); break;
        case 5: case 6: value = NameOf(kAddressNames, v); break;
        case 7: case 10: value = NameOf(kTextureOpNames, v); break;
        case 13: value = NameOf(kTexCoordNames, v); break;
        default: value = v >= 0 && v < 16 ? std::string(TextureArgOptionName(v)) : std::to_string(v); break;
      }
      line(labels[k] + value);
    }
  }
  if (st.BlendModeEnabled != d.BlendModeEnabled || st.BlendSourceFunc != d.BlendSourceFunc ||
      st.BlendDestFunc != d.BlendDestFunc) {
    line("BlendMode: " + Enabled(st.BlendModeEnabled));
    // As with the tests above, the functions matter only while blending is on.
    if (st.BlendModeEnabled) {
      line("  - BlendSourceFunc: " + NameOf(kBlendSourceNames, st.BlendSourceFunc));
      line("  - BlendDestFunc: " + NameOf(kBlendDestNames, st.BlendDestFunc));
    }
  }
  // Generic in the item array, so that modifiers and lights can share it although their arrays may
  // differ in type. The separator is put before each entry except the first.
  auto list = [&](const std::string& label, const auto& items, int32_t count) {
    std::string out = label;
    for (int32_t n = 0; n < count; ++n) out += (n ? ", " : "") + FormatDeviceConnectionText(own, items[size_t(n)].RelativeAddress);
    line(out);
  };
  // Modifiers and lights are listed whenever there are any, without a comparison with the
  // defaults.
  if (st.UsedModifiers.Count > 0) list("Modifiers: ", st.UsedModifiers.Items, st.UsedModifiers.Count);
  if (st.Lights.Count > 0) {
    list("Lights: ", st.Lights.Items, st.Lights.Count);
    if (st.Lights.InvertNormalVectors) line("  - Light backside of object");
    if (st.Lights.FlatLights) line("  - Object is flat");
  }
  if (st.UsedFogDevice >= -999998) line("Fog: " + FormatDeviceConnectionText(own, st.UsedFogDevice));
  return text;
}

// ---------------------------------------------------------------------------------------
// References

void TLumaGRIDObjectSetParametersCommand::ResolveReferences() {
  TLumaGRIDCustomSetParametersCommand::ResolveReferences();
  // The lookups below fill only as many modifier and light slots as are in use now, so the
  // remaining ones must be null beforehand.
  ClearReferences();
  auto find = [this](int32_t offset, bool any) -> TLumaGRIDObjectLoadObjectCommand* {
    // Modifiers and lights pass true and treat only 0 as empty; the single links also treat the
    // not-connected value as empty.
    if (any ? offset == 0 : !IsSet(offset)) return nullptr;
    TLumaGRIDObjectLoadObjectCommand* found = nullptr;
    // A failed search gives null, and UpdateReferences then looks for that device again by its
    // address.
    return FindLoadObjectCommand(found, Address() + offset, false, false, 0, 0, nullptr) ? found : nullptr;
  };
  rendertargetObject_ = find(status_.Rendertarget_RelativeDevice, false);
  sceneObject_ = find(status_.ConnectedToScene, false);
  connectedObject_ = find(status_.ConnectedToObject, false);
  fogObject_ = find(status_.UsedFogDevice, false);
  for (size_t s = 0; s < 3; ++s) maskCoordsObjects_[s] = find(status_.UsedMaskCoords[s], false);
  for (int32_t n = 0; n < status_.UsedModifiers.Count; ++n)
    modifierObjects_[size_t(n)] = find(status_.UsedModifiers.Items[size_t(n)].RelativeAddress, true);
  for (int32_t n = 0; n < status_.Lights.Count; ++n)
    lightObjects_[size_t(n)] = find(status_.Lights.Items[size_t(n)].RelativeAddress, true);
  // Set last, when all slots have been filled from the current counts.
  referencesKept_ = true;
}

void TLumaGRIDObjectSetParametersCommand::UpdateReferences(int32_t addressDelta) {
  TLumaGRIDCustomSetParametersCommand::UpdateReferences(addressDelta);
  const int32_t own = Address();
  // kind: the offset of the same kind in another set-parameters command (nullptr for
  // modifiers and lights, which do not follow chains).
  auto update = [&](int32_t& offset, TLumaGRIDObjectLoadObjectCommand* kept, bool any,
                    int32_t TKEL_SetParametersStatus::*kind) {
    // A kept pointer settles the matter, since the command knows its present address: if the
    // object is now at 107 and this command at 100, the offset becomes 7, whatever it was before.
    if (kept) {
      offset = kept->Address() - own;
      return;
    }
    // Empty links stay as they are and are not searched for.
    if (any ? offset == 0 : !IsSet(offset)) return;
    TLumaGRIDObjectLoadObjectCommand* found = nullptr;
    // Without a kept pointer the device is searched for with the address shift taken into account.
    // If nothing is found, the old offset stays.
    if (!FindLoadObjectCommand(found, own + offset, true, false, addressDelta, offset, nullptr)) return;
    offset = found->Address() - own;
    // Only links with a kind go further, and only if the object found is neither selected nor
    // being moved. In the other cases the link to the object itself stands.
    if (!kind || found->IsSelected() || !found->NotBeingMoved()) return;
    TCustomCommand* other = nullptr;
    // Looks for a set-parameters command at the start of the object found. Searching by this
    // class's descriptor is what makes the static_cast below valid, and the test against this
    // keeps the command from following its own link.
    if (FindCommandAtStartOf(found, &ClassDescriptor(), other) && other != this) {
      const int32_t theirs = static_cast<TLumaGRIDObjectSetParametersCommand*>(other)->status_.*kind;
      // Takes over the other command's link as seen from here: own address 100, the other at 105
      // with an offset of 3, gives 105 + 3 - 100 = 8, the same device 108. Only one such step is
      // taken, and an empty link there leaves the offset found above.
      if (IsSet(theirs)) offset = other->Address() + theirs - own;
    }
  };
  update(status_.Rendertarget_RelativeDevice, rendertargetObject_, false, &TKEL_SetParametersStatus::Rendertarget_RelativeDevice);
  update(status_.ConnectedToScene, sceneObject_, false, &TKEL_SetParametersStatus::ConnectedToScene);
  update(status_.ConnectedToObject, connectedObject_, false, &TKEL_SetParametersStatus::ConnectedToObject);
  update(status_.UsedFogDevice, fogObject_, false, &TKEL_SetParametersStatus::UsedFogDevice);
  // Mask coordinates pass no kind either, so their links stay with the object found.
  for (size_t s = 0; s < 3; ++s) update(status_.UsedMaskCoords[s], maskCoordsObjects_[s], false, nullptr);
  // The array slots are trusted only after ResolveReferences has run; otherwise each entry goes
  // through the search by address.
  for (int32_t n = 0; n < status_.UsedModifiers.Count; ++n)
    update(status_.UsedModifiers.Items[size_t(n)].RelativeAddress, referencesKept_ ? modifierObjects_[size_t(n)] : nullptr,
           true, nullptr);
  for (int32_t n = 0; n < status_.Lights.Count; ++n)
    update(status_.Lights.Items[size_t(n)].RelativeAddress, referencesKept_ ? lightObjects_[size_t(n)] : nullptr, true,
           nullptr);
  // The pointers serve one update only. A further call without a new ResolveReferences works from
  // the offsets alone, so no pointer is held to a command that may be gone by then.
  ClearReferences();
}
