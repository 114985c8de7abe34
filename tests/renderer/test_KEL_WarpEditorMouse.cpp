// The editor views' mouse: picks through the editor transforms at several zooms and pans,
// drags that end where the pointer ended, insertions, deletions and the view's pan, for
// warps and masks, with no GL device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "output/OutputFakes.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "renderer/KEL_WarpEditorMouse.h"
#include "support/CapturedDialogs.h"
#include "support/TempEnvironment.h"

namespace {

constexpr int32_t kW = 800, kH = 700;

class EditorMouse : public ::testing::Test {
 protected:
  EditorMouse() : folders_(env_.Root()), warps_(&renderer_), masks_(&renderer_) {
    previousDialogs_ = SetUserDialogs(&dialogs_);
    w_ = warps_.GetWarpConfiguration("editor mouse");
    m_ = masks_.GetMaskConfiguration("editor mouse");
    Refresh();
  }
  ~EditorMouse() override { SetUserDialogs(previousDialogs_); }

  // What a paint does before the next event: handles placed, transforms taken.
  void Refresh() {
    w_->UpdateControlVectors();
    ComputeWarpEditorTransforms(*w_, warpView_.Transforms);
    warpView_.Viewport = {0, 0, kW, kH};
    m_->PrepareTangents();
    maskView_ = ComputeMaskEditorView(*m_, {0, 0, kW, kH});
  }
  void Pixel(const TKEL_EditorView& v, const TKEL_Vector3f& p, int32_t& x, int32_t& y) {
    float fx = 0, fy = 0;
    ProjectWarpPoint(v.Transforms, p, v.Viewport, fx, fy);
    x = static_cast<int32_t>(std::lround(fx));
    y = static_cast<int32_t>(std::lround(fy));
  }
  TKEL_EditorMouseInput At(int32_t message, int32_t x, int32_t y, bool left = false, bool right = false) {
    TKEL_EditorMouseInput in;
    in.Message = message;
    in.X = x;
    in.Y = y;
    in.ClientWidth = kW;
    in.ClientHeight = kH;
    in.LeftHeld = left;
    in.RightHeld = right;
    in.Shift = shift_;
    in.Ctrl = ctrl_;
    return in;
  }
  bool Warp(const TKEL_EditorMouseInput& in) {
    const bool r = WarpEditorMouseAction(*w_, &renderer_, &warpView_, in);
    Refresh();
    return r;
  }
  bool Mask(const TKEL_EditorMouseInput& in) {
    const bool r = MaskEditorMouseAction(*m_, &renderer_, &maskView_, in);
    Refresh();
    return r;
  }
  // Press at a, move in steps to b, release there.
  void DragWarp(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // The pointer comes there first: the grip left behind loses its hover on that move.
    Warp(At(emMove, ax, ay));
    Warp(At(emMove, ax, ay));
    Warp(At(emLeftDown, ax, ay, true));
    for (int s = 1; s <= 4; ++s) Warp(At(emMove, ax + (bx - ax) * s / 4, ay + (by - ay) * s / 4, true));
    Warp(At(emLeftUp, bx, by));
  }
  void DragMask(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    // The pointer comes there first: the grip left behind loses its hover on that move.
    Mask(At(emMove, ax, ay));
    Mask(At(emMove, ax, ay));
    Mask(At(emLeftDown, ax, ay, true));
    for (int s = 1; s <= 4; ++s) Mask(At(emMove, ax + (bx - ax) * s / 4, ay + (by - ay) * s / 4, true));
    Mask(At(emLeftUp, bx, by));
  }
  // The pixel of a world point, and a world point from a pixel: one pixel is about 1/630.
  void ExpectAtPixel(const TKEL_EditorView& v, const TKEL_Vector3f& p, int32_t x, int32_t y) {
    int32_t px = 0, py = 0;
    Pixel(v, p, px, py);
    EXPECT_NEAR(px, x, 1);
    EXPECT_NEAR(py, y, 1);
  }

