/*
 * Loads the output options from one section of the global settings into a TLumaGRIDOutputOptions
 * and writes them back under the same keys. Loading has two steps: the version-dependent options
 * first, then the start options, since the first step sets FullscreenModeWidth to 0 and the second
 * reads it from its key. Each read passes a fallback, taken either from the factory defaults or
 * from a literal in the call. The stored program version decides which entries are read and
 * whether the factory values replace them again. Saving writes the fields of both steps in one go,
 * so both must have run before; the multithreading switch is written on its own.
 */
#include "presentation/LumaGRID_ManagerOptions.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"

namespace {

// Settings stored by a version below this have their priority, sleep-time, frame-limit,
// texture-format and warp entries skipped, even if the keys exist; 440 itself is read.
constexpr int32_t kFirstVersionWithPriorities = 440;
// Below this version the factory values win over what was stored: 490 is reset, 491 keeps its
// entries.
constexpr int32_t kFirstVersionKeepingDefaults = 491;
// The heads-to-show dialog's range; a corrupt count must not read keys without end.
constexpr int32_t kMaxHeadsToShow = 100;

const std::string kSection = LumaGRIDManagerSection;

// The three readers take the fallback as their last argument, so passing the field itself keeps
// the value it already holds when the key has no entry.
bool ReadBool(const char* key, bool current) { return ReadGlobalBool(kSection, key, current); }
int32_t ReadOptionInt(const char* key, int32_t current) { return ReadGlobalInteger(kSection, key, current); }
double ReadFloat(const char* key, double current) { return ReadGlobalFloat(kSection, key, current); }

// Builds the numbered key shared by reading and writing, counted from 0: client head 2 is stored
// under "HeadToShow2".
std::string HeadToShowKey(size_t clientHead) { return "HeadToShow" + std::to_string(clientHead); }

}  // namespace

// The position in this list is the index into TextureFormats, for reading and writing alike.
// Swapping two names would give each stored format to the other texture kind, and a new name needs
// a matching element in TextureFormats.
const std::array<const char*, 7> LumaGRIDTextureFormatKeys = {
    "TEXFMT_RGB",           "TEXFMT_ARGB",           "TEXFMT_Bump",        "TEXFMT_BumpLuminance",
    "TEXFMT_RGB_Compressed", "TEXFMT_ARGB_Compressed", "TEXFMT_RenderTargets"};

// Sets only the fields that have a factory value and leaves the others of the record alone. It
// runs up to twice per load: first to supply the fallbacks, then for older settings to discard
// what was read. A field added here is therefore also reset for every stored version below 491.
void SetLumaGRIDFactoryDefaults(TLumaGRIDOutputOptions& o) {
  o.HideMouseInFullscreen = true;
  o.MouseHidingDelay = 2000;
  o.VSync = true;
  o.DisplayPlayStatus = true;
  o.RenderPriority = 6;
  o.ObjectLoaderPriority = 3;
  o.StatusTextMargin = 32;
  o.RenderSleepTimeMaxWFG = 0;
  o.RenderSleepTimeAlways = -1;
  // The two ratios and AutomaticAspectRatio, like StatusTextMargin above, have no key in the read
  // and write functions here, so each load sets them to these values.
  o.ScreenAspectRatio = 4.0 / 3.0;
  o.ProjectAspectRatio = 4.0 / 3.0;
  o.AutomaticAspectRatio = false;
  o.FullscreenModeWidth = 0;
  o.ClipOutputToDevice = false;
  o.TripleBuffering = true;
  o.MaxImageWidth = 1530;
  o.MaxImageHeight = 1530;
  o.NewImageCompressed = false;
  o.DefaultImageTextureSize = 9;
  o.KeepAspectRatioInWindowMode = true;
  o.StretchOutputToScreen = false;
}

