#pragma once
// The fixed-function stages as GLSL 330 programs: a vertex program (transforms, texture
// transforms and generated coordinates, eight lights, material, vertex and range fog) and a fragment program (three texture stages with the 24
// operations, their arguments and modifiers, bump environment, alpha test, fog), driven
// by one state record that drawing fills. A pass without a pixel shader uses the fragment
// program; one without a vertex shader, the vertex program.
#include <array>
#include <compare>
#include <string>
#include <utility>
#include <vector>

// Codes as the drawing's tables give them: operation 0 DISABLE .. 23 DOTPRODUCT3 (the
// Direct3D order), argument base 0 DIFFUSE, 1 CURRENT, 2 TEXTURE, 3 TFACTOR, modifier 0
// none, 1 complement, 2 alpha replicate, 3 both.
// The unit of stage 0's array texture (units 0 to 2 are the stages', 3 the pass texture's).
inline constexpr int kFixedFunctionLayersUnit = 4;

struct TKEL_FixedFunctionStage {
  int ColorOp = 0, ColorArg1 = 2, ColorArg2 = 1, ColorMod1 = 0, ColorMod2 = 0;
  int AlphaOp = 0, AlphaArg1 = 2, AlphaArg2 = 1, AlphaMod1 = 0, AlphaMod2 = 0;
};

// One light as Direct3D describes it (world space; type 1 POINT, 2 SPOT, 3 DIRECTIONAL,
// 0 = off; Theta and Phi are the full cone angles in radians).
struct TKEL_FixedFunctionLight {
  int Type = 0;
  float Diffuse[4] = {1, 1, 1, 1};
  float Specular[4] = {0, 0, 0, 0};
  float Ambient[4] = {0, 0, 0, 0};
  float Position[3] = {0, 0, 0};
  float Direction[3] = {0, 0, 1};
  float Range = 1e18f, Falloff = 1, Attenuation0 = 1, Attenuation1 = 0, Attenuation2 = 0;
  float Theta = 0, Phi = 0;
};

