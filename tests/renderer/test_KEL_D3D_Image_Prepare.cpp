#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>

#include "foundation/CachedFile_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_ImageServer_ModifierImage.h"
#include "renderer/KEL_D3D_Image_Modifiers.h"
#include "support/TempEnvironment.h"
#include "tests/renderer/ImageDrawTestSupport.h"

namespace {

using namespace image_draw_test;

struct IprDevices : IdrDevices {
  std::map<int32_t, TKEL_ModifierDeviceStatus> Modifiers;
  TKEL_ModifierDeviceStatus* GetModifierDevice(int32_t a) override {
    return Modifiers.count(a) ? &Modifiers[a] : nullptr;
  }
};

// An image over a grid of 8 x 4 cells, prepared each frame, with modifier devices whose
// picture (a horizontal ramp) the modifier-image server holds open.
class ImagePrepare : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobaleDefinitionen();
    const std::filesystem::path folder = env_.Root() / "cache";
    WriteGlobalString("TextureCache", "Cache_Location", (folder / "").string());
    cache_ = std::make_unique<TCachedFileAccessManager>("TextureCache", "MOX_CI_");
    cache_->LoadIndex();
    GlobalTextureCache = cache_.get();
    QImage ramp(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) ramp.setPixel(x, y, qRgba(x * 4, x * 4, x * 4, 255));
    const std::string path = (env_.Root() / "ramp.png").string();
    ASSERT_TRUE(ramp.save(QString::fromStdString(path), "PNG"));
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(120));
    TKEL_BitmapProperties p;
    p.ImageFileName = path;
    picture_.PrepareImage(p);
    ASSERT_TRUE(picture_.IsPrepared());
    ProgramClosing = false;
    server_ = std::make_unique<TKEL_D3D_ImageServer_ModifierImage>(nullptr, 50, nullptr);
    server_->SetBitmap(&picture_, true, 0);
    server_->LoadObject();
    ASSERT_TRUE(server_->Loaded) << "the ramp's pixels are open";

    env.Devices = &devices;
    drawer = std::make_unique<TKEL_Object_Drawer>(nullptr, &geometry, kIdrID);
    drawer->DrawStatus = &status;
    drawer->DrawEnvironment = &env;
    IdrLoad(drawer->Image(), 1);
    TKEL_D3D_ImageGrid& grid = drawer->Image().Content.Grid;
    grid.Clear();
    TKEL_GridCellSetup cells;
    cells.CellWidth = cells.DU = 1.0f / 8;
    cells.CellHeight = cells.DV = 1.0f / 4;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 8; ++c) grid.AddCell(cells, c, r);
    grid.Link(4, 16);
    base_ = grid.Vertices;
  }
  void TearDown() override {
    drawer.reset();
    server_.reset();
    GlobalTextureCache = nullptr;
    cache_.reset();
    FreeGlobalRegistryManager();
    FinalizeGlobaleDefinitionen();
  }

  // A modifier device at the address, on "Position Z" with the given strength.
  void AddModifier(int32_t address, float factor) {
    auto values = std::make_unique<TKEL_ModifierValues>();
    values->Target = 2;
    values->EffectFactor = factor;
    devices.Modifiers[address] = {values.get(), 1, server_.get()};
    values_.push_back(std::move(values));
  }
  void Use(std::vector<int32_t> addresses) {
    status.ModifierCount = static_cast<int32_t>(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i) {
      status.ModifierAddresses[i] = addresses[i];
      status.ModifierChanged[i] = 1;
    }
  }
  // One frame: the device side's flags of the last frame cleared, prepared.
  bool Frame() {
    drawer->Image().ResetFramePrepared();
    drawer->ClearModifierFlags();
    return drawer->Image().PrepareDraw();
  }
  std::vector<float> Z() {
    std::vector<float> z;
    for (const auto& v : drawer->Image().Content.Grid.Vertices) z.push_back(v.z);
    return z;
  }

  TTempEnvironment env_;
  std::unique_ptr<TCachedFileAccessManager> cache_;
  TKEL_Bitmap picture_;
  std::unique_ptr<TKEL_D3D_ImageServer_ModifierImage> server_;
  std::vector<std::unique_ptr<TKEL_ModifierValues>> values_;
  std::vector<TKEL_D3D_Vertex> base_;
  IprDevices devices;
  TKEL_ImageDrawEnvironment env;
  TLumaGRID_ObjectGeometryStatus geometry;
  TLumaGRID_ObjectDrawStatus status;
  std::unique_ptr<TKEL_Object_Drawer> drawer;
};

