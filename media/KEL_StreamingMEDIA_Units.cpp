/*
 * Keeps a lock-guarded list of filter templates and ties its contents to unit start-up and
 * shut-down. Each init function first asks the startup manager and stops if the answer is false.
 * Two of them then add a template, which their finalize partners remove by the same CLSID. The
 * base-classes pair adds no template and calls the media unit's own set-up and tear-down instead.
 */
#include "media/KEL_StreamingMEDIA_Units.h"

#include <mutex>

#include "foundation/Global_StartupManager.h"
#include "media/KEL_MediaDecodeGraph.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

constexpr uint32_t kMeritDoNotUse = 0x200000;
const char* const kLegacyFilterCategory = "{083863F1-70DE-11D0-BD40-00A0C911CE86}";

std::mutex gTemplatesLock;
std::vector<TKEL_FilterTemplate> gTemplates;

void AddTemplate(TKEL_FilterTemplate entry) {
  std::lock_guard guard(gTemplatesLock);
  // The first entry for a CLSID wins, so running an init function twice still leaves one template.
  for (const auto& t : gTemplates)
    if (t.CLSID == entry.CLSID) return;
  gTemplates.push_back(std::move(entry));
}

void RemoveTemplate(const TGUID& clsid) {
  std::lock_guard guard(gTemplatesLock);
  std::erase_if(gTemplates, [&](const TKEL_FilterTemplate& t) { return t.CLSID == clsid; });
}

// Built on first use and then shared, so adding and removing compare the same value.
const TGUID& VideoRendererCLSID() {
  static const TGUID id = GUIDFromText("{5981D693-6A62-498C-890C-388C79B9F19A}");
  return id;
}
const TGUID& URLSourceCLSID() {
  static const TGUID id = GUIDFromText("{CC297A3A-F3EB-4EE4-B1C7-E8492EB1453F}");
  return id;
}

}  // namespace

// The copy is made under the lock, so callers can walk it while units add or remove templates.
std::vector<TKEL_FilterTemplate> SystemFilterTemplates() {
  std::lock_guard guard(gTemplatesLock);
  return gTemplates;
}


void InitUnit_KEL_StreamingMEDIA_BaseClasses() {
  if (!StartupManager_InitUnit("MOX_VideoOnTexture_Object")) return;
  SaveFloatingPointEnvironment();
  InitializeStreamingMediaUnit();
}
void FinalizeUnit_KEL_StreamingMEDIA_BaseClasses() { FinalizeStreamingMediaUnit(); }

void InitUnit_KEL_VideoRenderFilter() {
  if (!StartupManager_InitUnit("MOX_DSVideoRenderer")) return;
  AddTemplate(TKEL_FilterTemplate{"MOX VideoRenderer", VideoRendererCLSID(), GUIDFromText(kLegacyFilterCategory),
                                  kMeritDoNotUse, 1, "In", MEDIATYPE_Video});
}
void FinalizeUnit_KEL_VideoRenderFilter() { RemoveTemplate(VideoRendererCLSID()); }

void InitUnit_KEL_URLStreamingSource() {
  if (!StartupManager_InitUnit("MOX_DSURLStreamingSource")) return;
  AddTemplate(TKEL_FilterTemplate{"MOX URLStreamingSource", URLSourceCLSID(), GUIDFromText(kLegacyFilterCategory),
                                  kMeritDoNotUse, 0, "", TGUID{}});
}
void FinalizeUnit_KEL_URLStreamingSource() {
  RemoveTemplate(URLSourceCLSID());
  StartupManager_FinalizeUnit("MOX_DSURLStreamingSource");
}
