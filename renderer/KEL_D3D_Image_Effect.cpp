/*
 * Feeds a shader effect its parameters and runs its passes when an image object is drawn.
 * Transforms and camera are set on the effect directly, while material, fog, lights, textures and
 * stage operations are recorded into a parameter block whose handle the caller keeps. The pass
 * loop leaves drawing to the caller's callbacks and reports through the chain struct how many
 * passes ran and whether a reload is due. The pass targets made at load limit how many passes can
 * be linked. Framebuffer, viewport and blending are read before linked passes and put back before
 * the last one draws.
 */
#include "renderer/KEL_D3D_Image_Effect.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <string>

#include "renderer/KEL_D3D_Image_Content.h"
#include "renderer/KEL_D3D_Image_Draw.h"

namespace {

// Row-vector matrices as 16 floats, row by row.
using TFloats16 = std::array<float, 16>;

TFloats16 Flat(const TMatrix4& m) {
  TFloats16 out{};
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 4; ++c) out[4 * r + c] = m[r][c];
  return out;
}

// first then second, for row vectors.
TFloats16 Then(const TFloats16& first, const TFloats16& second) {
  TFloats16 out{};
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 4; ++c)
      for (size_t k = 0; k < 4; ++k) out[4 * r + c] += first[4 * r + k] * second[4 * k + c];
  return out;
}

// The inverse transposed: the same layout read either way round inverts alike.
TFloats16 InverseTransposed(const TFloats16& m) {
  // glm reads the 16 floats column by column, so it sees m transposed, and value_ptr writes
  // columns out again; the two swaps cancel. A row-vector translation by 5 in x (element 12) comes
  // out as -5 in element 3. m must be invertible.
  const glm::mat4 g = glm::transpose(glm::inverse(glm::make_mat4(m.data())));
  TFloats16 out{};
  std::copy(glm::value_ptr(g), glm::value_ptr(g) + 16, out.begin());
  return out;
}

// Indexed("lights", 2, ".iType") gives "lights[2].iType".
std::string Indexed(const char* name, int index, const char* member = "") {
  return std::string(name) + "[" + std::to_string(index) + "]" + member;
}

void SetVector(TKEL_GLEffect& e, const std::string& name, std::initializer_list<float> values) {
  // The size is in bytes, four to a float: a list of two sends 8.
  e.SetValue(name, values.begin(), static_cast<uint32_t>(values.size() * 4));
}

}  // namespace

void SetEffectMatrices(TKEL_GLEffect& e, const TMatrix4& world, const TMatrix4& view, const TMatrix4& projection) {
  const TFloats16 w = Flat(world), v = Flat(view), p = Flat(projection);
  const TFloats16 wv = Then(w, v);
  e.SetMatrix("matWorld", w.data());
  e.SetMatrix("matView", v.data());
  // The temporary array lives until the end of the full statement, so its data pointer holds for
  // the call.
  e.SetMatrix("matViewIT", InverseTransposed(v).data());
  e.SetMatrix("matWorldView", wv.data());
  e.SetMatrix("matWorldViewIT", InverseTransposed(wv).data());
  e.SetMatrix("matProjection", p.data());
  // Row vectors multiply from the left, so the order is world, view, projection; swapping the
  // arguments would give another matrix.
  e.SetMatrix("matWorldViewProj", Then(wv, p).data());
}

int32_t SetCommonEffectParameters(TKEL_GLEffect* effect, const TKEL_EffectCommonValues& values) {
  if (!effect) return 1;
  SetEffectMatrices(*effect, values.World, values.View, values.Projection);
  effect->SetBool("bCurvilinearProjection", values.CurvilinearProjection);
  const TVector3& c = values.CameraPosition;
  // The fourth component 1 makes the position a point. The return value follows this last call
  // alone.
  return effect->SetValue("vWorldCameraPosition", std::array<float, 4>{c.x, c.y, c.z, 1}.data(), 16) ? 0 : 1;
}

