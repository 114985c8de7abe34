// The warp editor on a keystoned warp with a selected line point, an inner point, the top
// soft edge highlighted and a sample picture as the head's content, and
// the soft-edge mask editor on a bent curve with a selected curve point.
#include <epoxy/gl.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "output/forms/KEL_Warp_Editor_Dialog.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"
#include "output/warp/KEL_WarpConfiguration.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ExtraWindowedSwapChain.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

// The sample files go to a folder of their own, gone with the grab.
struct TSampleFolders {
  // The two global preset paths are saved before they are redirected into the temporary folder. An
  // instance has to exist before the configuration managers are used, so that they see the sample
  // folders.
  TSampleFolders() : saved{WarpPresetsPath, SoftedgeMaskPresetsPath} {
    WarpPresetsPath = std::filesystem::path(dir.path().toStdString()) / "Warp";
    SoftedgeMaskPresetsPath = std::filesystem::path(dir.path().toStdString()) / "SoftedgeMask";
    std::filesystem::create_directories(WarpPresetsPath);
    std::filesystem::create_directories(SoftedgeMaskPresetsPath);
  }
  // The body runs before the members are destroyed, so the globals already point to the old
  // folders when the temporary one is deleted.
  ~TSampleFolders() {
    WarpPresetsPath = saved[0];
    SoftedgeMaskPresetsPath = saved[1];
  }
  QTemporaryDir dir;
  std::filesystem::path saved[2];
};

// Returns a picture of the form, not the form itself, so the label stays valid after the form, its
// configuration and the renderer are gone. Without show and processEvents the form might not be
// laid out yet when it is grabbed.
std::unique_ptr<QWidget> Grabbed(QWidget& form) {
  form.show();
  QApplication::processEvents();
  auto label = std::make_unique<QLabel>();
  label->setPixmap(form.grab());
  label->resize(label->pixmap().size());
  return label;
}

}  // namespace

