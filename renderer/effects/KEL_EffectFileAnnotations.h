#pragma once
// The "// MOX..." comment lines of effect files: descriptions of the shader variables a
// technique uses, named value presets, the render-target format of a multi-pass technique
// and the compile flags. Each reader opens the file afresh and keeps no state; an empty
// name, a missing file or any read failure gives false (and empty results).
#include <cstdint>
#include <string>
#include <vector>

struct TKEL_ShaderTechniqueParameterDescription {
  std::string Name;
  std::string Description;
};
using TKEL_ShaderTechniqueParameterDescriptionList = std::vector<TKEL_ShaderTechniqueParameterDescription>;

struct TKEL_ShaderTechniqueParameterPresetItem {
  std::string Name;
  double Values[4] = {0, 0, 0, 0};
};

struct TKEL_ShaderTechniqueParameterPreset {
  std::string Name;
  std::vector<TKEL_ShaderTechniqueParameterPresetItem> Items;
};
using TKEL_ShaderTechniqueParameterPresetList = std::vector<TKEL_ShaderTechniqueParameterPreset>;

// The effect compile flags named on "MOX: Compileflags=" lines.
namespace KELShaderFlags {
constexpr uint32_t D3DXSHADER_DEBUG = 1 << 0;
constexpr uint32_t D3DXSHADER_SKIPVALIDATION = 1 << 1;
constexpr uint32_t D3DXSHADER_SKIPOPTIMIZATION = 1 << 2;
constexpr uint32_t D3DXSHADER_PACKMATRIX_ROWMAJOR = 1 << 3;
constexpr uint32_t D3DXSHADER_PACKMATRIX_COLUMNMAJOR = 1 << 4;
constexpr uint32_t D3DXSHADER_PARTIALPRECISION = 1 << 5;
constexpr uint32_t D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT = 1 << 6;
constexpr uint32_t D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT = 1 << 7;
constexpr uint32_t D3DXSHADER_NO_PRESHADER = 1 << 8;
constexpr uint32_t D3DXSHADER_AVOID_FLOW_CONTROL = 1 << 9;
constexpr uint32_t D3DXSHADER_PREFER_FLOW_CONTROL = 1 << 10;
constexpr uint32_t D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY = 1 << 12;
constexpr uint32_t D3DXSHADER_IEEE_STRICTNESS = 1 << 13;
constexpr uint32_t D3DXSHADER_OPTIMIZATION_LEVEL0 = 1 << 14;
constexpr uint32_t D3DXSHADER_OPTIMIZATION_LEVEL1 = 0;
constexpr uint32_t D3DXSHADER_OPTIMIZATION_LEVEL2 = (1 << 14) | (1 << 15);
constexpr uint32_t D3DXSHADER_OPTIMIZATION_LEVEL3 = 1 << 15;
constexpr uint32_t D3DXSHADER_USE_LEGACY_D3DX9_31_DLL = 1 << 16;
}  // namespace KELShaderFlags

bool ReadShaderTechniqueParameterDescriptions(const std::string& fileName, const std::string& techniqueName,
                                              TKEL_ShaderTechniqueParameterDescriptionList& list);
bool FindShaderTechniqueParameterDescription(const std::string& name,
                                             const TKEL_ShaderTechniqueParameterDescriptionList& list,
                                             TKEL_ShaderTechniqueParameterDescription& description);
bool ReadShaderTechniqueParameterPresets(const std::string& fileName, const std::string& techniqueName,
                                         TKEL_ShaderTechniqueParameterPresetList& presets);
// The format comes back as the name written in the file (blanks trimmed); the renderer
// turns it into a texture format with its format-name lookup.
bool ReadShaderRendertargetFormats(const std::string& fileName, const std::string& techniqueName,
                                   std::string& formatName, int& passCount);
void ReadShaderCompileFlags(const std::string& fileName, uint32_t& flags);
