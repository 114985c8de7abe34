/*
 * Evaluates the LumaGRID global device and object devices for a point in time and draws the
 * objects. PrepareAtTime has UpdateLoadObject find the load command in force, settle whose content
 * the object shows and hand that to two images, the device's own and the drawer's. EvaluateAtTime
 * then brings parameters, fades, parent, camera and used devices up to date, Draw passes the
 * result on through drawStatus_, and ClearChangeFlags ends the round. Two marker bytes handed in
 * from outside and set here keep a device from repeating its work. Commands are read under the
 * store's shared access, and change flags pile up until a frame has taken them.
 */
#include "presentation/LumaGRID_Devices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "presentation/LumaGRID_DeviceFades.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/FadeEvaluation.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/effects/KEL_EffectFileAnnotations.h"

namespace {

// One step for each possible address (300): a longer chain must visit some device twice.
constexpr int32_t kChainLimit = LumaGRIDMaxAddress + 1;

bool ValidAddress(int32_t a) { return a >= 0 && a <= LumaGRIDMaxAddress; }

using lumagrid::DefaultsOf;
using lumagrid::TDeviceStoreRead;

void CopyVector(const float* from, TVector3& to) { to = {from[0], from[1], from[2]}; }

}  // namespace

// Turns an address relative to own into an absolute one, or -1 when it is not connected or leaves
// the range. Own 5 with relative -2 gives 3; own 298 with relative 2 gives 300 and so -1.
int32_t LumaGRIDAbsoluteAddress(int32_t own, int32_t relative) {
  if (relative == LumaGRIDNotConnected) return -1;
  // Added in 64 bits because relative can be any 32-bit value; the comparison with the narrowed
  // value below rejects a sum that would only look valid after wrapping.
  const int64_t a = int64_t(own) + relative;
  return ValidAddress(int32_t(a)) && a == int32_t(a) ? int32_t(a) : -1;
}

// ---------------------------------------------------------------------------------------

TLumaGRID_Device::TLumaGRID_Device(std::string className, int32_t address, TDeviceNotifyEvent onSelectedChange)
    : TCustom_Device(address, std::move(onSelectedChange)), className_(std::move(className)) {}

void TLumaGRID_Device::SetCustomValue(int32_t value) {
  customValue_ = value;
  Changed = true;
  SettingsChanged = true;
}

TLumaGRID_GlobalDevice::TLumaGRID_GlobalDevice() : TLumaGRID_Device("TLumaGRID_GlobalDevice", 0, nullptr) {}

// A device that was just disabled must still be evaluated once, so that its values fall back to
// the defaults.
void TLumaGRID_GlobalDevice::SetEnabled(bool value) {
  TLumaGRID_Device::SetEnabled(value);
  ForceEvaluate = true;
}

void TLumaGRID_GlobalDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  // While the device is enabled the exchange is not reached, so ForceEvaluate stays set; the first
  // evaluation after disabling uses it up and later ones return here.
  if (!Enabled() && !ForceEvaluate.exchange(false)) return;
  // Each evaluation starts from the defaults, so a disabled device or a refused store access
  // leaves defaults and not the values of an earlier time.
  values_ = {};
  std::copy_n(DefaultsOf<TLumaGRIDGlobalFadeBackgroundColorCommand>(), 3, values_.BackgroundColor.begin());
  values_.BackgroundAlpha = DefaultsOf<TLumaGRIDGlobalFadeBackgroundAlphaCommand>()[0];
  values_.MotionBlurFactor = DefaultsOf<TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand>()[0];
  if (!Enabled()) return;
  TDeviceStoreRead read(store);
  if (!read) return;
  // The renderer reads the values every frame: their changes are not collected.
  bool changed = false;
  lumagrid::EvaluateFade<TLumaGRIDGlobalFadeBackgroundColorCommand>(*store, 0, values_.BackgroundColor.data(), 3,
                                                                     time, changed);
  lumagrid::EvaluateFade<TLumaGRIDGlobalFadeBackgroundAlphaCommand>(*store, 0, &values_.BackgroundAlpha, 1, time,
                                                                     changed);
  lumagrid::EvaluateFade<TLumaGRIDGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand>(
      *store, 0, &values_.MotionBlurFactor, 1, time, changed);
}

void TLumaGRID_GlobalDevice::SaveToSection(TSectionItemDatei& file) {
  TLumaGRID_Device::SaveToSection(file);
  const std::string section = GetSectionName();
  for (const auto& [key, value] : Settings) file.WriteString(section, key, value);
  Reserved.SaveToSectionItemFile(file);
}

void TLumaGRID_GlobalDevice::LoadFromSection(TSectionItemDatei& file) {
  TLumaGRID_Device::LoadFromSection(file);
  const std::string section = GetSectionName();
  // Only keys already present in Settings are looked up; other keys of the section are ignored.
  for (auto& [key, value] : Settings) value = file.ReadString(section, key, value);
  std::string count;
  // A file without the reserved list leaves Reserved as it is.
  if (file.ReadValue(kReservedListSection, "ItemCount", count)) Reserved.LoadFromSectionItemFile(file);
}

// ---------------------------------------------------------------------------------------

void TLumaGRIDObjectImage::SetWantedContent(const void* content) {
  // Wanted and wantedContent_ change together under this lock, here and in ClearContent.
  std::lock_guard guard(ValuesLock);
  // Compared before the new content is stored. Handing over the same content again requests no
  // load, but after ClearContent even the same pointer does, because Wanted is then false.
  const bool changed = !Wanted.load() || wantedContent_.load() != content;
  wantedContent_ = content;
  Wanted = true;
  if (changed) RequestLoad(false, 0);
}

