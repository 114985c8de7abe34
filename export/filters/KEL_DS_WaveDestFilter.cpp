/*
 * Copies each incoming block to an output sample and stamps it with a byte range in place of a
 * time. StartStreaming fixes HeaderSize and clears DataSize, Transform advances DataSize block by
 * block, and StopStreaming seeks back to 0 to write the header, whose sizes are known only then. A
 * start must therefore come before the first block, and the output must still be connected at the
 * stop.
 */
#include "export/filters/KEL_DS_WaveDestFilter.h"

#include <cstring>

#include "media/KEL_FilterCategories.h"

const TGUID CLSID_KEL_DS_DestFilter = GUIDFromText("{AB078142-B982-4A21-BECA-925CEB0F767E}");

namespace {
// The lowest byte goes first, as RIFF expects, whatever the host's byte order; the caller must
// leave room for four bytes from at on.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void PutTag(std::vector<uint8_t>& b, size_t at, const char* tag) { std::memcpy(b.data() + at, tag, 4); }
}  // namespace

TKEL_DS_DestFilter::TKEL_DS_DestFilter() : TKEL_TransformFilter("MOX Destination filter", CLSID_KEL_DS_DestFilter) {}

std::vector<uint8_t> TKEL_DS_DestFilter::BuildHeader() const {
  const std::vector<uint8_t>& format = InputPin()->ConnectionMediaType().Format;
  uint32_t f = uint32_t(format.size());
  // Before a start and in pass-through mode HeaderSize is 0; taking the larger size keeps the
  // writes below in bounds.
  std::vector<uint8_t> b(HeaderSize < f + 28 ? f + 28 : HeaderSize);
  PutTag(b, 0, "RIFF");
  // The RIFF size leaves out the first 8 bytes: an 18-byte format gives HeaderSize 46, so 1000
  // data bytes give 1038.
  Put32(b, 4, DataSize + HeaderSize - 8);
  PutTag(b, 8, "WAVE");
  PutTag(b, 12, "fmt ");
  Put32(b, 16, f);
  if (f) std::memcpy(b.data() + 20, format.data(), f);
  PutTag(b, 20 + f, "data");
  Put32(b, 24 + f, DataSize);
  return b;
}

HRESULT TKEL_DS_DestFilter::Transform(TKEL_MediaSample& in, TKEL_MediaSample& out) {
  int32_t a = in.GetActualDataLength();
  if (a > out.GetSize()) return E_FAIL;
  std::memcpy(out.GetPointer(), in.GetPointer(), size_t(a));
  int64_t s, e;
  if (in.GetMediaTime(s, e)) out.SetMediaTime(s, e);
  if (in.MediaType) out.MediaType = in.MediaType;
  out.SetActualDataLength(a);
  // Summed in 64 bits so that the check below can see an overflow. With HeaderSize 46, a first
  // block of 4000 bytes is stamped 46 to 4046 and the next starts at 4046. DataSize grows only
  // after the check, so a refused block does not move the position.
  uint64_t p = uint64_t(HeaderSize) + DataSize;
  if (p + uint64_t(a) > 0xFFFFFFFFull) return E_FAIL;  // past 4 GB the 32-bit positions end
  out.SetTime(int64_t(p), int64_t(p + uint64_t(a)));
  DataSize += uint32_t(a);
  return S_OK;
}

HRESULT TKEL_DS_DestFilter::CheckInputType(const TKEL_MediaType& type) {
  return type.Formattype == FORMAT_WaveFormatEx || type.Majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
}

HRESULT TKEL_DS_DestFilter::CheckTransform(const TKEL_MediaType& in, const TKEL_MediaType&) {
  HRESULT hr = CheckInputType(in);
  return hr != S_OK ? hr : S_OK;
}

HRESULT TKEL_DS_DestFilter::CheckOutputType(const TKEL_MediaType& type) {
  if (type.Majortype != MEDIATYPE_Stream) return S_FALSE;
  if (type.Subtype != MEDIASUBTYPE_WAVE && type.Subtype != MEDIASUBTYPE_MPEGLAYER3) return S_FALSE;
  return TKEL_TransformFilter::CheckOutputType(type);
}

HRESULT TKEL_DS_DestFilter::DecideBufferSize(TKEL_MemAllocator& allocator, TKEL_AllocatorProperties& request) {
  if (!InputPin()->ConnectedTo()) return E_UNEXPECTED;
  auto inAlloc = InputPin()->Allocator();
  if (!inAlloc) return VFW_E_NO_ALLOCATOR;
  request.cBuffers = 1;
  request.cbAlign = 1;
  request.cbPrefix = 0;
  // Transform copies a block whole and fails if it does not fit, so the output buffer must be as
  // large as the input's.
  request.cbBuffer = inAlloc->GetProperties().cbBuffer;
  TKEL_AllocatorProperties actual;
  HRESULT hr = allocator.SetProperties(request, actual);
  if (Failed(hr)) return hr;
  return actual.cBuffers < 1 || actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT TKEL_DS_DestFilter::GetMediaType(int32_t position, TKEL_MediaType& type) {
  type = TKEL_MediaType{MEDIATYPE_Stream, TGUID{}, TGUID{}, {}};
  if (PassThroughOnly) {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type.Subtype = MEDIASUBTYPE_MPEGLAYER3;
    return S_OK;
  }
  if (position == 0) type.Subtype = MEDIASUBTYPE_WAVE;
  else if (position != 1) return VFW_S_NO_MORE_ITEMS;
  return S_OK;
}

HRESULT TKEL_DS_DestFilter::StartStreaming() {
  // The 28 bytes are 12 for RIFF, size and WAVE, plus 8 each for the heads of the fmt and data
  // chunks.
  HeaderSize = PassThroughOnly ? 0 : uint32_t(InputPin()->ConnectionMediaType().Format.size()) + 28;
  DataSize = 0;
  return S_OK;
}

HRESULT TKEL_DS_DestFilter::StopStreaming() {
  TKEL_Pin* peer = OutputPin()->ConnectedTo();
  if (!peer) return E_FAIL;
  if (PassThroughOnly) return S_OK;
  // A file without its header is no wave file: a writer without a stream fails the stop.
  IKEL_SeekWriteStream* stream = peer->GetSeekWriteStream();
  if (!stream) return E_NOINTERFACE;
  std::vector<uint8_t> header = BuildHeader();
  HRESULT hr = stream->Seek(0);
  if (hr == S_OK) hr = stream->Write(header.data(), int32_t(HeaderSize));
  return hr;
}

void InitUnit_KEL_DS_WaveDestFilter() {
  RegisterOwnFilterFactory({"MOX_DS_WaveDestfilter", CLSID_KEL_DS_DestFilter, 0x200000,
                            [] { return std::shared_ptr<TKEL_BaseFilter>(std::make_shared<TKEL_DS_DestFilter>()); }});
}

void FinalizeUnit_KEL_DS_WaveDestFilter() { UnregisterOwnFilterFactory(CLSID_KEL_DS_DestFilter); }
