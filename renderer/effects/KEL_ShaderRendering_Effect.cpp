/*
 * Shares shader effects by file name and rebuilds them on request while readers keep using the
 * previous result. GetEffect hands out the effect listed for a resolved name, RequestReload or
 * Unload marks it as pending, and Load reads, translates, links and checks the file before
 * swapping the result in. loadLock_ lets one Load per effect run at a time, and stateLock_ is held
 * just for short reads and swaps. The manager's lock_ is the outermost lock: LoadAll and
 * ReleaseEffect take an effect's locks while holding it.
 */
#include "renderer/effects/KEL_ShaderRendering_Effect.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"
#include "renderer/effects/KEL_EffectCompiler.h"
#include "renderer/effects/KEL_EffectFileAnnotations.h"

bool FindEffectFile(std::string& fileName) {
  return SearchPathManager && SearchPathManager->FindFile(fileName, true, true, false, false);
}

// ReloadPending is still false after construction, because Unload raises it only when an effect is
// held. Load therefore returns at once until RequestReload is called; RequestReload(false) is
// enough, as effect_ is null.
TKEL_ShaderRendering_Effect::TKEL_ShaderRendering_Effect(TKEL_ShaderRendering_Effect_Manager* manager,
                                                         uint32_t compileFlags, const std::string& techniqueName,
                                                         const std::string& fileName)
    : Manager(manager), FileName(fileName), TechniqueName(techniqueName), CompileFlags(compileFlags) {
  LoadGeneration = manager ? manager->NextGeneration() : 0;
  statusText_ = "Unloaded";
  compilerMessages_ = "Unloaded";
  Unload();
}

TKEL_ShaderRendering_Effect::~TKEL_ShaderRendering_Effect() { Unload(); }

void TKEL_ShaderRendering_Effect::RequestReload(bool force) {
  std::lock_guard g(stateLock_);
  ReloadPending = force || ReloadPending || !effect_;
}

void TKEL_ShaderRendering_Effect::Unload() {
  std::lock_guard g(stateLock_);
  // A loaded effect that is dropped becomes pending, so the next Load builds it again; without one
  // the flag keeps its value.
  ReloadPending = ReloadPending || effect_ != nullptr;
  effect_.reset();
  statusText_ = "unloaded";
}

std::shared_ptr<TKEL_GLEffect> TKEL_ShaderRendering_Effect::GetD3DXEffect() {
  std::lock_guard g(stateLock_);
  // The copied pointer keeps the effect alive for the caller even if Load or Unload drops it
  // meanwhile.
  return effect_;
}

std::string TKEL_ShaderRendering_Effect::GetStatusText() {
  std::lock_guard g(stateLock_);
  return statusText_;
}

std::string TKEL_ShaderRendering_Effect::GetCompilerMessages() {
  std::lock_guard g(stateLock_);
  return compilerMessages_;
}

void TKEL_ShaderRendering_Effect::SetStatusText(const std::string& text) {
  std::lock_guard g(stateLock_);
  statusText_ = text;
}

void TKEL_ShaderRendering_Effect::SetCompilerMessages(const std::string& text) {
  std::lock_guard g(stateLock_);
  // An empty FileName has to be skipped: find would succeed at 0 each time and erase nothing,
  // without end.
  std::string s = text;
  // Messages show no path.
  if (!FileName.empty())
    for (size_t p = s.find(FileName); p != std::string::npos; p = s.find(FileName)) s.erase(p, FileName.size());
  // A line break (or NUL) gets CR LF in front, from the last character but one down to the second.
  if (s.size() >= 3)
    for (size_t k = s.size() - 2; k >= 1; --k) {
      // For "ab\ncd" the break is met at k = 2 and the text becomes "ab\r\n\ncd". Going downwards,
      // the inserted characters lie behind k and are not visited again.
      if (s[k] == '\0' || s[k] == '\n' || s[k] == '\r') s.insert(k, "\r\n");
      if (k == 1) break;
    }
  compilerMessages_ = s;
}

TKEL_GLEffect::THandle TKEL_ShaderRendering_Effect::GetTechniqueByName(const std::string& name) {
  std::shared_ptr<TKEL_GLEffect> e = GetD3DXEffect();
  if (!e || name.empty()) return 0;
  return e->GetTechniqueByName(name);
}

int TKEL_ShaderRendering_Effect::TechniqueCount() {
  std::lock_guard g(stateLock_);
  return static_cast<int>(techniques_.size());
}

int TKEL_ShaderRendering_Effect::IndexOfTechnique(const std::string& name) {
  std::lock_guard g(stateLock_);
  for (int i = static_cast<int>(techniques_.size()) - 1; i >= 0; --i)
    if (SameTextLocked(techniques_[i].first, name)) return i;
  return -1;
}