// Requests no load itself; MarkLoaded unloads when it next runs and finds nothing wanted.
void TLumaGRIDObjectImage::ClearContent() {
  std::lock_guard guard(ValuesLock);
  Wanted = false;
  wantedContent_ = nullptr;
}

// There is nothing to read here: the content is just a pointer that says what is shown, so loading
// only takes over the wanted state and cannot fail.
bool TLumaGRIDObjectImage::LoadObject() {
  MarkLoaded();
  return true;
}

void TLumaGRIDObjectImage::MarkLoaded() {
  if (!Wanted.load()) {
    Unload();
    // Nothing wanted: the unload answers the request, or the loader would keep it for ever.
    LoadedGeneration = RequestedGeneration.load();
    return;
  }
  loadedContent_ = wantedContent_.load();
  Loaded = true;
  Published = true;
  // Written after Loaded and Published, so the request counts as answered only once the new state
  // stands.
  LoadedGeneration = RequestedGeneration.load();
}

// Forgets the content pointer as well, so loadedContent_ does not go on naming a command after the
// unload.
void TLumaGRIDObjectImage::Unload() {
  TKEL_D3D_Object::Unload();
  loadedContent_ = nullptr;
}

// ---------------------------------------------------------------------------------------

TLumaGRID_ObjectDevice::TLumaGRID_ObjectDevice(TKEL_D3D_Renderer* renderer, ILumaGRIDObjectDeviceLookup& lookup,
                                               int32_t address, TDeviceNotifyEvent onSelectedChange,
                                               uint8_t* loadMarker, uint8_t* valuesMarker)
    : TLumaGRID_Device("TLumaGRID_ObjectDevice", address, std::move(onSelectedChange)),
      lookup_(lookup),
      renderer_(renderer),
      image_(renderer, address),
      loadMarker_(loadMarker),
      valuesMarker_(valuesMarker),
      parameters_(DefaultSetParametersStatus()),
      contentSource_(address) {
  // Gives the device complete default values before any command is seen. ResetObjectValues also
  // raises the change flags, so the first draw hands everything on.
  for (int32_t n = 0; n < LumaGRIDShaderAssignmentCount; ++n) shaderAssignments_[size_t(n)] = DefaultShaderAssignment(n);
  ResetObjectValues();
}

// Copies the fields that come from the set-parameters command. Colours, shader values, mask
// coordinates and the other evaluated fields of the target are left alone, as the fades write them
// there directly. StatusChanged is overwritten, so a caller that adds to it must do so afterwards.
void CopyToObjectDrawStatus(const TKEL_SetParametersStatus& f, TLumaGRID_ObjectDrawStatus& t) {
  t.StatusChanged = f.StatusChanged;
  t.DrawMethod = f.DrawMethod;
  t.DrawFillMethod = f.DrawFillMethod;
  t.AutoAlphaTestEnabled = f.AutoAlphaTestEnabled;
  t.BlendModeEnabled = f.BlendModeEnabled;
  t.AlphaTestEnabled = f.AlphaTestEnabled;
  t.DepthTestEnabled = f.DepthTestEnabled;
  t.ZBufferReadOnly = f.ZBufferReadOnly;
  t.ZBufferClearBefore = f.ZBufferClearBefore;
  t.ZBufferClearValue = f.ZBufferClearValue;
  t.BlendSourceFunc = f.BlendSourceFunc;
  t.BlendDestFunc = f.BlendDestFunc;
  t.AlphaFunc = f.AlphaFunc;
  t.DepthFunc = f.DepthFunc;
  t.SceneDeviceAddress = f.SceneDeviceAddress;
  t.ConnectedObjectAddress = f.ConnectedObjectAddress;
  t.TexCoordOp = f.TexCoordOp;
  t.TexFilterMIN = f.TexFilterMIN;
  t.TexFilterMAG = f.TexFilterMAG;
  t.TexFilterMIP = f.TexFilterMIP;
  t.MaxAnisotropy = f.MaxAnisotropy;
  t.TexAddressU = f.TexAddressU;
  t.TexAddressV = f.TexAddressV;
  t.TexColorOp = f.TexColorOp;
  t.TexAlphaOp = f.TexAlphaOp;
  t.TexColorArg1 = f.TexColorArg1;
  t.TexColorArg2 = f.TexColorArg2;
  t.TexAlphaArg1 = f.TexAlphaArg1;
  t.TexAlphaArg2 = f.TexAlphaArg2;
  // Counts from a project file: never past the tables.
  t.ModifierCount = std::clamp<int32_t>(f.UsedModifiers.Count, 0, MaxUsedModifiers);
  // Fills the whole table and not just the used part: with a count of 2, entries 0 and 1 take
  // their resolved addresses and the rest become -1, so no address of an earlier command stays
  // behind.
  for (size_t i = 0; i < t.ModifierAddresses.size(); ++i)
    t.ModifierAddresses[i] = static_cast<int32_t>(i) < t.ModifierCount ? f.UsedModifiers.Items[i].DeviceAddress : -1;
  t.FlatLights = f.Lights.FlatLights;
  t.InvertNormalVectors = f.Lights.InvertNormalVectors;
  t.LightCount = std::clamp<int32_t>(f.Lights.Count, 0, MaxUsedLights);
  for (size_t i = 0; i < t.LightAddresses.size(); ++i)
    t.LightAddresses[i] = static_cast<int32_t>(i) < t.LightCount ? f.Lights.Items[i].DeviceAddress : -1;
  t.UsedFogDevice = f.UsedFogDevice;
  t.FogDeviceAddress = f.FogDeviceAddress;
  t.Rendertarget_RelativeDevice = f.Rendertarget_RelativeDevice;
  t.RendertargetDeviceAddress = f.RendertargetDeviceAddress;
  t.Rendertarget_TextureLevel = f.Rendertarget_TextureLevel;
}

