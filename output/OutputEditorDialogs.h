#pragma once
// Where the warp and mask editors open: their dialogs live in the forms target, which
// installs them at start-up. Until then the editors report that nothing was confirmed.
#include <cstdint>
#include <functional>
#include <string>

class TKEL_WarpConfiguration;
class TKEL_SoftedgeMaskConfiguration;

class IKEL_OutputEditorDialogs {
 public:
  virtual ~IKEL_OutputEditorDialogs() = default;
  // Modal; true when closed with "Exit". warpName follows the warp switched to.
  virtual bool ExecuteWarpEditor(TKEL_WarpConfiguration& configuration, std::string& warpName, uint8_t edgeType,
                                 bool captureContent, const std::function<void()>& onWarpChanged,
                                 int32_t headIndex) = 0;
  virtual bool ExecuteMaskEditor(TKEL_SoftedgeMaskConfiguration& configuration, std::string& maskName,
                                 int32_t headIndex, const std::function<void()>& onMaskChanged, int32_t edge) = 0;
};

// Installs the dialogs (nullptr: none); returns the previous ones.
IKEL_OutputEditorDialogs* SetOutputEditorDialogs(IKEL_OutputEditorDialogs* dialogs);
IKEL_OutputEditorDialogs* GetOutputEditorDialogs();
