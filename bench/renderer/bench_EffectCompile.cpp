// Compiling the built-in effect, which every device creation does: the translation
// (preprocessor, effect reader, HLSL front end, SPIR-V Cross) and the OpenGL link on Mesa
// reported apart (the link with the first draw, where Mesa finishes its compile). Target: both together under 1 s on 2 cores.
#include <benchmark/benchmark.h>

#include <string>

#include "renderer/effects/KEL_EffectCompiler.h"
#include "renderer/effects/KEL_EffectFileAnnotations.h"
#include "renderer/effects/KEL_FixedFunctionEffect.h"
#include "renderer/effects/KEL_GLEffect.h"
#include "tests/renderer/effects/EffectsTestGL.h"

namespace {

void BM_BuiltInEffectTranslation(benchmark::State& state) {
  const std::string source = FixedFunctionEffectText();
  for (auto _ : state) {
    TKEL_EffectTranslation t;
    std::string messages;
    if (!TranslateEffect(source, "FIXEDFUNCSHADER", KELShaderFlags::D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY, t,
                         messages))
      state.SkipWithError(messages.c_str());
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_BuiltInEffectTranslation)->Unit(benchmark::kMillisecond);

void BM_BuiltInEffectGLLink(benchmark::State& state) {
  TEffectsTestGL gl;
  if (!gl.Ok()) {
    state.SkipWithError("no EGL surfaceless OpenGL 3.3 context");
    return;
  }
  TKEL_EffectTranslation translation;
  std::string messages;
  TranslateEffect(FixedFunctionEffectText(), "FIXEDFUNCSHADER", 0, translation, messages);
  for (auto _ : state) {
    auto effect = TKEL_GLEffect::Create(translation, messages);
    if (!effect) {
      state.SkipWithError(messages.c_str());
      break;
    }
    // Mesa finishes compiling at the first draw; that belongs to the link.
    uint32_t passes = 0;
    effect->SetTechnique(effect->GetTechnique(0));
    effect->Begin(passes, 0);
    effect->BeginPass(0);
    gl.Draw(TEffectsTestGL::Quad(-1, -1, 1, 1));
    effect->EndPass();
    effect->End();
    glFinish();
  }
}
BENCHMARK(BM_BuiltInEffectGLLink)->Unit(benchmark::kMillisecond);

}  // namespace