// Creates the drawer on first need. It keeps pointers to geometry_ and drawStatus_, so both must
// stay at their place in memory as long as the drawer lives.
TKEL_Object_Drawer& TLumaGRID_ObjectDevice::Drawer() {
  if (!drawer_) {
    drawer_ = std::make_unique<TKEL_Object_Drawer>(renderer_, &geometry_, Address());
    drawer_->DrawStatus = &drawStatus_;
    drawnImage_ = &drawer_->Image();
  }
  return *drawer_;
}

void TLumaGRID_ObjectDevice::Draw() {
  // Must come first: the copy replaces StatusChanged, and the next line adds the value changes to
  // it.
  CopyToObjectDrawStatus(parameters_, drawStatus_);
  drawStatus_.StatusChanged |= uint8_t(valuesChanged_);
  drawStatus_.ScaleChanged = uint8_t(scaleChanged_);
  TKEL_Object_Drawer& drawer = Drawer();
  drawer.Active = Enabled();
  // The loader builds the image's content under its lock: while it works, the frame
  // goes on without this object.
  TKEL_D3D_Image& image = drawer.Image();
  // Leaving here loses no change: the device's own flags are lowered in ClearChangeFlags and not
  // in this method.
  if (!image.Lock(0)) return;
  drawer.DrawFrame();
  image.Unlock();
}

void TLumaGRID_ObjectDevice::EndFrameDrawing() {
  // Does not go through Drawer(), so a device that was never drawn does not get a drawer just for
  // this.
  if (drawer_) drawer_->Image().ResetFramePrepared();
}

// Used when the object shows its own content. Without a renderer the project's aspect ratio is
// taken as 4:3.
void TLumaGRID_ObjectDevice::HandOwnImageValues(TLumaGRIDObjectLoadObjectCommand& command) {
  TKEL_D3D_ImageValues values;
  FillLumaGRIDImageValues(command, renderer_ ? renderer_->FAspectRatioProject : 4.0 / 3.0, values);
  TKEL_D3D_Image& image = Drawer().Image();
  // The start time of the command serves as the priority and is set before the values are handed
  // over.
  image.LoadPriority = command.StartTime();
  image.SetWantedValues(values);
}

// Used when the object shows another device's content: starts from what the source's image wants
// and lays this command's own settings over it. If there is no source device, the values handed
// over earlier remain.
void TLumaGRID_ObjectDevice::HandSharedImageValues(TLumaGRIDObjectLoadObjectCommand& command) {
  TLumaGRID_ObjectDevice* source = lookup_.ObjectDeviceAt(contentSource_);
  if (!source) return;
  TKEL_D3D_ImageValues values = source->Drawer().Image().WantedValues();
  values.MediaData = nullptr;  // the source's player feeds the content
  TakeOwnLumaGRIDImageValues(command, values);
  TKEL_D3D_Image& image = Drawer().Image();
  image.LoadPriority = command.StartTime();
  image.SetWantedValues(values);
}

// Clears both images, the device's own and the drawer's; clearing just one would leave them
// disagreeing about what is shown.
void TLumaGRID_ObjectDevice::ClearImageContent() {
  image_.ClearContent();
  if (drawer_) drawer_->Image().ClearContent();
}

// Enabling and disabling both ask for a full refresh, so load command, parameters and fades are
// taken up again even where the commands in force are the same as before.
void TLumaGRID_ObjectDevice::SetEnabled(bool value) {
  TLumaGRID_Device::SetEnabled(value);
  ReloadRequested = true;
  SetParametersRefresh = true;
  FadeRefresh = true;
}

// Drops the pointers to commands and to a shared image. With currentLoad_ null, the next command
// UpdateLoadObject finds counts as a change and is set up anew.
void TLumaGRID_ObjectDevice::Reset(bool keepSettings) {
  currentLoad_ = nullptr;
  currentSetParameters_ = nullptr;
  shared_ = nullptr;
  ClearImageContent();
  if (drawer_) drawer_->ClearImageValues();
  drawFlag_ = false;
  if (!keepSettings) {
    contentSource_ = Address();
    DrawIndex = -1;
  }
}

// Answers with the device's own address when there is no usable connection, unlike
// parameters_.ConnectedObjectAddress, which is -1 in that case.
int32_t TLumaGRID_ObjectDevice::ConnectedObjectAddress() const {
  const int32_t a = LumaGRIDAbsoluteAddress(Address(), parameters_.ConnectedToObject);
  return a < 0 ? Address() : a;
}

// Tells whether the command has content for its layout type. For type 0 one source is enough, so a
// command with nothing but an audio stream counts too; an unknown type shows nothing.
bool TLumaGRID_ObjectDevice::ShowsSomething(TLumaGRIDObjectLoadObjectCommand& c) const {
  switch (c.LayoutType()) {
    case 0:
      return !c.GetImageFileName(0).empty() || c.GetRendertarget(0) || c.HasVideoStream() || c.HasAudioStream();
    case 1:
      return !c.ThreeDeeModelFile().empty();
    case 2:
      return !c.SurfaceFontText().empty();
    default:
      return false;
  }
}

