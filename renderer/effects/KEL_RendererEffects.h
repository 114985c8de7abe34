#pragma once
// The renderer's side of the shader effects: the effect manager of the effect files and
// the built-in effect of the UseShaders setting, kept alive across device generations.
//
// Threads: the user-interface thread (or the renderer's initialisation and reset) calls
// every member here; the render thread takes the built-in effect only between frames of
// an unlocked rendering, and effects only through the manager's GetD3DXEffect.
// Compiling and freeing GL programs needs a context of the device: DeviceCreated and
// DeviceReleasing run while the device exists and make the caller's context current.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/RenderDevice.h"
#include "project/CommandList_Manager.h"
#include "renderer/effects/KEL_GLEffect.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"

class TKEL_RendererEffects : public IKEL_EffectRenderer {
 public:
  // The device while the renderer has one (null otherwise).
  using TDeviceSource = std::function<platform::IRenderDevice*()>;
  explicit TKEL_RendererEffects(TDeviceSource device);
  ~TKEL_RendererEffects() override;

  TKEL_ShaderRendering_Effect_Manager& Manager() { return *manager_; }
  // The built-in effect; null while UseShaders is off or its compile failed.
  TKEL_GLEffect* FixedFunctionEffect() const { return fixedFunction_.get(); }
  // Whether there is one, for other threads (which never touch the render thread's effect).
  bool HasFixedFunctionEffect() const { return hasFixedFunction_.load(); }

  // After a device was created and set up: the marked effects compile, the loaded ones
  // reset, and the built-in effect is made when UseShaders is on.
  void DeviceCreated(bool useShaders);
  // Before the device is released: every effect is unloaded (and marked for the next
  // LoadAll) and the built-in effect freed, while their GL names still belong to it.
  void DeviceReleasing();
  // The UseShaders switch: makes or frees the built-in effect. A failure shows the
  // compiler's text in a box of 20 s and leaves none.
  void ApplyUseShaders(bool on);

  // IKEL_EffectRenderer
  bool HasDevice() override;
  void LogRendererMessage(const std::string& text) override;
  bool FindFile(std::string& fileName) override { return FindEffectFile(fileName); }

 private:
  TDeviceSource device_;
  std::unique_ptr<TKEL_ShaderRendering_Effect_Manager> manager_;
  std::unique_ptr<TKEL_GLEffect> fixedFunction_;
  std::atomic<bool> hasFixedFunction_{false};
};

// The command store's hook at the end of its scan for changed files: every effect marked
// for reloading compiles again (the program's store hooks answer it from here).
class TKEL_RendererStoreHooks : public ICommandStoreFileWatchHooks {
 public:
  void ReloadAllEffects() override;
};
