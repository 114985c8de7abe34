// A picture object as the output shows it: a 1000 x 600 picture loaded into 4 x 3 tiles of
// its grid, turned a little, lit by a spot light in a linear fog and drawn by the renderer's
// frame on Mesa (EGL surfaceless), read back; also in the edit highlight, and with its
// depth moved by a modifier.
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmath>

#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "project/SearchPath_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_ImageServer_ModifierImage.h"
#include "renderer/KEL_D3D_Image_DrawStates.h"
#include "renderer/KEL_D3D_Image_Modifiers.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_HeadCamera.h"
#include "tests/support/MesaRendererSupport.h"

namespace {

// The scene's camera at address 0, a little back from the object, a spot light beside it
// (address 1) and a linear fog (address 2).
struct TImageShotDevices : IKEL_ImageDrawDevices {
  TKEL_Camera Camera;
  TKEL_LightDeviceStatus Spot;
  TKEL_FogDeviceStatus Fog;
  TKEL_LightDeviceStatus* GetLightDevice(int32_t address) override { return address == 1 ? &Spot : nullptr; }
  TKEL_FogDeviceStatus* GetFogDevice(int32_t address) override { return address == 2 ? &Fog : nullptr; }
  const TMatrix4* GetObjectWorld(int32_t) override { return nullptr; }
  TKEL_Camera* GetSceneCamera(int32_t address) override { return address == 0 ? &Camera : nullptr; }
  int32_t SelectedLight = -1;
  int32_t SelectedLightAddress() override { return SelectedLight; }
  TKEL_ModifierDeviceStatus Modifier;  // address 3 when it has a server
  TKEL_ModifierDeviceStatus* GetModifierDevice(int32_t address) override {
    return address == 3 && Modifier.Server ? &Modifier : nullptr;
  }
};

enum class TImageShotKind { Plain, Highlight, Modifier, GlyphText, MeshText, PassChain };

// Three passes: the picture; it in grey; the left half of that beside the right half of the
// picture as pass 0 left it (stage 3).
const char* const kImageShotChain = R"(
float4x4 matWorldViewProj : WORLDVIEWPROJ;
sampler2D sStage0 : register(s0);
sampler2D sPass0 : register(s3);
struct VS_OUTPUT { float4 Position : POSITION; float2 Tex : TEXCOORD0; };
VS_OUTPUT VS(float4 pos : POSITION, float2 tex : TEXCOORD0)
{
    VS_OUTPUT o;
    o.Position = mul(pos, matWorldViewProj);
    o.Tex = tex;
    return o;
}
float4 PS_Picture(float2 tex : TEXCOORD0) : COLOR { return float4(tex2D(sStage0, tex).rgb, 1); }
float4 PS_Grey(float2 tex : TEXCOORD0) : COLOR
{
    float g = dot(tex2D(sStage0, tex).rgb, float3(0.3, 0.59, 0.11));
    return float4(g, g, g, 1);
}
float4 PS_Split(float2 tex : TEXCOORD0) : COLOR
{
    return tex.x < 0.5 ? float4(tex2D(sStage0, tex).rgb, 1) : float4(tex2D(sPass0, tex).rgb, 1);
}
technique Chain
{
    pass P0 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Picture(); ZEnable = FALSE; }
    pass P1 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Grey(); ZEnable = FALSE; }
    pass P2 { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS_Split(); ZEnable = FALSE; }
}
)";

// Rings of brightness from the middle: a "Position Z" modifier makes them waves.
QImage ImageShotRings() {
  QImage image(256, 256, QImage::Format_ARGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double r = std::hypot(x - 127.5, y - 127.5) / 128;
      const int v = static_cast<int>(127.5 + 127.5 * std::cos(r * 2 * 6.2831853));
      image.setPixel(x, y, qRgb(v, v, v));
    }
  return image;
}

// Bands of colour under a grid of lines: the tile seams would show as breaks in them.
QImage ImageShotPicture() {
  QImage image(1000, 600, QImage::Format_ARGB32);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 1000; ++x) image.setPixel(x, y, qRgb(x * 255 / 999, y * 255 / 599, 160));
  QPainter p(&image);
  p.setPen(QPen(Qt::white, 3));
  for (int x = 0; x <= 1000; x += 100) p.drawLine(x, 0, x, 600);
  for (int y = 0; y <= 600; y += 100) p.drawLine(0, y, 1000, y);
  p.setFont(QFont("DejaVu Sans", 72, QFont::Bold));
  p.drawText(image.rect(), Qt::AlignCenter, "1000 x 600");
  return image;
}