// Finds the load command in force, sets up the content when it has changed and returns whether the
// object is to be drawn at time. An unforced call with the marker set and no reload pending just
// repeats the last answer. With force the work is done in any case and the marker is left as it
// is.
bool TLumaGRID_ObjectDevice::UpdateLoadObject(TCommandListmanager* store, bool force, int64_t time) {
  // 1.
  if (*loadMarker_ && !ReloadRequested.load() && !force) return drawFlag_;
  // 2.
  TDeviceStoreRead read(store);
  if (!read) return false;
  // Set only once access was granted, so a refused access does not use up the pass and the next
  // call tries again.
  if (!force) *loadMarker_ = 1;
  // 3.
  TLumaGRIDObjectLoadObjectCommand* candidate = nullptr;
  if (TCommandList* list =
          store->GetCommandList(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), Address(), false)) {
    candidate = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(list->GetCommandAtTime(time));
    // A command is kept past its end by its preload time. With start 1000, duration 500 and
    // preload time 200 it is kept up to and including 1700 and dropped from 1701, though drawing
    // ends after 1500.
    if (candidate && (candidate->IsDeleted() ||
                      candidate->StartTime() + candidate->Duration() + candidate->GetEffectivePreloadTime() < time))
      candidate = nullptr;
  }
  // 4.
  if (ReloadRequested.exchange(false) || candidate != currentLoad_.load()) {
    // Stored before the chain is followed: a nested call that comes back to this device finds the
    // same command, with the reload request already used up, and does not enter this block again.
    currentLoad_ = candidate;
    shared_ = nullptr;
    for (int32_t n = 0; n < LumaGRIDShaderAssignmentCount; ++n)
      shaderAssignments_[size_t(n)] = candidate ? candidate->ShaderAssignment(n) : DefaultShaderAssignment(n);
    int32_t source = candidate ? LumaGRIDAbsoluteAddress(Address(), candidate->IndexConnectedObject()) : -1;
    // A missing connection or one out of range means the device shows its own content.
    if (source < 0) source = Address();
    // While the chain is followed this device answers with its direct connection, so a
    // chain that comes back here ends at the device that asked.
    contentSource_ = source;
    // Follows the connections to the device that has the content. If 3 connects to 5 and 5 to 8,
    // updating 5 already settles its source as 8; the next step finds that 8 names itself, and 8
    // is the source for 3. If 3 and 5 connect to each other, 5 gets 3's direct answer, 5, and so
    // ends at itself, and 3 then shows 5.
    for (int32_t steps = 0; source != Address() && steps < kChainLimit; ++steps) {
      TLumaGRID_ObjectDevice* next = lookup_.ObjectDeviceAt(source);
      if (!next) {
        // A connection to a device that does not exist falls back to the object's own content.
        source = Address();
        break;
      }
      // The next device is brought up to date first, as its contentSource_ may still belong to an
      // earlier command.
      next->UpdateLoadObject(store, force, time);
      const int32_t further = next->contentSource_;
      if (further == source) break;  // it shows its own content
      source = further;
    }
    contentSource_ = source;
    // Only the local candidate is dropped. currentLoad_ keeps the command, so it does not count as
    // a change on the next pass, while the images below are cleared.
    if (candidate && !lookup_.IsAnyHeadInList(candidate->LoadOnHeads())) candidate = nullptr;
    if (candidate && contentSource_ == Address() && ShowsSomething(*candidate)) {
      // The command's address stands for the content in image_; the drawer's image gets the actual
      // values.
      image_.SetWantedContent(candidate);
      HandOwnImageValues(*candidate);
    } else if (candidate && contentSource_ != Address()) {
      shared_ = &lookup_.ObjectDeviceAt(contentSource_)->image_;
      if (shared_->HoldsWantedContent()) {
        image_.SetWantedContent(shared_->WantedContent());
        HandSharedImageValues(*candidate);
      } else {
        ClearImageContent();
        // The source has nothing wanted yet. The request makes the next call enter this block
        // again, even with the marker set, until the source has content.
        ReloadRequested = true;
      }
    } else {
      ClearImageContent();
    }
    // New content also means that the parameters must be applied again and the shader variable
    // names read anew.
    SettingsChanged = true;
    SetParametersRefresh = true;
    ShaderNamesChanged = true;
  }
  // 5. A load that ended shows on the track.
  if (TLumaGRIDObjectLoadObjectCommand* own = currentLoad_.load(); own && own->LoadInfo()->Valid.exchange(0))
    DisplayChanged = true;
  // The source can switch to another command while this device's command stays the same. The block
  // above does not run then, so the content pointers are compared here and the new content is
  // taken over.
  if (shared_ && shared_->HoldsWantedContent() && shared_->WantedContent() != image_.WantedContent()) {
    image_.SetWantedContent(shared_->WantedContent());
    if (TLumaGRIDObjectLoadObjectCommand* own = currentLoad_.load()) HandSharedImageValues(*own);
  }
  // 6.
  TLumaGRIDObjectLoadObjectCommand* current = currentLoad_.load();
  // A connected object counts as showing something without a look at the source's content.
  const bool shows = current && (contentSource_ != Address() || ShowsSomething(*current));
  // Both ends belong to the range: start 1000 with duration 500 draws from 1000 to 1500. A command
  // with DrawObject off is still loaded but not drawn.
  drawFlag_ = shows && time >= current->StartTime() && time <= current->StartTime() + current->Duration() &&
              current->DrawObject();
  return drawFlag_;
}