// Must run before ReadLumaGRIDStartOptions on the same record, because the defaults clear
// FullscreenModeWidth. Fields without a factory value whose reading is skipped for an old version
// keep what the caller's record held.
void ReadLumaGRIDOutputOptions(TLumaGRIDOutputOptions& o, int32_t storedProgramVersion) {
  SetLumaGRIDFactoryDefaults(o);
  o.UseMultithreading = ReadBool("UseMultithreading", true);
  // Some keys differ from their field names, as this one does. The text must match the one used
  // for writing, or the saved value is no longer found.
  o.UseDirect3DEx = ReadBool("UseDirect3DEx_Vista", true);
  o.HideMouseInFullscreen = ReadBool("HideMouseInFullscreen", o.HideMouseInFullscreen);
  o.MouseHidingDelay = ReadOptionInt("MouseHidingDelay", o.MouseHidingDelay);
  o.VSync = ReadBool("VSync", o.VSync);
  o.SyncToRasterStatus = ReadBool("SyncToRasterStatus", true);
  o.SyncToRasterStatusOffset = ReadOptionInt("SyncToRasterStatusOffset", 0);
  o.RasterEventAtFactor = ReadFloat("RasterEventAtFactor", 0);
  o.DisplayPlayStatus = ReadBool("Display_PlayStatus", o.DisplayPlayStatus);
  o.MaxImageWidth = ReadOptionInt("MaxImageWidth", o.MaxImageWidth);
  o.MaxImageHeight = ReadOptionInt("MaxImageHeight", o.MaxImageHeight);
  o.NewImageCompressed = ReadBool("NewImageCOMPRESSED", o.NewImageCompressed);
  o.DefaultImageTextureSize = ReadOptionInt("DEF_ImageTextureSize", o.DefaultImageTextureSize);
  o.FullscreenBrightness = ReadOptionInt("FullscreenBrightness", 255);
  o.KeepAspectRatioInWindowMode = ReadBool("KeepAspectRatioInWindowMode", o.KeepAspectRatioInWindowMode);
  o.StretchOutputToScreen = ReadBool("StretchOutputToScreen", o.StretchOutputToScreen);
  o.WindowedMultihead = ReadBool("WindowedMultihead", true);
  // HeadsToShowCount keeps the number as read; only the list is limited. A stored 150 gives 100
  // entries and -1 gives none, so loops must go by the size of HeadToShow.
  o.HeadsToShowCount = ReadOptionInt("HeadsToShowCount", 0);
  // Without a stored entry, client head i shows preset head i.
  o.HeadToShow.resize(static_cast<size_t>(std::clamp(o.HeadsToShowCount, 0, kMaxHeadsToShow)));
  for (size_t h = 0; h < o.HeadToShow.size(); ++h)
    o.HeadToShow[h] = ReadOptionInt(HeadToShowKey(h).c_str(), static_cast<int32_t>(h));
  o.SoftedgeCorrectionOffsetEdges = ReadFloat("SoftedgeCorrectionOffsetEdges", 0);
  o.SoftedgeCorrectionOffsetCenterBrightness = ReadOptionInt("SoftedgeCorrectionOffsetCenterBrightness", 0);
  o.NoBordersIfMaximized = ReadBool("NoBordersIfMaximized", true);
  o.NoBordersIfWindowed = ReadBool("NoBordersIfWindowed", false);
  o.DoDrawBackBufferRectUntilTime = ReadBool("DoDrawBackBufferRect_UntilTime", true);
  o.ShowMultiheadBordersInWindowedMode = ReadBool("ShowMultiheadBordersInWindowedMode", true);
  o.BlendOutDurationDefault = ReadOptionInt("BlendOutDurationDefault", 1000);
  o.ForceSoftwareVertexProcessing = ReadBool("ForceSoftwareVertexProcessing", false);
  o.AutoSelectAdapterInWindowedMode = ReadBool("AutoSelect_Adapter_InWindowedMode", true);
  o.ClipOutputToDevice = ReadBool("ClipOutputToDevice", o.ClipOutputToDevice);
  o.TripleBuffering = ReadBool("TripleBuffering", o.TripleBuffering);
  o.GlobalFreezeScreenEnabled = ReadBool("GlobalFreezeScreenEnabled", true);
  o.GlobalFreezeScreenEnabledForMouseMove = ReadBool("GlobalFreezeScreenEnabledForMouseMove", false);
  o.GlobalFreezeScreenMode = ReadOptionInt("GlobalFreezeScreenMode", 0);
  // Modes 0 to 2 are kept; a stored 3 or more falls back to 0.
  if (o.GlobalFreezeScreenMode >= 3) o.GlobalFreezeScreenMode = 0;
  o.GlobalFreezeScreenTimeOutMS = ReadOptionInt("GlobalFreezeScreenTimeOutMS", 1000);
  o.GlobalFreezeScreenFadeDurationMS = ReadOptionInt("GlobalFreezeScreenFadeDurationMS", 1000);
  // For older settings RenderPriority and the other fields with a factory value stay at the
  // defaults set above, 6 in its case.
  if (storedProgramVersion >= kFirstVersionWithPriorities) {
    o.RenderPriority = ReadOptionInt("RenderPriority", o.RenderPriority);
    o.ObjectLoaderPriority = ReadOptionInt("ObjectLoaderPriority", o.ObjectLoaderPriority);
    o.RenderSleepTimeMaxWFG = ReadOptionInt("RenderSleepTime_MaxWFG", o.RenderSleepTimeMaxWFG);
    o.RenderSleepTimeAlways = ReadOptionInt("RenderSleepTime_Always", o.RenderSleepTimeAlways);
    o.UseMultihead = ReadBool("UseMultihead", false);
    o.RenderFPSLimitEnable = ReadBool("RenderFPS_LimitEnable", false);
    o.RenderFPSLimit = ReadOptionInt("RenderFPS_Limit", 30);
    o.UseQueryEvent = ReadBool("UseQueryEvent", true);
    o.UseDisableDriverManagementEx = ReadBool("UseDisableDriverManagementEx", true);
    o.UseFullDesktopSizedBackbuffer = ReadBool("UseFullDesktopSizedBackbuffer", true);
    o.UseTextureCaching = ReadBool("UseTextureCaching", true);
    for (size_t i = 0; i < LumaGRIDTextureFormatKeys.size(); ++i)
      o.TextureFormats[i] = ReadOptionInt(LumaGRIDTextureFormatKeys[i], 0);
    o.GlobalWarpEnabled = ReadBool("GlobalWarp_Enabled", false);
    o.GlobalWarpName = ReadGlobalString(kSection, "GlobalWarp_Name", o.GlobalWarpName);
  }
  // This has to come last, as it undoes reads made above. With version 460, a stored
  // RenderPriority of 4 is read and then set back to 6, while a stored UseMultihead survives
  // because it has no factory value.
  if (storedProgramVersion < kFirstVersionKeepingDefaults) SetLumaGRIDFactoryDefaults(o);
}

