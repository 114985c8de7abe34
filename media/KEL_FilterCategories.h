#pragma once
// The filter categories the export chooses from: audio compressors (libavcodec audio
// encoders with a RIFF tag), video compressors (video encoders with an AVI tag) and legacy
// filters (the file-writing muxers, the file writer and the program's own filters, whose
// units register their factories). A list object is a category's 16-bit tag in the low half
// and the entry's index in the high half. Also the pin helpers of the export's graph.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/KEL_WriteFilters.h"
#include "media/KEL_WriteGraph.h"

enum class TKEL_FilterCategoryKind { AudioCompressor, VideoCompressor, LegacyFilter };

struct TKEL_OwnFilterFactory {
  std::string Name;
  TGUID CLSID;
  uint32_t Merit = 0;
  std::function<std::shared_ptr<TKEL_BaseFilter>()> Create;
};
void RegisterOwnFilterFactory(TKEL_OwnFilterFactory factory);
void UnregisterOwnFilterFactory(const TGUID& clsid);

class TKEL_FilterCategory {
 public:
  TKEL_FilterCategory(TKEL_FilterCategoryKind kind, uint16_t tag);
  const TKEL_FilterCategoryKind Kind;
  const uint16_t Tag;
  int32_t GetCount() const;
  std::string GetFriendlyName(int32_t index) const;
  TGUID GetCLSID(int32_t index) const;
  std::shared_ptr<TKEL_BaseFilter> CreateFilter(int32_t index) const;  // null out of range
  int32_t IndexOfCLSID(const TGUID& clsid) const;                      // -1 when absent
  int32_t ListObject(int32_t index) const { return int32_t(uint32_t(Tag) | uint32_t(index) << 16); }

 private:
  struct TEntry {
    std::string Name;
    TGUID CLSID;
    std::function<std::shared_ptr<TKEL_BaseFilter>()> Create;
  };
  std::vector<TEntry> Entries() const;
};

// The three categories with their tags.
const TKEL_FilterCategory& GetFilterCategory(TKEL_FilterCategoryKind kind);
// The filter of a list object; none for a negative object or a tag of no category.
std::shared_ptr<TKEL_BaseFilter> CreateFilterFromListObject(int32_t object);

bool FilterSupportsMediaType(TKEL_BaseFilter* filter, const TGUID& majorType, TKEL_PinDirection direction,
                             uint16_t formatTag, const TGUID& subtype);
HRESULT SetPinStreamFormat(TKEL_BaseFilter* filter, TKEL_PinDirection direction, const TKEL_MediaType* type);
HRESULT GetPinStreamCaps(TKEL_BaseFilter* filter, TKEL_PinDirection direction, int32_t index, TKEL_MediaType& type,
                         TKEL_StreamCaps& caps);
using TKEL_ObjectList = std::vector<std::pair<std::string, int32_t>>;
// "<type> @<rate>bps" per capability ("- None -", -1 first into an empty list).
void ListPinStreamFormats(TKEL_BaseFilter* filter, TKEL_PinDirection direction, TKEL_ObjectList& list);
// "<type>, I: <min>..<max>Hz" (audio rates) or "ms" (video frame intervals).
void ListPinStreamCaps(TKEL_BaseFilter* filter, TKEL_PinDirection direction, TKEL_ObjectList& list);
HRESULT ConnectPinToFilter(TKEL_WriteGraph& graph, TKEL_Pin* outPin, TKEL_BaseFilter* filter, bool replaceDownstream,
                           bool direct);
HRESULT ConnectFilters(TKEL_WriteGraph& graph, TKEL_BaseFilter* from, TKEL_BaseFilter* to, bool direct);
