#pragma once
// A compiled effect on OpenGL: one linked program per pass, the parameters by name in a
// CPU copy of the global block that CommitChanges uploads, the samplers as GL sampler
// objects, and the calls the drawing makes on an effect (techniques, Begin, passes,
// parameter blocks). Parameters take Direct3D's meaning: a matrix set with SetMatrix is
// the matrix the shader multiplies with, as under Direct3D. Names that the effect does
// not declare are ignored (the setter answers false). Every call needs the OpenGL
// context current on the calling thread; the object is used by one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "renderer/effects/KEL_EffectCompiler.h"
#include "renderer/effects/KEL_FixedFunctionPrograms.h"

// Direct3D's blend, comparison and address values as GL enums.
uint32_t BlendFactor(long d3d);
uint32_t CompareFunc(long d3d);
int32_t AddressMode(long d3d);

class TKEL_GLEffect {
 public:
  using THandle = uintptr_t;  // 0 = none

  // Links every pass; none with Messages when a pass does not link.
  static std::unique_ptr<TKEL_GLEffect> Create(TKEL_EffectTranslation translation, std::string& messages);
  ~TKEL_GLEffect();
  TKEL_GLEffect(const TKEL_GLEffect&) = delete;
  TKEL_GLEffect& operator=(const TKEL_GLEffect&) = delete;

  const TKEL_EffectDescription& Description() const { return t_.Description; }

  // Techniques: handle i + 1 for technique i.
  THandle GetTechnique(uint32_t index) const;
  THandle GetTechniqueByName(const std::string& name) const;
  std::string GetTechniqueName(THandle technique) const;
  uint32_t GetPassCount(THandle technique) const;
  bool SetTechnique(THandle technique);
  THandle GetCurrentTechnique() const { return technique_; }

  // Parameters: handle j + 1 for parameter j (uniform globals and textures, file order).
  THandle GetParameter(uint32_t index) const;
  std::string GetParameterName(THandle parameter) const;

  bool SetValue(const std::string& name, const void* data, uint32_t bytes);
  bool SetBool(const std::string& name, bool value);
  bool SetInt(const std::string& name, int32_t value);
  bool SetFloat(const std::string& name, float value);
  bool SetFloatArray(const std::string& name, const float* values, uint32_t count);
  // Matrices as Direct3D keeps them: 16 floats row by row, v' = v x M.
  bool SetMatrix(const std::string& name, const float* m16);
  bool SetMatrixTranspose(const std::string& name, const float* m16);
  bool SetTexture(const std::string& name, uint32_t glTexture);
  // Reads back the CPU copy (for tests and the editors): Count 4-byte values as floats.
  bool GetFloatArray(const std::string& name, float* values, uint32_t count) const;

  bool Begin(uint32_t& passes, uint32_t flags);
  bool BeginPass(uint32_t pass);
  bool CommitChanges();
  bool EndPass();
  bool End();

  // Recorded parameter values, replayed by ApplyParameterBlock.
  bool BeginParameterBlock();
  THandle EndParameterBlock();
  bool ApplyParameterBlock(THandle block);
  bool DeleteParameterBlock(THandle block);

  // The state the fixed-function stages of passes without a shader read; none = defaults.
  void SetFixedFunctionState(const TKEL_FixedFunctionState* state) { fixedState_ = state; }
  // Within a pass: what changed in that state goes to the pass's program.
  bool UpdateFixedFunctionState();

  // A program made for one state is compiled at the state's first draw, which takes tens of
  // milliseconds on a software rasteriser: at most one is made a frame, and a state whose
  // program is not made yet draws through the pass's program for any state (the same
  // pixels). The renderer calls NextFrame as each frame begins.
  static void NextFrame();
  // A copy that only warms the driver up on another thread makes none (draws through the
  // pass's program) or makes each state's at its first draw, outside the frames' budget.
  enum class TStatePrograms { OnePerFrame, None, AtOnce };
  void SetStatePrograms(TStatePrograms made) { statePrograms_ = made; }
  // The programs made so far for single states, over all passes.
  size_t StateProgramsMade() const;

