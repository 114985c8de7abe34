#pragma once
// Effect files shared by reference count among the commands and objects that name them,
// and the renderer's cache of them keyed by the resolved file name (case-insensitive).
// Compiling needs the renderer's OpenGL context current on the thread that calls Load
// (LoadAll); the render thread takes a compiled effect only through GetD3DXEffect.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KEL_Locks.h"
#include "renderer/effects/KEL_GLEffect.h"

// What the effects need of the renderer; the renderer implements it.
class IKEL_EffectRenderer {
 public:
  virtual ~IKEL_EffectRenderer() = default;
  // The renderer has a device: its OpenGL context is current on this thread.
  virtual bool HasDevice() = 0;
  virtual void LogRendererMessage(const std::string& text) = 0;
  // The search-path look-up; FindEffectFile below is the program's.
  virtual bool FindFile(std::string& fileName) = 0;
};

// The search-path manager's look-up with the options the effect manager passes.
bool FindEffectFile(std::string& fileName);

class TKEL_ShaderRendering_Effect_Manager;

class TKEL_ShaderRendering_Effect {
 public:
  static constexpr int32_t S_OK_Result = 0;
  static constexpr int32_t E_FAIL_Result = static_cast<int32_t>(0x80004005u);

  TKEL_ShaderRendering_Effect(TKEL_ShaderRendering_Effect_Manager* manager, uint32_t compileFlags,
                              const std::string& techniqueName, const std::string& fileName);
  ~TKEL_ShaderRendering_Effect();

  void RequestReload(bool force);
  void Load();
  void Unload();
  void AddRef() { ++RefCount; }
  std::shared_ptr<TKEL_GLEffect> GetD3DXEffect();
  std::string GetStatusText();
  std::string GetCompilerMessages();
  void SetStatusText(const std::string& text);
  void SetCompilerMessages(const std::string& text);
  TKEL_GLEffect::THandle GetTechniqueByName(const std::string& name);
  int TechniqueCount();
  int IndexOfTechnique(const std::string& name);
  std::string GetTechniqueName(int index);
  TKEL_GLEffect::THandle GetTechniqueHandle(int index);
  void NextLoadGeneration();

  std::atomic<int32_t> RefCount{1};
  TKEL_ShaderRendering_Effect_Manager* const Manager;
  std::atomic<int32_t> LoadGeneration{0};
  const std::string FileName;
  const std::string TechniqueName;
  int32_t LastResult = 0;
  std::atomic<bool> ReloadPending{false};
  uint32_t CompileFlags;

 private:
  TCriticalSectionWithSection stateLock_;
  TCriticalSectionWithSection loadLock_;
  std::string statusText_;
  std::string compilerMessages_;
  std::shared_ptr<TKEL_GLEffect> effect_;
  std::vector<std::pair<std::string, TKEL_GLEffect::THandle>> techniques_;
  std::vector<std::string> parameters_;
};

class TKEL_ShaderRendering_Effect_Manager {
 public:
  explicit TKEL_ShaderRendering_Effect_Manager(IKEL_EffectRenderer* renderer) : Renderer(renderer) {}
  ~TKEL_ShaderRendering_Effect_Manager();

  TKEL_ShaderRendering_Effect* GetEffect(std::string& fileName, const std::string& techniqueName,
                                         bool createIfMissing, uint32_t compileFlags);
  void ReleaseEffect(TKEL_ShaderRendering_Effect*& effect);
  int Count();
  void LoadAll();
  int32_t ResetDeviceAll();
  int32_t LostDeviceAll();
  void UnloadAll();
  void Clear();
  int32_t NextGeneration() { return ++generationCounter_; }

  IKEL_EffectRenderer* const Renderer;

 private:
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  TCriticalSectionWithSection lock_;
  std::map<std::string, TKEL_ShaderRendering_Effect*, TNoCase> effects_;
  std::atomic<int32_t> generationCounter_{0};
};