// Two modifiers on "Position Z" add up; dropping the second leaves the first's values,
// dropping both puts the base back once.
TEST_F(ImagePrepare, TwoPositionZModifiersAddAndRestore) {
  AddModifier(60, 1);
  AddModifier(61, 0.5f);
  Use({60});
  ASSERT_TRUE(Frame());
  const std::vector<float> one = Z();
  int moved = 0;
  for (size_t i = 0; i < one.size(); ++i) moved += one[i] != base_[i].z;
  EXPECT_GT(moved, 0) << "the ramp moves the grid";
  Use({60, 61});
  ASSERT_TRUE(Frame());
  const std::vector<float> both = Z();
  for (size_t i = 0; i < both.size(); ++i)
    ASSERT_NEAR(both[i] - base_[i].z, 1.5f * (one[i] - base_[i].z), 1e-4) << "vertex " << i;
  Use({60});
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Z(), one) << "the first modifier's values alone";
  Use({});
  ASSERT_TRUE(Frame());
  for (size_t i = 0; i < both.size(); ++i) ASSERT_EQ(Z()[i], base_[i].z) << "vertex " << i;
  EXPECT_FALSE(drawer->Image().DrawState.ModifiedBefore[2]);
}

// A modifier whose picture is still loading keeps the object from being drawn this frame.
TEST_F(ImagePrepare, AModifierWithoutItsPictureHoldsTheFrameBack) {
  AddModifier(60, 1);
  Use({60});
  server_->Published = false;
  Frame();
  EXPECT_FALSE(drawer->Image().DrawState.FramePrepared);
  server_->Published = true;
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(drawer->Image().DrawState.FramePrepared);
  EXPECT_TRUE(drawer->Image().DrawState.FirstDrawOfFrame);
}