// Every fallback here is a literal and the version plays no part, so the record's earlier contents
// do not influence the result.
void ReadLumaGRIDStartOptions(TLumaGRIDOutputOptions& o) {
  o.Enabled = ReadBool("Enabled", true);
  o.Direct3DDeviceIndex = ReadOptionInt("Direct3DDeviceIndex", 0);
  o.FullscreenModeWidth = ReadOptionInt("FullscreenMode_Width", 0);
  o.FullscreenModeHeight = ReadOptionInt("FullscreenMode_Height", 0);
  o.FullscreenModeFormat = ReadOptionInt("FullscreenMode_Format", 0);
  o.ZBufferFormat = ReadOptionInt("ZBuffer_Format", 0);
  o.FullscreenModeRefreshRate = ReadOptionInt("FullscreenMode_RefreshRate", 0);
  o.ChangeFullscreenRefreshRate = ReadBool("ChangeFullscreenRefreshRate", true);
  o.MultisamplingType = ReadOptionInt("MultisamplingType", 0);
  o.MultisamplingQuality = ReadOptionInt("MultisamplingQuality", 0);
  o.Fullscreen = ReadBool("Fullscreen", false);
}

// Writes the record as it stands, including values the load replaced by factory ones.
// UseMultithreading is left out on purpose of the key's separate writer, so a save does not
// overwrite what that one stored.
void WriteLumaGRIDOutputOptions(const TLumaGRIDOutputOptions& o) {
  // Named so that it lives until the function returns and spans all writes below; an unnamed
  // temporary would end on this line.
  TGlobalSettingsBatch batch;
  auto b = [](const char* key, bool value) { WriteGlobalBool(kSection, key, value); };
  auto i = [](const char* key, int32_t value) { WriteGlobalInteger(kSection, key, value); };
  auto f = [](const char* key, double value) { WriteGlobalFloat(kSection, key, value); };
  b("Enabled", o.Enabled);
  b("Fullscreen", o.Fullscreen);
  b("UseMultihead", o.UseMultihead);
  b("RenderFPS_LimitEnable", o.RenderFPSLimitEnable);
  i("RenderFPS_Limit", o.RenderFPSLimit);
  b("UseQueryEvent", o.UseQueryEvent);
  i("MouseHidingDelay", o.MouseHidingDelay);
  b("HideMouseInFullscreen", o.HideMouseInFullscreen);
  b("VSync", o.VSync);
  b("SyncToRasterStatus", o.SyncToRasterStatus);
  i("SyncToRasterStatusOffset", o.SyncToRasterStatusOffset);
  f("RasterEventAtFactor", o.RasterEventAtFactor);
  b("Display_PlayStatus", o.DisplayPlayStatus);
  i("RenderSleepTime_MaxWFG", o.RenderSleepTimeMaxWFG);
  i("RenderSleepTime_Always", o.RenderSleepTimeAlways);
  b("UseDisableDriverManagementEx", o.UseDisableDriverManagementEx);
  b("UseFullDesktopSizedBackbuffer", o.UseFullDesktopSizedBackbuffer);
  b("UseTextureCaching", o.UseTextureCaching);
  b("UseDirect3DEx_Vista", o.UseDirect3DEx);
  i("MaxImageWidth", o.MaxImageWidth);
  i("MaxImageHeight", o.MaxImageHeight);
  b("NewImageCOMPRESSED", o.NewImageCompressed);
  i("DEF_ImageTextureSize", o.DefaultImageTextureSize);
  i("FullscreenBrightness", o.FullscreenBrightness);
  b("KeepAspectRatioInWindowMode", o.KeepAspectRatioInWindowMode);
  b("StretchOutputToScreen", o.StretchOutputToScreen);
  b("WindowedMultihead", o.WindowedMultihead);
  i("HeadsToShowCount", o.HeadsToShowCount);
  // Writes only the heads in the list. After a cut from 4 heads to 2, the entries for heads 2 and
  // 3 are not rewritten, and a stored count of 2 keeps them from being read.
  for (size_t h = 0; h < o.HeadToShow.size(); ++h) i(HeadToShowKey(h).c_str(), o.HeadToShow[h]);
  f("SoftedgeCorrectionOffsetEdges", o.SoftedgeCorrectionOffsetEdges);
  i("SoftedgeCorrectionOffsetCenterBrightness", o.SoftedgeCorrectionOffsetCenterBrightness);
  b("NoBordersIfMaximized", o.NoBordersIfMaximized);
  b("NoBordersIfWindowed", o.NoBordersIfWindowed);
  b("DoDrawBackBufferRect_UntilTime", o.DoDrawBackBufferRectUntilTime);
  b("ShowMultiheadBordersInWindowedMode", o.ShowMultiheadBordersInWindowedMode);
  i("BlendOutDurationDefault", o.BlendOutDurationDefault);
  b("ForceSoftwareVertexProcessing", o.ForceSoftwareVertexProcessing);
  b("AutoSelect_Adapter_InWindowedMode", o.AutoSelectAdapterInWindowedMode);
  b("ClipOutputToDevice", o.ClipOutputToDevice);
  b("TripleBuffering", o.TripleBuffering);
  b("GlobalFreezeScreenEnabled", o.GlobalFreezeScreenEnabled);
  b("GlobalFreezeScreenEnabledForMouseMove", o.GlobalFreezeScreenEnabledForMouseMove);
  i("GlobalFreezeScreenMode", o.GlobalFreezeScreenMode);
  i("GlobalFreezeScreenTimeOutMS", o.GlobalFreezeScreenTimeOutMS);
  i("GlobalFreezeScreenFadeDurationMS", o.GlobalFreezeScreenFadeDurationMS);
  i("RenderPriority", o.RenderPriority);
  i("ObjectLoaderPriority", o.ObjectLoaderPriority);
  i("Direct3DDeviceIndex", o.Direct3DDeviceIndex);
  i("FullscreenMode_Width", o.FullscreenModeWidth);
  i("FullscreenMode_Height", o.FullscreenModeHeight);
  b("ChangeFullscreenRefreshRate", o.ChangeFullscreenRefreshRate);
  i("FullscreenMode_RefreshRate", o.FullscreenModeRefreshRate);
  i("FullscreenMode_Format", o.FullscreenModeFormat);
  i("ZBuffer_Format", o.ZBufferFormat);
  i("MultisamplingType", o.MultisamplingType);
  i("MultisamplingQuality", o.MultisamplingQuality);
  // Unlike reading, writing has no version condition: all the formats are stored, in the order of
  // the key list.
  for (size_t n = 0; n < LumaGRIDTextureFormatKeys.size(); ++n) i(LumaGRIDTextureFormatKeys[n], o.TextureFormats[n]);
  b("GlobalWarp_Enabled", o.GlobalWarpEnabled);
  WriteGlobalString(kSection, "GlobalWarp_Name", o.GlobalWarpName);
}

// Takes the bare value instead of the options record, so the switch can be stored at once without
// saving the rest. ReadLumaGRIDOutputOptions picks it up at the next load, with true when there is
// no entry.
void WriteLumaGRIDMultithreading(bool value) { WriteGlobalBool(kSection, "UseMultithreading", value); }
