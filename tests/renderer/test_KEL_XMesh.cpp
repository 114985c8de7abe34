#include "renderer/KEL_XMesh.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempEnvironment.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

const std::string kXMeshFixture = std::string(ORVEL_FIXTURES_DIR) + "/meshes/two_quads.x";

// The vertex at a position of the file (before any adjustment).
int XMeshVertexAt(const TKEL_XMesh& mesh, float x, float y, float z) {
  for (size_t i = 0; i < mesh.Vertices.size(); ++i) {
    const TKEL_D3D_Vertex& v = mesh.Vertices[i];
    if (v.x == x && v.y == y && v.z == z) return static_cast<int>(i);
  }
  return -1;
}

TKEL_XMesh XMeshFixture() {
  TKEL_XMesh mesh;
  std::string error;
  EXPECT_TRUE(mesh.LoadFromFile(kXMeshFixture, error)) << error;
  return mesh;
}

TEST(XMesh, LoadsAsTheFileHasIt) {
  const TKEL_XMesh mesh = XMeshFixture();
  ASSERT_EQ(mesh.Vertices.size(), 8u);
  ASSERT_EQ(mesh.Subsets.size(), 2u);
  // One range per material; the file lists the faces of both mixed.
  EXPECT_EQ(mesh.Subsets[0].Material, 0);
  EXPECT_EQ(mesh.Subsets[0].FirstIndex, 0u);
  EXPECT_EQ(mesh.Subsets[0].IndexCount, 6u);
  EXPECT_EQ(mesh.Subsets[1].Material, 1);
  EXPECT_EQ(mesh.Subsets[1].FirstIndex, 6u);
  EXPECT_EQ(mesh.Subsets[1].IndexCount, 6u);
  // Left-handed as written: no axis turned, v not flipped, the file's winding.
  const int expected[4][3][3] = {{{-2, -1, 0}, {-2, 1, 0}, {2, 1, 0}},
                                 {{-2, -1, 0}, {2, 1, 0}, {2, -1, 0}},
                                 {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}},
                                 {{-1, -1, 1}, {1, 1, 1}, {1, -1, 1}}};
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) {
      const TKEL_D3D_Vertex& v = mesh.Vertices[mesh.Indices[3 * t + k]];
      EXPECT_FLOAT_EQ(v.x, static_cast<float>(expected[t][k][0])) << t << "/" << k;
      EXPECT_FLOAT_EQ(v.y, static_cast<float>(expected[t][k][1])) << t << "/" << k;
      EXPECT_FLOAT_EQ(v.z, expected[t][k][2] * 0.5f) << t << "/" << k;
      EXPECT_FLOAT_EQ(v.nz, -1.0f);
      EXPECT_EQ(v.u1, 0.0f);  // the file has one coordinate pair
    }
  const TKEL_D3D_Vertex& first = mesh.Vertices[XMeshVertexAt(mesh, -2, -1, 0)];
  EXPECT_FLOAT_EQ(first.u0, 2.25f);
  EXPECT_FLOAT_EQ(first.v0, -0.25f);

  ASSERT_EQ(mesh.Materials.size(), 2u);
  const TKEL_XMeshMaterial& front = mesh.Materials[0];
  EXPECT_EQ(front.Diffuse, (std::array<float, 4>{1, 0.5f, 0.25f, 1}));
  EXPECT_FLOAT_EQ(front.Power, 12);
  EXPECT_FLOAT_EQ(front.Specular[2], 0.4f);
  EXPECT_FLOAT_EQ(front.Emissive[2], 0.1f);
  EXPECT_EQ(front.TextureFileName, "Checker.png");
  EXPECT_FLOAT_EQ(mesh.Materials[1].Diffuse[3], 0.5f);
  EXPECT_EQ(mesh.Materials[1].TextureFileName, "");
}

