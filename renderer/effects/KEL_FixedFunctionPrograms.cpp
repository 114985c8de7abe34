/*
 * Reproduces Direct3D's fixed-function pipeline in OpenGL: it writes GLSL for a vertex and a
 * fragment stage and feeds the linked program from a state struct. The list of vertex outputs ties
 * the stages together, since the fragment text declares its inputs from it. That text is either
 * general, reading the stage codes from uniforms, or made for one key with the codes written in.
 * Locate runs once the program is linked and current; Apply then sends what differs from the state
 * it sent last.
 */
#include "renderer/effects/KEL_FixedFunctionPrograms.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

// Lighting is worked out in view space, where the eye is at the origin, so lights are moved there
// with ffView. Type 0 is an unused light, 3 a directional one, 2 a spot, and other values act as
// point lights. A light farther away than its range is skipped entirely, its ambient part
// included. Attenuation is 1 / (a0 + a1 d + a2 d d): with 0, 1, 0 and d = 4 the factor is 0.25.
// With lighting off the diffuse colour is plain white and the specular one black.
std::string FixedFunctionVertexProgram() {
  // ffTexCoordIndex packs two numbers: 0x20001 is set 1 with generator 2, and the generator wins,
  // so the view position is used. Coordinates enter as (u, v, 1, 0), so a 2D offset comes from the
  // third row of the Direct3D matrix. The last lines turn Direct3D clip space into OpenGL's: y is
  // flipped, and depth 0..w becomes -w..w, so z = 0 gives -w and z = w stays w. Fog uses the view
  // position and is not touched by this.
  return R"(#version 330
layout(location = 0) in vec3 a_POSITION0;
layout(location = 1) in vec3 a_NORMAL0;
layout(location = 2) in vec2 a_TEXCOORD0;
layout(location = 3) in vec2 a_TEXCOORD1;
layout(location = 4) in vec2 a_TEXCOORD2;
// The matrices arrive as Direct3D keeps them, so M * v here reads v x M there.
uniform mat4 ffWorld, ffView, ffProjection;
uniform mat4 ffTexTransform[3];
uniform int ffTexTransformFlags[3], ffTexCoordIndex[3];
uniform bool ffLighting, ffSpecularEnable, ffRangeFog;
uniform vec4 ffMatAmbient, ffMatDiffuse, ffMatSpecular, ffMatEmissive, ffGlobalAmbient;
uniform float ffMatPower;
uniform int ffLightType[8];
uniform vec4 ffLightDiffuse[8], ffLightSpecular[8], ffLightAmbient[8];
uniform vec3 ffLightPosition[8], ffLightDirection[8];
uniform vec4 ffLightRangeAttenuation[8];  // range, attenuation 0, 1, 2
uniform vec3 ffLightSpot[8];              // falloff, cos(theta / 2), cos(phi / 2)
uniform int ffFogMode;
uniform float ffFogStart, ffFogEnd, ffFogDensity;
)" + std::string(kTileLayerDeclarations) + R"(out vec4 v_COLOR0;
out vec4 v_COLOR1;
out vec2 v_TEXCOORD0;
out vec2 v_TEXCOORD1;
out vec2 v_TEXCOORD2;
out float v_FOG0;

vec2 StageCoord(int s, vec3 P, vec3 N, vec3 V) {
  int index = ffTexCoordIndex[s];
  int set = index & 0xFFFF, gen = index >> 16;
  vec4 c = vec4(set == 1 ? a_TEXCOORD1 : set == 2 ? a_TEXCOORD2 : a_TEXCOORD0, 1.0, 0.0);
  if (gen == 1) c = vec4(N, 1.0);
  else if (gen == 2) c = vec4(P, 1.0);
  else if (gen == 3) c = vec4(2.0 * dot(V, N) * N - V, 1.0);
  if (ffTexTransformFlags[s] != 0) c = ffTexTransform[s] * c;
  return c.xy;
}

void main() {
  vec4 world = ffWorld * vec4(a_POSITION0, 1.0);
  vec4 view = ffView * world;
  gl_Position = ffProjection * view;
  mat3 worldView = mat3(ffView * ffWorld);
  vec3 N = normalize(transpose(inverse(worldView)) * a_NORMAL0);
  vec3 P = view.xyz;
  vec3 V = -normalize(P);
  vec4 diffuse = vec4(1.0);
  vec4 specular = vec4(0.0);
  if (ffLighting) {
    vec3 ambient = ffGlobalAmbient.rgb, lit = vec3(0.0), shine = vec3(0.0);
    mat3 toView = mat3(ffView);
    for (int i = 0; i < 8; ++i) {
      if (ffLightType[i] == 0) continue;
      vec3 L;
      float factor = 1.0;
      if (ffLightType[i] == 3) {
        L = normalize(-(toView * ffLightDirection[i]));
      } else {
        vec3 toLight = (ffView * vec4(ffLightPosition[i], 1.0)).xyz - P;
        float d = length(toLight);
        if (d > ffLightRangeAttenuation[i].x) continue;
        L = toLight / max(d, 1e-20);
        vec3 a = ffLightRangeAttenuation[i].yzw;
        factor = 1.0 / (a.x + a.y * d + a.z * d * d);
        if (ffLightType[i] == 2) {
          float rho = dot(normalize(-(toView * ffLightDirection[i])), L);
          vec3 spot = ffLightSpot[i];
          factor *= rho > spot.y ? 1.0 : rho <= spot.z ? 0.0 : pow((rho - spot.z) / (spot.y - spot.z), spot.x);
        }
      }
      ambient += factor * ffLightAmbient[i].rgb;
      float nl = max(dot(N, L), 0.0);
      lit += factor * nl * ffLightDiffuse[i].rgb;
      if (ffSpecularEnable && nl > 0.0)
        shine += factor * ffLightSpecular[i].rgb * pow(max(dot(N, normalize(V + L)), 0.0), ffMatPower);
    }
    diffuse = vec4(ffMatEmissive.rgb + ffMatAmbient.rgb * ambient + ffMatDiffuse.rgb * lit, ffMatDiffuse.a);
    specular = vec4(ffMatSpecular.rgb * shine, 0.0);
  }
  v_COLOR0 = clamp(diffuse, 0.0, 1.0);
  v_COLOR1 = clamp(specular, 0.0, 1.0);
  v_TEXCOORD0 = StageCoord(0, P, N, V);
  v_TEXCOORD1 = StageCoord(1, P, N, V);
  v_TEXCOORD2 = StageCoord(2, P, N, V);
  float d = ffRangeFog ? length(P) : P.z;
  v_FOG0 = ffFogMode == 1 ? 1.0 / exp(d * ffFogDensity)
         : ffFogMode == 2 ? 1.0 / exp((d * ffFogDensity) * (d * ffFogDensity))
         : ffFogMode == 3 ? clamp((ffFogEnd - d) / (ffFogEnd - ffFogStart), 0.0, 1.0) : 1.0;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
)" + std::string(kTileLayerStatement) + R"(}
)";
}