// Returns true when the names were rebuilt, also when they all ended up empty because there is no
// shader or its file could not be read. False means nothing was requested since the last call.
bool TLumaGRID_ObjectDevice::RefreshShaderVariableNames() {
  if (!ShaderNamesChanged.exchange(false)) return false;
  // Cleared first, so a variable without a description does not keep the name from the previous
  // shader.
  for (std::string& name : shaderNames_) name.clear();
  const TLumaGRIDObjectLoadObjectCommand* c = currentLoad_.load();
  TKEL_ShaderTechniqueParameterDescriptionList descriptions;
  if (!c || !c->ShaderRendering() ||
      !ReadShaderTechniqueParameterDescriptions(c->ShaderFile(), c->ShaderTechniqueToUse(), descriptions))
    return true;
  TKEL_ShaderTechniqueParameterDescription d;
  for (size_t i = 0; i < shaderNames_.size(); ++i)
    if (FindShaderTechniqueParameterDescription(LumaGRIDShaderVariableName(int32_t(i)), descriptions, d))
      shaderNames_[i] = d.Description;
  return true;
}

bool TLumaGRID_ObjectDevice::PrepareAtTime(TCommandListmanager* store, int64_t time) {
  if (!store) return false;
  // UpdateLoadObject is called before Enabled() is tested, so a disabled device still follows its
  // load command.
  const bool active = UpdateLoadObject(store, false, time) && Enabled();
  // The parameters are current when the object becomes visible.
  if (Enabled() && !active) UpdateSetParameters(store, time);
  return active;
}

// Takes over the status of the set-parameters command in force, or the defaults, and turns its
// relative addresses into absolute ones. The rest of the device reads only these resolved
// addresses, where -1 means no device.
void TLumaGRID_ObjectDevice::UpdateSetParameters(TCommandListmanager* store, int64_t time) {
  TDeviceStoreRead read(store);
  if (!read) return;
  TLumaGRIDObjectSetParametersCommand* candidate = nullptr;
  if (TCommandList* list =
          store->GetCommandList(&TLumaGRIDObjectSetParametersCommand::ClassDescriptor(), Address(), false))
    candidate = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(list->GetCommandAtTime(time));
  // The exchange stands first so that a pending refresh is used up on every pass, whether or not
  // the command has changed as well.
  if (!SetParametersRefresh.exchange(false) && candidate == currentSetParameters_) return;
  currentSetParameters_ = candidate;
  parameters_ = candidate ? candidate->Status() : DefaultSetParametersStatus();
  TKEL_SetParametersStatus& p = parameters_;
  auto absolute = [this](int32_t relative) { return LumaGRIDAbsoluteAddress(Address(), relative); };
  p.SceneDeviceAddress = absolute(p.ConnectedToScene);
  p.ConnectedObjectAddress = absolute(p.ConnectedToObject);
  for (size_t i = 0; i < p.UsedMaskCoords.size(); ++i) p.MaskCoordsDeviceAddress[i] = absolute(p.UsedMaskCoords[i]);
  // Counts from a project file: never past the tables.
  p.UsedModifiers.Count = std::clamp<int32_t>(p.UsedModifiers.Count, 0, MaxUsedModifiers);
  // Resolves the entries beyond Count too; readers stop at Count, so these have no effect.
  for (TKEL_DeviceReference& r : p.UsedModifiers.Items) r.DeviceAddress = absolute(r.RelativeAddress);
  p.Lights.Count = std::clamp<int32_t>(p.Lights.Count, 0, MaxUsedLights);
  for (TKEL_DeviceReference& r : p.Lights.Items) r.DeviceAddress = absolute(r.RelativeAddress);
  // UsedFogDevice holds a relative address, like the other connections.
  p.FogDeviceAddress = absolute(p.UsedFogDevice);
  p.RendertargetDeviceAddress = absolute(p.Rendertarget_RelativeDevice);
  parameters_.StatusChanged = 1;
  SettingsChanged = true;
}

// One render target among the three slots is enough; EvaluateFades skips the render target fades
// without it.
bool TLumaGRID_ObjectDevice::HasRenderTargetSlot() const {
  const TLumaGRIDObjectLoadObjectCommand* c = currentLoad_.load();
  return c && (c->GetRendertarget(0) || c->GetRendertarget(1) || c->GetRendertarget(2));
}

// Puts every faded value back to its command's default. The two arrays must be filled before
// ApplyObjectValues, which spreads them over drawStatus_ and geometry_.
void TLumaGRID_ObjectDevice::ResetObjectValues() {
  const float* rgb = DefaultsOf<TLumaGRIDObjectFadeColorRGBCommand>();
  std::copy_n(rgb, 3, drawStatus_.Color.begin());
  drawStatus_.Color[3] = targetAlpha_ = DefaultsOf<TLumaGRIDObjectFadeColorACommand>()[0];
  CopyVector(DefaultsOf<TLumaGRIDObjectFadePositionCommand>(), geometry_.Position);
  CopyVector(DefaultsOf<TLumaGRIDObjectFadeRotationCommand>(), geometry_.RotationAngles);
  CopyVector(DefaultsOf<TLumaGRIDObjectFadeScaleCommand>(), geometry_.Scale);
  videoOffset_ = DefaultsOf<TLumaGRIDstreamingMEDIAVideoOffsetCommand>()[0];
  std::copy_n(DefaultsOf<TLumaGRIDObjectRenderTargetClearColorRGBCommand>(), 3,
              drawStatus_.RendertargetClearColor.begin());
  drawStatus_.RendertargetClearColor[3] = DefaultsOf<TLumaGRIDObjectRenderTargetClearColorACommand>()[0];
  drawStatus_.MotionBlurFactor = DefaultsOf<TLumaGRIDObjectRenderTargetMotionBlurFactorCommand>()[0];
  std::copy_n(DefaultsOf<TLumaGRIDObjectFadeParametersCommand>(), objectParameters_.size(), objectParameters_.begin());
  std::copy_n(DefaultsOf<TLumaGRIDShaderFadeAllValuesCommand>(), shaderValues_.size(), shaderValues_.begin());
  ApplyObjectValues();
  // Both flags are raised without comparing, so the next draw hands the full set on.
  valuesChanged_ = scaleChanged_ = true;
}

