// The scene, mask-coordinate, modifier, light and fog devices (LumaGRID_Devices.h).
#include <algorithm>
#include <atomic>

#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_DeviceFades.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"

using lumagrid::EvaluateFade;
using lumagrid::TDeviceStoreRead;

namespace {

// At most one light is selected. The pointer owns nothing; each light takes itself out when it is
// deselected, disabled or destroyed.
std::atomic<TLumaGRID_LightDevice*> gSelectedLight{nullptr};

// The scene's own view and projection (each head pass makes its own from the camera).
void MakeSceneMatrices(TKEL_Camera& camera) {
  constexpr double kSceneAspect = 4.0 / 3.0;
  THeadCameraPass pass;
  pass.Aspect = kSceneAspect;
  // The pass is a local that ends here, so only what is written into the camera lasts. Position,
  // rotation and lens must be set before this runs.
  ComputeCameraMatrices(pass, 0, camera, false, 1.0, 1.0, kSceneAspect);
}

// Fades count values into the fields from first on (fields laid out one after another
// are not assumed: each goes through the scratch block).
template <class C, size_t N>
void FadeFields(TCommandListmanager& store, int32_t address, int64_t time, bool& changed,
                const std::array<float*, N>& fields) {
  float values[N];
  // The scratch block starts with the current values, so whatever EvaluateFade leaves alone goes
  // back unchanged. The order of fields is the order of the command's values.
  for (size_t i = 0; i < N; ++i) values[i] = *fields[i];
  EvaluateFade<C>(store, address, values, int32_t(N), time, changed);
  for (size_t i = 0; i < N; ++i) *fields[i] = values[i];
}

}  // namespace

const TKEL_Camera& LumaGRIDDefaultCamera() {
  // Built once, on the first call, and then shared; the returned reference stays valid until the
  // program ends.
  static const TKEL_Camera camera = [] {
    TKEL_Camera c;
    const TLumaGRIDSceneDefaults& d = LumaGRIDSceneDefaults();
    c.Position = {d.CameraPosition[0], d.CameraPosition[1], d.CameraPosition[2]};
    c.RotationDeg = {d.CameraRotation[0], d.CameraRotation[1], d.CameraRotation[2]};
    c.ViewingAngleDeg = d.Parameters[0];
    c.NearPlane = d.Parameters[1];
    c.FarPlane = d.Parameters[2];
    // The scene's ambient light is full white: an object without lights shows its colour.
    std::fill(std::begin(c.Ambient), std::end(c.Ambient), 1.0f);
    MakeSceneMatrices(c);
    return c;
  }();
  return camera;
}

// ---------------------------------------------------------------------------------------

TLumaGRID_SimpleDevice::TLumaGRID_SimpleDevice(std::string className, int32_t address, uint8_t* marker,
                                               uint8_t* changedFlag)
    : TLumaGRID_Device(std::move(className), address, nullptr),
      marker_(marker),
      changed_(changedFlag ? changedFlag : &ownChanged_) {
  *changed_ = 1;
}

// Enabling forces one evaluation; disabling also drops a forced one that is still pending.
void TLumaGRID_SimpleDevice::SetEnabled(bool value) {
  TLumaGRID_Device::SetEnabled(value);
  ForceEvaluate = value;
}

// Lets a device evaluate once per marker period. The first call finds 0, writes 1 and returns
// true; a second call finds 1 and returns false, and the evaluation then just repeats the known
// change state. The marker is not cleared here. Without a marker every call passes.
bool TLumaGRID_SimpleDevice::TakeMarker() {
  if (marker_ && *marker_) return false;
  if (marker_) *marker_ = 1;
  return true;
}

bool TLumaGRID_SimpleDevice::EndEvaluation(bool changed) {
  ForceEvaluate = false;
  // The exchange stands first so that a pending request is used up even when changed is already
  // true; the other way round it would survive and report a second change later. The flag is only
  // raised here, so an earlier change that nobody has cleared is returned as well.
  if (changeRequested_.exchange(false) || changed) *changed_ = 1;
  return *changed_ != 0;
}

