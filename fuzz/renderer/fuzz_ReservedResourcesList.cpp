// Reads an arbitrary file as a reserved-resources list (projects, presets and peers bring
// them), then sizes it; nothing may crash or allocate without bound.
#include <cstdint>

#include "foundation/Datei_SectionItem.h"
#include "fuzz/FuzzInput.h"
#include "renderer/KEL_ReservedResources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("fuzz_ReservedResourcesList", data, size);
  TSectionItemDatei f;
  f.SetFileName(path);
  if (!f.OpenForReading()) return 0;
  TKELReservedTextureOrSurfaceList list;
  list.LoadFromSectionItemFile(f);
  f.Close();
  if (list.Count() > kReservedMaxCount) __builtin_trap();
  TKELReservedFormats formats;
  formats.ARGB = formats.RGB = 21;
  list.UpdateSurfaceDescriptions(formats);
  for (int i = 0; i < list.Count(); ++i) list.GetItem(i)->GetDescription();
  list.GetTotalVideoMemory();
  return 0;
}