// Spreads the two flat value arrays over the fields the drawer reads. The pointer p moves on with
// each step, so the order here must match the order of values in the fade-parameters command: a
// field added, removed or moved shifts all that follow.
void TLumaGRID_ObjectDevice::ApplyObjectValues() {
  const float* p = objectParameters_.data();
  auto take = [&p](auto& to) {
    for (auto& v : to) v = *p++;
  };
  take(drawStatus_.DiffuseColor);
  take(drawStatus_.EmissiveColor);
  take(drawStatus_.SpecularColor);
  drawStatus_.SpecularPower = *p++;
  // The bits of this float are an integer. The bits 0x00000080 give 128 and so 128.0f; read as a
  // float they would be a number close to zero.
  drawStatus_.AlphaRefValue = float(std::bit_cast<int32_t>(*p++));  // its slot holds a whole number
  CopyVector(p, geometry_.RotationPivot);  // the centre point the object turns about
  p += 3;
  take(drawStatus_.MipMapLODBias);
  take(drawStatus_.BumpEnvMat00);
  take(drawStatus_.BumpEnvMat01);
  take(drawStatus_.BumpEnvMat10);
  take(drawStatus_.BumpEnvMat11);
  take(drawStatus_.BumpEnvLScale);
  take(drawStatus_.BumpEnvLOffset);
  const float* s = shaderValues_.data();
  // Layout of shaderValues_: 0 to 9 and 10 to 19 are the two float sets, 20 to 29 the whole
  // numbers, 30 to 49 five vectors of four. Whole numbers are rounded, halves away from zero: 2.5
  // becomes 3 and -2.5 becomes -3.
  for (size_t i = 0; i < 10; ++i) {
    drawStatus_.fShaderVar[i] = s[i];
    drawStatus_.fShaderVarB[i] = s[10 + i];
    drawStatus_.iShaderVar[i] = int32_t(std::lround(s[20 + i]));
  }
  for (size_t v = 0; v < 5; ++v) std::copy_n(s + 30 + 4 * v, 4, drawStatus_.colorShaderVar[v].begin());
}

// Evaluates the object parameters and all shader values first, then lets the assigned single-value
// commands change the shader values in place. The order matters: the base values are written anew
// on each pass, so that adding and multiplying do not build up from frame to frame.
void TLumaGRID_ObjectDevice::EvaluateShaderValues(TCommandListmanager* store, int64_t time) {
  TDeviceStoreRead read(store);
  if (!read) return;
  bool changed = false;
  auto list = [&](const TCommandClassDescriptor& c) { return store->GetCommandList(&c, Address(), false); };
  EvaluateFadeValuesAtTime(list(TLumaGRIDObjectFadeParametersCommand::ClassDescriptor()), objectParameters_.data(),
                           DefaultsOf<TLumaGRIDObjectFadeParametersCommand>(), time, 38, changed, nullptr);
  EvaluateFadeValuesAtTime(list(TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor()), shaderValues_.data(),
                           DefaultsOf<TLumaGRIDShaderFadeAllValuesCommand>(), time, 50, changed, nullptr);
  // Entry n's command works on its destination; entry 10 is never applied.
  static constexpr float kNoValues[4] = {};
  for (int32_t n = 0; n < 10; ++n) {
    const TLumaGRIDShaderAssignment& e = shaderAssignments_[size_t(n)];
    const int32_t b = e.Destination, d = e.Dimensions;
    // Skips assignments with a destination beyond the last vector, an unknown calculation or an
    // unusable dimension.
    if (b > 34 || e.CalcType > 1 || d < 1 || d > 4) continue;
    // Scalars run on into the first vector; a vector destination starts at its first component.
    float* place = shaderValues_.data() + (b < 30 ? b : 30 + 4 * (b - 30));
    float block[4];
    std::copy_n(place, 4, block);
    EvaluateFadeValuesAtTime(list(LumaGRIDShaderFadeValueClass(n)), block, kNoValues, time, 4, changed, nullptr);
    // With 2.0 in place and 0.5 from the command, type 0 gives 2.5 and type 1 gives 1.0. Two
    // entries with the same destination act one after the other, in the order of n.
    for (int32_t i = 0; i < d; ++i) place[i] = e.CalcType == 0 ? place[i] + block[i] : place[i] * block[i];
  }
  ApplyObjectValues();
  valuesChanged_ |= changed;
}