TEST(XMesh, AMissingOrBrokenFileGivesNoMesh) {
  TTempEnvironment env;
  WriteAll(env.Dir("tmp") / "broken.x", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;");
  for (const fs::path& file : {env.Dir("tmp") / "none.x", env.Dir("tmp") / "broken.x"}) {
    TKEL_XMesh mesh;
    std::string error;
    EXPECT_FALSE(mesh.LoadFromFile(file.string(), error)) << file;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(mesh.Vertices.empty() && mesh.Subsets.empty());
  }
}

// The fixture's bounds: x -2..2, y -1..1, z 0..0.5, largest extent 4; its coordinates
// u 2.25..2.75, v -0.75..-0.25.
TEST(XMesh, PlanarCoordinatesCorrectionAndScale) {
  struct TCase {
    const char* what;
    TKEL_XMeshAdjustment adjust;
    int stage;
    float corner[5];  // x, y, z, u, v of the file's (2, 1, 0)
    float inner[5];   // of the file's (-1, -1, 0.5)
  };
  const TCase cases[] = {
      {"scale", {true, {}, {}}, 0, {0.5f, 0.25f, 0, 2.75f, -0.75f}, {-0.25f, -0.25f, 0.125f, 2.25f, -0.25f}},
      {"shift", {false, {}, {1, 0, 0}}, 0, {2, 1, 0, 0.75f, 0.25f}, {-1, -1, 0.5f, 0.25f, 0.75f}},
      {"planar xy", {false, {1, 0, 0}, {}}, 0, {2, 1, 0, 1, 0}, {-1, -1, 0.5f, 0.25f, 1}},
      {"planar xz, scaled", {true, {2, 0, 0}, {}}, 0, {0.5f, 0.25f, 0, 1, 1}, {-0.25f, -0.25f, 0.125f, 0.25f, 0}},
      {"planar yz on mask 1", {false, {0, 3, 0}, {}}, 1, {2, 1, 0, 1, 1}, {-1, -1, 0.5f, 0, 0}},
      {"planar wins over shift", {false, {1, 0, 0}, {1, 0, 0}}, 0, {2, 1, 0, 1, 0}, {-1, -1, 0.5f, 0.25f, 1}},
  };
  for (const TCase& c : cases) {
    TKEL_XMesh mesh = XMeshFixture();
    const int corner = XMeshVertexAt(mesh, 2, 1, 0), inner = XMeshVertexAt(mesh, -1, -1, 0.5f);
    ASSERT_GE(corner, 0);
    ASSERT_GE(inner, 0);
    mesh.Adjust(c.adjust);
    for (auto [index, want] : {std::pair{corner, c.corner}, std::pair{inner, c.inner}}) {
      const TKEL_D3D_Vertex& v = mesh.Vertices[index];
      const float uv[3][2] = {{v.u0, v.v0}, {v.u1, v.v1}, {v.u2, v.v2}};
      EXPECT_FLOAT_EQ(v.x, want[0]) << c.what;
      EXPECT_FLOAT_EQ(v.y, want[1]) << c.what;
      EXPECT_FLOAT_EQ(v.z, want[2]) << c.what;
      EXPECT_FLOAT_EQ(uv[c.stage][0], want[3]) << c.what;
      EXPECT_FLOAT_EQ(uv[c.stage][1], want[4]) << c.what;
    }
  }
}

TEST(XMesh, CoordinateShiftByRange) {
  struct TCase {
    float min, max, offset;
  };
  const TCase cases[] = {
      {2.25f, 2.75f, 2}, {-0.75f, -0.25f, -1}, {-2.5f, -2, -3}, {0.5f, 1.5f, 0},
      {0, 3, 0},  // more than 1 wide: left alone
      {-1, -1, -1},
  };
  for (const TCase& c : cases) {
    TKEL_XMesh mesh;
    mesh.Vertices = {TKEL_D3D_Vertex{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.min, c.min},
                     TKEL_D3D_Vertex{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.max, c.max}};
    mesh.Adjust({false, {}, {0, 0, 1}});
    EXPECT_FLOAT_EQ(mesh.Vertices[0].u2, c.min - c.offset) << c.min << ".." << c.max;
    EXPECT_FLOAT_EQ(mesh.Vertices[1].v2, c.max - c.offset) << c.min << ".." << c.max;
    EXPECT_EQ(mesh.Vertices[0].u0, 0.0f);  // other stages keep theirs
  }
}

// A model flat along an axis a planar mode divides by: 0 there, never an infinite value.
TEST(XMesh, AFlatModelGetsFiniteCoordinates) {
  TKEL_XMesh mesh = XMeshFixture();
  for (TKEL_D3D_Vertex& v : mesh.Vertices) v.z = 0;
  mesh.Adjust({true, {2, 3, 0}, {}});
  for (const TKEL_D3D_Vertex& v : mesh.Vertices) {
    EXPECT_FLOAT_EQ(v.v0, 1.0f);
    EXPECT_FLOAT_EQ(v.v1, 1.0f);
    EXPECT_TRUE(std::isfinite(v.u0) && std::isfinite(v.u1));
  }
}

TEST(XMesh, MaterialTexturesAreFoundInTheirOrder) {
  TTempEnvironment env;
  const fs::path prog = env.Dir("prog"), models = env.Root() / "Models";
  fs::create_directories(models / "Sub");
  fs::create_directories(prog / "Sub");
  const std::string model = (models / "two_quads.x").string();
  fs::copy_file(kXMeshFixture, model);
  WriteAll(models / "checker.PNG", "beside");
  WriteAll(models / "Sub" / "tex.png", "beside, sub");
  WriteAll(prog / "Both.png", "program");
  WriteAll(models / "Both.png", "beside");
  WriteAll(env.Root() / "Up.png", "above the program");
  WriteAll(models / "Up.png", "beside");
  WriteAll(env.Dir("tmp") / "Abs.png", "absolute");
  struct TCase {
    std::string name;
    std::string content;  // of the file found; empty: none
  };
  const TCase cases[] = {
      {"Checker.png", "beside"},            // case as on disk
      {"Sub\\TEX.png", "beside, sub"},      // backslashes
      {"Both.png", "program"},              // the bare name first, in the program's folder
      {"Up.png", "beside"},                 // the model's folder before "../"
      {"..\\Up.png", "above the program"},  // named so: in the program's folder
      {(env.Dir("tmp") / "Abs.png").string(), "absolute"},
      {(env.Dir("tmp") / "Checker.png").string(), ""},  // an absolute name is not looked for elsewhere
      {"Nowhere.png", ""},
  };
  for (const TCase& c : cases) {
    const std::string found = FindXMeshTextureFile(c.name, model);
    EXPECT_EQ(found.empty() ? "" : ReadAll(found), c.content) << c.name;
  }
  // Only above the program folder, the third try finds it; never where the program started.
  fs::remove(models / "Up.png");
  EXPECT_EQ(ReadAll(FindXMeshTextureFile("Up.png", model)), "above the program");
  const fs::path started = fs::current_path();
  fs::current_path(models);
  fs::remove(prog / "Both.png");
  fs::remove(models / "Both.png");
  WriteAll(models / "Cwd.png", "working folder");
  EXPECT_EQ(FindXMeshTextureFile("Cwd.png", "two_quads.x"), "");
  fs::current_path(started);
  // The model itself resolves like its textures.
  EXPECT_EQ(ResolveFileInProgramFolder("..\\MODELS\\Two_Quads.X"), model);
}

}  // namespace
