/*
 * Carries the request side of a render object's load protocol and computes an object device's
 * world matrix. A request sets RequestedGeneration apart from LoadedGeneration and wakes the
 * loader, whose next normal pass finds the object through NeedsLoad and sorts the wanted ones with
 * LoadsBefore. The constructor puts the object on the loader's list and LeaveLoader takes it off
 * again.
 */
#include "renderer/KEL_D3D_Object.h"

#include <cmath>

#include "renderer/KEL_D3D_ObjectLoader.h"
#include "renderer/KEL_D3D_Renderer.h"

TKEL_D3D_Object::TKEL_D3D_Object(TKEL_D3D_Renderer* renderer, int32_t id) : ID(id), Renderer(renderer) {
  if (Renderer) Renderer->ObjectLoader().RegisterObject(this);
}

TKEL_D3D_Object::~TKEL_D3D_Object() { LeaveLoader(); }

void TKEL_D3D_Object::LeaveLoader() {
  // The exchange lets the loader be told once, although a derived destructor and then the base
  // destructor both come through here.
  if (Renderer && !leftLoader_.exchange(true)) Renderer->ObjectLoader().UnregisterObject(this);
}

void TKEL_D3D_Object::Unload() {
  Published = false;
  Loaded = false;
}

bool TKEL_D3D_Object::IsRendererActive() const {
  return Renderer && Renderer->IsInitialized() && !Renderer->NeedsInit();
}

bool TKEL_D3D_Object::NeedsLoad() {
  return Wanted != Loaded || RequestedGeneration != LoadedGeneration || HasPendingChanges();
}

bool TKEL_D3D_Object::RequestLoad(bool force, int64_t priority) {
  if (!IsRendererActive() || !Renderer->RenderingAllowed()) return false;
  if (!force && Loaded == Wanted && !NeedsLoad()) return false;
  // Counted from the loaded generation, so repeated requests merge: with 4 loaded, two requests in
  // a row both ask for 5, and one load answers them.
  RequestedGeneration = LoadedGeneration + 1;
  if (priority != 0) LoadPriority = priority;
  TKEL_D3D_ObjectLoaderThread& loader = Renderer->ObjectLoader();
  // Reset before the wake, so IsLoadingObjects reports work from here on and not only when the
  // loader's scan reaches the object.
  loader.FNothingToLoadEvent.Reset();
  loader.Wake();
  return true;
}

bool LoadsBefore(const TKEL_D3D_Object& a, const TKEL_D3D_Object& b) {
  const int64_t pa = a.LoadPriority, pb = b.LoadPriority;
  if (pa != pb) return pa < pb;
  return a.ID < b.ID;
}

void ComputeWorldMatrix(TLumaGRID_ObjectGeometryStatus& s, bool fromIdentity) {
  constexpr float kDegree = 3.14159265358979323846f / 180.0f;
  TMatrix4& w = s.World;
  TMatrix4 m;
  // 1.
  if (fromIdentity) w = IdentityMatrix;
  s.Intermediate[0] = w;
  // 2.
  MatrixTranslation(m, s.Position.x + s.RotationPivot.x, s.Position.y + s.RotationPivot.y,
                    s.Position.z + s.RotationPivot.z);
  MatrixMultiply(w, w, m);
  s.Intermediate[1] = w;
  // 3. The steps in the order of the table; X and Y turn by -angle, Z by +angle.
  auto step = [&](char axis) {
    if (axis == 'X' && s.RotationAngles.x != 0) MatrixRotationX(m, -s.RotationAngles.x * kDegree);
    else if (axis == 'Y' && s.RotationAngles.y != 0) MatrixRotationY(m, -s.RotationAngles.y * kDegree);
    else if (axis == 'Z' && s.RotationAngles.z != 0) MatrixRotationZ(m, s.RotationAngles.z * kDegree);
    else return;
    MatrixMultiply(w, w, m);
  };
  static constexpr const char* kOrders[6] = {"XYZ", "YXZ", "ZXY", "XZY", "YZX", "ZYX"};
  if (s.RotationOrder < 6)
    for (const char* a = kOrders[s.RotationOrder]; *a; ++a) step(*a);
  // 4.
  if (s.RotationPivot.x != 0 || s.RotationPivot.y != 0 || s.RotationPivot.z != 0) {
    MatrixTranslation(m, -s.RotationPivot.x, -s.RotationPivot.y, -s.RotationPivot.z);
    MatrixMultiply(w, w, m);
  }
  s.Intermediate[2] = w;
  // 5.
  if (s.Scale.x != 1 || s.Scale.y != 1 || s.Scale.z != 1) {
    // A scale of exactly 0 becomes 1e-8, which keeps the matrix invertible while the object still
    // shrinks to practically nothing.
    auto nonZero = [](float f) { return f == 0 ? 1e-8f : f; };
    MatrixScaling(m, nonZero(s.Scale.x), nonZero(s.Scale.y), nonZero(s.Scale.z));
    MatrixMultiply(w, w, m);
  }
}
