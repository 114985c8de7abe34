// Reads an arbitrary file as the stream form of a media object (the form undo copies and
// network peers hand over); nothing may crash, hang or allocate beyond what the bytes hold.
// What was read must write out and read back again.
#include <sys/mman.h>

#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "foundation/Datei_Stream.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("media-object", data, size);
  TKELFileStream in(path, 0, true, false);
  TKEL_StreamingMediaDataObject object;
  object.GetInformator()->NeedsAnalysis = false;
  if (!object.LoadFromStream(in)) return 0;
  object.GetInformator()->NeedsAnalysis = false;
  static const std::string copyPath = "/proc/self/fd/" + std::to_string(::memfd_create("copy", 0));
  {
    TKELFileStream out(copyPath, -1, true, false);
    if (!object.SaveToStream(out)) __builtin_trap();
  }
  TKELFileStream back(copyPath, 0, true, false);
  TKEL_StreamingMediaDataObject copy;
  if (!copy.LoadFromStream(back)) __builtin_trap();
  return 0;
}
