// Opens an arbitrary file as a picture cache file (caches are read back from disk, where
// a crash or another program may have left anything); nothing may crash or allocate
// without bound.
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "renderer/KEL_Bitmap_Class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("fuzz_BitmapCacheFile", data, size);
  TKEL_BitmapCacheHeader header;
  for (uint32_t format : {21u, 0x35545844u}) OpenBitmapCacheFile(path, format, header);
  return 0;
}