// Highlight: the edit highlight on, the object highlighted and its light selected.
// Modifier: the grid's depth moved by a picture of rings. The texts: two lines in the
// glyph texture and as 3D characters, under the same light. PassChain: the object's own
// effect of three passes.
std::unique_ptr<QWidget> ImageObjectShot(TImageShotKind kind) {
  const bool highlight = kind == TImageShotKind::Highlight;
  auto label = std::make_unique<QLabel>();
  TScratchTextureCache cache;  // prepared pictures stay out of the program's cache
  TKEL_Bitmap picture;
  const bool prepared = cache.Prepare(ImageShotPicture(), picture);
  TFixedOutputWindow window(640, 480);
  TKEL_D3D_Renderer renderer(MesaRendererEnvironment(640, 480));
  renderer.SetOutputControl(&window);
  if (!prepared || !renderer.Renderer_Initialize()) {
    label->setText("no picture or no EGL surfaceless OpenGL 3.3 context");
    return label;
  }
  renderer.FLoadingDelayUntil = -1;  // loaded here, not by the loader thread
  renderer.FEditHighlight = highlight;
  TLumaGRID_ObjectGeometryStatus geometry;
  geometry.RotationAngles = {12, 28, 0};  // turned, so the perspective shows
  TLumaGRID_ObjectDrawStatus status;
  status.SceneDeviceAddress = 0;
  status.LightCount = 1;
  status.LightAddresses[0] = 1;
  status.FogDeviceAddress = status.UsedFogDevice = 2;
  status.Highlighted = highlight;
  TImageShotDevices devices;
  if (highlight) devices.SelectedLight = 1;
  TKEL_Bitmap rings;
  TKEL_ModifierValues modifier;
  modifier.Target = 2;  // "Position Z"
  modifier.EffectFactor = 0.06f;
  std::unique_ptr<TKEL_D3D_ImageServer_ModifierImage> server;
  // The server opens its picture only in a running program.
  struct TRunning {
    bool was = ProgramClosing.exchange(false);
    ~TRunning() { ProgramClosing = was; }
  } running;
  if (kind == TImageShotKind::Modifier && cache.Prepare(ImageShotRings(), rings, "rings.png")) {
    server = std::make_unique<TKEL_D3D_ImageServer_ModifierImage>(nullptr, 50, nullptr);
    server->SetBitmap(&rings, true, 0);
    server->LoadObject();
    devices.Modifier = {&modifier, 1, server.get()};
    status.ModifierCount = 1;
    status.ModifierAddresses[0] = 3;
  }
  devices.Camera.Position = {0, 0, -3.4f};
  devices.Camera.Ambient[0] = devices.Camera.Ambient[1] = devices.Camera.Ambient[2] = 0.2f;
  devices.Spot.LightType = 1;
  devices.Spot.LightPosition = {0.3f, 0.2f, -2.5f};
  devices.Spot.OuterAngle = 32;
  devices.Spot.InnerAngle = 16;
  // Linear: the near right edge clear, the far left one faded.
  devices.Fog.Start = 3;
  devices.Fog.End = 5;
  devices.Fog.Color = {0.35f, 0.4f, 0.5f, 1};
  renderer.ImageDrawDevices = &devices;
  auto drawer = MakeShotDrawer(renderer, geometry, status);
  TKEL_D3D_ImageValues values;
  const bool text = kind == TImageShotKind::GlyphText || kind == TImageShotKind::MeshText;
  if (text) {
    values.LayoutType = 2;
    values.SurfaceFontName = "DejaVu Sans";
    values.SurfaceFontHeight = 28;
    values.SurfaceFontStyle = 1;  // bold
    values.SurfaceFontType = kind == TImageShotKind::MeshText ? 1 : 0;
    values.SurfaceFont_Text = "Show Text\n3D ~ 2D";
    status.EmissiveColor = {0.25f, 0.25f, 0.25f, 1};
  }
  values.StageBitmap[0] = text ? nullptr : &picture;
  QTemporaryDir effectFolder;
  if (kind == TImageShotKind::PassChain) {
    const QString file = effectFolder.filePath("chain.fx");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(kImageShotChain);
    out.close();
    // Effect files are looked up through the search paths.
    static QTemporaryDir settings;
    if (!SearchPathManager) SearchPathManager = std::make_unique<TSearchPathManager>(settings.path().toStdString());
    values.ShaderRendering = 1;
    values.ShaderFile = file.toStdString();
    values.ShaderTechniqueToUse = "Chain";
  }
  values.StageFormat[0] = D3DFMT_A8R8G8B8;
  values.ImageWorldAspectRatio = 1000.0f / 600;
  // The lights are taken at the vertices: cells fine enough for the spot's round edge, fewer
  // where the wireframe shows them.
  values.NumSubQuadratsPerTextureX = values.NumSubQuadratsPerTextureY = highlight ? 4 : 12;
  drawer->Image().SetWantedValues(values);
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  if (drawer->Image().LoadObject()) {
    renderer.OnDrawObjects = [&drawer](void*) { drawer->DrawFrame(); };
    PresentOneRendererFrame(renderer, rgba, w, h);
    renderer.OnDrawObjects = nullptr;
  }
  drawer.reset();
  renderer.ImageDrawDevices = nullptr;
  renderer.Renderer_Reset(true, true, true);
  ShowReadBack(*label, rgba, w, h, "the picture did not load");
  return label;
}

}  // namespace

std::unique_ptr<TKEL_Object_Drawer> MakeShotDrawer(TKEL_D3D_Renderer& renderer, TLumaGRID_ObjectGeometryStatus& geometry,
                                                   TLumaGRID_ObjectDrawStatus& status) {
  auto drawer = std::make_unique<TKEL_Object_Drawer>(&renderer, &geometry, 0);
  drawer->DrawStatus = &status;
  drawer->Active = true;
  drawer->ComputeWorldMatrix(true);
  return drawer;
}

std::unique_ptr<QWidget> MakeSampleImageObject() { return ImageObjectShot(TImageShotKind::Plain); }
std::unique_ptr<QWidget> MakeSampleImageHighlight() { return ImageObjectShot(TImageShotKind::Highlight); }
std::unique_ptr<QWidget> MakeSampleImageModifier() { return ImageObjectShot(TImageShotKind::Modifier); }
std::unique_ptr<QWidget> MakeSampleImageGlyphText() { return ImageObjectShot(TImageShotKind::GlyphText); }
std::unique_ptr<QWidget> MakeSampleImageMeshText() { return ImageObjectShot(TImageShotKind::MeshText); }
std::unique_ptr<QWidget> MakeSampleImagePassChain() { return ImageObjectShot(TImageShotKind::PassChain); }
