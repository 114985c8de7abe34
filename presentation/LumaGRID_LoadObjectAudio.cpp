/*
 * Looks ahead of the mix position and asks the reader manager for an audio reader for each
 * load-object command that needs one. PrepareReaders() narrows each address's list to a few
 * candidates by index, and WantsReader() then decides on each candidate by its media, its time
 * span and its output heads.
 */
#include "presentation/LumaGRID_LoadObjectAudio.h"

#include <algorithm>

#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"

bool TLumaGRIDLoadObjectAudioWalk::WantsReader(TLumaGRIDObjectLoadObjectCommand& command, int64_t windowStart,
                                               int64_t windowEnd) const {
  if (command.IsDeleted() || !(command.HasVideoStream() || command.HasAudioStream())) return false;
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  if (!media || media->GetSourceName().empty() || media->GetLoadPosMS() == media->GetPlayToPosMS()) return false;
  // Both borders count as inside the window. GetStartTime() is the time that the command also
  // writes to its media as load position, unlike StartTime().
  if (command.GetStartTime() > windowEnd || command.GetEndTime() < windowStart) return false;
  const std::vector<int32_t>& heads = command.LoadOnHeads();
  // A command without listed heads belongs to every head; otherwise one accepted head is enough.
  if (heads.empty() || !headFilter_) return true;
  return std::any_of(heads.begin(), heads.end(), [&](int32_t head) { return headFilter_(head); });
}

void TLumaGRIDLoadObjectAudioWalk::PrepareReaders(TCommandListmanager& store, int64_t windowStart,
                                                  int64_t windowEnd, uint32_t passTick) {
  TKEL_AudioStreamReaderManager* readers = GetAudioStreamReaderManager();
  if (!readers) return;
  const TCommandClassDescriptor* loadClass = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  const int32_t highest = LumaGRIDObjectSpurControlClass().GetMaxTrackAddress();
  for (int32_t address = 0; address <= highest; ++address) {
    TCommandList* list = store.GetCommandList(loadClass, address, false);
    if (!list || list->Size() == 0) continue;
    // From the command before the first one ending in the window to the one after the
    // first ending at or after its end.
    const int32_t from = std::max(0, list->IndexOfFirstEndAtOrAfter(0, windowStart) - 1);
    const int32_t to = std::min(list->Size() - 1, list->IndexOfFirstEndAtOrAfter(0, windowEnd) + 1);
    for (int32_t i = from; i <= to; ++i) {
      auto* command = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(list->At(i));
      if (command && WantsReader(*command, windowStart, windowEnd))
        readers->PrepareReader(TKEL_AudioStreamReader::kStateActive, address, passTick, command->MediaData(), command);
    }
  }
}
