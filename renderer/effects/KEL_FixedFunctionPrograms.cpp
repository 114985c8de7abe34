#include "renderer/effects/KEL_FixedFunctionPrograms.h"

#include <epoxy/gl.h>

#include <cmath>
#include <set>
#include <string>

std::string FixedFunctionVertexProgram() {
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
out vec4 v_COLOR0;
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
  for (int s = 0; s < 3; ++s) {
    const std::string i = "[" + std::to_string(s) + "]";
    glUniformMatrix4fv(loc(("ffTexTransform" + i).c_str()), 1, GL_FALSE, st.TexTransform[s]);
  }
  glUniform1iv(loc("ffTexTransformFlags"), 3, st.TexTransformFlags);
  glUniform1iv(loc("ffTexCoordIndex"), 3, st.TexCoordIndex);
  glUniform1i(loc("ffLighting"), st.Lighting);
  glUniform1i(loc("ffRangeFog"), st.RangeFogEnable);
  glUniform4fv(loc("ffMatAmbient"), 1, st.MaterialAmbient);
  glUniform4fv(loc("ffMatDiffuse"), 1, st.MaterialDiffuse);
  glUniform4fv(loc("ffMatSpecular"), 1, st.MaterialSpecular);
  glUniform4fv(loc("ffMatEmissive"), 1, st.MaterialEmissive);
  glUniform4fv(loc("ffGlobalAmbient"), 1, st.GlobalAmbient);
  glUniform1f(loc("ffMatPower"), st.MaterialPower);
  int types[8];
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
    const float range4[4] = {l.Range, l.Attenuation0, l.Attenuation1, l.Attenuation2};
    for (int k = 0; k < 4; ++k) range[i * 4 + k] = range4[k];
    spot[i * 3] = l.Falloff;
    spot[i * 3 + 1] = std::cos(l.Theta / 2);
    spot[i * 3 + 2] = std::cos(l.Phi / 2);
  }
  glUniform1iv(loc("ffLightType"), 8, types);
  glUniform4fv(loc("ffLightDiffuse"), 8, diffuse);
  glUniform4fv(loc("ffLightSpecular"), 8, specular);
  glUniform4fv(loc("ffLightAmbient"), 8, ambient);
  glUniform3fv(loc("ffLightPosition"), 8, position);
  glUniform3fv(loc("ffLightDirection"), 8, direction);
  glUniform4fv(loc("ffLightRangeAttenuation"), 8, range);
  glUniform3fv(loc("ffLightSpot"), 8, spot);
  glUniform1i(loc("ffFogMode"), st.FogMode);
  glUniform1f(loc("ffFogStart"), st.FogStart);
  glUniform1f(loc("ffFogEnd"), st.FogEnd);
  glUniform1f(loc("ffFogDensity"), st.FogDensity);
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