std::string TKEL_ShaderRendering_Effect::GetTechniqueName(int index) {
  std::lock_guard g(stateLock_);
  // Unload drops effect_ but leaves techniques_ filled, so the effect_ test keeps names of a
  // dropped effect from being given out.
  if (!effect_ || index < 0 || index >= static_cast<int>(techniques_.size())) return {};
  return techniques_[index].first;
}

TKEL_GLEffect::THandle TKEL_ShaderRendering_Effect::GetTechniqueHandle(int index) {
  std::lock_guard g(stateLock_);
  if (!effect_ || index < 0 || index >= static_cast<int>(techniques_.size())) return 0;
  return techniques_[index].second;
}

// Load calls this last, after failed compiles too, so once LoadGeneration has changed the new
// state can already be read.
void TKEL_ShaderRendering_Effect::NextLoadGeneration() {
  if (Manager) LoadGeneration.exchange(Manager->NextGeneration());
}

// If a condition below is not met, ReloadPending keeps its value, so a later Load can still do the
// work once the device or the file is there. The new effect stays local until the swap at the end.
void TKEL_ShaderRendering_Effect::Load() {
  std::lock_guard load(loadLock_);
  // 1.
  if (!ReloadPending || !Manager || !Manager->Renderer || !FileExistsOrURL(FileName) || !Manager->Renderer->HasDevice())
    return;
  IKEL_EffectRenderer& renderer = *Manager->Renderer;
  // 2.-4.
  ReloadPending = false;
  // The pending flag is already down before the file is read, so a RequestReload(true) during the
  // compile raises it again and the next Load repeats the work.
  LastResult = S_OK_Result;
  SetStatusText("loading...");
  SetCompilerMessages("unloaded");
  const std::string shortName = ExtractFileNameOrURL(FileName);
  renderer.LogRendererMessage("Compiling shader[" + shortName + "]...");
  const auto start = std::chrono::steady_clock::now();
  ReadShaderCompileFlags(FileName, CompileFlags);

  // 5. Read, translate, link.
  std::string source, messages;
  std::shared_ptr<TKEL_GLEffect> fresh;
  if (ReadEffectFile(FileName, source, messages)) {
    TKEL_EffectTranslation translation;
    if (TranslateEffect(source, FileName, CompileFlags, translation, messages))
      fresh = TKEL_GLEffect::Create(std::move(translation), messages);
  }
  LastResult = fresh ? S_OK_Result : E_FAIL_Result;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // The logged result and time cover reading, translating and linking; the technique check below
  // can still turn S_OK into a failure.
  renderer.LogRendererMessage("Compiling shader[" + shortName + "]: " + (fresh ? "S_OK" : "E_FAIL") + " (in " +
                              TGlobalMediaManager::MSToStr(true, ms) + ")");

  std::vector<std::pair<std::string, TKEL_GLEffect::THandle>> techniques;
  std::vector<std::string> parameters;
  if (!fresh) {
    // 7.
    SetStatusText("Shader compiler error");
    if (!messages.empty()) SetCompilerMessages(messages);
  } else {
    // 8.
    SetStatusText("Effect loaded OK -> validating...");
    SetCompilerMessages("Effect Loaded OK");
    std::string reason;
    // A zero handle ends the list. One technique without a pass rejects the whole effect, while an
    // effect with no technique passes this check.
    for (uint32_t i = 0;; ++i) {
      const TKEL_GLEffect::THandle h = fresh->GetTechnique(i);
      if (!h) break;
      if (fresh->GetPassCount(h) == 0) {
        reason = "technique " + fresh->GetTechniqueName(h) + " has no pass";
        break;
      }
      techniques.push_back({fresh->GetTechniqueName(h), h});
    }
    for (uint32_t j = 0; reason.empty(); ++j) {
      const TKEL_GLEffect::THandle h = fresh->GetParameter(j);
      if (!h) break;
      const std::string name = fresh->GetParameterName(h);
      if (std::find(parameters.begin(), parameters.end(), name) == parameters.end()) parameters.push_back(name);
    }
    if (!reason.empty()) {
      // The walk failed: the effect is dropped, and the status says so instead of
      // staying at "validating" for good.
      LastResult = E_FAIL_Result;
      fresh.reset();
      SetStatusText("Shader compiler error");
      SetCompilerMessages(reason);
    } else {
      SetStatusText("Shader loaded and ready");
    }
  }
  // 9.
  {
    std::lock_guard g(stateLock_);
    if (!fresh) {
      // A failed load also drops the previous effect. If there was one, the flag goes up and the
      // next Load tries again; if that fails too, effect_ is already null and a new RequestReload
      // is needed.
      ReloadPending = ReloadPending || effect_ != nullptr;
      effect_.reset();
      techniques_.clear();
      parameters_.clear();
    } else {
      effect_ = std::move(fresh);
      techniques_ = std::move(techniques);
      parameters_ = std::move(parameters);
    }
  }
  // 10.
  NextLoadGeneration();
}