// Must list the same types and names as the out declarations in FixedFunctionVertexProgram. The
// fragment text is built from this list, and a type that differs between the stages makes linking
// fail.
std::vector<std::pair<std::string, std::string>> FixedFunctionVertexOutputs() {
  return {{"vec4", "v_COLOR0"},    {"vec4", "v_COLOR1"},    {"vec2", "v_TEXCOORD0"},
          {"vec2", "v_TEXCOORD1"}, {"vec2", "v_TEXCOORD2"}, {"float", "v_FOG0"},
          {"int", kTileLayerOutput}};
}

// The declarations and the statement below spell this name out as well, so a rename has to change
// all three.
const char* const kTileLayerOutput = "v_TILELAYER";
// Triangle k of a draw from the stream's vertex TileBaseVertex on is triangle
// TileFirstTriangle + k of its grid, on the layer of its tile: worked out once a vertex,
// where the divisions cost nothing, and handed on flat.
const char* const kTileLayerDeclarations =
    "uniform int ffTileBaseVertex, ffTileFirstTriangle, ffTileTriangles;\n"
    "flat out int v_TILELAYER;\n";
// With base vertex 12, first triangle 8 and 2 triangles a tile, vertex 15 gives (3 / 3 + 8) / 2 =
// layer 4. Dividing by 3 takes three consecutive vertex numbers for each triangle; its corners
// then agree on the layer, whichever of them supplies the flat value. max keeps an unset triangle
// count of 0 from dividing by zero.
const char* const kTileLayerStatement =
    "    v_TILELAYER = ((gl_VertexID - ffTileBaseVertex) / 3 + ffTileFirstTriangle) / max(ffTileTriangles, 1);\n";

namespace {

// The alpha test's comparison of the 8-bit alpha a with the reference r, by Direct3D
// comparison (1 NEVER .. 8 ALWAYS; others pass).
std::string AlphaComparison(int func) {
  // Func 5 picks entry 4, "a > r". The texts refer to a and r by name, so the shader code they are
  // put into has to declare both first, as the two forms of the fragment program do.
  static const char* const kTests[] = {"false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r", "true"};
  return func >= 1 && func <= 8 ? kTests[func - 1] : "true";
}

// The key holds three blocks of this many codes, one for each stage, followed by four codes for
// the whole state at 3 * kKeyStageCodes.
constexpr int kKeyStageCodes = kFixedFunctionKeyStageCodes;

}  // namespace