TKEL_GLEffect::THandle RecordEffectParameterBlock(TKEL_GLEffect& e, TKEL_GLEffect::THandle old,
                                                  const TKEL_EffectBlockInputs& in) {
  // The old block goes before the inputs are checked, so the caller's old handle is dead even when
  // 0 comes back.
  if (old) e.DeleteParameterBlock(old);
  // BeginParameterBlock is tested last: with an input missing no recording is opened, and once one
  // is open the code runs through to EndParameterBlock. StageMatrices may be null and is not
  // tested here.
  if (!in.Status || !in.Material || !in.States || !in.Content || !e.BeginParameterBlock()) return 0;
  const TLumaGRID_ObjectDrawStatus& st = *in.Status;
  const TKEL_D3DMaterial& m = *in.Material;
  const TKEL_FixedFunctionState& ff = in.States->Fixed;
  const TKEL_D3D_ImageContent& content = *in.Content;
  // 2. Material.
  e.SetValue("vAmbientColor", m.Ambient.data(), 16);
  e.SetValue("vSpecularColor", m.Specular.data(), 16);
  e.SetValue("vMaterialColor", m.Diffuse.data(), 16);
  e.SetValue("fMaterialPower", &m.Power, 4);
  // Alpha does not count: a specular colour of (0, 0, 0, 1), or a power of 0 with any colour,
  // switches the highlight off.
  e.SetBool("bSpecular", m.Power != 0 && (m.Specular[0] > 0 || m.Specular[1] > 0 || m.Specular[2] > 0));
  // 3. Fog.
  if (in.States->FogForEffect) {
    e.SetValue("iFogType", &ff.FogMode, 4);
    e.SetValue("vFogColor", ff.FogColor, 16);
    e.SetValue("fFogStart", &ff.FogStart, 4);
    e.SetValue("fFogEnd", &ff.FogEnd, 4);
    e.SetValue("fFogDensity", &ff.FogDensity, 4);
    e.SetBool("bFogRange", ff.RangeFogEnable);
  } else {
    const int32_t none = 0;
    e.SetValue("iFogType", &none, 4);
  }
  // 4. Lights: the first three that are on. A slot left off by a disabled entry would
  // hide a light behind it from the effect.
  const int32_t n = in.States->LightCount;
  e.SetValue("iNumLights", &n, 4);
  int k = 0;
  // slot walks the light table while k counts the entries filled. With n = 2 and slots 0 and 2 on,
  // slot 2 lands in lights[1] and the loop ends.
  for (int slot = 0; slot < 8 && k < std::min(n, 3); ++slot) {
    const TKEL_FixedFunctionLight& l = ff.Lights[slot];
    if (l.Type == 0) continue;
    e.SetValue(Indexed("lights", k, ".iType"), &l.Type, 4);
    e.SetValue(Indexed("lights", k, ".vPos"), l.Position, 12);
    e.SetValue(Indexed("lights", k, ".vDir"), l.Direction, 12);
    e.SetValue(Indexed("lights", k, ".vAmbient"), l.Ambient, 16);
    e.SetValue(Indexed("lights", k, ".vDiffuse"), l.Diffuse, 16);
    e.SetValue(Indexed("lights", k, ".vSpecular"), l.Specular, 16);
    e.SetValue(Indexed("lights", k, ".fRange"), &l.Range, 4);
    SetVector(e, Indexed("lights", k, ".vAttenuation"), {l.Attenuation0, l.Attenuation1, l.Attenuation2});
    // The full cone angles are halved and sent as cosines, which compare directly with a dot
    // product of unit vectors. A Theta of 60 degrees, held in radians, becomes about 0.866.
    SetVector(e, Indexed("lights", k, ".vSpot"), {std::cos(l.Theta / 2), std::cos(l.Phi / 2), l.Falloff});
    ++k;
  }
  // 5. Textures and mask coordinates.
  e.SetBool(Indexed("bTexSet", 0), !content.Tiles.empty());
  for (int s = 1; s <= 2; ++s) {
    const TKEL_MaskCoordinates& mc = st.MaskCoords[static_cast<size_t>(s)];
    e.SetBool(Indexed("bTexSet", s), content.StageTexture[static_cast<size_t>(s)].Name != 0);
    // The mask arrays start at stage 1, so stage 1 fills element 0, whereas bTexSet is indexed by
    // the stage itself.
    e.SetValue(Indexed("fMaskRotation", s - 1), &mc.Rotation, 4);
    SetVector(e, Indexed("fMaskPosition", s - 1), {mc.PositionX, mc.PositionY});
    SetVector(e, Indexed("fMaskScaling", s - 1), {mc.ScalingX, mc.ScalingY});
  }
  // Stage 3 is where RunEffectPasses binds the result of pass 0.
  e.SetBool(Indexed("bTexSet", 3), !content.PassTargets.empty());
  // 6. Stage operations, as recorded (the indexes are inside their tables by now).
  for (int s = 0; s < 3; ++s) {
    const size_t i = static_cast<size_t>(s);
    const int32_t values[] = {ArgBaseOf[st.TexColorArg1[i]],     ArgBaseOf[st.TexColorArg2[i]],
                              ArgModifierOf[st.TexColorArg1[i]], ArgModifierOf[st.TexColorArg2[i]],
                              st.TexColorOp[i],                  st.TexAlphaOp[i],
                              ArgBaseOf[st.TexAlphaArg1[i]],     ArgBaseOf[st.TexAlphaArg2[i]],
                              ArgModifierOf[st.TexAlphaArg1[i]], ArgModifierOf[st.TexAlphaArg2[i]]};
    // Names and values pair up by position, so both lists must be changed together and keep the
    // same length.
    const char* const names[] = {"iColorOpArg1", "iColorOpArg2", "iColorOpMod1", "iColorOpMod2", "iColorOpType",
                                 "iAlphaOpType", "iAlphaOpArg1", "iAlphaOpArg2", "iAlphaOpMod1", "iAlphaOpMod2"};
    for (size_t v = 0; v < std::size(values); ++v) e.SetValue(Indexed(names[v], s), &values[v], 4);
    if (s == 0) {
      e.SetValue("fBumpEnvMat00", &st.BumpEnvMat00[0], 4);
      e.SetValue("fBumpEnvMat10", &st.BumpEnvMat10[0], 4);
      e.SetValue("fBumpEnvMat01", &st.BumpEnvMat01[0], 4);
      e.SetValue("fBumpEnvMat11", &st.BumpEnvMat11[0], 4);
      e.SetValue("fBumpEnvLScale", &st.BumpEnvLScale[0], 4);
      e.SetValue("fBumpEnvLOffset", &st.BumpEnvLOffset[0], 4);
    }
    const uint32_t generation = TexCoordOpParameters[std::clamp(st.TexCoordOp[i], 0, kTexCoordOpRows - 1)].Value;
    // The whole table value is compared: 0x20000 gives 2, and anything but the three listed values
    // gives 0.
    const int32_t texGen = generation == 0x10000 ? 1 : generation == 0x20000 ? 2 : generation == 0x30000 ? 3 : 0;
    e.SetValue(Indexed("iTexGenType", s), &texGen, 4);
    e.SetMatrix(Indexed("mTexTransformation", s), Flat(in.StageMatrices ? (*in.StageMatrices)[i] : IdentityMatrix).data());
  }
  // 7. The image and shader values of an own effect.
  if (!in.BuiltIn) {
    // For a 100 x 50 picture in a 128 tile these are 100 and 50 pixels, fill factors 0.78125 and
    // 0.390625, and 0.01 and 0.02 per pixel.
    SetVector(e, "vTex0UsagePixels", {content.ContentExtentX, content.ContentExtentY});
    SetVector(e, "vTex0UsageFactor", {content.TileFillX, content.TileFillY});
    SetVector(e, "vTex0UsagePerPixelFactor", {content.InvExtentX, content.InvExtentY});
    SetVector(e, "vTex0ScalingFactor", {content.TargetAspectX, content.TargetAspectY});
    for (int v = 0; v < 10; ++v) {
      e.SetValue(Indexed("fShaderVar", v), &st.fShaderVar[static_cast<size_t>(v)], 4);
      e.SetValue(Indexed("fShaderVarB", v), &st.fShaderVarB[static_cast<size_t>(v)], 4);
      e.SetValue(Indexed("iShaderVar", v), &st.iShaderVar[static_cast<size_t>(v)], 4);
    }
    for (int v = 0; v < 5; ++v) e.SetValue(Indexed("colorShaderVar", v), st.colorShaderVar[static_cast<size_t>(v)].data(), 16);
  }
  return e.EndParameterBlock();
}