// Evaluates colour, alpha, position, rotation, scale and video offset, and the render target
// values if there is a target. An object without a load command is skipped unless a refresh is
// pending.
void TLumaGRID_ObjectDevice::EvaluateFades(TCommandListmanager* store, int64_t time) {
  if (!FadeRefresh.load() && !currentLoad_.load()) return;
  if (!store) {
    ResetObjectValues();
    return;
  }
  // Access to the media manager is taken before the store's and given back after it: the store
  // read ends with the inner block, ahead of EndAccess. If it is refused, the values of the last
  // evaluation stay.
  if (!TGlobalMediaManager::BeginAccess(false)) return;
  if (TDeviceStoreRead read(store); read) {
    // Scale has its own flag because Draw reports it separately as ScaleChanged; it still counts
    // as a value change below.
    bool changed = false, scale = false;
    auto fade = [&](const TCommandClassDescriptor& c, float* values, const float* defaults, int32_t count,
                    bool& into, float* target = nullptr) {
      EvaluateFadeValuesAtTime(store->GetCommandList(&c, Address(), false), values, defaults, time, count, into,
                               target);
    };
    auto fadeVector = [&](const TCommandClassDescriptor& c, TVector3& v, const float* defaults, bool& into) {
      // The evaluation works on consecutive floats, so the vector goes through an array and back.
      float values[3] = {v.x, v.y, v.z};
      fade(c, values, defaults, 3, into);
      CopyVector(values, v);
    };
    fade(TLumaGRIDObjectFadeColorRGBCommand::ClassDescriptor(), drawStatus_.Color.data(),
         DefaultsOf<TLumaGRIDObjectFadeColorRGBCommand>(), 3, changed);
    fade(TLumaGRIDObjectFadeColorACommand::ClassDescriptor(), &drawStatus_.Color[3],
         DefaultsOf<TLumaGRIDObjectFadeColorACommand>(), 1, changed, &targetAlpha_);
    fadeVector(TLumaGRIDObjectFadePositionCommand::ClassDescriptor(), geometry_.Position,
               DefaultsOf<TLumaGRIDObjectFadePositionCommand>(), changed);
    fadeVector(TLumaGRIDObjectFadeRotationCommand::ClassDescriptor(), geometry_.RotationAngles,
               DefaultsOf<TLumaGRIDObjectFadeRotationCommand>(), changed);
    fadeVector(TLumaGRIDObjectFadeScaleCommand::ClassDescriptor(), geometry_.Scale,
               DefaultsOf<TLumaGRIDObjectFadeScaleCommand>(), scale);
    fade(TLumaGRIDstreamingMEDIAVideoOffsetCommand::ClassDescriptor(), &videoOffset_,
         DefaultsOf<TLumaGRIDstreamingMEDIAVideoOffsetCommand>(), 1, changed);
    if (HasRenderTargetSlot()) {
      fade(TLumaGRIDObjectRenderTargetClearColorRGBCommand::ClassDescriptor(), drawStatus_.RendertargetClearColor.data(),
           DefaultsOf<TLumaGRIDObjectRenderTargetClearColorRGBCommand>(), 3, changed);
      fade(TLumaGRIDObjectRenderTargetClearColorACommand::ClassDescriptor(), &drawStatus_.RendertargetClearColor[3],
           DefaultsOf<TLumaGRIDObjectRenderTargetClearColorACommand>(), 1, changed);
      fade(TLumaGRIDObjectRenderTargetMotionBlurFactorCommand::ClassDescriptor(), &drawStatus_.MotionBlurFactor,
           DefaultsOf<TLumaGRIDObjectRenderTargetMotionBlurFactorCommand>(), 1, changed);
    }
    // Added to the flags and not assigned: several evaluations can pass before a frame is drawn,
    // and none of their changes may get lost.
    scaleChanged_ |= scale;
    valuesChanged_ |= changed || scale;
  }
  TGlobalMediaManager::EndAccess(false);
}

// Brings everything the drawing needs up to the given time, once per clearing of the marker. The
// parameters come first, since parent, rotation order, scene and used devices are all read from
// them.
void TLumaGRID_ObjectDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  // 1.
  if (*valuesMarker_) return;
  *valuesMarker_ = 1;
  if (GeometryRefresh.exchange(false)) drawStatus_.GeometryChanged = 1;
  // 2.
  UpdateSetParameters(store, time);
  EvaluateShaderValues(store, time);
  EvaluateFades(store, time);
  // 3. The parent first; its marker stops repeated work and cycles.
  const int32_t parent = parameters_.ConnectedObjectAddress;
  TLumaGRID_ObjectDevice* p = parent >= 0 && parent != Address() ? lookup_.ObjectDeviceAt(parent) : nullptr;
  if (p) {
    // A parent may have no load command and serve only as a point of attachment. EvaluateFades
    // would then skip it, so the refresh is requested to get its position, rotation and scale
    // evaluated.
    p->FadeRefresh = true;
    p->EvaluateAtTime(store, time);
  }
  // The matrix of the parent goes in here, before ComputeWorldMatrix. In a loop of parents the
  // device reached twice returns at its marker, so the matrix it holds from earlier is used.
  geometry_.World = p ? p->geometry_.World : IdentityMatrix;
  // 4.
  geometry_.RotationOrder = parameters_.RotationOrder;
  ComputeWorldMatrix(geometry_, false);
  // Done ahead of EvaluateUsedDevices, which raises the modifier flags for this pass.
  if (drawer_) drawer_->ClearModifierFlags();
  // 5.
  EvaluateScene(store, time);
  // 6. - 9.
  EvaluateUsedDevices(store, time);
}

