/*
 * Holds the state of one soft-edge mask: its two end points, its file settings and the lifetime of
 * its ramp texture. Construction sets the default curve and then loads the file over it. Edits and
 * the release of resources go through Changed, which drops the texture under the device lock so
 * that the next request builds a new one. The settings and the push to clients are hooks for the
 * point configuration base class, which is given the section, extension and version here.
 */
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"

#include <algorithm>

#include "foundation/Globale_Definitionen.h"
#include "foundation/KELIniFile.h"
#include "output/OutputEditorDialogs.h"
#include "output/OutputFilePushes.h"
#include "output/OutputRendererPeer.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration_Manager.h"

namespace {
constexpr const char* kMaskGlobalSection = "MOX_MaskDescription_Global";
constexpr uint32_t kMaskTextureFreeDelayMs = 1000;
}  // namespace

// The manager may be null, and then there is no renderer either. Clear runs before Load so that
// both end points hold usable values before the file is read.
TKEL_SoftedgeMaskConfiguration::TKEL_SoftedgeMaskConfiguration(TKEL_SoftedgeMaskConfiguration_Manager* manager,
                                                               const std::filesystem::path& fileName)
    : TKEL_PointConfiguration(manager ? manager->Renderer() : nullptr, 2), manager_(manager) {
  FileName = fileName;
  Clear();
  Load(fileName, false);
}

TKEL_SoftedgeMaskConfiguration::~TKEL_SoftedgeMaskConfiguration() { FreeEditorResources(); }

TKEL_PointConfiguration::TKind TKEL_SoftedgeMaskConfiguration::Kind() const {
  return {kSoftedgeMaskFileExt,           kMaskGlobalSection, kSoftedgeMaskFileVersion, kMaskInnerPointType,
          "TKEL_SoftedgeMaskConfiguration", "Really delete selected SoftedgeMask-point?"};
}

std::filesystem::path TKEL_SoftedgeMaskConfiguration::Folder() const { return SoftedgeMaskPresetsPath; }

void TKEL_SoftedgeMaskConfiguration::Clear() {
  SelectedPoint = DraggedPoint = HoverPoint = nullptr;
  ring_.Clear();
  for (size_t i = 0; i < 2; ++i) {
    TKEL_SoftedgeMaskPoint& p = ring_.Anchor(i);
    const float at = i == 0 ? -0.5f : 0.5f;
    // The ends lie at (-0.5, -0.5) and (0.5, 0.5). BuildRamp adds 0.5 to y, so the default curve
    // runs from opacity 0 to 255, and the flat tangents ease it in and out.
    p.Position = {at, at, 0};
    p.CVPrev = p.CVNext = {1, 0, 0};
    p.CVsRelative = true;
    p.CVPrevLengthLinear = p.CVNextLengthLinear = true;
    p.CVPrevLength = p.CVNextLength = 1.0f;
  }
  Changed(true);
}

void TKEL_SoftedgeMaskConfiguration::Changed(bool recalcGeometry) {
  TKEL_DeviceLockGuard device(renderer_, kDeviceLockNoTimeOut);
  Invalidate(recalcGeometry);
  // The renderer gets the old texture with a delay instead of freeing it at once. The number is
  // zeroed in any case, since GetMaskTexture builds a ramp only when it is 0.
  if (MaskTexture && renderer_) renderer_->FreeTextureDeferred(MaskTexture, kMaskTextureFreeDelayMs);
  MaskTexture = 0;
}

bool TKEL_SoftedgeMaskConfiguration::EditMask(std::string& maskName, int32_t headIndex,
                                              const std::function<void()>& onMaskChanged, int32_t edge) {
  IKEL_OutputEditorDialogs* dialogs = GetOutputEditorDialogs();
  if (!dialogs) return false;
  const bool ok = dialogs->ExecuteMaskEditor(*this, maskName, headIndex, onMaskChanged, edge);
  FreeEditorResources();
  // The selection must not outlive the dialog: PrepareTangents lets a selected point's handles
  // steer each other.
  SelectedPoint = DraggedPoint = HoverPoint = nullptr;
  return ok;
}

void TKEL_SoftedgeMaskConfiguration::SetMeshtype(uint8_t v) {
  if (Meshtype == v) return;
  Meshtype = v;
  // The geometry is stale too, because GetPointAt places curve points differently for type 0.
  Changed(true);
}

void TKEL_SoftedgeMaskConfiguration::WriteGlobals(TKELIniFile& ini) {
  ini.WriteFloat(kMaskGlobalSection, "Version", kSoftedgeMaskFileVersion);
  ini.WriteInteger(kMaskGlobalSection, "Meshtype", Meshtype);
}

void TKEL_SoftedgeMaskConfiguration::ReadGlobals(const TKELIniFile& ini) {
  // Clamped before the cast, or a stored 300 would wrap to 44 instead of becoming 255.
  Meshtype = static_cast<uint8_t>(std::clamp(ini.ReadInteger(kMaskGlobalSection, "Meshtype", Meshtype), 0, 255));
}

void TKEL_SoftedgeMaskConfiguration::Push(const std::filesystem::path& file) {
  if (IKEL_OutputFilePushes* pushes = GetOutputFilePushes()) pushes->PushSoftedgeMaskFileToClients(file);
}