struct TKEL_FixedFunctionState {
  // Row-vector matrices as Direct3D keeps them (v' = v x M), 16 floats row by row.
  float World[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float View[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float Projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Lighting and material (LIGHTING, AMBIENT, SPECULARENABLE, the material colours).
  bool Lighting = false;
  TKEL_FixedFunctionLight Lights[8];
  float GlobalAmbient[4] = {0, 0, 0, 0};
  float MaterialDiffuse[4] = {1, 1, 1, 1};
  float MaterialAmbient[4] = {0, 0, 0, 0};
  float MaterialSpecular[4] = {0, 0, 0, 0};
  float MaterialEmissive[4] = {0, 0, 0, 0};
  float MaterialPower = 0;
  bool SpecularEnable = false;
  // Texture coordinates per stage: TEXCOORDINDEX (set | generation 0x10000 normal,
  // 0x20000 position, 0x30000 reflection vector), TEXTURETRANSFORMFLAGS (0 or 2) and the
  // texture transform.
  int TexCoordIndex[3] = {0, 1, 2};
  int TexTransformFlags[3] = {0, 0, 0};
  float TexTransform[3][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  // Texture stages.
  TKEL_FixedFunctionStage Stages[3];
  bool TextureSet[3] = {false, false, false};
  // Stage 0 samples the array texture on unit kFixedFunctionLayersUnit: the triangle that
  // begins at the stream's vertex TileBaseVertex + 3 k is triangle TileFirstTriangle + k of
  // its grid, on layer (TileFirstTriangle + k) / TileTriangles. The tiles of a grid, one a
  // layer, go out in one draw.
  bool Stage0Layers = false;
  int TileBaseVertex = 0, TileFirstTriangle = 0, TileTriangles = 1;
  float TextureFactor[4] = {1, 1, 1, 1};
  float BumpEnvMat[4] = {0, 0, 0, 0};  // 00, 01, 10, 11
  float BumpEnvLScale = 1, BumpEnvLOffset = 0;
  bool AlphaTestEnable = false;
  int AlphaFunc = 8;  // Direct3D comparison 1 NEVER .. 8 ALWAYS
  float AlphaRef = 0;  // 0..1
  // Fog: FOGENABLE, FOGCOLOR, the vertex fog mode (1 EXP, 2 EXP2, 3 LINEAR), RANGEFOGENABLE.
  bool FogEnable = false;
  float FogColor[4] = {0, 0, 0, 0};
  int FogMode = 0;
  float FogStart = 0, FogEnd = 1, FogDensity = 1;
  bool RangeFogEnable = false;

  TKEL_FixedFunctionState() {
    Stages[0].ColorOp = 3;  // MODULATE (TEXTURE, CURRENT)
    Stages[0].AlphaOp = 1;  // SELECTARG1 (TEXTURE)
  }
};

// What every vertex program adds for stage 0's layers (the effects' too): the uniforms and
// the flat output (declarations), and the statement that ends its main.
extern const char* const kTileLayerOutput;
extern const char* const kTileLayerDeclarations;
extern const char* const kTileLayerStatement;

std::string FixedFunctionVertexProgram();
// The outputs of the vertex program, as (GLSL type, name).
std::vector<std::pair<std::string, std::string>> FixedFunctionVertexOutputs();

// What a fragment program made for one state has written in: each taking part stage's
// operations, arguments, modifiers and texture switch (up to the first disabled stage),
// the alpha test's comparison (0 off), the fog and specular switches and whether stage 0
// takes its texture from layers. The values the state gives them (texture factor,
// reference, fog colour, bump matrix, the layers' triangles) stay uniforms.
inline constexpr int kFixedFunctionKeyStageCodes = 11;  // codes a stage, then 4 for the rest
struct TKEL_FixedFunctionFragmentKey {
  std::array<int, 3 * kFixedFunctionKeyStageCodes + 4> Codes{};
  auto operator<=>(const TKEL_FixedFunctionFragmentKey&) const = default;
};
TKEL_FixedFunctionFragmentKey FixedFunctionFragmentKeyOf(const TKEL_FixedFunctionState& state);

// The fragment program for a vertex stage with the given outputs; inputs it lacks are
// taken as constants (diffuse white, specular and fog none, coordinates 0). Without a key
// it follows every state at run time; with one it draws the same for states of that key
// and does only their work.
std::string FixedFunctionFragmentProgram(const std::vector<std::pair<std::string, std::string>>& vertexOutputs,
                                         const TKEL_FixedFunctionFragmentKey* key = nullptr);

// The state's uniforms in one linked program of these programs: looked up once, and each
// upload sends only what differs from what the program holds.
class TKEL_FixedFunctionUniforms {
 public:
  // Takes the program's locations; the program must be current.
  void Locate(unsigned program);
  // Uploads into the current program, which must be the located one.
  void Apply(const TKEL_FixedFunctionState& state);

 private:
  struct TLocations {
    int World, View, Projection, TexTransform[3], TexTransformFlags, TexCoordIndex, Lighting, RangeFog;
    int MatAmbient, MatDiffuse, MatSpecular, MatEmissive, GlobalAmbient, MatPower;
    int Lights[8];  // type, diffuse, specular, ambient, position, direction, range, spot
    int FogMode, FogStart, FogEnd, FogDensity;
    int Stages[10];  // colour op, args, modifiers; alpha op, args, modifiers
    int TexSet, TextureFactor, BumpEnvMat, BumpEnvLScale, BumpEnvLOffset;
    int Stage0Layers, TileBaseVertex, TileFirstTriangle, TileTriangles;
    int AlphaTestEnable, AlphaFunc, AlphaRef, FogEnable, FogColor, SpecularEnable;
  };
  unsigned program_ = 0;
  bool sent_ = false;
  TLocations l_{};
  TKEL_FixedFunctionState last_;
};