// Works out where the object's origin lies for the camera. Needs the world matrix computed just
// before. Without a connected scene the scene device at the object's own address is used, and
// without that one the default camera.
void TLumaGRID_ObjectDevice::EvaluateScene(TCommandListmanager* store, int64_t time) {
  const int32_t own = parameters_.SceneDeviceAddress;
  TLumaGRID_SceneDevice* scene = lookup_.SceneDeviceAt(own >= 0 ? own : Address());
  if (scene) scene->EvaluateAtTime(store, time);
  const TKEL_Camera& camera = scene ? scene->Camera() : LumaGRIDDefaultCamera();
  const TVector3 origin{};
  TVector3 inWorld, inCamera, projected;
  TransformVector3(inWorld, origin, geometry_.World);
  TransformVector3(inCamera, inWorld, camera.View);
  TransformVector3(projected, inCamera, camera.Projection);
  // Distance along the camera's viewing direction. A projected x of 2 at depth 4 gives 0.5 on the
  // screen; at a depth of 0.01 or less both screen coordinates are 0.
  depth_ = inCamera.z;
  // Near or behind the camera the division means nothing.
  screen_ = depth_ > 0.01f ? std::array<float, 2>{projected.x / depth_, projected.y / depth_} : std::array<float, 2>{};
}

// Evaluates the mask, modifier, light and fog devices this object uses and collects their changes.
// Such a device may serve several objects; what it reports as changed is lowered in
// ClearChangeFlags.
void TLumaGRID_ObjectDevice::EvaluateUsedDevices(TCommandListmanager* store, int64_t time) {
  const TKEL_SetParametersStatus& p = parameters_;
  bool changed = false;
  // 6.
  for (size_t i = 0; i < maskDevices_.size(); ++i) {
    const int32_t a = p.MaskCoordsDeviceAddress[i];
    maskDevices_[i] = a >= 0 ? lookup_.MaskCoordsDeviceAt(a) : nullptr;
    if (maskDevices_[i]) changed |= maskDevices_[i]->EvaluateAtTime(store, time);
    // Copied after the evaluation so that the values are current. A slot without a device gets its
    // neutral mask.
    drawStatus_.MaskCoords[i] = maskDevices_[i] ? maskDevices_[i]->Values() : neutralMasks_[i];
  }
  // 7.
  for (int32_t i = 0; i < p.UsedModifiers.Count; ++i) {
    const int32_t a = p.UsedModifiers.Items[size_t(i)].DeviceAddress;
    TLumaGRID_ModifierDevice* m = a >= 0 ? lookup_.ModifierDeviceAt(a) : nullptr;
    // A modifier's change is noted for its slot and not in valuesChanged_.
    if (m && m->EvaluateAtTime(store, time)) drawStatus_.ModifierChanged[size_t(i)] = 1;
  }
  // 8.
  for (int32_t i = 0; i < p.Lights.Count; ++i) {
    const int32_t a = p.Lights.Items[size_t(i)].DeviceAddress;
    if (TLumaGRID_LightDevice* l = a >= 0 ? lookup_.LightDeviceAt(a) : nullptr) changed |= l->EvaluateAtTime(store, time);
  }
  // 9.
  if (TLumaGRID_FogDevice* f = p.FogDeviceAddress >= 0 ? lookup_.FogDeviceAt(p.FogDeviceAddress) : nullptr)
    changed |= f->EvaluateAtTime(store, time);
  valuesChanged_ |= changed;
}

// Lowers the change flags once a frame has used them. Without a renderer, or with one that is not
// ready, they are lowered at once, since no frame could take them.
void TLumaGRID_ObjectDevice::ClearChangeFlags() {
  const bool changed = valuesChanged_ || scaleChanged_ || parameters_.StatusChanged || drawStatus_.GeometryChanged;
  // A renderer that could draw it but did not: the flags wait for the frame that does.
  const bool drawn = drawFlag_ && image_.IsReady();
  if (!changed || (renderer_ && renderer_->IsReady() && !drawn)) return;
  valuesChanged_ = scaleChanged_ = false;
  parameters_.StatusChanged = 0;
  drawStatus_.GeometryChanged = drawStatus_.ScaleChanged = 0;
  // Ends a requested refresh; from here on EvaluateFades again skips an object that has no load
  // command.
  FadeRefresh = false;
  Changed = false;
  // The devices it used: the next object drawn with them sees only their later changes.
  const TKEL_SetParametersStatus& p = parameters_;
  auto clear = [](TLumaGRID_SimpleDevice* d) {
    if (d) d->ClearChanged();
  };
  if (p.SceneDeviceAddress >= 0) clear(lookup_.SceneDeviceAt(p.SceneDeviceAddress));
  if (p.FogDeviceAddress >= 0) clear(lookup_.FogDeviceAt(p.FogDeviceAddress));
  for (int32_t i = 0; i < p.UsedModifiers.Count; ++i)
    if (const int32_t a = p.UsedModifiers.Items[size_t(i)].DeviceAddress; a >= 0) clear(lookup_.ModifierDeviceAt(a));
  for (int32_t i = 0; i < p.Lights.Count; ++i)
    if (const int32_t a = p.Lights.Items[size_t(i)].DeviceAddress; a >= 0) clear(lookup_.LightDeviceAt(a));
  for (size_t i = 0; i < maskDevices_.size(); ++i) {
    if (maskDevices_[i])
      maskDevices_[i]->ClearChanged();
    else
      neutralMasks_[i].Changed = 0;
    // drawStatus_ holds a copy of the mask values, so its flag is lowered separately from the
    // device's.
    drawStatus_.MaskCoords[i].Changed = 0;
  }
}