// ---------------------------------------------------------------------------------------

TLumaGRID_SceneDevice::TLumaGRID_SceneDevice(int32_t address, uint8_t* marker, TKEL_D3D_Renderer* renderer,
                                             const std::atomic<TLumaGRID_SceneDevice*>* actual)
    : TLumaGRID_SimpleDevice("TLumaGRID_SceneDevice", address, marker),
      renderer_(renderer),
      actual_(actual),
      camera_(LumaGRIDDefaultCamera()) {}

// Enabling ends the free camera, just as SetFreeCamera(true) disables the device, so the fades and
// the free camera do not both drive it. If another device is the actual scene at that moment, its
// change flags are raised.
void TLumaGRID_SceneDevice::SetEnabled(bool value) {
  if (value == Enabled()) return;
  if (value) FreeCamera = false;
  TLumaGRID_SimpleDevice::SetEnabled(value);
  TLumaGRID_SceneDevice* actual = actual_ ? actual_->load() : nullptr;
  if (value && actual && actual != this) {
    actual->Changed = true;
    actual->SettingsChanged = true;
  }
}

void TLumaGRID_SceneDevice::SetFreeCamera(bool on) {
  FreeCamera = on;
  // Switching the free camera off does not enable the device again; the camera stays where it was
  // left until SetEnabled(true) lets the fades take over.
  if (on) SetEnabled(false);
}

// Resets position and rotation only; viewing angle and clipping planes keep their values, because
// the fades drive them in either mode.
void TLumaGRID_SceneDevice::ToInitialPosition() {
  const TKEL_Camera& d = LumaGRIDDefaultCamera();
  camera_.Position = d.Position;
  camera_.RotationDeg = d.RotationDeg;
  // A later turn starts from the default orientation, not from the one left behind.
  orientation_ = IdentityMatrix;
  RequestChange();
}