  TTempEnvironment env_;
  TPresetFolders folders_;
  TFakeOutputRenderer renderer_;
  TKEL_WarpConfiguration_Manager warps_;
  TKEL_SoftedgeMaskConfiguration_Manager masks_;
  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  TKEL_WarpConfiguration* w_ = nullptr;
  TKEL_SoftedgeMaskConfiguration* m_ = nullptr;
  TKEL_EditorView warpView_, maskView_;
  bool shift_ = false, ctrl_ = false;
};

// The cases with another thread: ThreadSanitizer runs them.
class EditorMouseThreads : public EditorMouse {};

// A render-like thread builds the warp's mesh under the device lock while the editor drags
// a corner and inserts points: every write of the edit happens under that lock too.
TEST_F(EditorMouseThreads, EditsRunWhileARenderThreadDrawsTheWarp) {
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread render([&] {
    std::vector<TKEL_WarpVertex> vertices;
    std::vector<uint32_t> indices;
    while (!stop.load()) {
      TKEL_DeviceLockGuard lock(&renderer_, kDeviceLockNoTimeOut);
      w_->UpdateControlVectors();
      w_->BuildMesh(vertices, indices, false, {});
      ++frames;
    }
  });
  auto step = [&](const TKEL_EditorMouseInput& in) {
    WarpEditorMouseAction(*w_, &renderer_, &warpView_, in);
    TKEL_DeviceLockGuard lock(&renderer_, kDeviceLockNoTimeOut);
    w_->UpdateControlVectors();
  };
  int32_t x = 0, y = 0;
  {
    TKEL_DeviceLockGuard lock(&renderer_, kDeviceLockNoTimeOut);
    Pixel(warpView_, w_->GetBottomRight().Position, x, y);
  }
  step(At(emMove, x, y));
  step(At(emLeftDown, x, y, true));
  for (int i = 1; i <= 40; ++i) step(At(emMove, x - i, y - i, true));
  step(At(emLeftUp, x - 40, y - 40));
  step(At(emLeftDoubleClick, kW / 2, kH / 2));
  step(At(emLeftUp, kW / 2, kH / 2));
  while (frames.load() < 3) std::this_thread::yield();
  stop = true;
  render.join();
  TKEL_DeviceLockGuard lock(&renderer_, kDeviceLockNoTimeOut);
  EXPECT_LT(w_->GetBottomRight().Position.x, 0.5f);
  EXPECT_EQ(w_->Points().InnerPoints().size(), 1u);
}

struct TViewCase {
  float zoom, panX, panY, warpZoom, keystoneX;
};
const TViewCase kViews[] = {
    {1, 0, 0, 1, 0}, {2, 0.2f, -0.1f, 1, 0}, {0.5f, -0.3f, 0.25f, 1.3f, 0}, {1.5f, 0.1f, 0.1f, 0.8f, 10},
};

TEST_F(EditorMouse, EveryCornerIsPickedAndDraggedToThePointerAtSeveralViews) {
  for (const TViewCase& c : kViews) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.panX << " " << c.panY << " " << c.warpZoom);
    w_->ResetPoints();
    w_->ViewZoom = c.zoom;
    w_->ViewPanX = c.panX;
    w_->ViewPanY = c.panY;
    w_->Warp_Zoom = c.warpZoom;
    w_->Warp_KeyStoneX = c.keystoneX;
    Refresh();
    TKEL_WarpPoint* corners[] = {&w_->GetTopLeft(), &w_->GetTopRight(), &w_->GetBottomRight(), &w_->GetBottomLeft()};
    for (TKEL_WarpPoint* corner : corners) {
      int32_t x = 0, y = 0;
      Pixel(warpView_, corner->Position, x, y);
      // The first move away un-hovers the last grip, which is a redraw of its own.
      Warp(At(emMove, x, y));
      Warp(At(emMove, x, y));
      EXPECT_EQ(w_->HoverPoint, corner);
      EXPECT_EQ(w_->EditorMouse.HoverPart, 0);
      // Grabbed off its centre by a pixel; it keeps that offset to the pointer.
      DragWarp(x + 1, y, x + 31, y - 17);
      EXPECT_EQ(w_->SelectedPoint, corner);
      EXPECT_EQ(w_->SelectedPart, 0);
      ExpectAtPixel(warpView_, corner->Position, x + 30, y - 17);
      EXPECT_EQ(w_->DraggedPoint, corner) << "held while under the pointer";
      Warp(At(emMove, x + 80, y + 80));
      EXPECT_EQ(w_->DraggedPoint, nullptr) << "released once the pointer left it";
    }
  }
  // Far from every grip the pointer hovers over nothing.
  Warp(At(emMove, kW - 3, 3));
  EXPECT_EQ(w_->HoverPoint, nullptr);
}

