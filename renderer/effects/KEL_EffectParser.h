#pragma once
// Reader of the effect-file syntax: parameters with semantics, initialisers and
// annotations, texture and sampler declarations with their sampler_state blocks,
// techniques and passes with their assignments. What is not effect syntax (structs,
// functions, globals) stays shader text; legacy samplers (sampler2D + tex2D) become
// texture and sampler-state pairs, so the shader compiler reads the text as modern HLSL.
//
// Effect files come with projects and over the network: the reader bounds its input,
// nesting, counts and array sizes and reports a malformed file as an error with its line.
#include <cstdint>
#include <string>
#include <vector>

struct TKEL_EffectAnnotation {
  std::string Type;   // "string", "float", ...
  std::string Name;
  std::string Value;  // the value as written; a string literal without its quotes
};

struct TKEL_EffectParameterDecl {
  std::string Type;      // the type as written ("float4x4", "half4", a struct name)
  std::string Name;
  std::string Semantic;  // upper case as written; empty when none
  uint32_t ArraySize = 0;  // 0 for a single value; the product of all dimensions otherwise
  std::string Initializer;  // the initialiser text, empty when none
  std::vector<double> InitialValues;  // the initialiser's numbers in order; empty when not constant
  std::vector<TKEL_EffectAnnotation> Annotations;
  int Line = 0;
};

enum class TKEL_EffectSamplerKind { Sampler1D, Sampler2D, Sampler3D, SamplerCube };

struct TKEL_EffectState {
  std::string Name;   // as written ("MinFilter", "AlphaBlendEnable")
  int Index = -1;     // "Texture[1]" gives 1; -1 when not indexed
  std::string Value;  // the value as written, without "<>" or "()" around a name
};

struct TKEL_EffectTextureDecl {
  std::string Type;  // "texture", "texture2D", ...
  std::string Name;
  std::string Semantic;
  std::vector<TKEL_EffectAnnotation> Annotations;
};

struct TKEL_EffectSamplerDecl {
  std::string Name;
  TKEL_EffectSamplerKind Kind = TKEL_EffectSamplerKind::Sampler2D;
  int Register = -1;            // from ": register(sN)", -1 when not given
  std::string TextureName;      // the "Texture" state, empty when the device's stage texture is meant
  std::vector<TKEL_EffectState> States;  // every other sampler_state assignment
  int Line = 0;
};

struct TKEL_EffectShaderBinding {
  bool Present = false;    // false for "NULL" or no assignment
  std::string Profile;     // "vs_2_0"
  std::string Entry;       // the function name
  std::vector<std::string> Arguments;  // literal arguments bound to the entry's first parameters
  int Line = 0;
};

struct TKEL_EffectPassDecl {
  std::string Name;
  std::vector<TKEL_EffectAnnotation> Annotations;
  TKEL_EffectShaderBinding VertexShader;
  TKEL_EffectShaderBinding PixelShader;
  std::vector<TKEL_EffectState> States;  // render, sampler and texture-stage states in order
  int Line = 0;
};

struct TKEL_EffectTechniqueDecl {
  std::string Name;
  std::vector<TKEL_EffectAnnotation> Annotations;
  std::vector<TKEL_EffectPassDecl> Passes;
  int Line = 0;
};

struct TKEL_EffectDescription {
  std::vector<TKEL_EffectParameterDecl> Parameters;  // uniform globals in file order
  std::vector<TKEL_EffectTextureDecl> Textures;
  std::vector<TKEL_EffectSamplerDecl> Samplers;
  std::vector<TKEL_EffectTechniqueDecl> Techniques;
  // The shader text: the source with the effect-only parts blanked (line breaks kept, so
  // compiler messages keep their line numbers) and legacy samplers rewritten.
  std::string ShaderText;
};

// Bounds on outside input.
struct TKEL_EffectLimits {
  static constexpr size_t MaxSourceBytes = 4u << 20;
  static constexpr int MaxNesting = 200;
  static constexpr uint32_t MaxArrayElements = 4096;
  static constexpr size_t MaxDeclarations = 4096;
  static constexpr size_t MaxTechniques = 256;
  static constexpr size_t MaxPasses = 32;
  static constexpr size_t MaxSamplers = 16;
};

// The texture half of a rewritten legacy sampler.
std::string EffectSamplerTextureName(const std::string& samplerName);

// Reads Source (already through the preprocessor, or plain text). False with Error
// ("line N: ...") when the text is no effect this reader can take.
bool ParseEffectSource(const std::string& source, TKEL_EffectDescription& out, std::string& error);