bool TLumaGRID_SceneDevice::IsAtInitialPosition() const {
  const TKEL_Camera& d = LumaGRIDDefaultCamera();
  // Exact comparison is enough here, since ToInitialPosition copies these very values.
  auto same = [](const TVector3& a, const TVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  return same(camera_.Position, d.Position) && same(camera_.RotationDeg, d.RotationDeg);
}

// Moves the camera by one frame of the renderer's motion channels: 0 to 2 are a shift along the
// camera's own axes, 3 to 5 a turn in degrees. Returns whether anything moved or turned. The
// caller has to make sure that renderer_ is not null.
bool TLumaGRID_SceneDevice::StepFreeCamera() {
  constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
  // The first frame after a pause has no previous one close by: it moves one second at most.
  constexpr uint32_t kLongestStepMs = 1000;
  // The difference is unsigned, so it stays right when the tick counter wraps: from 0xFFFFFFF0 to
  // 0x10 are 32 ms. A gap of 3800 ms is cut to 1000.
  const int32_t ms = int32_t(std::min(renderer_->FFrameStartTick.load() - renderer_->FPrevFrameStartTick.load(), kLongestStepMs));
  float step[TKEL_FreeCameraMotions::kChannels];
  // Each channel is stepped on each call, before the early return below, so none misses a frame's
  // time.
  for (int32_t c = 0; c < TKEL_FreeCameraMotions::kChannels; ++c) step[c] = renderer_->StepFreeCameraMotion(c, ms);
  TVector3 move;
  // The shift uses the orientation from before this frame's turn. Turning first would send the
  // same input in a slightly different direction.
  TransformVector3(move, TVector3{step[0], step[1], step[2]}, orientation_);
  Vec3Add(camera_.Position, camera_.Position, move);
  const bool moved = step[0] != 0 || step[1] != 0 || step[2] != 0;
  // Without a turn the matrix and the angles stay untouched, which spares them a needless
  // conversion with its rounding.
  if (step[3] == 0 && step[4] == 0 && step[5] == 0) return moved;
  TMatrix4 rx, ry, rz, xy, turn;
  MatrixRotationX(rx, step[3] * kDegToRad);
  MatrixRotationY(ry, step[4] * kDegToRad);
  MatrixRotationZ(rz, step[5] * kDegToRad);
  // MatrixMultiply takes the right-hand factor first, as the products noted here show. Swapping
  // the arguments would change the order of the turns.
  MatrixMultiply(xy, ry, rx);    // Rx x Ry
  MatrixMultiply(turn, rz, xy);  // Rx x Ry x Rz
  MatrixMultiply(orientation_, orientation_, turn);  // the turn before the orientation
  TVector3 angles{camera_.RotationDeg.x * kDegToRad, camera_.RotationDeg.y * kDegToRad,
                  camera_.RotationDeg.z * kDegToRad};
  // The angles are only taken over when the conversion succeeds. Otherwise RotationDeg keeps its
  // old values while orientation_ already holds the turn, and the next turn builds on that matrix.
  if (MatrixToEulerAngles(orientation_, angles))
    camera_.RotationDeg = {angles.x / kDegToRad, angles.y / kDegToRad, angles.z / kDegToRad};
  return true;
}

void TLumaGRID_SceneDevice::LoadFromSection(TSectionItemDatei& file) {
  TLumaGRID_SimpleDevice::LoadFromSection(file);
  SetEnabled(true);
}

bool TLumaGRID_SceneDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  // There is no test of Enabled() here, unlike in the other devices: the free camera runs on a
  // disabled device, and the lens follows its fades in any case. A null store returns before the
  // marker is used up.
  if (!store || !TakeMarker()) return ValuesChanged();
  bool changed = false;
  if (TDeviceStoreRead read(store); read) {
    // The lens follows its fades even while the camera is held; its changes go unreported.
    bool lens = false;
    FadeFields<TLumaGRIDSceneFadeParametersCommand>(
        *store, Address(), time, lens,
        std::array<float*, 3>{&camera_.ViewingAngleDeg, &camera_.NearPlane, &camera_.FarPlane});
    // Only the actual scene device is steered by hand. Any other one with FreeCamera set falls
    // through to the Enabled() branch and stands still when it is disabled.
    if (FreeCamera.load() && IsActual()) {
      changed = renderer_ && StepFreeCamera();
    } else if (Enabled()) {
      TKEL_Camera& c = camera_;
      FadeFields<TLumaGRIDSceneCameraFadePositionCommand>(*store, Address(), time, changed,
                                                          std::array<float*, 3>{&c.Position.x, &c.Position.y, &c.Position.z});
      FadeFields<TLumaGRIDSceneCameraFadeRotationCommand>(
          *store, Address(), time, changed,
          std::array<float*, 3>{&c.RotationDeg.x, &c.RotationDeg.y, &c.RotationDeg.z});
    }
  }
  // Comes after the fades and the free camera, and runs even when nothing was reported, because
  // the lens may have moved unreported.
  MakeSceneMatrices(camera_);
  return EndEvaluation(changed);
}

// ---------------------------------------------------------------------------------------

TLumaGRID_MaskCoordsDevice::TLumaGRID_MaskCoordsDevice(int32_t address, uint8_t* marker, uint8_t* changedFlag)
    : TLumaGRID_SimpleDevice("TLumaGRID_MaskCoordsDevice", address, marker, changedFlag) {}

