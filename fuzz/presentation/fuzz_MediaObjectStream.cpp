// Reads an arbitrary file as the stream form of a media object (the form undo copies and
// network peers hand over), or, after a leading 'L', as binary frames of LumaGRID commands,
// whose load-object records carry a media object; nothing may crash, hang or allocate
// beyond what the bytes hold. What was read must write out and read back again.
#include <sys/mman.h>

#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/CommandFrames.h"
#include "fuzz/FuzzInput.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_Command.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"

namespace {

const std::string& CopyPath() {
  static const std::string path = "/proc/self/fd/" + std::to_string(::memfd_create("copy", 0));
  return path;
}

void MediaObject(const std::string& path, int64_t offset) {
  TKELFileStream in(path, 0, true, false);
  in.SetPosition(int32_t(offset));
  TKEL_StreamingMediaDataObject object;
  object.GetInformator()->NeedsAnalysis = false;
  if (!object.LoadFromStream(in)) return;
  object.GetInformator()->NeedsAnalysis = false;
  {
    TKELFileStream out(CopyPath(), -1, true, false);
    if (!object.SaveToStream(out)) __builtin_trap();
  }
  TKELFileStream back(CopyPath(), 0, true, false);
  TKEL_StreamingMediaDataObject copy;
  if (!copy.LoadFromStream(back)) __builtin_trap();
}

// Up to four frames, read whole before anything is kept, as undo and the binary copy do.
void CommandFrames(const std::string& path, int64_t offset) {
  static const bool registered = [] {
    RegisterCommandClasses(LumaGRIDCommandClasses());
    // The load-object commands' media objects are freed by the manager once released.
    InitializeStreamingMediaUnit();
    return true;
  }();
  (void)registered;
  ReadCommandFramesAndBack(path, int32_t(offset), 4);
}

// After the batches are gone: what the store's rebuild does with released media objects.
void FreeReleasedMedia() {
  if (auto* manager = GetStreamingMediaObjectsManager()) manager->FreeReleasedMediaObjects(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputFile("media-object", data, size);
  if (size > 0 && data[0] == 'L') {
    CommandFrames(path, 1);
    FreeReleasedMedia();
  } else
    MediaObject(path, 0);
  return 0;
}
