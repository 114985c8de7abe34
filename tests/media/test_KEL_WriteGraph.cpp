/*
 * Runs small filter graphs from a counting source to a recording sink, then checks the allocator
 * and the filter categories on their own. The source's pin fills buffers on the streaming thread;
 * samples pass straight or through a converter to the sink's pin, which stores sizes and start
 * times under the sink's lock. Graph tests connect, run, wait for the sink's end of stream, stop
 * and then check the records. The category tests look filters up by CLSID, create them from packed
 * list numbers and read an encoder's formats and capabilities.
 */
#include <gtest/gtest.h>

#include <thread>

#include "media/KEL_FilterCategories.h"
#include "media/KEL_WriteGraph.h"

namespace {

// A push source of one fixed type that sends `count` samples of `size` bytes.
class TCountingSource : public TKEL_BaseSource {
 public:
  class TPin : public TKEL_SourceStream {
   public:
    TPin(TCountingSource* f) : TKEL_SourceStream(f, "Out"), f_(f) {}
    HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override {
      if (position != 0) return VFW_S_NO_MORE_ITEMS;
      type = f_->Type;
      return S_OK;
    }
    HRESULT DecideBufferSize(TKEL_MemAllocator& a, TKEL_AllocatorProperties& r) override {
      // Keeps a larger count already in the request, but replaces the byte size with the source's
      // own, so one buffer holds one whole sample.
      r.cBuffers = std::max(r.cBuffers, 2);
      r.cbBuffer = f_->Size;
      TKEL_AllocatorProperties actual;
      return a.SetProperties(r, actual);
    }
    HRESULT FillBuffer(TKEL_MediaSample& s) override {
      // S_FALSE ends the stream. sent_ is never reset, so one source object delivers its samples
      // only once, however often the graph runs.
      if (sent_ >= f_->Count) return S_FALSE;
      s.SetActualDataLength(f_->Size);
      std::fill(s.GetPointer(), s.GetPointer() + f_->Size, uint8_t(sent_));
      // Times are in 100 ns units, so each sample lasts 40 ms and starts where the last one ended:
      // sample 3 runs from 1200000 to 1600000.
      s.SetTime(sent_ * 400000, (sent_ + 1) * 400000);
      ++sent_;
      return S_OK;
    }

   private:
    TCountingSource* f_;
    int sent_ = 0;
  };
  TCountingSource(TKEL_MediaType type, int32_t size, int count)
      : TKEL_BaseSource("Counting source", TGUID{}), Type(std::move(type)), Size(size), Count(count) {
    AddPin(std::make_unique<TPin>(this));
  }
  TKEL_MediaType Type;
  int32_t Size;
  int Count;
};

// A sink taking one type, keeping sample sizes and times.
class TTypeSink : public TKEL_BaseFilter {
 public:
  class TPin : public TKEL_Pin {
   public:
    TPin(TTypeSink* f) : TKEL_Pin(f, "In", TKEL_PinDirection::Input), f_(f) {}
    HRESULT CheckMediaType(const TKEL_MediaType& t) override {
      // Only major type and subtype are compared, so a sink type of 0 x 0 pixels takes a picture
      // of any size. S_FALSE means refused.
      return t.Majortype == f_->Type.Majortype && t.Subtype == f_->Type.Subtype ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int32_t position, TKEL_MediaType& type) override {
      if (position != 0) return VFW_S_NO_MORE_ITEMS;
      type = f_->Type;
      return S_OK;
    }
    HRESULT Receive(TKEL_MediaSample& s) override {
      std::lock_guard<std::mutex> g(f_->lock);
      f_->Sizes.push_back(s.GetActualDataLength());
      int64_t a = 0, b = 0;
      s.GetTime(a, b);
      f_->Starts.push_back(a);
      return S_OK;
    }
    HRESULT EndOfStream() override {
      std::lock_guard<std::mutex> g(f_->lock);
      f_->Ended = true;
      return S_OK;
    }