bool TLumaGRID_MaskCoordsDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  // TakeMarker has to stand last because it writes the marker: a device that is disabled and not
  // forced must not use it up. ForceEvaluate lets a disabled device through once, until
  // EndEvaluation clears it.
  if (!store || !(Enabled() || ForceEvaluate.load()) || !TakeMarker()) return ValuesChanged();
  bool changed = false;
  if (TDeviceStoreRead read(store); read) {
    TKEL_MaskCoordinates& v = values_;
    FadeFields<TLumaGRIDMaskCoordsFadePositionCommand>(*store, Address(), time, changed,
                                                       std::array<float*, 2>{&v.PositionX, &v.PositionY});
    FadeFields<TLumaGRIDMaskCoordsFadeScaleCommand>(*store, Address(), time, changed,
                                                    std::array<float*, 2>{&v.ScalingX, &v.ScalingY});
    FadeFields<TLumaGRIDMaskCoordsFadeRotationCommand>(*store, Address(), time, changed,
                                                       std::array<float*, 1>{&v.Rotation});
  }
  return EndEvaluation(changed);
}

// Returns a copy whose Changed field is filled in at the time of the call; values_ itself does not
// carry the current flag.
TKEL_MaskCoordinates TLumaGRID_MaskCoordsDevice::Values() const {
  TKEL_MaskCoordinates v = values_;
  v.Changed = uint8_t(ValuesChanged());
  return v;
}

// ---------------------------------------------------------------------------------------

TLumaGRID_ModifierDevice::TLumaGRID_ModifierDevice(TKEL_D3D_Renderer* renderer, int32_t address, uint8_t* marker,
                                                   uint8_t* changedFlag)
    : TLumaGRID_SimpleDevice("TLumaGRID_ModifierDevice", address, marker, changedFlag),
      renderer_(renderer),
      image_(std::make_unique<TKEL_D3D_ImageServer_ModifierImage>(renderer, address, &data_)) {
  // The status points into this object, and the image holds the address of data_, so a device must
  // stay at its address while anyone uses them.
  status_.Values = &values_;
  status_.Server = image_.get();
}

TLumaGRID_ModifierDevice::~TLumaGRID_ModifierDevice() = default;

void TLumaGRID_ModifierDevice::SetEnabled(bool value) {
  // Calls the base class directly, since TLumaGRID_SimpleDevice::SetEnabled(false) would clear
  // ForceEvaluate and the last evaluation would not happen.
  TLumaGRID_Device::SetEnabled(value);
  // Disabled it evaluates once more: it lets its picture go and reports that.
  ForceEvaluate = true;
  // Needed because the current command may be the same as before: UpdateLoadObject would then
  // return early and never look at Enabled() again.
  ReloadRequested = true;
  RequestChange();
}

void TLumaGRID_ModifierDevice::Reset(bool keepSettings) {
  current_ = nullptr;
  // With keepSettings only the command is forgotten, so the next one found is applied anew even if
  // it is the same; picture and values stay until then.
  if (keepSettings) return;
  // The image may still have this bitmap loaded, so its owner moves to loadedOwner_ before
  // pictureOwner_ is let go. Without that the bitmap could be freed while in use.
  if (picture_ && picture_ == image_->LoadedBitmap()) loadedOwner_ = pictureOwner_;
  image_->SetBitmap(nullptr, false, 0);
  picture_ = nullptr;
  pictureOwner_.reset();
}

void TLumaGRID_ModifierDevice::SetSelectedFlag(bool value) { TLumaGRID_Device::SetSelected(value); }

void TLumaGRID_ModifierDevice::ReleaseUnloadedPicture() {
  // Lets the kept owner go once the image has loaded something else, or nothing. UpdateLoadObject
  // calls this first, so the check is repeated with each update.
  if (loadedOwner_ && LumaGRIDPreparedBitmap(loadedOwner_.get()) != image_->LoadedBitmap()) loadedOwner_.reset();
}

