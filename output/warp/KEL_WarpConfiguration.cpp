/*
 * Makes a warp out of the shared point configuration: four corner anchors, a global section with
 * grid, mesh and picture settings, and the device data and editor belonging to it. Construction
 * sets the default corners and then loads, so a missing file or one of another version leaves a
 * plain, undistorted outline. While loading and saving, the base class calls back into this class
 * for its kind, folder, reset, globals and push. The serial number ties the renderer's data to
 * this object.
 */
#include "output/warp/KEL_WarpConfiguration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/Globale_Definitionen.h"
#include "foundation/KELIniFile.h"
#include "output/OutputEditorDialogs.h"
#include "output/OutputFilePushes.h"
#include "output/OutputRendererPeer.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

namespace {
constexpr const char* kWarpGlobalSection = "MOX_WARP_Global";

float ReadWarpFloat(const TKELIniFile& ini, const char* key, float current) {
  const double v = ini.ReadFloat(kWarpGlobalSection, key, current);
  // The range is checked before the cast, since converting a double beyond the float range is
  // undefined. 1e39 exceeds FLT_MAX (about 3.4e38), so the current value stays, as it does for an
  // infinity or a NaN.
  return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : current;
}
}  // namespace

TKEL_WarpConfiguration::TKEL_WarpConfiguration(TKEL_WarpConfiguration_Manager* manager, uint8_t isMaskWarp,
                                               const std::filesystem::path& fileName)
    : TKEL_PointConfiguration(manager ? manager->Renderer() : nullptr, 4),
      manager_(manager),
      isMaskWarp_(isMaskWarp ? 1 : 0) {
  // Set before loading because Load takes over the name only once the file has passed its checks;
  // a warp whose file is missing still knows the name it was asked for.
  FileName = fileName;
  // Called here because the base constructor cannot reach this override. It must precede Load,
  // which writes the current points as the initial file when there is none.
  ResetPoints();
  Load(fileName, false);
}

TKEL_WarpConfiguration::~TKEL_WarpConfiguration() { FreeDeviceData(); }

void TKEL_WarpConfiguration::FreeDeviceData() {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  // Marks everything as due for a full rebuild, so the object stays usable after its device data
  // is freed; ShowEditor depends on that.
  Invalidate(true);
  if (renderer_) renderer_->FreeWarpDeviceData(Serial());
}

bool TKEL_WarpConfiguration::ShowEditor(std::string& warpName, int32_t head, uint8_t edgeType, bool captureContent,
                                        const std::function<void()>& onWarpChanged) {
  IKEL_OutputEditorDialogs* dialogs = GetOutputEditorDialogs();
  if (!dialogs) return false;
  // The first braces are Diffuse, the second Ambient: without captured content the view gets an
  // even grey of 0.3.
  if (!captureContent) ContentMaterial = TKEL_EditorMaterial{{0, 0, 0, 0}, {0.3f, 0.3f, 0.3f, 0}};
  const bool ok = dialogs->ExecuteWarpEditor(*this, warpName, edgeType, captureContent, onWarpChanged, head);
  // Done whether or not the editor was confirmed, so the next use prepares its data anew from the
  // current points.
  FreeDeviceData();
  // The editor's records are gone, and with them what the view held.
  SelectedPoint = DraggedPoint = HoverPoint = nullptr;
  return ok;
}

const char* TKEL_WarpConfiguration::FileTypeDescription() const {
  return isMaskWarp_ ? "MOX Softedge warp configuration (.MOX_Softedge_warp)" : "MOX Warp configuration (.MOX_Warp)";
}

TKEL_PointConfiguration::TKind TKEL_WarpConfiguration::Kind() const {
  return {FileTypeExtension(), kWarpGlobalSection, kWarpFileVersion, kWarpInnerPointType, "TKEL_WarpConfiguration",
          "Really delete selected warp-point?"};
}

std::filesystem::path TKEL_WarpConfiguration::Folder() const { return WarpPresetsPath; }

void TKEL_WarpConfiguration::ResetPoints() {
  // Dropped before the ring is cleared, which frees the points they may refer to.
  SelectedPoint = DraggedPoint = HoverPoint = nullptr;
  ring_.Clear();
  struct TCorner {
    // Corners run from top left to top right, bottom right and bottom left, with tangents along
    // the ring. Each edge has length 1 and equal unit tangents at both ends, so its Hermite curve
    // is a straight, even line: on the top edge s = 0.25 gives x = -0.25.
    TKEL_Vector3f position, prev, next;
  } const corners[4] = {{{-0.5f, 0.5f, 0}, {0, 1, 0}, {1, 0, 0}},
                        {{0.5f, 0.5f, 0}, {1, 0, 0}, {0, -1, 0}},
                        {{0.5f, -0.5f, 0}, {0, -1, 0}, {-1, 0, 0}},
                        {{-0.5f, -0.5f, 0}, {-1, 0, 0}, {0, 1, 0}}};
  for (size_t i = 0; i < 4; ++i) {
    TKEL_WarpPoint& c = ring_.Anchor(i);
    c.Position = corners[i].position;
    c.CVPrev = corners[i].prev;
    c.CVNext = corners[i].next;
    c.CVPrevLengthLinear = c.CVNextLengthLinear = true;
    c.CVPrevLength = c.CVNextLength = 1.0f;
  }
  Invalidate(true);
}