bool TKEL_ShaderRendering_Effect_Manager::TNoCase::operator()(const std::string& a, const std::string& b) const {
  return CompareTextLocked(a, b) < 0;
}

TKEL_ShaderRendering_Effect_Manager::~TKEL_ShaderRendering_Effect_Manager() { Clear(); }

// Each non-null result is one reference, which the caller gives back through ReleaseEffect. For a
// name already listed, techniqueName and compileFlags are ignored and the effect keeps those it
// was created with.
TKEL_ShaderRendering_Effect* TKEL_ShaderRendering_Effect_Manager::GetEffect(std::string& fileName,
                                                                            const std::string& techniqueName,
                                                                            bool createIfMissing, uint32_t compileFlags) {
  try {
    if (fileName.empty() || !Renderer || !Renderer->FindFile(fileName)) return nullptr;
    std::lock_guard g(lock_);
    auto it = effects_.find(fileName);
    if (it != effects_.end()) {
      it->second->AddRef();
      return it->second;
    }
    if (!createIfMissing) return nullptr;
    auto* e = new TKEL_ShaderRendering_Effect(this, compileFlags, techniqueName, fileName);
    effects_.emplace(fileName, e);
    return e;
  } catch (const std::exception& ex) {
    if (Renderer) Renderer->LogRendererMessage(std::string("TKEL_ShaderRendering_Effect_Manager.GetEffect exception: ") + ex.what());
    return nullptr;
  }
}

// With two holders the first release takes the count from 2 to 1 and the effect stays; the second
// takes it to 0 and deletes it. A null pointer is accepted, and the caller's pointer ends as null
// either way.
void TKEL_ShaderRendering_Effect_Manager::ReleaseEffect(TKEL_ShaderRendering_Effect*& effect) {
  // The count drops under the list's lock: dropped outside it, a GetEffect in between
  // could hand out the effect that is about to be freed.
  std::lock_guard g(lock_);
  if (effect && --effect->RefCount <= 0) {
    auto it = effects_.find(effect->FileName);
    if (it != effects_.end() && it->second == effect) effects_.erase(it);
    delete effect;
  }
  effect = nullptr;
}

int TKEL_ShaderRendering_Effect_Manager::Count() {
  std::lock_guard g(lock_);
  return static_cast<int>(effects_.size());
}

void TKEL_ShaderRendering_Effect_Manager::LoadAll() {
  std::lock_guard g(lock_);
  // lock_ is held through all the compiles, so GetEffect, ReleaseEffect and Count on other threads
  // wait; GetD3DXEffect does not need it.
  for (auto& [name, e] : effects_) e->Load();
}

int32_t TKEL_ShaderRendering_Effect_Manager::ResetDeviceAll() {
  std::lock_guard g(lock_);
  int32_t r = TKEL_ShaderRendering_Effect::S_OK_Result;
  for (auto& [name, e] : effects_)
    if (auto d = e->GetD3DXEffect()) r = d->OnResetDevice() ? 0 : TKEL_ShaderRendering_Effect::E_FAIL_Result;
  return r;
}

int32_t TKEL_ShaderRendering_Effect_Manager::LostDeviceAll() {
  std::lock_guard g(lock_);
  int32_t r = TKEL_ShaderRendering_Effect::S_OK_Result;
  for (auto& [name, e] : effects_)
    if (auto d = e->GetD3DXEffect()) r = d->OnLostDevice() ? 0 : TKEL_ShaderRendering_Effect::E_FAIL_Result;
  return r;
}

void TKEL_ShaderRendering_Effect_Manager::UnloadAll() {
  std::lock_guard g(lock_);
  // The effects stay listed with their counts, and loaded ones become pending, so LoadAll builds
  // them again.
  for (auto& [name, e] : effects_) e->Unload();
}

// Each pass gives back one reference of the first entry, so an effect with three holders takes
// three passes. Pointers from GetEffect must not be used afterwards.
void TKEL_ShaderRendering_Effect_Manager::Clear() {
  while (Count() > 0) {
    TKEL_ShaderRendering_Effect* first = nullptr;
    {
      std::lock_guard g(lock_);
      first = effects_.begin()->second;
    }
    ReleaseEffect(first);
  }
}