// Finds the load command for the given time and hands its picture to the image. Returns true while
// there is a command and also on the call that drops the last one, so that the caller can take the
// effect back; after that it returns false.
bool TLumaGRID_ModifierDevice::UpdateLoadObject(TCommandListmanager* store, bool deferred, int64_t time) {
  ReleaseUnloadedPicture();
  TLumaGRIDModifierLoadObjectCommand* candidate = nullptr;
  TDeviceStoreRead read(store);
  // A suspended loader sees no command: the modifiers let their pictures go.
  if (read && !(renderer_ && renderer_->IsObjectLoaderSuspended())) {
    TCommandList* list = store->GetCommandList(&TLumaGRIDModifierLoadObjectCommand::ClassDescriptor(), Address(), false);
    const int32_t index = list ? list->IndexOfFirstEndAtOrAfter(-1, time) : -1;
    candidate = index >= 0 ? dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(list->At(index)) : nullptr;
    // A command counts from PreloadTime before its start up to and including its end. With a start
    // of 10000, an end of 15000 and a PreloadTime of 3000 that is 7000 to 15000.
    if (candidate && (candidate->IsDeleted() || candidate->GetEndTime() < time ||
                      time < candidate->StartTime() - PreloadTime))
      candidate = nullptr;
  }
  if (!ReloadRequested.load() && candidate == current_) return candidate != nullptr;
  current_ = candidate;
  // As in Reset, the old owner is kept before pictureOwner_ is overwritten, because the image may
  // still have the old bitmap loaded.
  if (picture_ && picture_ == image_->LoadedBitmap()) loadedOwner_ = pictureOwner_;
  const TKEL_ModifierValues defaults;
  if (candidate) {
    values_.Target = candidate->ModifierTarget();
    values_.Source = candidate->ModifierSource();
    for (size_t axis = 0; axis < values_.Addressing.size(); ++axis)
      values_.Addressing[axis] = candidate->GetAddressing(int32_t(axis));
    // A disabled device still takes over the command's settings but gets no file, so its picture
    // becomes null and the effect goes to 0.
    TImageDatei* file = Enabled() ? candidate->ImageFile() : nullptr;
    // The prepared picture, when it is one the renderer can sample.
    pictureOwner_ = file ? file->Bitmap() : nullptr;
    picture_ = LumaGRIDPreparedBitmap(pictureOwner_.get());
    // The start time fills the upper 32 bits and the address the lower ones, so commands order by
    // start first and by address on a tie. Start 2 at address 5 gives 2 x 4294967296 + 5 =
    // 8589934597. The casts to uint32_t keep a sign from spreading into the upper half.
    const int64_t priority =
        int64_t((uint64_t(uint32_t(candidate->StartTime())) << 32) | uint64_t(uint32_t(Address())));
    image_->SetBitmap(picture_, deferred, priority);
  } else {
    picture_ = nullptr;
    values_.Target = defaults.Target;
    values_.Source = defaults.Source;
    values_.Addressing = defaults.Addressing;
    image_->SetBitmap(nullptr, deferred, 0);
    // Released only after the image was told to drop the bitmap; one that is still loaded is held
    // by loadedOwner_.
    pictureOwner_.reset();
  }
  ReloadRequested = false;
  SettingsChanged = true;
  return true;
}

bool TLumaGRID_ModifierDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  if (!store || !(Enabled() || ForceEvaluate.load()) || !TakeMarker()) return ValuesChanged();
  // The image says when it has loaded a picture.
  bool changed = data_.ModifierImageChanged.exchange(false);
  if (UpdateLoadObject(store, false, time)) {
    if (!picture_) {
      // Reports a change only on the step from a non-zero factor to 0, so a modifier that stays
      // without a picture does not report one each frame.
      changed |= values_.EffectFactor != 0;
      values_.EffectFactor = 0;
    } else if (TDeviceStoreRead read(store); read) {
      TKEL_ModifierValues& v = values_;
      FadeFields<TLumaGRIDModifierFadeEffectFactorCommand>(*store, Address(), time, changed,
                                                           std::array<float*, 1>{&v.EffectFactor});
      // While the factor is 0 the placement keeps its last values.
      if (v.EffectFactor != 0) {
        FadeFields<TLumaGRIDModifierFadeEffectOffsetCommand>(*store, Address(), time, changed,
                                                             std::array<float*, 1>{&v.EffectOffset});
        FadeFields<TLumaGRIDModifierFadePositionCommand>(*store, Address(), time, changed,
                                                         std::array<float*, 2>{&v.ImagePositionX, &v.ImagePositionY});
        FadeFields<TLumaGRIDModifierFadeScaleCommand>(*store, Address(), time, changed,
                                                      std::array<float*, 2>{&v.ImageScalingX, &v.ImageScalingY});
        FadeFields<TLumaGRIDModifierFadeRotationCommand>(*store, Address(), time, changed,
                                                         std::array<float*, 1>{&v.ImageRotation});
      }
    }
  }
  // A disabled device gets here only when forced, and then always reports a change. EndEvaluation
  // clears the force, so its next call stops at the first test.
  return EndEvaluation(changed || !Enabled());
}

