#pragma once
// What the renderer loads and draws: the render object's load protocol between the device
// side (which says what an object is to show and asks for it), the object loader (which
// brings it there outside the render loop, one object at a time) and the render loop
// (which prepares and draws it), and the object device's world matrix.
//
// Threads: the device side sets wanted values and requests loads under ValuesLock (render
// thread, pre-frame hook); the loader calls NeedsLoad, LoadObject and Unload; drawing
// holds ContentMutex, as every load and unload does.
#include <array>
#include <atomic>
#include <cstdint>

#include "foundation/KEL_Locks.h"
#include "renderer/KEL_D3D_Renderer_Sync.h"
#include "renderer/KEL_Renderer_Types.h"

class TKEL_D3D_Renderer;

class TKEL_D3D_Object {
 public:
  // Registers the object with the renderer's loader (none: a loose object for tests).
  TKEL_D3D_Object(TKEL_D3D_Renderer* renderer, int32_t id);
  virtual ~TKEL_D3D_Object();
  TKEL_D3D_Object(const TKEL_D3D_Object&) = delete;
  TKEL_D3D_Object& operator=(const TKEL_D3D_Object&) = delete;

  // The wanted content differs from the loaded content.
  virtual bool HasPendingChanges() { return false; }
  // Releases all loaded content.
  virtual void Unload();
  // Asks the loader to bring the object to its wanted state; a priority of 0 keeps the
  // last one. False when the renderer is not active or rendering is locked, or (without
  // force) when there is nothing to do.
  virtual bool RequestLoad(bool force, int64_t priority);
  // Nothing is wanted any more; the loader unloads.
  virtual void ClearContent() { Wanted = false; }
  virtual bool NeedsLoad();
  // Runs on the loader thread; true when the object is done for this request.
  virtual bool LoadObject() { return true; }
  // Once per frame before drawing: true when the object is to be drawn.
  virtual bool PrepareDraw() = 0;
  virtual void Draw() {}

  bool Lock(uint32_t timeoutMs) { return ContentMutex.Lock(timeoutMs); }
  void Unlock() { ContentMutex.Unlock(); }
  bool IsRendererActive() const;
  // No reload pending.
  void CancelLoadRequest() { RequestedGeneration = LoadedGeneration.load(); }

  TCriticalSectionWithSection ValuesLock;
  const int32_t ID;
  TKEL_D3D_Renderer* const Renderer;
  std::atomic<bool> ContentChanged{false};
  std::atomic<bool> Loaded{false};
  std::atomic<bool> Published{true};
  std::atomic<bool> Wanted{false};
  std::atomic<int32_t> RequestedGeneration{0};
  std::atomic<int32_t> LoadedGeneration{0};
  TRendererTimedLock ContentMutex;
  std::atomic<int64_t> LoadPriority{0};
  std::atomic<uint64_t> ValuesChangedTick{0};

 protected:
  // Takes the object off the loader's list, waiting for a pass that holds it. A derived
  // class calls it first in its destructor, so the loader never reaches its parts after
  // they are gone (the base destructor runs after them).
  void LeaveLoader();

 private:
  std::atomic<bool> leftLoader_{false};
};

// The loader's order of wanted objects: ascending load priority (as 64-bit signed
// values), then ascending ID.
bool LoadsBefore(const TKEL_D3D_Object& a, const TKEL_D3D_Object& b);

// The geometry of an object device's status record that the world matrix is made from
// and written into (the record's other groups are the image drawing's).
struct TLumaGRID_ObjectGeometryStatus {
  // The device's change flag of each stage (none: it keeps none), raised by a load that
  // filled the stage's texture.
  std::array<std::atomic<uint8_t>*, 3> StageChanged{};
  // The object's flag bytes; an image that shares another's content takes its object's.
  std::array<uint8_t, 10> ObjectFlags{};
  TMatrix4 Intermediate[3] = {IdentityMatrix, IdentityMatrix, IdentityMatrix};
  TMatrix4 World = IdentityMatrix;
  int32_t SceneIndex = -999999;
  int32_t ParentObject = -999999;
  uint8_t RotationOrder = 0;  // 0 .. 5; another value applies no rotation
  TVector3 Position, RotationPivot, RotationAngles;  // angles in degrees
  TVector3 Scale{1, 1, 1};
};

// The world matrix from position, pivot, rotations and scale, in row-vector form; the
// steps multiply on the left, so the step taken last acts first on a vertex. Without
// fromIdentity it starts from the matrix the device put into World (its parent's).
void ComputeWorldMatrix(TLumaGRID_ObjectGeometryStatus& status, bool fromIdentity);
