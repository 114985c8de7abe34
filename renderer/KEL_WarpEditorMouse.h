#pragma once
// The mouse in the warp and mask editor views: a ray from the pointer through the editor's
// transforms, spheres around points and handles as their hit areas, and what a move, a
// click, a drag or a double-click does to the edited points and the view.
//
// Pure code: the caller reads the pointer and the keys into a TKEL_EditorMouseInput and
// holds the device lock around a Step call. A Step never asks the user anything: a point
// deletion comes back as a request, which the caller asks about with no lock held.
#include <cstdint>

#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/warp/KEL_WarpConfiguration.h"
#include "renderer/KEL_HeadLayout.h"
#include "renderer/KEL_Renderer_Types.h"
#include "renderer/KEL_WarpMeshes.h"

class IKEL_OutputRendererPeer;

// The message numbers the editor views take (those of the window system the files of the
// views were written for).
enum TKEL_EditorMouseMessage : int32_t {
  emMove = 512,
  emLeftDown = 513,
  emLeftUp = 514,
  emLeftDoubleClick = 515,
  emRightDown = 516,
  emRightUp = 517,
  emMiddleDown = 519,
  emMiddleUp = 520,
};

struct TKEL_EditorMouseInput {
  int32_t Message = emMove;
  int32_t X = 0, Y = 0;  // the pointer in the panel's client coordinates
  int32_t ClientWidth = 1, ClientHeight = 1;
  bool LeftHeld = false, RightHeld = false;  // the buttons as read, before the message counts
  bool Shift = false, Ctrl = false;
};

// The transforms and the viewport a view was drawn with.
struct TKEL_EditorView {
  TKEL_WarpEditorTransforms Transforms;
  TKEL_Viewport Viewport;
};

struct TKEL_EditorMouseResult {
  bool Redraw = false;
  bool AskDelete = false;  // the selected point's grip was double-clicked
};

struct TKEL_PickRay {
  TVector3 Origin, Direction;
};
// The ray under mouse pixel (mx, my) of a client of that size; false when world x view has
// no inverse.
bool EditorPickRay(const TKEL_EditorView& view, float mx, float my, int32_t clientWidth, int32_t clientHeight,
                   TKEL_PickRay& ray);
// Where the pointer's line of sight meets the points' plane z = 0: the point under the
// pointer, whatever the pan, zoom and keystone.
bool EditorPlanePoint(const TKEL_EditorView& view, float x, float y, TKEL_Vector3f& out);
bool RayMeetsSphere(const TKEL_PickRay& ray, const TKEL_Vector3f& centre, float radius);
// 0.01 / zoom, the zoom kept 0.001 away from 0 and the radius at least 0.0005 in size.
float EditorPickRadius(float zoom);

// The place of part k of a point: ring points 0 position, 1 incoming, 2 outgoing handle;
// inner points 0 source, 3 destination marker, 4 .. 7 left, right, top, bottom anchor.
TKEL_Vector3f EditorPartPosition(const TKEL_WarpPoint& p, bool inner, int32_t part);

// The ring point after which a line point at t (screen space) goes, with the edge
// parameter of the nearest sample; none when every edge is farther than maxDistance.
TKEL_WarpPoint* FindWarpInsertPosition(TKEL_WarpConfiguration& w, const TKEL_Vector3f& t, float maxDistance,
                                       float& sourceFactor);

// The mask editor's transforms: wireframe view, the zoom forced away from 0 (stored back).
TKEL_EditorView ComputeMaskEditorView(TKEL_SoftedgeMaskConfiguration& mask, const TKEL_Viewport& viewport);

// One mouse event of the warp editor. view null: the editor has drawn nothing yet; only
// the mouse record changes.
TKEL_EditorMouseResult WarpEditorMouseStep(TKEL_WarpConfiguration& w, const TKEL_EditorView* view,
                                           const TKEL_EditorMouseInput& in);
TKEL_EditorMouseResult MaskEditorMouseStep(TKEL_SoftedgeMaskConfiguration& mask, const TKEL_EditorView* view,
                                           const TKEL_EditorMouseInput& in);

// A Step under the device lock (no time-out), then the deletion question with the lock
// released: the outputs keep drawing while it is up. Returns whether the view must be
// redrawn.
bool WarpEditorMouseAction(TKEL_WarpConfiguration& w, IKEL_OutputRendererPeer* device, const TKEL_EditorView* view,
                           const TKEL_EditorMouseInput& in);
bool MaskEditorMouseAction(TKEL_SoftedgeMaskConfiguration& mask, IKEL_OutputRendererPeer* device,
                           const TKEL_EditorView* view, const TKEL_EditorMouseInput& in);