namespace {

void FillSampleWarp(TKEL_WarpConfiguration& w) {
  w.Warp_KeyStoneX = 12;
  w.Warp_KeyStoneY = -8;
  w.ViewZoom = 0.8f;
  w.GridResolutionX = w.GridResolutionY = 16;
  w.GridMaterial.Ambient[0] = w.GridMaterial.Ambient[1] = w.GridMaterial.Ambient[2] = 0.35f;
  // A new line point goes in behind the top left corner. A source factor of 0.5 is the middle of
  // the range from 0 to 1, and both control vectors are the same, so the line has one direction on
  // either side of the point.
  TKEL_WarpPoint& p = w.Points().InsertAfter(w.GetTopLeft(), kWarpLinePointType);
  p.SourceFactor = 0.5f;
  p.Position = {0, 0.58f, 0};
  p.CVPrev = p.CVNext = {1, 0, 0};
  p.CVPrevLength = p.CVNextLength = 1;
  w.AddInnerPoint(0.15f, -0.1f)->Position = {0.7f, 0.55f, 0};
  // The configuration stores the address of the point, so the point has to remain in the list for
  // as long as it is selected.
  w.SelectedPoint = &p;
  w.SelectedPart = 0;
  w.HighlightedEdge = 3;
  // Called last, once the points have their final positions and vectors.
  w.UpdateControlVectors();
}

// What the show would have drawn into the head's picture: colour bars under a grid, laid into
// it with the render loop stopped.
void FillSampleHeadPicture(TKEL_D3D_Renderer& renderer) {
  // The loop is stopped and given up to 2 seconds to become idle, because the code below uses the
  // renderer's device from this thread.
  renderer.SetRenderLoopActive(false);
  renderer.WaitForRenderLoopIdle(2000);
  TFixedOutputWindow panel(16, 16);
  TKEL_ExtraWindowedSwapChain chain(renderer, panel);
  platform::IRenderDevice* device = nullptr;
  // The small panel and its swap chain serve to open a scene, which supplies the device for the GL
  // calls below. If that fails, the picture stays as it is.
  if (!chain.BeginScene(device, false)) return;
  const uint32_t texture = renderer.EditorContent(0, true).Picture;
  const int32_t w = renderer.HeadTextureWidth(), h = renderer.HeadTextureHeight();
  if (texture && w > 0 && h > 0) {
    QImage picture(w, h, QImage::Format_RGBA8888);
    QPainter p(&picture);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    // The extra pixel closes gaps left by rounding. At a width of 320 the second bar starts at
    // 45.7 and reaches 92.4, while the third starts at 91.4 and paints over the overlap.
    for (int i = 0; i < 7; ++i) p.fillRect(QRectF(w * i / 7.0, 0, w / 7.0 + 1, h), bars[i]);
    p.setPen(QPen(Qt::black, 2));
    // Nine vertical and seven horizontal lines make 8 x 6 fields, which are 40 pixels square at
    // 320 x 240.
    for (int x = 0; x <= 8; ++x) p.drawLine(QPointF(w * x / 8.0, 0), QPointF(w * x / 8.0, h));
    for (int y = 0; y <= 6; ++y) p.drawLine(QPointF(0, h * y / 6.0), QPointF(w, h * y / 6.0));
    p.end();
    glBindTexture(GL_TEXTURE_2D, texture);
    // The image has four bytes per pixel in the order GL_RGBA expects, and its rows follow each
    // other without padding, so it can be uploaded in one call.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Reached even when there was no texture to fill, since a scene that was begun has to be ended.
  chain.EndSceneAndPresent();
}

}  // namespace

// Drawn with the renderer's device on Mesa when there is one, else painted.
std::unique_ptr<QWidget> MakeSampleWarpEditor() {
  TSampleFolders folders;
  TFixedOutputWindow output(320, 240);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(320, 240));
  renderer.SetOutputControl(&output);
  // Set before Renderer_Initialize, so that the renderer starts with it. FillSampleHeadPicture
  // needs a head texture to draw into.
  renderer.SetBackbufferTextureEnabled(true);
  const bool device = renderer.Renderer_Initialize();
  TKEL_WarpConfiguration_Manager plain;
  // The configuration comes from the renderer's own manager when there is a device, otherwise from
  // the plain one. Both are declared before the form, so they outlive it.
  TKEL_WarpConfiguration* w = (device ? renderer.FWarpManager : plain).GetWarpConfiguration("keystoned");
  FillSampleWarp(*w);
  if (device) {
    renderer.FWarpManager.SetGlobalWarpEnabled(true);
    FillSampleHeadPicture(renderer);
    // The capture is requested after the colour bars are in the head's picture, so it has them to
    // pick up.
    w->CaptureContentRequested = true;
  }
  std::unique_ptr<QWidget> shot;
  {
    // The inner scope destroys the form before the renderer is reset, so the editor is gone while
    // its device still exists.
    TForm_KEL_Warp_Editor form;
    form.Frame->UpdateControls(w);
    shot = Grabbed(form);
  }
  if (device) renderer.Renderer_Reset(true, true, true);
  return shot;
}

std::unique_ptr<QWidget> MakeSampleSoftedgeMaskEditor() {
  TSampleFolders folders;
  TFixedOutputWindow output(320, 240);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(320, 240));
  renderer.SetOutputControl(&output);
  const bool device = renderer.Renderer_Initialize();
  TKEL_SoftedgeMaskConfiguration_Manager plain;
  TKEL_SoftedgeMaskConfiguration* m = (device ? renderer.FSoftedgeManager : plain).GetMaskConfiguration("bent");
  // The new curve point follows the first point of the mask. Both control vectors are (1, 0.4, 0)
  // with length 1, marked as relative and with linear lengths.
  TKEL_WarpPoint& p = m->Points().InsertAfter(m->GetFirstPoint(), kMaskCurvePointType);
  p.SourceFactor = 0.45f;
  p.Position = {-0.05f, -0.3f, 0};
  p.CVPrev = p.CVNext = {1, 0.4f, 0};
  p.CVsRelative = true;
  p.CVPrevLengthLinear = p.CVNextLengthLinear = true;
  p.CVPrevLength = p.CVNextLength = 1;
  // Selected before UpdateControls, so the editor opens with this point as the current one.
  m->SelectedPoint = &p;
  m->SelectedPart = 0;
  std::unique_ptr<QWidget> shot;
  {
    TForm_KEL_SoftedgeMask_Editor form;
    form.Frame->UpdateControls(m);
    shot = Grabbed(form);
  }
  // Follows the end of the form's scope, as in the warp editor, and is skipped when the renderer
  // never got a device.
  if (device) renderer.Renderer_Reset(true, true, true);
  return shot;
}