TEST_F(EditorMouse, DraggingTheOutgoingHandleMovesItsVectorFourTimes) {
  TKEL_WarpPoint& tl = w_->GetTopLeft();
  // Free in length and apart from the incoming vector, the handle goes where it is taken.
  tl.CVsRelative = tl.CVNextLengthLinear = false;
  Refresh();
  const TKEL_Vector3f before = tl.CVNext, handle = tl.NextHandle;
  int32_t x = 0, y = 0;
  Pixel(warpView_, handle, x, y);
  // The corner must be selected for a handle probe to win over its position only when apart.
  DragWarp(x, y, x + 40, y + 25);
  ASSERT_EQ(w_->SelectedPoint, &tl);
  ASSERT_EQ(w_->SelectedPart, 2);
  const TKEL_Vector3f moved = tl.NextHandle - handle;
  EXPECT_NEAR(tl.CVNext.x - before.x, 4 * moved.x, 1e-4f);
  EXPECT_NEAR(tl.CVNext.y - before.y, 4 * moved.y, 1e-4f);
  ExpectAtPixel(warpView_, tl.NextHandle, x + 40, y + 25);
  EXPECT_TRUE(w_->Modified);
}

TEST_F(EditorMouse, DoubleClicksInsertLineOrInnerPoints) {
  auto pixelOf = [&](float wx, float wy) {
    int32_t x = 0, y = 0;
    Pixel(warpView_, {wx, wy, 0}, x, y);
    return std::pair{x, y};
  };
  // 0.05 below the top edge: a line point after the top-left corner at a multiple of 1/40.
  auto [x, y] = pixelOf(-0.2f, 0.45f);
  EXPECT_TRUE(Warp(At(emLeftDoubleClick, x, y)));
  ASSERT_EQ(w_->Points().LinePointCount(), 1u);
  TKEL_WarpPoint* p = w_->GetTopLeft().Next;
  EXPECT_EQ(p->Type, kWarpLinePointType);
  EXPECT_EQ(w_->SelectedPoint, p);
  EXPECT_NEAR(p->SourceFactor * 40, std::round(p->SourceFactor * 40), 1e-3f);
  EXPECT_NEAR(p->SourceFactor, 0.3f, 1.0f / 40);
  struct {
    bool shift, ctrl;
    size_t lines, inner;
  } const cases[] = {{false, false, 1, 1}, {true, false, 2, 1}, {false, true, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shift << c.ctrl);
    w_->SelectedPoint = w_->DraggedPoint = nullptr;
    shift_ = c.shift;
    ctrl_ = c.ctrl;
    auto [ix, iy] = pixelOf(0.05f, -0.28f);  // 0.22 above the bottom edge
    EXPECT_TRUE(Warp(At(emLeftDoubleClick, ix, iy)));
    EXPECT_EQ(w_->Points().LinePointCount(), c.lines);
    EXPECT_EQ(w_->Points().InnerPoints().size(), c.inner);
  }
}

TEST_F(EditorMouse, DoubleClickingTheSelectedGripAsksAndDeletes) {
  int32_t x = 0, y = 0;
  Pixel(warpView_, {0.1f, 0.45f, 0}, x, y);
  Warp(At(emLeftDoubleClick, x, y));
  ASSERT_EQ(w_->Points().LinePointCount(), 1u);
  Warp(At(emLeftUp, x, y));
  dialogs_.questionAnswer = IDNO;
  EXPECT_FALSE(Warp(At(emLeftDoubleClick, x, y)));
  EXPECT_EQ(w_->Points().LinePointCount(), 1u);
  dialogs_.questionAnswer = IDYES;
  EXPECT_TRUE(Warp(At(emLeftDoubleClick, x, y)));
  EXPECT_EQ(w_->Points().LinePointCount(), 0u);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[0], "Confirm delete|Really delete selected warp-point?");
}

// The question waits up to 20 s: the device lock is free meanwhile, and a selection moved
// while it was up is not deleted.
TEST_F(EditorMouseThreads, TheDeleteQuestionLeavesTheDeviceLockFree) {
  struct TBlockingQuestion : TCapturedDialogs {
    std::function<void()> whileAsked;
    int ExecuteDialogWithTimeOut(const std::string& c, const std::string& t, uint32_t ms, bool a, bool b) override {
      whileAsked();
      return TCapturedDialogs::ExecuteDialogWithTimeOut(c, t, ms, a, b);
    }
  } question;
  SetUserDialogs(&question);
  question.questionAnswer = IDYES;
  int32_t x = 0, y = 0;
  Pixel(warpView_, {0.1f, 0.45f, 0}, x, y);
  Warp(At(emLeftDoubleClick, x, y));
  Warp(At(emLeftUp, x, y));
  bool obtained = false;
  question.whileAsked = [&] {
    std::thread render([&] {
      const auto start = std::chrono::steady_clock::now();
      obtained = renderer_.LockDevice(50);
      if (obtained) renderer_.UnlockDevice();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    });
    render.join();
  };
  EXPECT_TRUE(Warp(At(emLeftDoubleClick, x, y)));
  EXPECT_TRUE(obtained);
  EXPECT_EQ(w_->Points().LinePointCount(), 0u);
  // Another thread's edit selects a corner while the question is up: nothing is deleted.
  Warp(At(emLeftDoubleClick, x, y));
  Warp(At(emLeftUp, x, y));
  ASSERT_EQ(w_->Points().LinePointCount(), 1u);
  question.whileAsked = [&] {
    std::thread edit([&] {
      TKEL_DeviceLockGuard lock(&renderer_, 50);
      ASSERT_TRUE(lock.Held());
      w_->SelectedPoint = &w_->GetTopLeft();
    });
    edit.join();
  };
  EXPECT_FALSE(Warp(At(emLeftDoubleClick, x, y)));
  EXPECT_EQ(w_->Points().LinePointCount(), 1u);
  SetUserDialogs(&dialogs_);
}

