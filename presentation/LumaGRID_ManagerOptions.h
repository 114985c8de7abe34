// The 3D output's options of the global INI section "LumaGRID_Manager": every key with its
// default, the factory values, the rules for settings written by older program versions,
// and the save at program end. The manager passes them on to the renderer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* LumaGRIDManagerSection = "LumaGRID_Manager";

struct TLumaGRIDOutputOptions {
  // Read by the start of the output; written at program end with the current state.
  bool Enabled = true;
  bool Fullscreen = false;
  int32_t Direct3DDeviceIndex = 0;
  int32_t FullscreenModeWidth = 0;
  int32_t FullscreenModeHeight = 0;
  int32_t FullscreenModeFormat = 0;
  int32_t ZBufferFormat = 0;
  int32_t FullscreenModeRefreshRate = 0;  // 0: unchanged
  bool ChangeFullscreenRefreshRate = true;
  int32_t MultisamplingType = 0;
  int32_t MultisamplingQuality = 0;

  bool UseMultithreading = true;
  bool UseDirect3DEx = true;
  bool HideMouseInFullscreen = true;
  int32_t MouseHidingDelay = 2000;
  bool VSync = true;
  bool SyncToRasterStatus = true;
  int32_t SyncToRasterStatusOffset = 0;
  double RasterEventAtFactor = 0;
  bool DisplayPlayStatus = true;
  int32_t MaxImageWidth = 1530;
  int32_t MaxImageHeight = 1530;
  bool NewImageCompressed = false;
  int32_t DefaultImageTextureSize = 9;
  int32_t FullscreenBrightness = 255;
  bool KeepAspectRatioInWindowMode = true;
  bool StretchOutputToScreen = false;
  bool WindowedMultihead = true;
  int32_t HeadsToShowCount = 0;
  // Per client head, the preset head it shows: keys "HeadToShow0", "HeadToShow1", ...,
  // one for each of the (at most 100) heads counted above.
  std::vector<int32_t> HeadToShow;
  double SoftedgeCorrectionOffsetEdges = 0;
  int32_t SoftedgeCorrectionOffsetCenterBrightness = 0;
  bool NoBordersIfMaximized = true;
  bool NoBordersIfWindowed = false;
  bool DoDrawBackBufferRectUntilTime = true;
  bool ShowMultiheadBordersInWindowedMode = true;
  int32_t BlendOutDurationDefault = 1000;
  bool ForceSoftwareVertexProcessing = false;
  bool AutoSelectAdapterInWindowedMode = true;
  bool ClipOutputToDevice = false;
  bool TripleBuffering = true;
  bool GlobalFreezeScreenEnabled = true;
  bool GlobalFreezeScreenEnabledForMouseMove = false;
  int32_t GlobalFreezeScreenMode = 0;  // 0, 1, or 2 (1 while playing, else 0)
  int32_t GlobalFreezeScreenTimeOutMS = 1000;
  int32_t GlobalFreezeScreenFadeDurationMS = 1000;
  // Read only from settings of program version 440 on.
  int32_t RenderPriority = 6;        // 0 idle .. 6 time-critical
  int32_t ObjectLoaderPriority = 3;  // the same scale
  int32_t RenderSleepTimeMaxWFG = 0;
  int32_t RenderSleepTimeAlways = -1;  // -1: none
  bool UseMultihead = false;
  bool RenderFPSLimitEnable = false;
  int32_t RenderFPSLimit = 30;
  bool UseQueryEvent = true;
  bool UseDisableDriverManagementEx = true;
  bool UseFullDesktopSizedBackbuffer = true;
  bool UseTextureCaching = true;
  // RGB, ARGB, Bump, BumpLuminance, RGB_Compressed, ARGB_Compressed, RenderTargets; 0: automatic.
  std::array<int32_t, 7> TextureFormats{};
  bool GlobalWarpEnabled = false;
  std::string GlobalWarpName;

  // Factory values without a key of their own.
  int32_t StatusTextMargin = 32;
  double ScreenAspectRatio = 4.0 / 3.0;
  double ProjectAspectRatio = 4.0 / 3.0;
  bool AutomaticAspectRatio = false;

  bool operator==(const TLumaGRIDOutputOptions&) const = default;
};

// The key names of TLumaGRIDOutputOptions::TextureFormats, in that order.
extern const std::array<const char*, 7> LumaGRIDTextureFormatKeys;

// The factory values of the settings the output resets after an update from an old
// version; the others are left.
void SetLumaGRIDFactoryDefaults(TLumaGRIDOutputOptions& options);

// The factory values, then every key of the section with the current value as default.
// Settings stored by a program older than 440 skip the rows from the priorities on; older
// than 491 take the factory values again afterwards. A freeze mode of 3 or more reads as 0.
void ReadLumaGRIDOutputOptions(TLumaGRIDOutputOptions& options, int32_t storedProgramVersion);
// The keys the start of the output reads.
void ReadLumaGRIDStartOptions(TLumaGRIDOutputOptions& options);
// Every key in the order of the save at program end, as one save of the file;
// "UseMultithreading" is written when it changes (WriteLumaGRIDMultithreading).
void WriteLumaGRIDOutputOptions(const TLumaGRIDOutputOptions& options);
void WriteLumaGRIDMultithreading(bool value);