TKEL_WarpPoint* TKEL_WarpConfiguration::GetFirstInnerPoint() {
  return ring_.InnerPoints().empty() ? nullptr : &ring_.InnerPoints().front();
}

void TKEL_WarpConfiguration::SetMeshtype(uint8_t v) {
  if (Meshtype == v) return;
  Meshtype = v;
  Invalidate(true);
}

void TKEL_WarpConfiguration::SetGridResolutionX(int32_t v) {
  // Clamped before the comparison, so a value beyond the limit causes no rebuild when the grid is
  // already at that limit.
  v = std::clamp(v, 1, kMaxWarpGridResolution);
  if (GridResolutionX == v) return;
  GridResolutionX = v;
  Invalidate(true);
}

void TKEL_WarpConfiguration::SetGridResolutionY(int32_t v) {
  v = std::clamp(v, 1, kMaxWarpGridResolution);
  if (GridResolutionY == v) return;
  GridResolutionY = v;
  Invalidate(true);
}

void TKEL_WarpConfiguration::WriteGlobals(TKELIniFile& ini) {
  // Load compares this with the same constant and refuses a file without it.
  ini.WriteFloat(kWarpGlobalSection, "Version", kWarpFileVersion);
  ini.WriteInteger(kWarpGlobalSection, "Warptype", isMaskWarp_);
  ini.WriteInteger(kWarpGlobalSection, "GridResolutionX", GridResolutionX);
  ini.WriteInteger(kWarpGlobalSection, "GridResolutionY", GridResolutionY);
  ini.WriteInteger(kWarpGlobalSection, "Meshtype", Meshtype);
  ini.WriteBool(kWarpGlobalSection, "UseDepthBuffer", UseDepthBuffer);
  ini.WriteFloat(kWarpGlobalSection, "Warp_Zoom", Warp_Zoom);
  ini.WriteFloat(kWarpGlobalSection, "Warp_Stretch", Warp_Stretch);
  ini.WriteFloat(kWarpGlobalSection, "Warp_PanX", Warp_PanX);
  ini.WriteFloat(kWarpGlobalSection, "Warp_PanY", Warp_PanY);
  ini.WriteFloat(kWarpGlobalSection, "Warp_KeyStoneX", Warp_KeyStoneX);
  ini.WriteFloat(kWarpGlobalSection, "Warp_KeyStoneY", Warp_KeyStoneY);
  ini.WriteFloat(kWarpGlobalSection, "Warp_KeyStoneZ", Warp_KeyStoneZ);
}

void TKEL_WarpConfiguration::ReadGlobals(const TKELIniFile& ini) {
  // Each current value is the default for its key, so a missing key keeps what was set before the
  // load. The setters apply the grid limits to values from the file.
  SetGridResolutionX(ini.ReadInteger(kWarpGlobalSection, "GridResolutionX", GridResolutionX));
  SetGridResolutionY(ini.ReadInteger(kWarpGlobalSection, "GridResolutionY", GridResolutionY));
  // Clamped before the cast, which would otherwise turn 256 into 0. Load invalidates everything
  // afterwards, so the setter is not needed here.
  Meshtype = static_cast<uint8_t>(std::clamp(ini.ReadInteger(kWarpGlobalSection, "Meshtype", Meshtype), 0, 255));
  UseDepthBuffer = ini.ReadBool(kWarpGlobalSection, "UseDepthBuffer", UseDepthBuffer);
  Warp_Zoom = ReadWarpFloat(ini, "Warp_Zoom", Warp_Zoom);
  Warp_Stretch = ReadWarpFloat(ini, "Warp_Stretch", Warp_Stretch);
  Warp_PanX = ReadWarpFloat(ini, "Warp_PanX", Warp_PanX);
  Warp_PanY = ReadWarpFloat(ini, "Warp_PanY", Warp_PanY);
  Warp_KeyStoneX = ReadWarpFloat(ini, "Warp_KeyStoneX", Warp_KeyStoneX);
  Warp_KeyStoneY = ReadWarpFloat(ini, "Warp_KeyStoneY", Warp_KeyStoneY);
  Warp_KeyStoneZ = ReadWarpFloat(ini, "Warp_KeyStoneZ", Warp_KeyStoneZ);
}

void TKEL_WarpConfiguration::Push(const std::filesystem::path& file) {
  // Save calls this only after a successful write; with no push service present the file simply
  // stays local.
  if (IKEL_OutputFilePushes* pushes = GetOutputFilePushes()) pushes->PushWarpFileToClients(file);
}