TEST_F(EditorMouse, AMaskWarpLinePointFollowsItsEdgeFactor) {
  TKEL_WarpConfiguration* mw = warps_.GetMaskWarpConfiguration("editor mouse");
  std::swap(w_, mw);
  Refresh();
  int32_t x = 0, y = 0;
  Pixel(warpView_, {0.49f, 0.2f, 0}, x, y);
  shift_ = true;
  Warp(At(emLeftDoubleClick, x, y));
  shift_ = false;
  Warp(At(emLeftUp, x, y));
  TKEL_WarpPoint* p = w_->GetTopRight().Next;
  ASSERT_FALSE(w_->Points().IsAnchor(p));
  int32_t tx = 0, ty = 0;
  Pixel(warpView_, {0.5f, 0.1f, 0}, tx, ty);
  Pixel(warpView_, p->Position, x, y);
  DragWarp(x, y, tx, ty);
  EXPECT_NEAR(p->Position.y, 0.1f, 0.003f);
  EXPECT_NEAR(p->SourceFactor, 0.4f, 0.003f);
  std::swap(w_, mw);
}

TEST_F(EditorMouse, RightClicksRecentreAndEmptyDragsPan) {
  w_->PreviewEditorView = false;
  Refresh();
  // A left drag on empty space turns the editor view on and pans against the movement.
  Warp(At(emLeftDown, 20, 20, true));
  Warp(At(emMove, 100, 20, true));
  EXPECT_TRUE(w_->PreviewEditorView);
  EXPECT_NEAR(w_->ViewPanX, -80.0f / kW / 0.9f, 1e-6f);
  Warp(At(emLeftUp, 100, 20));
  // A right click without movement re-centres on both its down and its up event.
  const float pan = w_->ViewPanX;
  EXPECT_TRUE(Warp(At(emRightDown, 500, 20, false, true)));
  EXPECT_NEAR(w_->ViewPanX, pan + 100.0f / kW, 1e-6f);
  EXPECT_TRUE(Warp(At(emRightUp, 500, 20)));
  EXPECT_NEAR(w_->ViewPanX, pan + 200.0f / kW, 1e-6f);
  // Nothing happens for a repeated event of a drag.
  EXPECT_EQ(WarpEditorMouseStep(*w_, nullptr, At(emMove, 7, 7)).Redraw, false);
  EXPECT_EQ(w_->EditorMouse.X, 7);
}

TEST_F(EditorMouse, PickingHelpers) {
  // The radius keeps away from 0 and from tiny zooms.
  EXPECT_FLOAT_EQ(EditorPickRadius(1), 0.01f);
  EXPECT_FLOAT_EQ(EditorPickRadius(0), 10);
  EXPECT_FLOAT_EQ(EditorPickRadius(-0.0001f), -10);
  EXPECT_FLOAT_EQ(EditorPickRadius(100), 0.0005f);
  EXPECT_FLOAT_EQ(EditorPickRadius(-100), -0.0005f);
  // A sphere behind the ray's origin is not met.
  const TKEL_PickRay ray{{0, 0, -2}, {0, 0, 1}};
  EXPECT_TRUE(RayMeetsSphere(ray, {0, 0, 0}, 0.01f));
  EXPECT_FALSE(RayMeetsSphere(ray, {0, 0, -3}, 0.01f));
  EXPECT_FALSE(RayMeetsSphere(ray, {0.02f, 0, 0}, 0.01f));
  // A view that cannot be inverted gives no ray and changes nothing but the mouse record.
  TKEL_EditorView flat = warpView_;
  flat.Transforms.World = ZeroMatrix;
  TKEL_PickRay r;
  EXPECT_FALSE(EditorPickRay(flat, 10, 10, kW, kH, r));
  const float panX = w_->ViewPanX;
  EXPECT_FALSE(WarpEditorMouseAction(*w_, &renderer_, &flat, At(emLeftDown, 5, 5, true)));
  EXPECT_FALSE(WarpEditorMouseAction(*w_, &renderer_, &flat, At(emMove, 50, 5, true)));
  EXPECT_EQ(w_->ViewPanX, panX);
  EXPECT_EQ(w_->EditorMouse.X, 50);
}