// Reduces a state to the codes that shape the fragment text. Settings without effect keep the
// key's default values, so states that differ only in those share one key and one program. Values
// such as the alpha reference, fog colour and texture factor stay uniforms and are left out. The
// slot numbers are read back by FixedFunctionFragmentProgram, so both must change together.
TKEL_FixedFunctionFragmentKey FixedFunctionFragmentKeyOf(const TKEL_FixedFunctionState& st) {
  TKEL_FixedFunctionFragmentKey key;
  for (int s = 0; s < 3; ++s) {
    const TKEL_FixedFunctionStage& g = st.Stages[s];
    if (g.ColorOp == 0) break;  // this stage and those after it take no part
    int* c = &key.Codes[static_cast<size_t>(s * kKeyStageCodes)];
    c[0] = g.ColorOp;
    // Set before the bump check, because a bump stage still samples its texture.
    c[1] = st.TextureSet[s] ? 1 : 0;
    if (g.ColorOp == 21 || g.ColorOp == 22) continue;  // the bump stages read no arguments
    c[2] = g.ColorArg1, c[3] = g.ColorMod1, c[4] = g.ColorArg2, c[5] = g.ColorMod2;
    c[6] = g.AlphaOp;
    // Alpha operation 0 passes the current alpha on, so its arguments would only split equal
    // programs over several keys.
    if (g.AlphaOp != 0) c[7] = g.AlphaArg1, c[8] = g.AlphaMod1, c[9] = g.AlphaArg2, c[10] = g.AlphaMod2;
  }
  int* f = &key.Codes[3 * kKeyStageCodes];
  // 0 stands for no test. An enabled test with function 0 lands there too, which agrees with
  // AlphaComparison letting unknown functions pass.
  f[0] = st.AlphaTestEnable ? st.AlphaFunc : 0;
  f[1] = st.FogEnable ? 1 : 0;
  f[2] = st.SpecularEnable ? 1 : 0;
  // Layers matter only when stage 0 is active and samples a texture; otherwise the flag would give
  // a second key for the same text.
  f[3] = st.Stage0Layers && key.Codes[0] != 0 && key.Codes[1] != 0 ? 1 : 0;
  return key;
}

