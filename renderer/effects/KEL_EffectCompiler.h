#pragma once
// Turns an effect file into GLSL 330 programs, one per pass: the preprocessor (includes
// relative to the file), the effect reader, then each pass's entry points through the
// HLSL front end to SPIR-V and on to GLSL, with the Direct3D 9 conventions mapped (clip
// depth 0..1 to -1..1, render targets top row first, POSITION and COLOR outputs, vertex
// inputs by semantic). Needs no OpenGL context; TKEL_GLEffect links the result.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "renderer/effects/KEL_EffectParser.h"

// One member of the effect's global block (a parameter, or a field of a struct parameter).
struct TKEL_EffectUniform {
  enum TBase { Float, Int, UInt, Struct };
  std::string Name;
  TBase Base = Float;
  uint32_t Rows = 1;     // vector size (rows of a matrix)
  uint32_t Columns = 1;  // 1 for scalars and vectors
  bool RowMajor = false;  // storage order of a matrix in the block
  uint32_t MatrixStride = 0;
  uint32_t Offset = 0;      // bytes from the start of the block (of element 0 for arrays)
  uint32_t ArraySize = 0;   // 0: not an array
  uint32_t ArrayStride = 0;
  uint32_t Size = 0;        // bytes of one element
  std::vector<TKEL_EffectUniform> Members;  // of a struct
};

struct TKEL_EffectSamplerUse {
  std::string UniformName;  // the GLSL sampler uniform
  int Sampler = -1;         // index into the description's samplers
};

struct TKEL_EffectPassProgram {
  std::string VertexSource, FragmentSource;
  bool FixedFunctionVertex = false;    // the pass has no vertex shader
  bool FixedFunctionFragment = false;  // the pass has no pixel shader
  // The vertex outputs the fixed-function fragment program reads (type, name).
  std::vector<std::pair<std::string, std::string>> FragmentInputs;
  std::vector<TKEL_EffectSamplerUse> Samplers;
};

struct TKEL_EffectTranslation {
  TKEL_EffectDescription Description;
  std::vector<std::vector<TKEL_EffectPassProgram>> Passes;  // [technique][pass]
  std::vector<TKEL_EffectUniform> Globals;  // the global block's members
  uint32_t GlobalsSize = 0;
  std::string GlobalBlockName;  // the uniform struct holding the globals in the GLSL text
};

// The effect compile flags of the effect framework that the translation honours.
struct TKEL_EffectCompileFlags {
  static constexpr uint32_t Debug = 1 << 0;
  static constexpr uint32_t SkipOptimization = 1 << 2;
  static constexpr uint32_t OptimizationLevel3 = 1 << 15;
};

// Translates Source (named FileName, whose folder anchors "#include"). False with
// Messages holding the reasons ("file:line: ..."); true with Messages holding warnings.
bool TranslateEffect(const std::string& source, const std::string& fileName, uint32_t compileFlags,
                     TKEL_EffectTranslation& out, std::string& messages);

// Reads an effect file, at most the reader's size limit. False with Error when it cannot.
bool ReadEffectFile(const std::string& fileName, std::string& text, std::string& error);