TKEL_ModifierDeviceStatus& TLumaGRID_ModifierDevice::Status() {
  // Changed is refreshed by this call only; a reference kept from earlier shows the state of the
  // last call.
  status_.Changed = uint8_t(ValuesChanged());
  return status_;
}

// ---------------------------------------------------------------------------------------

TLumaGRID_LightDevice::TLumaGRID_LightDevice(int32_t address, uint8_t* marker)
    : TLumaGRID_SimpleDevice("TLumaGRID_LightDevice", address, marker) {
  const TLumaGRIDLightDefaults& d = LumaGRIDLightDefaults();
  TKEL_LightDeviceStatus& v = values_;
  v.LightType = d.LightType;
  connectedToObject_ = d.ConnectedToObject;
  // The connection is kept as the command gives it and resolved against this device's own address,
  // here and again when the command changes.
  v.AttachedToObject = LumaGRIDAbsoluteAddress(address, connectedToObject_);
  std::copy_n(d.Color.begin(), 3, v.Diffuse.begin());
  v.Specular = v.Diffuse;
  v.Ambient = {};
  v.LightPosition = {d.Position[0], d.Position[1], d.Position[2]};
  v.Angles = {d.Direction[0], d.Direction[1], d.Direction[2]};
  // Parameters run as range, falloff, three attenuation values, inner and outer angle. The
  // seven-value fade in EvaluateAtTime lists its fields in the same order, so the two must change
  // together.
  v.Range = d.Parameters[0];
  v.Falloff = d.Parameters[1];
  std::copy_n(d.Parameters.begin() + 2, 3, v.Attenuation.begin());
  v.InnerAngle = d.Parameters[5];
  v.OuterAngle = d.Parameters[6];
}

TLumaGRID_LightDevice::~TLumaGRID_LightDevice() {
  TLumaGRID_LightDevice* self = this;
  // Clears the selection only if it is still this light; another light selected meanwhile stays. A
  // failed exchange overwrites its first argument, hence the local copy.
  gSelectedLight.compare_exchange_strong(self, nullptr);
}

void TLumaGRID_LightDevice::SetEnabled(bool value) {
  TLumaGRID_SimpleDevice::SetEnabled(value);
  TLumaGRID_LightDevice* self = this;
  if (!value) gSelectedLight.compare_exchange_strong(self, nullptr);
}

void TLumaGRID_LightDevice::SetSelected(bool value) {
  TLumaGRID_SimpleDevice::SetSelected(value);
  TLumaGRID_LightDevice* self = this;
  if (value)
    gSelectedLight = this;
  else
    gSelectedLight.compare_exchange_strong(self, nullptr);
}

TLumaGRID_LightDevice* TLumaGRID_LightDevice::Selected() { return gSelectedLight.load(); }