// Builds the text in two parts: a common head with inputs, uniforms and helper functions, then a
// main. Without a key, main loops over the stages and branches on uniforms, so one program serves
// every state. With a key, the loop is unrolled here. Both forms must compute the same result, so
// a change to one main belongs in the other too.
std::string FixedFunctionFragmentProgram(const std::vector<std::pair<std::string, std::string>>& vertexOutputs,
                                         const TKEL_FixedFunctionFragmentKey* key) {
  std::string s = "#version 330\n";
  std::set<std::string> have;
  for (const auto& [type, name] : vertexOutputs) {
    // GLSL demands flat on integer fragment inputs; the tile layer is the int among the
    // fixed-function outputs.
    s += (type == "int" ? "flat in " : "in ") + type + " " + name + ";\n";
    have.insert(name);
  }
  // An output the vertex stage does not write is replaced by a constant, so the rest of the text
  // can use the IN_ names without caring which vertex stage it is linked with.
  auto input = [&](const std::string& name, const std::string& swizzle, const std::string& fallback) {
    return have.count(name) ? "vec4(" + name + ")" + swizzle : fallback;
  };
  // A one-component output has no .xy, so a float v_TEXCOORD1 becomes vec2(v_TEXCOORD1, 0.0),
  // while wider types are cut to their first two components.
  auto coord = [&](int i) {
    const std::string name = "v_TEXCOORD" + std::to_string(i);
    if (!have.count(name)) return std::string("vec2(0.0)");
    for (const auto& [type, n] : vertexOutputs)
      if (n == name) return type == "float" ? "vec2(" + name + ", 0.0)" : name + ".xy";
    return std::string("vec2(0.0)");
  };
  // The fallbacks are neutral: white diffuse, black specular, layer 0, and fog factor 1, which
  // leaves the colour unfogged.
  s += "#define IN_DIFFUSE " + input("v_COLOR0", "", "vec4(1.0)") + "\n";
  s += "#define IN_SPECULAR " + input("v_COLOR1", "", "vec4(0.0)") + "\n";
  s += "#define IN_TILELAYER " + (have.count(kTileLayerOutput) ? std::string(kTileLayerOutput) : std::string("0")) + "\n";
  s += "#define IN_FOG " + (have.count("v_FOG0") ? std::string("v_FOG0") : std::string("1.0")) + "\n";
  for (int i = 0; i < 3; ++i) s += "#define IN_COORD" + std::to_string(i) + " " + coord(i) + "\n";
  s += R"(
uniform sampler2D ffStage0, ffStage1, ffStage2;
uniform sampler2DArray ffStage0Layers;
uniform bool ffStage0Layered;
uniform int ffColorOp[3], ffColorArg1[3], ffColorArg2[3], ffColorMod1[3], ffColorMod2[3];
uniform int ffAlphaOp[3], ffAlphaArg1[3], ffAlphaArg2[3], ffAlphaMod1[3], ffAlphaMod2[3];
uniform bool ffTexSet[3];
uniform vec4 ffTextureFactor;
uniform vec4 ffBumpEnvMat;
uniform float ffBumpEnvLScale, ffBumpEnvLOffset;
uniform bool ffAlphaTestEnable, ffFogEnable, ffSpecularEnable;
uniform int ffAlphaFunc;
uniform float ffAlphaRef;
uniform vec4 ffFogColor;
layout(location = 0) out vec4 fragColor;

vec4 Arg(int base, int modifier, vec4 diffuse, vec4 current, vec4 tex) {
  vec4 v = base == 0 ? diffuse : base == 1 ? current : base == 2 ? tex : ffTextureFactor;
  if (modifier == 2 || modifier == 3) v = v.aaaa;
  if (modifier == 1 || modifier == 3) v = vec4(1.0) - v;
  return v;
}

// One operation on two arguments; alphas are those the blend operations read.
vec4 Op(int op, vec4 a1, vec4 a2, float diffuseA, float texA, float currentA) {
  if (op == 1) return a1;
  if (op == 2) return a2;
  if (op == 3) return a1 * a2;
  if (op == 4) return 2.0 * a1 * a2;
  if (op == 5) return 4.0 * a1 * a2;
  if (op == 6) return a1 + a2;
  if (op == 7) return a1 + a2 - 0.5;
  if (op == 8) return 2.0 * (a1 + a2 - 0.5);
  if (op == 9) return a1 - a2;
  if (op == 10) return a1 + a2 - a1 * a2;
  if (op == 11) return mix(a2, a1, diffuseA);
  if (op == 12) return mix(a2, a1, texA);
  if (op == 13) return mix(a2, a1, ffTextureFactor.a);
  if (op == 14) return a1 + a2 * (1.0 - texA);
  if (op == 15) return mix(a2, a1, currentA);
  if (op == 16) return a1;
  if (op == 17) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
  if (op == 18) return vec4(a1.rgb * a2.rgb + a1.a, a1.a * a2.a);
  if (op == 19) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
  if (op == 20) return vec4((1.0 - a1.rgb) * a2.rgb + a1.a, a1.a * a2.a);
  if (op == 23) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
  return a1;
}

// The bump stages perturb the next stage's coordinates; the colour goes on unchanged.
vec2 Bump(vec4 tex) {
  return vec2(ffBumpEnvMat.x * tex.r + ffBumpEnvMat.z * tex.g, ffBumpEnvMat.y * tex.r + ffBumpEnvMat.w * tex.g);
}
float Luminance(vec4 tex) { return clamp(tex.b * ffBumpEnvLScale + ffBumpEnvLOffset, 0.0, 1.0); }

vec4 Stage0Layer(vec2 uv) { return texture(ffStage0Layers, vec3(uv, float(IN_TILELAYER))); }
)";
  if (!key) {
    // Built from 8 down to 1, so that the finished chain tests function 1 first: ffAlphaFunc == 1
    // ? (false) : ffAlphaFunc == 2 ? (a < r) and so on, ending in true for values outside 1 to 8.
    std::string alphaTest = "true";
    for (int f = 8; f >= 1; --f)
      alphaTest = "ffAlphaFunc == " + std::to_string(f) + " ? (" + AlphaComparison(f) + ") : " + alphaTest;
    // coords is an array because the loop picks a coordinate by stage number. The samplers are
    // chosen by comparisons instead, since GLSL 3.30 allows only constant indices into sampler
    // arrays.
    s += R"(
void main() {
  vec4 diffuse = IN_DIFFUSE;
  vec4 current = diffuse;
  vec2 coords[3] = vec2[3](IN_COORD0, IN_COORD1, IN_COORD2);
  vec2 bump = vec2(0.0);
  float luminance = 1.0;
  for (int s = 0; s < 3; ++s) {
    if (ffColorOp[s] == 0) break;
    vec2 uv = coords[s] + bump;
    vec4 tex = vec4(1.0);
    if (ffTexSet[s])
      tex = s == 0 ? (ffStage0Layered ? Stage0Layer(uv) : texture(ffStage0, uv)) : s == 1 ? texture(ffStage1, uv)
                                                                                   : texture(ffStage2, uv);
    tex.rgb *= luminance;
    bump = vec2(0.0);
    luminance = 1.0;
    if (ffColorOp[s] == 21 || ffColorOp[s] == 22) {
      bump = Bump(tex);
      if (ffColorOp[s] == 22) luminance = Luminance(tex);
      continue;
    }
    vec4 c1 = Arg(ffColorArg1[s], ffColorMod1[s], diffuse, current, tex);
    vec4 c2 = Arg(ffColorArg2[s], ffColorMod2[s], diffuse, current, tex);
    vec4 rgb = Op(ffColorOp[s], c1, c2, diffuse.a, tex.a, current.a);
    float alpha = current.a;
    if (ffAlphaOp[s] != 0) {
      vec4 x1 = Arg(ffAlphaArg1[s], ffAlphaMod1[s], diffuse, current, tex);
      vec4 x2 = Arg(ffAlphaArg2[s], ffAlphaMod2[s], diffuse, current, tex);
      alpha = Op(ffAlphaOp[s], x1.aaaa, x2.aaaa, diffuse.a, tex.a, current.a).a;
    }
    current = clamp(vec4(rgb.rgb, alpha), 0.0, 1.0);
  }
  if (ffSpecularEnable) current.rgb = clamp(current.rgb + IN_SPECULAR.rgb, 0.0, 1.0);
  if (ffAlphaTestEnable) {
    float a = floor(current.a * 255.0 + 0.5), r = floor(ffAlphaRef * 255.0 + 0.5);
    bool pass = )" + alphaTest + R"(;
    if (!pass) discard;
  }
  if (ffFogEnable) current.rgb = mix(ffFogColor.rgb, current.rgb, clamp(IN_FOG, 0.0, 1.0));
  fragColor = current;
}
)";
    return s;
  }
  // The same steps with the state's codes written in: the shader compiler leaves out every
  // operation, argument and stage the state does not use.
  auto n = [](int v) { return std::to_string(v); };
  s += "\nvoid main() {\n  vec4 diffuse = IN_DIFFUSE;\n  vec4 current = diffuse;\n  vec2 bump = vec2(0.0);\n"
       "  float luminance = 1.0;\n";
  for (int st = 0; st < 3; ++st) {
    const int* c = &key->Codes[static_cast<size_t>(st * kKeyStageCodes)];
    // As in the general loop, the first stage with colour operation 0 ends the cascade. If that is
    // stage 0, the diffuse colour goes straight to the steps after the stages.
    if (c[0] == 0) break;
    // The braces give each stage its own scope, so uv, tex, rgb and alpha can be declared again;
    // current, bump and luminance live outside and carry results on. The bump offset added here
    // was left by the stage before.
    s += "  {\n    vec2 uv = IN_COORD" + n(st) + " + bump;\n";
    const bool layers = st == 0 && key->Codes[3 * kKeyStageCodes + 3];
    // A stage without a texture reads opaque white, so multiplying by it changes nothing.
    s += !c[1]    ? std::string("    vec4 tex = vec4(1.0);\n")
         : layers ? std::string("    vec4 tex = Stage0Layer(uv);\n")
                  : "    vec4 tex = texture(ffStage" + n(st) + ", uv);\n";
    // The order matters: the previous stage's luminance is used first, then both values are reset,
    // so that a bump stage affects just the stage right after it.
    s += "    tex.rgb *= luminance;\n    bump = vec2(0.0);\n    luminance = 1.0;\n";
    if (c[0] == 21 || c[0] == 22) {
      s += "    bump = Bump(tex);\n";
      if (c[0] == 22) s += "    luminance = Luminance(tex);\n";
      s += "  }\n";
      // current is left alone, so the next stage sees the colour from before the bump stage.
      continue;
    }
    auto arg = [&](int base, int modifier) {
      return "Arg(" + n(base) + ", " + n(modifier) + ", diffuse, current, tex)";
    };
    // Codes 4, 2, 0, 1, 0 write Op(4, Arg(2, 0, ...), Arg(1, 0, ...), ...), which is twice the
    // texture times the current colour. All of Op's branches on the constant 4 can then be folded
    // away.
    s += "    vec4 rgb = Op(" + n(c[0]) + ", " + arg(c[2], c[3]) + ", " + arg(c[4], c[5]) +
         ", diffuse.a, tex.a, current.a);\n    float alpha = current.a;\n";
    // Spreading each argument's alpha over four channels lets the same Op work on alpha, including
    // operations that mix channels. This line still reads the old current, which is replaced only
    // after both parts are known.
    if (c[6] != 0)
      s += "    alpha = Op(" + n(c[6]) + ", " + arg(c[7], c[8]) + ".aaaa, " + arg(c[9], c[10]) +
           ".aaaa, diffuse.a, tex.a, current.a).a;\n";
    // Each stage's result is limited before the next one reads it: 2 * 0.8 * 0.9 = 1.44 goes on as
    // 1.0.
    s += "    current = clamp(vec4(rgb.rgb, alpha), 0.0, 1.0);\n  }\n";
  }
  const int* f = &key->Codes[3 * kKeyStageCodes];
  // Specular comes after all stages and before fog, so highlights fade into the fog as well. Alpha
  // is untouched, so the alpha test does not depend on it.
  if (f[2]) s += "  current.rgb = clamp(current.rgb + IN_SPECULAR.rgb, 0.0, 1.0);\n";
  // Both sides are rounded to whole 8-bit steps, so equality tests work: alpha 0.5 gives
  // floor(127.5 + 0.5) = 128 and matches a reference of 128 / 255.
  if (f[0])
    s += "  float a = floor(current.a * 255.0 + 0.5), r = floor(ffAlphaRef * 255.0 + 0.5);\n  if (!(" +
         AlphaComparison(f[0]) + ")) discard;\n";
  // Factor 1 keeps the colour and 0 gives pure fog colour; alpha stays as it was.
  if (f[1]) s += "  current.rgb = mix(ffFogColor.rgb, current.rgb, clamp(IN_FOG, 0.0, 1.0));\n";
  s += "  fragColor = current;\n}\n";
  return s;
}

