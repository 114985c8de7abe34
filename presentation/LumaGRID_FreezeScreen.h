// Freezing the 3D output's picture: around jumps with the global options, and for the
// control track's cues. The freeze itself is the renderer's; until the renderer offers it,
// ILumaGRIDFreezeRenderer is what the freeze needs of it.
#pragma once

#include <cstdint>

#include "presentation/LumaGRID_ManagerOptions.h"
#include "presentation/LumaGRID_PlayStatus.h"
#include "project/OutputManagerInterfaces.h"

class ILumaGRIDFreezeRenderer {
 public:
  virtual ~ILumaGRIDFreezeRenderer() = default;
  virtual void ActivateFreezeScreen(int32_t timeOutMS, int32_t fadeMS, int32_t mode) = 0;
  virtual void ReleaseFreezeScreen(int32_t fadeMS, int32_t mode) = 0;
};

class TLumaGRIDFreezeScreen : public IControlFreezeScreen {
 public:
  // The options and the play status are the manager's and outlive this object.
  TLumaGRIDFreezeScreen(const TLumaGRIDOutputOptions& options, const TLumaGRIDPlayStatus& status,
                        ILumaGRIDFreezeRenderer& renderer)
      : options_(options), status_(status), renderer_(renderer) {}

  bool GlobalFreezeScreenEnabled() override { return options_.GlobalFreezeScreenEnabled; }
  // Trigger 3 does nothing, trigger 0 only with the global option; negative times take the
  // configured ones. 1 when a freeze started, else 0.
  int32_t FreezeScreen(uint8_t mode, int32_t timeOutMS, int32_t fadeMS, uint8_t trigger) override;
  // Around a jump, with the configured time-out, fade and mode; 0 with the option off.
  int32_t GlobalFreezeScreen();
  // Ends the freeze with the configured fade and mode.
  void ReleaseFreezeScreen();
  // The configured mode for this moment: mode 2 is 1 while playing, else 0.
  int32_t ResolvedMode() const;

 private:
  const TLumaGRIDOutputOptions& options_;
  const TLumaGRIDPlayStatus& status_;
  ILumaGRIDFreezeRenderer& renderer_;
};
