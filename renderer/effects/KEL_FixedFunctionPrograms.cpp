#include "renderer/effects/KEL_FixedFunctionPrograms.h"

#include <epoxy/gl.h>

#include <set>

std::string FixedFunctionVertexProgram() {
  return R"(#version 330
layout(location = 0) in vec3 a_POSITION0;
layout(location = 1) in vec3 a_NORMAL0;
layout(location = 2) in vec2 a_TEXCOORD0;
layout(location = 3) in vec2 a_TEXCOORD1;
layout(location = 4) in vec2 a_TEXCOORD2;
uniform mat4 ffWorld, ffView, ffProjection;
uniform vec4 ffMaterialDiffuse;
out vec4 v_COLOR0;
out vec4 v_COLOR1;
out vec2 v_TEXCOORD0;
out vec2 v_TEXCOORD1;
out vec2 v_TEXCOORD2;
out float v_FOG0;
void main() {
  // The matrices arrive as Direct3D keeps them, so the product reads v x M.
  gl_Position = ffProjection * (ffView * (ffWorld * vec4(a_POSITION0, 1.0)));
  v_COLOR0 = clamp(ffMaterialDiffuse, 0.0, 1.0);
  v_COLOR1 = vec4(0.0);
  v_TEXCOORD0 = a_TEXCOORD0;
  v_TEXCOORD1 = a_TEXCOORD1;
  v_TEXCOORD2 = a_TEXCOORD2;
  v_FOG0 = 1.0;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
}

std::vector<std::pair<std::string, std::string>> FixedFunctionVertexOutputs() {
  return {{"vec4", "v_COLOR0"},    {"vec4", "v_COLOR1"},    {"vec2", "v_TEXCOORD0"},
          {"vec2", "v_TEXCOORD1"}, {"vec2", "v_TEXCOORD2"}, {"float", "v_FOG0"}};
}

std::string FixedFunctionFragmentProgram(const std::vector<std::pair<std::string, std::string>>& vertexOutputs) {
  std::string s = "#version 330\n";
  std::set<std::string> have;
  for (const auto& [type, name] : vertexOutputs) {
    s += "in " + type + " " + name + ";\n";
    have.insert(name);
  }
  auto input = [&](const std::string& name, const std::string& swizzle, const std::string& fallback) {
    return have.count(name) ? "vec4(" + name + ")" + swizzle : fallback;
  };
  auto coord = [&](int i) {
    const std::string name = "v_TEXCOORD" + std::to_string(i);
    if (!have.count(name)) return std::string("vec2(0.0)");
    for (const auto& [type, n] : vertexOutputs)
      if (n == name) return type == "float" ? "vec2(" + name + ", 0.0)" : name + ".xy";
    return std::string("vec2(0.0)");
  };
  s += "#define IN_DIFFUSE " + input("v_COLOR0", "", "vec4(1.0)") + "\n";
  s += "#define IN_SPECULAR " + input("v_COLOR1", "", "vec4(0.0)") + "\n";
  s += "#define IN_FOG " + (have.count("v_FOG0") ? std::string("v_FOG0") : std::string("1.0")) + "\n";
  for (int i = 0; i < 3; ++i) s += "#define IN_COORD" + std::to_string(i) + " " + coord(i) + "\n";
  s += R"(
uniform sampler2D ffStage0, ffStage1, ffStage2;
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
    if (ffTexSet[s]) tex = s == 0 ? texture(ffStage0, uv) : s == 1 ? texture(ffStage1, uv) : texture(ffStage2, uv);
    tex.rgb *= luminance;
    bump = vec2(0.0);
    luminance = 1.0;
    if (ffColorOp[s] == 21 || ffColorOp[s] == 22) {
      // Perturbs the next stage's coordinates; the colour goes on unchanged.
      bump = vec2(ffBumpEnvMat.x * tex.r + ffBumpEnvMat.z * tex.g, ffBumpEnvMat.y * tex.r + ffBumpEnvMat.w * tex.g);
      if (ffColorOp[s] == 22) luminance = clamp(tex.b * ffBumpEnvLScale + ffBumpEnvLOffset, 0.0, 1.0);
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
    bool pass = ffAlphaFunc == 1 ? false : ffAlphaFunc == 2 ? a < r : ffAlphaFunc == 3 ? a == r :
                ffAlphaFunc == 4 ? a <= r : ffAlphaFunc == 5 ? a > r : ffAlphaFunc == 6 ? a != r :
                ffAlphaFunc == 7 ? a >= r : true;
    if (!pass) discard;
  }
  if (ffFogEnable) current.rgb = mix(ffFogColor.rgb, current.rgb, clamp(IN_FOG, 0.0, 1.0));
  fragColor = current;
}
)";
  return s;
}

void ApplyFixedFunctionState(unsigned program, const TKEL_FixedFunctionState& st) {
  auto loc = [program](const char* name) { return glGetUniformLocation(program, name); };
  glUniformMatrix4fv(loc("ffWorld"), 1, GL_FALSE, st.World);
  glUniformMatrix4fv(loc("ffView"), 1, GL_FALSE, st.View);
  glUniformMatrix4fv(loc("ffProjection"), 1, GL_FALSE, st.Projection);
  glUniform4fv(loc("ffMaterialDiffuse"), 1, st.MaterialDiffuse);
  int v[10][3];
  int texSet[3];
  for (int s = 0; s < 3; ++s) {
    const TKEL_FixedFunctionStage& g = st.Stages[s];
    const int row[10] = {g.ColorOp, g.ColorArg1, g.ColorArg2, g.ColorMod1, g.ColorMod2,
                         g.AlphaOp, g.AlphaArg1, g.AlphaArg2, g.AlphaMod1, g.AlphaMod2};
    for (int k = 0; k < 10; ++k) v[k][s] = row[k];
    texSet[s] = st.TextureSet[s] ? 1 : 0;
  }
  static const char* const kNames[10] = {"ffColorOp",   "ffColorArg1", "ffColorArg2", "ffColorMod1", "ffColorMod2",
                                         "ffAlphaOp",   "ffAlphaArg1", "ffAlphaArg2", "ffAlphaMod1", "ffAlphaMod2"};
  for (int k = 0; k < 10; ++k) glUniform1iv(loc(kNames[k]), 3, v[k]);
  glUniform1iv(loc("ffTexSet"), 3, texSet);
  glUniform1i(loc("ffStage0"), 0);
  glUniform1i(loc("ffStage1"), 1);
  glUniform1i(loc("ffStage2"), 2);
  glUniform4fv(loc("ffTextureFactor"), 1, st.TextureFactor);
  glUniform4fv(loc("ffBumpEnvMat"), 1, st.BumpEnvMat);
  glUniform1f(loc("ffBumpEnvLScale"), st.BumpEnvLScale);
  glUniform1f(loc("ffBumpEnvLOffset"), st.BumpEnvLOffset);
  glUniform1i(loc("ffAlphaTestEnable"), st.AlphaTestEnable);
  glUniform1i(loc("ffAlphaFunc"), st.AlphaFunc);
  glUniform1f(loc("ffAlphaRef"), st.AlphaRef);
  glUniform1i(loc("ffFogEnable"), st.FogEnable);
  glUniform4fv(loc("ffFogColor"), 1, st.FogColor);
  glUniform1i(loc("ffSpecularEnable"), st.SpecularEnable);
}