void RunEffectPasses(TKEL_GLEffect& effect, const TKEL_D3D_ImageContent& content,
                     const TKEL_D3D_ImageFramebuffers& framebuffers, TKEL_EffectPassChain& chain) {
  const std::vector<uint32_t>& passFramebuffers = framebuffers.PassFramebuffers;
  const GLuint msFramebuffer = framebuffers.PassMSFramebuffer;
  const GLint width = static_cast<GLint>(content.PassTargetDesc.Width);
  const GLint height = static_cast<GLint>(content.PassTargetDesc.Height);
  uint32_t passes = 0;
  // Reset ahead of Begin, so that a failed Begin reports no passes and no reload.
  chain.PassesRun = 0;
  chain.ReloadNeeded = false;
  if (!effect.Begin(passes, 4)) return;
  // The targets were made for a technique of targets + 1 passes. An effect compiled again
  // with another count runs only what they allow and asks for a reload that makes them
  // anew.
  const uint32_t targets =
      chain.UsePassTargets ? static_cast<uint32_t>(std::min(content.PassTargets.size(), passFramebuffers.size()))
                           : 0;
  const uint32_t usable = std::min(passes, targets + 1);
  // Fewer passes than the targets were made for also ask for a reload. With two targets, 3 passes
  // match, while 2 or 5 do not; without targets, more than one pass does.
  chain.ReloadNeeded = passes != (targets ? targets + 1 : std::min(passes, 1u));
  GLint saved = 0, viewport[4] = {0, 0, 0, 0};
  const GLboolean blend = glIsEnabled(GL_BLEND);
  // Two usable passes imply at least one target, so element 0 of the targets and framebuffers
  // exists wherever chained holds.
  const bool chained = usable >= 2;
  if (chained) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, msFramebuffer ? msFramebuffer : passFramebuffers[0]);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
  }
  for (uint32_t p = 0; p < usable; ++p) {
    // BeforePass comes ahead of CommitChanges so that the values it sets are among those committed
    // for this pass.
    if (chain.BeforePass) chain.BeforePass(p);
    effect.CommitChanges();
    effect.BeginPass(p);
    if (p == 0) {
      if (chain.DrawObject) chain.DrawObject();
    } else if (chain.DrawViewportQuad) {
      chain.DrawViewportQuad(p == 1 ? content.TileFillX : 1.0f, p == 1 ? content.TileFillY : 1.0f);
    }
    effect.EndPass();
    ++chain.PassesRun;
    if (!chained || p + 1 >= usable) continue;
    // The pass's result for the next: pass 0's stays on stage 3 for all that follow.
    if (p == 0) {
      // A multisampled surface cannot be read as a plain 2D texture, so it is resolved into the
      // first target. The resolve needs equal rectangles on both sides.
      if (msFramebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, passFramebuffers[0]);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      }
      // The quads between replace what their target held instead of mixing with it, as these
      // targets are not cleared here.
      glDisable(GL_BLEND);
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(GL_TEXTURE_2D, content.PassTargets[0].Name);
      if (chain.PassTextureSampler) chain.PassTextureSampler();
    }
    // True while the next pass is not the last. With three passes, after pass 0 framebuffer 1 is
    // bound; after pass 1 the caller's framebuffer, viewport and blending return.
    if (p + 2 < usable) {
      glBindFramebuffer(GL_FRAMEBUFFER, passFramebuffers[p + 1]);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
      glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
      blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    }
    glActiveTexture(GL_TEXTURE0);
    // The next pass reads target p while drawing into target p + 1 or the caller's framebuffer, so
    // it never samples what it writes.
    glBindTexture(GL_TEXTURE_2D, content.PassTargets[p].Name);
  }
  if (chained) {
    // Stage 3 is emptied so that the first target is not still bound there when it is next drawn
    // into, and unit 0 is left active.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  effect.End();
}
