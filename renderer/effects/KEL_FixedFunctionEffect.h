#pragma once
// The built-in effect, kept as the resource "FIXEDFUNCSHADER" and compiled by the same
// path as effect files. The renderer's UseShaders setting creates it with
// CreateFixedFunctionEffect and shows a failure's caption and text in a message box.
#include <memory>
#include <string>

#include "renderer/effects/KEL_GLEffect.h"

constexpr const char* kFixedFunctionTechnique = "Shader2_VertexLightsFF";

// The effect text of the resource; empty when it is missing.
std::string FixedFunctionEffectText();

// Compiles the built-in effect, validates its technique and makes it current. None on
// failure, with Caption "Shader compiler error" or "Shader validation error [" +
// technique + "]" and the compiler's text.
std::unique_ptr<TKEL_GLEffect> CreateFixedFunctionEffect(std::string& caption, std::string& text);
