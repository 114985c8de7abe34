/*
 * Loads the built-in effect's text from a Qt resource, translates and compiles it, and hands the
 * effect out only once its technique has proved usable. Caption and text are cleared first, so
 * after a failure the caption tells whether building or validation failed.
 */
#include "renderer/effects/KEL_FixedFunctionEffect.h"

#include <QFile>

#include "renderer/effects/KEL_EffectFileAnnotations.h"

// The resource is compiled into the renderer library; a static library needs it named once.
static void InitFixedFunctionResource() { Q_INIT_RESOURCE(FixedFunctionShader); }

std::string FixedFunctionEffectText() {
  InitFixedFunctionResource();
  QFile f(QStringLiteral(":/FIXEDFUNCSHADER"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

std::unique_ptr<TKEL_GLEffect> CreateFixedFunctionEffect(std::string& caption, std::string& text) {
  caption.clear();
  text.clear();
  TKEL_EffectTranslation translation;
  std::unique_ptr<TKEL_GLEffect> effect;
  const std::string source = FixedFunctionEffectText();
  if (source.empty()) {
    text = "the resource FIXEDFUNCSHADER is missing";
  } else if (TranslateEffect(source, "FIXEDFUNCSHADER", KELShaderFlags::D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY,
                             translation, text)) {
    effect = TKEL_GLEffect::Create(std::move(translation), text);
  }
  // A missing resource, a failed translation and a failed Create all end here under one caption.
  if (!effect) {
    caption = "Shader compiler error";
    return nullptr;
  }
  const TKEL_GLEffect::THandle technique = effect->GetTechniqueByName(kFixedFunctionTechnique);
  // The pass and program checks need a valid handle, and SetTechnique comes last so that only a
  // technique that passed them becomes current.
  if (!technique || effect->GetPassCount(technique) == 0 || !effect->PassProgram(technique, 0) ||
      !effect->SetTechnique(technique)) {
    caption = std::string("Shader validation error [") + kFixedFunctionTechnique + "]";
    if (text.empty()) text = std::string("no valid technique ") + kFixedFunctionTechnique;
    return nullptr;
  }
  effect->OnResetDevice();
  return effect;
}
