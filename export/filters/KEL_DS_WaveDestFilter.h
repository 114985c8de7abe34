#pragma once
// The wave destination: passes audio samples through unchanged, stamped with their byte
// position in the file, so that the file writer writes them one after another. In WAV mode
// it keeps room for the RIFF/WAVE header and writes it through the file writer's stream
// when streaming stops; in pass-through mode (MP3) it writes no header.
#include <cstdint>
#include <vector>

#include "media/KEL_WriteGraph.h"

extern const TGUID CLSID_KEL_DS_DestFilter;

class TKEL_DS_DestFilter : public TKEL_TransformFilter {
 public:
  TKEL_DS_DestFilter();
  uint32_t DataSize = 0;
  uint32_t HeaderSize = 0;
  uint8_t PassThroughOnly = 0;
  // The header for the input's format and the data so far.
  std::vector<uint8_t> BuildHeader() const;

  HRESULT Transform(TKEL_MediaSample& in, TKEL_MediaSample& out) override;
  HRESULT CheckInputType(const TKEL_MediaType& type) override;
  HRESULT CheckTransform(const TKEL_MediaType& in, const TKEL_MediaType& out) override;
  HRESULT CheckOutputType(const TKEL_MediaType& type) override;
  HRESULT DecideBufferSize(TKEL_MemAllocator& allocator, TKEL_AllocatorProperties& request) override;
  HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
};

void InitUnit_KEL_DS_WaveDestFilter();
void FinalizeUnit_KEL_DS_WaveDestFilter();