TEST_F(EditorMouse, MaskEndPointsKeepTheirSides) {
  struct {
    bool first;
    float x, sourceFactor;
  } const cases[] = {{true, -0.5f, 0}, {false, 0.5f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    TKEL_WarpPoint& p = c.first ? m_->GetFirstPoint() : m_->GetLastPoint();
    int32_t x = 0, y = 0;
    Pixel(maskView_, p.Position, x, y);
    DragMask(x, y, x + 60, y - 40);
    EXPECT_EQ(m_->SelectedPoint, &p);
    EXPECT_FLOAT_EQ(p.Position.x, c.x);
    EXPECT_FLOAT_EQ(p.SourceFactor, c.sourceFactor);
    int32_t px = 0, py = 0;
    Pixel(maskView_, p.Position, px, py);
    EXPECT_NEAR(py, y - 40, 1);
  }
}

TEST_F(EditorMouse, MaskDoubleClicksInsertBetweenAndDeleteAsked) {
  const TKEL_Vector3f mid = m_->EvaluateCurve(0.5);
  int32_t x = 0, y = 0;
  Pixel(maskView_, {mid.x + 0.01f, mid.y - 0.01f, 0}, x, y);
  EXPECT_TRUE(Mask(At(emLeftDoubleClick, x, y)));
  ASSERT_EQ(m_->Points().LinePointCount(), 1u);
  TKEL_WarpPoint* p = m_->GetFirstPoint().Next;
  EXPECT_EQ(p->Type, kMaskCurvePointType);
  EXPECT_NEAR(p->SourceFactor, 0.5f, 0.02f);
  Mask(At(emLeftUp, x, y));
  // A second one nearer the outer side goes after the first.
  const TKEL_Vector3f late = m_->EvaluateCurve(0.8);
  int32_t lx = 0, ly = 0;
  Pixel(maskView_, late, lx, ly);
  m_->SelectedPoint = nullptr;
  Mask(At(emLeftDoubleClick, lx, ly));
  Mask(At(emLeftUp, lx, ly));
  ASSERT_EQ(m_->Points().LinePointCount(), 2u);
  EXPECT_EQ(m_->GetFirstPoint().Next, p);
  // Double-clicking the selected point asks; an end point only loses the selection.
  dialogs_.questionAnswer = IDYES;
  Pixel(maskView_, m_->SelectedPoint->Position, x, y);
  EXPECT_TRUE(Mask(At(emLeftDoubleClick, x, y)));
  EXPECT_EQ(m_->Points().LinePointCount(), 1u);
  EXPECT_EQ(dialogs_.messages.back(), "Confirm delete|Really delete selected SoftedgeMask-point?");
  const size_t asked = dialogs_.messages.size();
  Pixel(maskView_, m_->GetLastPoint().Position, x, y);
  Mask(At(emLeftDown, x, y, true));
  Mask(At(emLeftUp, x, y));
  ASSERT_EQ(m_->SelectedPoint, &m_->GetLastPoint());
  EXPECT_TRUE(Mask(At(emLeftDoubleClick, x, y)));
  EXPECT_EQ(m_->SelectedPoint, nullptr);
  EXPECT_EQ(dialogs_.messages.size(), asked);
}

TEST_F(EditorMouse, MaskViewRecentresOnARightClickAndRaisesSmallZooms) {
  m_->ViewZoom = 0.05f;
  Refresh();
  EXPECT_FLOAT_EQ(m_->ViewZoom, 0.1f);
  m_->ViewZoom = 1;
  Refresh();
  Mask(At(emMove, 600, 350));
  EXPECT_TRUE(Mask(At(emRightDown, 600, 350, false, true)));
  EXPECT_NEAR(m_->ViewPanX, 200.0f / kW, 1e-6f);
  const float pan = m_->ViewPanX;
  // A right drag does nothing.
  EXPECT_FALSE(Mask(At(emMove, 650, 400, false, true)));
  EXPECT_EQ(m_->ViewPanX, pan);
}

}  // namespace