  // A device reset keeps everything on OpenGL.
  bool OnLostDevice() { return true; }
  bool OnResetDevice() { return true; }

  // The GL program of a pass (tests and the drawing's attribute set-up).
  uint32_t PassProgram(THandle technique, uint32_t pass) const;

 private:
  struct TUpload {
    int Location;
    const TKEL_EffectUniform* Uniform;
    uint32_t Offset, Count;
    std::vector<uint32_t> Sent;  // what the program holds; empty until the first upload
  };
  // A linked program of a pass with the places its values go.
  struct TProgramObjects {
    uint32_t Program = 0;
    std::vector<TUpload> Uploads;
    TKEL_FixedFunctionUniforms Fixed;
  };
  struct TPassObjects {
    TProgramObjects Main;  // its fixed-function stages follow any state
    std::vector<std::pair<int, int>> SamplerUnits;  // (sampler index, unit)
    // A pass without a pixel shader also links its vertex shader with fragment programs
    // made for one state each (none: that one failed, the main program draws it).
    uint32_t VertexShader = 0;
    std::map<TKEL_FixedFunctionFragmentKey, std::unique_ptr<TProgramObjects>> Variants;
  };
  struct TTarget {
    const TKEL_EffectUniform* Uniform = nullptr;
    uint32_t Offset = 0;
    uint32_t Elements = 1;
  };
  struct TRecord {
    std::string Name;
    int Kind;  // 0 value bytes, 1 matrix, 2 matrix transposed, 3 texture
    std::vector<uint8_t> Data;
  };

  explicit TKEL_GLEffect(TKEL_EffectTranslation translation) : t_(std::move(translation)) {}
  bool Link(std::string& messages);
  bool Locate(const std::string& name, TTarget& target) const;
  bool Walk(const std::string& name, TTarget& target) const;
  bool WriteValues(const std::string& name, const double* values, size_t count, bool transpose);
  void Record(const std::string& name, int kind, const void* data, size_t bytes);
  void ApplyStates(const TKEL_EffectPassDecl& pass);
  void OverrideFixedFunctionStates(const TKEL_EffectPassDecl& pass, TKEL_FixedFunctionState& st) const;
  void BindSamplers(const TPassObjects& pass);
  void UploadGlobals(TProgramObjects& program);
  void Prepare(TProgramObjects& program, const TKEL_EffectPassProgram& pp);
  void UseFixedFunctionProgram(TPassObjects& pass, const TKEL_EffectPassProgram& pp, uint32_t index);
  TProgramObjects* ProgramFor(TPassObjects& pass, const TKEL_EffectPassProgram& pp, const TKEL_FixedFunctionState& st);
  void CollectUploads(TProgramObjects& program, const std::vector<TKEL_EffectUniform>& members,
                      const std::string& prefix, uint32_t base);

  TKEL_EffectTranslation t_;
  std::vector<std::vector<TPassObjects>> passes_;
  std::vector<uint32_t> samplerObjects_;
  std::vector<int> samplerUnits_;
  std::map<std::string, uint32_t> textures_;
  std::vector<std::string> parameterNames_;
  mutable std::unordered_map<std::string, TTarget> located_;  // none found: no uniform
  std::vector<uint8_t> globals_;
  std::vector<uint32_t> scratch_;
  THandle technique_ = 0;
  int currentPass_ = -1;
  TProgramObjects* current_ = nullptr;
  bool recording_ = false;
  std::vector<TRecord> recorded_;
  std::map<THandle, std::vector<TRecord>> blocks_;
  THandle nextBlock_ = 1;
  const TKEL_FixedFunctionState* fixedState_ = nullptr;
  TKEL_FixedFunctionState defaultFixedState_;
  TStatePrograms statePrograms_ = TStatePrograms::OnePerFrame;
};