   private:
    TTypeSink* f_;
  };
  explicit TTypeSink(TKEL_MediaType type) : TKEL_BaseFilter("Sink", TGUID{}), Type(std::move(type)) {
    AddPin(std::make_unique<TPin>(this));
  }
  TKEL_MediaType Type;
  std::mutex lock;
  std::vector<int32_t> Sizes;
  std::vector<int64_t> Starts;
  bool Ended = false;
};

// The source's end of stream reaching the sink (the streaming thread's work done).
bool WaitEnded(TTypeSink& sink) {
  // Bounded by a number of turns, not by time. The inner block drops the lock before the yield;
  // holding it would keep the sink from recording.
  for (int i = 0; i < 2000000; ++i) {
    {
      std::lock_guard<std::mutex> g(sink.lock);
      if (sink.Ended) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TKEL_MediaType Rgb(int w, int h) { return MakeVideoMediaType(MEDIASUBTYPE_RGB24, w, h, 400000, 0, 24); }

TEST(WriteGraphTest, ConnectsDirectOrThroughAConverter) {
  struct TCase {
    const char* Name;
    TKEL_MediaType From, To;
    // 2 is source and sink alone, 3 means a converter was put between them. The number also
    // chooses the results expected of both connect calls.
    int Filters;      // in the graph after connecting
    int32_t OutSize;  // bytes of each sample reaching the sink
  } cases[] = {
      {"direct", Rgb(160, 120), Rgb(160, 120), 2, 160 * 3 * 120},
      {"swscale", Rgb(160, 120), MakeVideoMediaType(MEDIASUBTYPE_I420, 0, 0, 0, 0x30323449, 12), 3, 160 * 120 * 3 / 2},
      {"swresample", MakeWaveMediaType(MEDIASUBTYPE_PCM, TKEL_WaveFormatEx{1, 2, 44100, 176400, 4, 16, 0}),
       MakeWaveMediaType(FourCCSubtype(3), TKEL_WaveFormatEx{3, 2, 0, 0, 8, 32, 0}), 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TKEL_WriteGraph graph;
    int32_t size = int32_t(c.From.Majortype == MEDIATYPE_Video ? VideoInfoOf(c.From)->bmiHeader.biSizeImage : 4410 * 4);
    auto source = std::make_shared<TCountingSource>(c.From, size, 5);
    auto sink = std::make_shared<TTypeSink>(c.To);
    graph.AddFilter(source, "Source");
    graph.AddFilter(sink, "Sink");
    // ConnectDirect inserts nothing, so it links the first case and refuses the others. Connect
    // then finds the first already linked and links the rest through a converter, so each case is
    // connected once after both calls.
    EXPECT_EQ(graph.ConnectDirect(source->GetPin(0), sink->GetPin(0)), c.Filters == 2 ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES);
    ASSERT_EQ(graph.Connect(source->GetPin(0), sink->GetPin(0)), c.Filters == 2 ? VFW_E_ALREADY_CONNECTED : S_OK);
    EXPECT_EQ(int(graph.Filters().size()), c.Filters);
    EXPECT_EQ(source->GetPin(0)->Allocator()->GetProperties().cbBuffer, size);
    EXPECT_EQ(source->GetPin(0)->Allocator()->GetProperties().cBuffers, 2);
    EXPECT_EQ(graph.GetState(), TKEL_FilterState::Stopped);
    ASSERT_EQ(graph.Run(), S_OK);
    EXPECT_EQ(source->GetState(), TKEL_FilterState::Running);
    // The source's pin is connected by now, yet the running state is what gets reported: it takes
    // precedence over the existing connection.
    EXPECT_EQ(graph.ConnectDirect(source->GetPin(0), sink->GetPin(0)), VFW_E_NOT_STOPPED);
    ASSERT_TRUE(WaitEnded(*sink));
    ASSERT_EQ(graph.Stop(), S_OK);
    EXPECT_EQ(sink->GetState(), TKEL_FilterState::Stopped);
    EXPECT_TRUE(sink->Ended);
    ASSERT_EQ(sink->Sizes.size(), 5u);
    if (c.OutSize) {
      EXPECT_EQ(sink->Sizes[0], c.OutSize);
    }
    EXPECT_EQ(sink->Starts[0], 0);
  }
}

TEST(WriteGraphTest, StreamStopDropsSamplesFromThatTimeOn) {
  TKEL_WriteGraph graph;
  auto source = std::make_shared<TCountingSource>(Rgb(4, 2), 24, 10);
  auto sink = std::make_shared<TTypeSink>(Rgb(4, 2));
  graph.AddFilter(source, "Source");
  graph.AddFilter(sink, "Sink");
  ASSERT_EQ(graph.Connect(source->GetPin(0), sink->GetPin(0)), S_OK);
  // The stop time is the start of sample 4. Samples 0 to 3 start at 0 to 1200000 and pass; sample
  // 4 starts exactly at 1600000 and is dropped. End of stream must still arrive, or WaitEnded
  // fails.
  EXPECT_EQ(graph.ControlStream(400000 * 4), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(WaitEnded(*sink));
  graph.Stop();
  EXPECT_EQ(sink->Sizes.size(), 4u);
}

TEST(WriteGraphTest, AllocatorHandsOutItsBuffersOnly) {
  auto a = std::make_shared<TKEL_MemAllocator>();
  TKEL_AllocatorProperties actual;
  EXPECT_EQ(a->SetProperties({0, 10, 0, 0}, actual), E_INVALIDARG);
  ASSERT_EQ(a->SetProperties({2, 100, 0, 0}, actual), S_OK);
  EXPECT_EQ(actual.cbAlign, 1);
  TKEL_SampleRef s;
  EXPECT_EQ(a->GetBuffer(s), VFW_E_WRONG_STATE);  // not committed
  ASSERT_EQ(a->Commit(), S_OK);
  TKEL_SampleRef x, y;
  ASSERT_EQ(a->GetBuffer(x), S_OK);
  ASSERT_EQ(a->GetBuffer(y), S_OK);
  EXPECT_EQ(x->GetSize(), 100);
  EXPECT_EQ(x->SetActualDataLength(101), E_INVALIDARG);
  // Both buffers are out here. With y still held, the next GetBuffer can only succeed on the one x
  // gives back.
  x.reset();  // back to the pool
  ASSERT_EQ(a->GetBuffer(x), S_OK);
  a->Decommit();
  EXPECT_EQ(a->GetBuffer(s), VFW_E_WRONG_STATE);
}

TEST(FilterCategoriesTest, EntriesListObjectsAndFilters) {
  struct TCase {
    TKEL_FilterCategoryKind Kind;
    TGUID Clsid;
    const char* Name;
  } cases[] = {
      {TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("libmp3lame"), "libmp3lame"},
      {TKEL_FilterCategoryKind::AudioCompressor, EncoderCLSID("mp2"), "mp2"},
      {TKEL_FilterCategoryKind::VideoCompressor, EncoderCLSID("mpeg2video"), "mpeg2video"},
      {TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("avi"), "AVI multiplexer"},
      {TKEL_FilterCategoryKind::LegacyFilter, MuxerCLSID("mpegts"), "MPEGTS multiplexer"},
      {TKEL_FilterCategoryKind::LegacyFilter, CLSID_FileWriter, "File writer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto& cat = GetFilterCategory(c.Kind);
    int32_t i = cat.IndexOfCLSID(c.Clsid);
    ASSERT_GE(i, 0);
    EXPECT_EQ(cat.GetFriendlyName(i).rfind(c.Name, 0), 0u) << cat.GetFriendlyName(i);
    int32_t object = cat.ListObject(i);
    // A list object packs the category's tag in the low 16 bits and the index in the high 16:
    // index 2 gives 0x20000 plus the tag.
    EXPECT_EQ(object & 0xFFFF, cat.Tag);
    EXPECT_EQ(object >> 16, i);
    auto f = CreateFilterFromListObject(object);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->CLSID, c.Clsid);
  }
  // Only encoders with a RIFF tag: no PNG among the video compressors.
  EXPECT_LT(GetFilterCategory(TKEL_FilterCategoryKind::VideoCompressor).IndexOfCLSID(EncoderCLSID("apng")), 0);
  // Numbers that name no entry give a null filter: -1 has index -1, 0x7FFF0001 has index 32767,
  // and 0x1234 has index 0 with the tag 0x1234.
  EXPECT_FALSE(CreateFilterFromListObject(-1));
  EXPECT_FALSE(CreateFilterFromListObject(0x7FFF0001));
  EXPECT_FALSE(CreateFilterFromListObject(0x1234));
  // The program's own filters join the legacy category while registered.
  RegisterOwnFilterFactory({"Own", GUIDFromText("{11111111-2222-3333-4444-555555555555}"), 0x200000,
                            [] { return std::shared_ptr<TKEL_BaseFilter>(std::make_shared<TTypeSink>(Rgb(1, 1))); }});
  const auto& legacy = GetFilterCategory(TKEL_FilterCategoryKind::LegacyFilter);
  EXPECT_GE(legacy.IndexOfCLSID(GUIDFromText("{11111111-2222-3333-4444-555555555555}")), 0);
  // The registration outlives the test unless undone here. The reference taken before must show
  // the removal too, so the category is updated in place.
  UnregisterOwnFilterFactory(GUIDFromText("{11111111-2222-3333-4444-555555555555}"));
  EXPECT_LT(legacy.IndexOfCLSID(GUIDFromText("{11111111-2222-3333-4444-555555555555}")), 0);
}

TEST(FilterCategoriesTest, SupportsMediaTypeAsTable) {
  auto mp3 = CreateEncoderFilter("libmp3lame", "mp3");
  auto mpeg2 = CreateEncoderFilter("mpeg2video", "m2v");
  ASSERT_TRUE(mp3 && mpeg2);
  // The filters are raw pointers, so mp3 and mpeg2 must live until the loop ends. A subtype is
  // compared even when Tag is 0: I420 passes and RGB24 fails.
  struct TCase {
    TKEL_BaseFilter* Filter;
    TGUID Major;
    uint16_t Tag;
    TGUID Subtype;
    bool Expected;
  } cases[] = {
      {mp3.get(), MEDIATYPE_Audio, 0, TGUID{}, true},
      {mp3.get(), MEDIATYPE_Audio, 1, MEDIASUBTYPE_PCM, true},
      {mp3.get(), MEDIATYPE_Audio, 3, TGUID{}, false},
      {mp3.get(), MEDIATYPE_Video, 0, TGUID{}, false},
      {mpeg2.get(), MEDIATYPE_Video, 0, MEDIASUBTYPE_I420, true},
      {mpeg2.get(), MEDIATYPE_Video, 0, MEDIASUBTYPE_RGB24, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FilterSupportsMediaType(c.Filter, c.Major, TKEL_PinDirection::Input, c.Tag, c.Subtype), c.Expected);
}

TEST(FilterCategoriesTest, StreamConfigurationLists) {
  auto mp3 = CreateEncoderFilter("libmp3lame", "mp3");
  TKEL_ObjectList formats, caps;
  ListPinStreamFormats(mp3.get(), TKEL_PinDirection::Output, formats);
  ASSERT_GT(formats.size(), 2u);
  // The list starts with a row for no choice, so format n stands at row n + 1: row 1 carries
  // object 0.
  EXPECT_EQ(formats[0], (std::pair<std::string, int32_t>("- None -", -1)));
  EXPECT_EQ(formats[1].second, 0);
  EXPECT_NE(formats[1].first.find(" @192000bps"), std::string::npos) << formats[1].first;
  ListPinStreamCaps(mp3.get(), TKEL_PinDirection::Output, caps);
  // This list has no such first row: row 0 is already a capability. Sound shows its range in Hz,
  // pictures (below) theirs in ms.
  ASSERT_FALSE(caps.empty());
  EXPECT_NE(caps[0].first.find(", I: 44100..44100Hz"), std::string::npos) << caps[0].first;
  TKEL_MediaType t;
  TKEL_StreamCaps c;
  // Index 2 must be the capability of 64000 bits per second; t receives its type, which is then
  // set back as the output format.
  ASSERT_EQ(GetPinStreamCaps(mp3.get(), TKEL_PinDirection::Output, 2, t, c), S_OK);
  EXPECT_EQ(c.BitRate, 64000);
  EXPECT_EQ(SetPinStreamFormat(mp3.get(), TKEL_PinDirection::Output, &t), S_OK);
  EXPECT_EQ(SetPinStreamFormat(mp3.get(), TKEL_PinDirection::Output, nullptr), E_INVALIDARG);
  EXPECT_EQ(SetPinStreamFormat(nullptr, TKEL_PinDirection::Output, &t), E_INVALIDARG);
  auto video = CreateEncoderFilter("mpeg2video", "m2v");
  TKEL_ObjectList vcaps;
  ListPinStreamCaps(video.get(), TKEL_PinDirection::Output, vcaps);
  ASSERT_FALSE(vcaps.empty());
  EXPECT_NE(vcaps[0].first.find(", I: 16..1000ms"), std::string::npos) << vcaps[0].first;
}

}  // namespace