bool TLumaGRID_LightDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  if (!store || !(Enabled() || ForceEvaluate.load()) || !TakeMarker()) return ValuesChanged();
  bool changed = false;
  if (TDeviceStoreRead read(store); read) {
    TKEL_LightDeviceStatus& v = values_;
    auto* command = lumagrid::CommandAtTime<TLumaGRIDLightSetParametersCommand>(*store, Address(), time);
    // Type and connection are read when another command takes over, when the last one ends (the
    // defaults return) or when an evaluation is forced. In between only the fades below run.
    if (command != current_ || ForceEvaluate.load()) {
      const TLumaGRIDLightDefaults& d = LumaGRIDLightDefaults();
      current_ = command;
      v.LightType = command ? command->LightType() : d.LightType;
      connectedToObject_ = command ? command->ConnectedToObject() : d.ConnectedToObject;
      v.AttachedToObject = LumaGRIDAbsoluteAddress(Address(), connectedToObject_);
      SettingsChanged = true;
      changed = true;
    }
    // The fourth diffuse component keeps its default; specular follows diffuse, no ambient.
    FadeFields<TLumaGRIDLightFadeColorCommand>(*store, Address(), time, changed,
                                               std::array<float*, 3>{&v.Diffuse[0], &v.Diffuse[1], &v.Diffuse[2]});
    // Has to follow the colour fade, or specular would lag one evaluation behind diffuse.
    v.Specular = v.Diffuse;
    v.Ambient = {};
    FadeFields<TLumaGRIDLightFadePositionCommand>(
        *store, Address(), time, changed, std::array<float*, 3>{&v.LightPosition.x, &v.LightPosition.y, &v.LightPosition.z});
    FadeFields<TLumaGRIDLightFadeRotationCommand>(*store, Address(), time, changed,
                                                  std::array<float*, 3>{&v.Angles.x, &v.Angles.y, &v.Angles.z});
    FadeFields<TLumaGRIDLightFadeParametersCommand>(
        *store, Address(), time, changed,
        std::array<float*, 7>{&v.Range, &v.Falloff, &v.Attenuation[0], &v.Attenuation[1], &v.Attenuation[2],
                              &v.InnerAngle, &v.OuterAngle});
  }
  return EndEvaluation(changed);
}

// ---------------------------------------------------------------------------------------

TLumaGRID_FogDevice::TLumaGRID_FogDevice(int32_t address, uint8_t* marker)
    : TLumaGRID_SimpleDevice("TLumaGRID_FogDevice", address, marker) {
  const TLumaGRIDFogDefaults& d = LumaGRIDFogDefaults();
  values_.FogType = d.FogType;
  values_.RangeFog = d.RangeFog;
  // The fourth component is set to 0 here and the colour fade covers only the first three, so it
  // keeps that value.
  values_.Color = {d.Color[0], d.Color[1], d.Color[2], 0.0f};
  values_.Density = d.Parameters[0];
  values_.Start = d.Parameters[1];
  values_.End = d.Parameters[2];
}

bool TLumaGRID_FogDevice::EvaluateAtTime(TCommandListmanager* store, int64_t time) {
  if (!store || !(Enabled() || ForceEvaluate.load()) || !TakeMarker()) return ValuesChanged();
  bool changed = false;
  if (TDeviceStoreRead read(store); read) {
    TKEL_FogDeviceStatus& v = values_;
    auto* command = lumagrid::CommandAtTime<TLumaGRIDFogSetParametersCommand>(*store, Address(), time);
    // Works as in the light device: a change of command, including to none, or a forced evaluation
    // sets type and range mode again, from the command or from the defaults.
    if (command != current_ || ForceEvaluate.load()) {
      const TLumaGRIDFogDefaults& d = LumaGRIDFogDefaults();
      current_ = command;
      v.FogType = command ? command->FogType() : d.FogType;
      v.RangeFog = command ? command->RangeFog() : d.RangeFog;
      SettingsChanged = true;
      changed = true;
    }
    FadeFields<TLumaGRIDFogFadeColorCommand>(*store, Address(), time, changed,
                                             std::array<float*, 3>{&v.Color[0], &v.Color[1], &v.Color[2]});
    FadeFields<TLumaGRIDFogFadeParametersCommand>(*store, Address(), time, changed,
                                                  std::array<float*, 3>{&v.Density, &v.Start, &v.End});
  }
  return EndEvaluation(changed);
}