namespace {

// Compares bytes, which also works for whole arrays, where == would compare addresses. A float
// going from 0.0 to -0.0 counts as a change and costs one needless upload; a NaN with the same
// bits does not count as one.
template <class T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void TKEL_FixedFunctionUniforms::Locate(unsigned program) {
  program_ = program;
  // A new program holds none of the values sent to the old one, so the next Apply must send
  // everything.
  sent_ = false;
  // A uniform the compiler dropped gives -1, and glUniform calls ignore that location. One table
  // of locations therefore fits both the general program and those made for a key, which do not
  // use the stage codes.
  auto loc = [program](const std::string& name) { return glGetUniformLocation(program, name.c_str()); };
  l_.World = loc("ffWorld");
  l_.View = loc("ffView");
  l_.Projection = loc("ffProjection");
  // Each matrix gets its own location because Apply sends them one by one; the other arrays are
  // located by name and sent whole.
  for (int s = 0; s < 3; ++s) l_.TexTransform[s] = loc("ffTexTransform[" + std::to_string(s) + "]");
  l_.TexTransformFlags = loc("ffTexTransformFlags");
  l_.TexCoordIndex = loc("ffTexCoordIndex");
  l_.Lighting = loc("ffLighting");
  l_.RangeFog = loc("ffRangeFog");
  l_.MatAmbient = loc("ffMatAmbient");
  l_.MatDiffuse = loc("ffMatDiffuse");
  l_.MatSpecular = loc("ffMatSpecular");
  l_.MatEmissive = loc("ffMatEmissive");
  l_.GlobalAmbient = loc("ffGlobalAmbient");
  l_.MatPower = loc("ffMatPower");
  // Apply addresses these by position, so the order here must match its uploads from l_.Lights[0]
  // to l_.Lights[7].
  static const char* const kLights[8] = {"ffLightType",      "ffLightDiffuse",   "ffLightSpecular",
                                         "ffLightAmbient",   "ffLightPosition",  "ffLightDirection",
                                         "ffLightRangeAttenuation", "ffLightSpot"};
  for (int k = 0; k < 8; ++k) l_.Lights[k] = loc(kLights[k]);
  l_.FogMode = loc("ffFogMode");
  l_.FogStart = loc("ffFogStart");
  l_.FogEnd = loc("ffFogEnd");
  l_.FogDensity = loc("ffFogDensity");
  // The same order as the row array in Apply; a swap in one of them would send codes to the wrong
  // uniform.
  static const char* const kStages[10] = {"ffColorOp", "ffColorArg1", "ffColorArg2", "ffColorMod1", "ffColorMod2",
                                          "ffAlphaOp", "ffAlphaArg1", "ffAlphaArg2", "ffAlphaMod1", "ffAlphaMod2"};
  for (int k = 0; k < 10; ++k) l_.Stages[k] = loc(kStages[k]);
  l_.TexSet = loc("ffTexSet");
  l_.TextureFactor = loc("ffTextureFactor");
  l_.BumpEnvMat = loc("ffBumpEnvMat");
  l_.BumpEnvLScale = loc("ffBumpEnvLScale");
  l_.BumpEnvLOffset = loc("ffBumpEnvLOffset");
  l_.AlphaTestEnable = loc("ffAlphaTestEnable");
  l_.AlphaFunc = loc("ffAlphaFunc");
  l_.AlphaRef = loc("ffAlphaRef");
  l_.FogEnable = loc("ffFogEnable");
  l_.FogColor = loc("ffFogColor");
  l_.SpecularEnable = loc("ffSpecularEnable");
  l_.Stage0Layers = loc("ffStage0Layered");
  l_.TileBaseVertex = loc("ffTileBaseVertex");
  l_.TileFirstTriangle = loc("ffTileFirstTriangle");
  l_.TileTriangles = loc("ffTileTriangles");
  // The samplers stay on their units; the program must be current.
  for (int s = 0; s < 3; ++s) glUniform1i(loc("ffStage" + std::to_string(s)), s);
  // Samplers of different types may not use the same unit in a draw. Left unset, this one would
  // point to unit 0, which ffStage0 occupies.
  glUniform1i(loc("ffStage0Layers"), kFixedFunctionLayersUnit);
}

// Sends the uniforms whose value differs from the last state sent. The glUniform calls write to
// the current program, so the one given to Locate must be in use. Setting these uniforms elsewhere
// would make the remembered state wrong and later changes could be skipped.
void TKEL_FixedFunctionUniforms::Apply(const TKEL_FixedFunctionState& st) {
  if (!program_) return;
  const TKEL_FixedFunctionState& was = last_;
  // Before the first send last_ says nothing about the program, so every comparison counts as
  // changed.
  const bool all = !sent_;
  auto changed = [all](const auto& now, const auto& before) { return all || !Same(now, before); };
  using S = TKEL_FixedFunctionState;
  // Serves the on/off settings too: GLSL bool uniforms accept glUniform1i, with 0 as false.
  auto Int = [&](auto member, int location) {
    if (changed(st.*member, was.*member)) glUniform1i(location, st.*member);
  };
  auto Float = [&](auto member, int location) {
    if (changed(st.*member, was.*member)) glUniform1f(location, st.*member);
  };
  auto Vec4 = [&](auto member, int location) {
    if (changed(st.*member, was.*member)) glUniform4fv(location, 1, st.*member);
  };
  // The floats go over untransposed. OpenGL then takes Direct3D's rows as columns, which is why
  // the shader can write M * v.
  auto Matrix = [&](auto member, int location) {
    if (changed(st.*member, was.*member)) glUniformMatrix4fv(location, 1, GL_FALSE, st.*member);
  };
  Matrix(&S::World, l_.World);
  Matrix(&S::View, l_.View);
  Matrix(&S::Projection, l_.Projection);
  for (int s = 0; s < 3; ++s)
    if (changed(st.TexTransform[s], was.TexTransform[s]))
      glUniformMatrix4fv(l_.TexTransform[s], 1, GL_FALSE, st.TexTransform[s]);
  if (changed(st.TexTransformFlags, was.TexTransformFlags)) glUniform1iv(l_.TexTransformFlags, 3, st.TexTransformFlags);
  if (changed(st.TexCoordIndex, was.TexCoordIndex)) glUniform1iv(l_.TexCoordIndex, 3, st.TexCoordIndex);
  Int(&S::Lighting, l_.Lighting);
  Int(&S::RangeFogEnable, l_.RangeFog);
  Vec4(&S::MaterialAmbient, l_.MatAmbient);
  Vec4(&S::MaterialDiffuse, l_.MatDiffuse);
  Vec4(&S::MaterialSpecular, l_.MatSpecular);
  Vec4(&S::MaterialEmissive, l_.MatEmissive);
  Vec4(&S::GlobalAmbient, l_.GlobalAmbient);
  Float(&S::MaterialPower, l_.MatPower);
  // A change in any light resends all eight, repacked from one struct for each light into one
  // array for each property, as the shader declares them.
  if (changed(st.Lights, was.Lights)) {
    int types[8];
    // 32 is eight lights of four floats and 24 eight of three. The vec3 arrays are packed without
    // padding, as glUniform3fv reads them.
    float diffuse[32], specular[32], ambient[32], position[24], direction[24], range[32], spot[24];
    for (int i = 0; i < 8; ++i) {
      const TKEL_FixedFunctionLight& l = st.Lights[i];
      types[i] = l.Type;
      for (int k = 0; k < 4; ++k) {
        diffuse[i * 4 + k] = l.Diffuse[k];
        specular[i * 4 + k] = l.Specular[k];
        ambient[i * 4 + k] = l.Ambient[k];
      }
      for (int k = 0; k < 3; ++k) {
        position[i * 3 + k] = l.Position[k];
        direction[i * 3 + k] = l.Direction[k];
      }
      // The shader takes the range from x and the three attenuation factors from yzw.
      const float range4[4] = {l.Range, l.Attenuation0, l.Attenuation1, l.Attenuation2};
      for (int k = 0; k < 4; ++k) range[i * 4 + k] = range4[k];
      spot[i * 3] = l.Falloff;
      // The shader compares cosines, so the half angles are converted here once a change rather
      // than for each vertex. A full angle of pi / 2 radians gives cos(pi / 4), about 0.707; wider
      // cones give smaller values.
      spot[i * 3 + 1] = std::cos(l.Theta / 2);
      spot[i * 3 + 2] = std::cos(l.Phi / 2);
    }
    glUniform1iv(l_.Lights[0], 8, types);
    glUniform4fv(l_.Lights[1], 8, diffuse);
    glUniform4fv(l_.Lights[2], 8, specular);
    glUniform4fv(l_.Lights[3], 8, ambient);
    glUniform3fv(l_.Lights[4], 8, position);
    glUniform3fv(l_.Lights[5], 8, direction);
    glUniform4fv(l_.Lights[6], 8, range);
    glUniform3fv(l_.Lights[7], 8, spot);
  }
  Int(&S::FogMode, l_.FogMode);
  Float(&S::FogStart, l_.FogStart);
  Float(&S::FogEnd, l_.FogEnd);
  Float(&S::FogDensity, l_.FogDensity);
  if (changed(st.Stages, was.Stages)) {
    // Turns the table round: the state keeps ten codes for each stage, the shader three stages for
    // each code. v[1][2] is the first colour argument of stage 2 and arrives as ffColorArg1[2].
    int v[10][3];
    for (int s = 0; s < 3; ++s) {
      const TKEL_FixedFunctionStage& g = st.Stages[s];
      const int row[10] = {g.ColorOp, g.ColorArg1, g.ColorArg2, g.ColorMod1, g.ColorMod2,
                           g.AlphaOp, g.AlphaArg1, g.AlphaArg2, g.AlphaMod1, g.AlphaMod2};
      for (int k = 0; k < 10; ++k) v[k][s] = row[k];
    }
    for (int k = 0; k < 10; ++k) glUniform1iv(l_.Stages[k], 3, v[k]);
  }
  if (changed(st.TextureSet, was.TextureSet)) {
    // Copied to ints because glUniform1iv reads an array of them.
    const int texSet[3] = {st.TextureSet[0], st.TextureSet[1], st.TextureSet[2]};
    glUniform1iv(l_.TexSet, 3, texSet);
  }
  Vec4(&S::TextureFactor, l_.TextureFactor);
  Vec4(&S::BumpEnvMat, l_.BumpEnvMat);
  Float(&S::BumpEnvLScale, l_.BumpEnvLScale);
  Float(&S::BumpEnvLOffset, l_.BumpEnvLOffset);
  Int(&S::AlphaTestEnable, l_.AlphaTestEnable);
  Int(&S::AlphaFunc, l_.AlphaFunc);
  Float(&S::AlphaRef, l_.AlphaRef);
  Int(&S::FogEnable, l_.FogEnable);
  Vec4(&S::FogColor, l_.FogColor);
  Int(&S::SpecularEnable, l_.SpecularEnable);
  Int(&S::Stage0Layers, l_.Stage0Layers);
  // The tile numbers are plain uniforms outside the fragment key, so draws from different places
  // in a grid can share one program.
  Int(&S::TileBaseVertex, l_.TileBaseVertex);
  Int(&S::TileFirstTriangle, l_.TileFirstTriangle);
  Int(&S::TileTriangles, l_.TileTriangles);
  // Must come after all comparisons, since was refers to last_ itself. Copying the whole state is
  // right even for skipped fields, as their bytes were equal.
  last_ = st;
  sent_ = true;
}