// Mask coordinates of a software stage move its coordinates in the vertices; a Direct3D
// stage gets them as its texture transform.
TEST_F(ImagePrepare, MaskCoordinatesMoveTheStageCoordinates) {
  TKEL_D3D_ImageContent& c = drawer->Image().Content;
  c.StageTexture[1].Name = 2;
  c.StageTexture[2].Name = 3;
  status.MaskCoords[1] = {0.25f, 0, 2, 1, 0, 1};
  status.MaskCoords[2] = {0.25f, 0, 2, 1, 0, 1};
  status.TexCoordOp[2] = 1;
  ASSERT_TRUE(Frame());
  const TKEL_D3D_TriangleInfo& t = c.Grid.Triangles[5];
  const float u = t.Values[TriangleValues::ObjectCoords], v = t.Values[TriangleValues::ObjectCoords + 1];
  EXPECT_FLOAT_EQ(c.Grid.Vertices[15].u1, (u - 0.25f) / 2 + 0.5f);
  EXPECT_FLOAT_EQ(c.Grid.Vertices[15].v1, v + 0.5f);
  const TMatrix4& m = drawer->StageMatrices[2];
  EXPECT_FLOAT_EQ(m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(m[2][0], -0.75f / 2 + 0.5f);
  EXPECT_FLOAT_EQ(m[2][1], -0.5f + 0.5f);
  EXPECT_FLOAT_EQ(c.Grid.Vertices[15].u2, u + 0.5f) << "a Direct3D row 1 stage: base + 0.5";
}

// A model's stage coordinates follow its mask coordinates about the coordinates' centre,
// in its working copy; the loaded mesh keeps its own. A Direct3D stage leaves them.
TEST_F(ImagePrepare, MaskCoordinatesOfAModelGoIntoItsWorkingCopy) {
  TKEL_D3D_Image& image = drawer->Image();
  TKEL_D3D_ImageValues values = image.LoadedValues();
  values.LayoutType = 1;
  image.SetLoadedValues(values);
  TKEL_D3D_ImageContent& c = image.Content;
  c.Mesh = std::make_unique<TKEL_XMesh>();
  c.Mesh->Vertices = {IdrVertex(0, 0, 0.25f, 0.75f), IdrVertex(1, 0, 1, 0), IdrVertex(0, 1, 0.5f, 0.5f)};
  const std::vector<TKEL_D3D_Vertex> loaded = c.Mesh->Vertices;
  c.StageTexture[1].Name = 2;
  c.StageTexture[2].Name = 3;
  status.MaskCoords[1] = {0.25f, 0.125f, 2, 1, 0, 1};
  status.MaskCoords[2] = {0, 0, 1, 1, 90, 1};
  ASSERT_TRUE(Frame());
  ASSERT_EQ(c.MeshWork.size(), loaded.size());
  for (size_t k = 0; k < loaded.size(); ++k) {
    SCOPED_TRACE(k);
    const TKEL_D3D_Vertex& from = loaded[k];
    EXPECT_FLOAT_EQ(c.MeshWork[k].u1, (from.u1 - 0.5f - 0.25f) / 2 + 0.5f);
    EXPECT_FLOAT_EQ(c.MeshWork[k].v1, from.v1 - 0.5f + 0.125f + 0.5f);
    // A quarter turn the other way about (0.5, 0.5): (x, y) becomes (y, -x).
    EXPECT_NEAR(c.MeshWork[k].u2, (from.v2 - 0.5f) + 0.5f, 1e-6);
    EXPECT_NEAR(c.MeshWork[k].v2, -(from.u2 - 0.5f) + 0.5f, 1e-6);
    EXPECT_EQ(c.MeshWork[k].x, from.x);
  }
  EXPECT_EQ(c.Mesh->Vertices[0].u1, loaded[0].u1) << "the loaded mesh keeps its coordinates";
  status.MaskCoords[1] = {0.5f, 0, 1, 1, 0, 1};
  status.TexCoordOp[1] = 1;
  const float before = c.MeshWork[0].u1;
  ASSERT_TRUE(Frame());
  EXPECT_EQ(c.MeshWork[0].u1, before) << "the texture transform moves a Direct3D stage";
  EXPECT_FLOAT_EQ(drawer->StageMatrices[1][2][0], -1.0f + 0.5f);
}

// Another status record taking over is compared with the one drawn before: a modifier with
// the same values over the same picture is not applied again, one with other values is; a
// mask from another device placed elsewhere rebuilds the stage's coordinates.
TEST_F(ImagePrepare, AnotherStatusRecordIsComparedWithTheOneDrawnBefore) {
  AddModifier(60, 1);
  AddModifier(61, 0.5f);
  AddModifier(62, 1);  // as 60
  TKEL_D3D_Image& image = drawer->Image();
  image.Content.StageTexture[1].Name = 2;
  struct TCase {
    int32_t modifier, maskDevice;
    float zShare;  // of the first record's displacement
    bool maskMoved;
    const char* what;
  };
  const TCase cases[] = {
      {62, -1, 1, false, "the same modifier and mask device"},
      {61, -1, 0.5f, false, "a modifier with other values"},
      {62, 7, 1, true, "a mask from another device, placed elsewhere"},
  };
  // Outside the loop: the next round's frame still looks at the record drawn last.
  TLumaGRID_ObjectDrawStatus other;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    drawer->DrawStatus = &status;
    Use({60});
    status.MaskCoords[1] = {0, 0, 1, 1, 0, 1, -1};
    ASSERT_TRUE(Frame());
    drawer->PreviousDrawStatus = &status;
    image.ContentChanged = false;
    const std::vector<float> first = Z();
    const float u1 = image.Content.Grid.Vertices[15].u1;
    other = status;
    other.SetParametersChanged = other.GeometryChanged = 0;
    other.ModifierChanged.fill(0);
    other.ModifierAddresses[0] = c.modifier;
    other.MaskCoords[1] = {0.25f, 0, 1, 1, 0, 0, c.maskDevice};
    drawer->DrawStatus = &other;
    ASSERT_TRUE(Frame());
    for (size_t i = 0; i < first.size(); ++i)
      ASSERT_NEAR(Z()[i] - base_[i].z, c.zShare * (first[i] - base_[i].z), 1e-5) << "vertex " << i;
    EXPECT_EQ(image.Content.Grid.Vertices[15].u1 != u1, c.maskMoved);
    drawer->PreviousDrawStatus = &other;
  }
  drawer->DrawStatus = &status;
}

}  // namespace
