// Analysis of generated clips on FFmpeg: stream infos, recorded components, result codes,
// and the names FFmpeg may open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "media/KEL_MediaComponents.h"
#include "media/KEL_MediaDecodeGraph.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "tests/media/MediaClips.h"
#include "tests/support/TempEnvironment.h"

namespace fs = std::filesystem;

class MediaGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeStreamingMediaUnit(); }
  void TearDown() override { FinalizeStreamingMediaUnit(); }
  // Makes the clip on first use and afterwards returns the file of that name as it is. The content
  // is ignored if the file exists, so a test that needs different streams must use a different
  // name.
  fs::path Clip(const std::string& name, TClipContent content = {}) {
    const fs::path file = env_.Root() / "tmp" / name;
    if (!fs::exists(file)) MakeClip(file, content);
    return file;
  }
  TTempEnvironment env_;
};

TEST_F(MediaGraphTest, AnalysisFillsStreamInfosFromTheCodecParameters) {
  // Two containers with the same streams, so the figures must not depend on the demuxer.
  for (const char* name : {"clip.avi", "clip.mkv"}) {
    SCOPED_TRACE(name);
    auto* object = new TKEL_StreamingMediaDataObject();
    object->SetSourceName(Clip(name, {true, true, 25}).string());
    object->SetVideoStreamIndex(0);
    object->SetAudioStreamIndex(0);
    TKEL_MediaInformator& info = *object->GetInformator();
    ASSERT_TRUE(object->Analyse());
    ASSERT_EQ(info.GetVideoStreamCount(), 1);
    ASSERT_EQ(info.GetAudioStreamCount(), 1);
    TKEL_MediaStreamInfos& video = info.GetVideoStreamInfos(0);
    EXPECT_NEAR(video.GetFramerateFPS(), 25.0, 1e-9);
    EXPECT_EQ(video.GetVideoRect(), (TRect{0, 0, 320, 240}));
    EXPECT_NEAR(video.GetVideoAspectRatio(), 320.0 / 240.0, 1e-9);
    // 25 frames at 25 a second last 1 second. The tolerance of 0.05 is a little more than one
    // frame's 0.04.
    EXPECT_NEAR(video.DurationSeconds, 1.0, 0.05);
    EXPECT_EQ(video.MediaType.Majortype, MEDIATYPE_Video);
    EXPECT_NEAR(object->GetVideoAspectRatio(), 320.0 / 240.0, 1e-9);
    TKEL_MediaStreamInfos& audio = info.GetAudioStreamInfos(0);
    EXPECT_EQ(audio.GetSampleOrFrameRate(), 44100);
    EXPECT_EQ(audio.MediaType.Majortype, MEDIATYPE_Audio);
    TKEL_DSFilterID id;
    ASSERT_TRUE(info.GetUsedSourceFilterID(0, id));
    // The demuxer depends on the container, so the test fixes just the prefix of its name, whereas
    // both decoders are named in full.
    EXPECT_EQ(id.Name.rfind("demuxer:", 0), 0u);
    // The id is derived from the name, so it can be computed again here.
    EXPECT_EQ(id.CLSID, ComponentGUID(id.Name));
    ASSERT_TRUE(info.GetUsedVideoFilterID(0, id));
    EXPECT_EQ(id.Name, "decoder:mpeg4");
    EXPECT_EQ(id.Majortype, MEDIATYPE_Video);
    ASSERT_TRUE(info.GetUsedAudioFilterID(0, id));
    EXPECT_EQ(id.Name, "decoder:pcm_s16le");
    // An index beyond the streams returns a reference to one shared empty object. Comparing
    // addresses shows it is that object and not a new or leftover entry.
    EXPECT_EQ(&info.GetVideoStreamInfos(5), &EmptyMediaStreamInfos());
    delete object;
  }
}

TEST_F(MediaGraphTest, RecordedComponentsAreReusedAndAMissingOneIsRecordedAnew) {
  TKEL_MediaInformator info(nullptr, 0, "", -1);
  info.SetSourceName(Clip("clip.avi").string());
  info.SetPreferredVideoStreamIndex(0);
  ASSERT_EQ(info.BuildGraph(nullptr, false, true), S_OK);
  TKEL_DSFilterID first;
  ASSERT_TRUE(info.GetUsedVideoFilterID(0, first));
  // The second build starts with the decoder recorded by the first and has to keep it.
  ASSERT_EQ(info.BuildGraph(nullptr, false, true), S_OK);
  TKEL_DSFilterID again;
  ASSERT_TRUE(info.GetUsedVideoFilterID(0, again));
  EXPECT_EQ(again.Name, first.Name);

  // A decoder that this machine lacks fails the first pass; the second records FFmpeg's.
  info.UsedVideoFilters[0].Name = "decoder:no_such_decoder";
  ASSERT_EQ(info.BuildGraph(nullptr, false, true), S_OK);
  ASSERT_TRUE(info.GetUsedVideoFilterID(0, again));
  EXPECT_EQ(again.Name, "decoder:mpeg4");
  // So does a Windows filter name from an old project.
  info.UsedVideoFilters[0].Name = "ffdshow Video Decoder";
  ASSERT_EQ(info.BuildGraph(nullptr, false, true), S_OK);
  ASSERT_TRUE(info.GetUsedVideoFilterID(0, again));
  EXPECT_EQ(again.Name, "decoder:mpeg4");
}

TEST_F(MediaGraphTest, ResultCodes) {
  TKEL_MediaInformator info(nullptr, 0, "", -1);
  info.SetSourceName(Clip("video_only.avi", {true, false, 5}).string());
  // Audio is asked for and video is not, but the clip has video alone.
  EXPECT_EQ(info.BuildGraph(nullptr, true, false), VFW_E_NO_AUDIO_HARDWARE);
  // The result is also kept in LastResult. The cast is there because a failing HRESULT is a
  // negative number when signed.
  EXPECT_EQ(uint32_t(info.LastResult.load()), 0x80040401u);
  EXPECT_EQ(info.BuildGraph(nullptr, false, true), S_OK);

  TKEL_MediaInformator audioOnly(nullptr, 0, "", -1);
  audioOnly.SetSourceName(Clip("audio_only.mkv", {false, true, 5}).string());
  EXPECT_EQ(audioOnly.BuildGraph(nullptr, true, false), S_OK);
  // The missing video stream gives the same code as the missing audio stream above; a missing file
  // has a code of its own.
  EXPECT_EQ(audioOnly.BuildGraph(nullptr, false, true), VFW_E_NO_AUDIO_HARDWARE);

  TKEL_MediaInformator missing(nullptr, 0, "", -1);
  missing.SetSourceName((env_.Root() / "tmp" / "missing.avi").string());
  EXPECT_EQ(missing.BuildGraph(nullptr, true, true), VFW_E_NOT_FOUND);
}

TEST(MediaOpenNames, OnlyFilesAndKnownNetworkSchemes) {
  // The urls are the names to open, in the order of trying; an empty list means the name is
  // refused. Without protocols the test asks just that "file" is not among those allowed, so a
  // network source cannot lead to local files.
  struct TCase {
    const char* name;
    std::vector<std::string> urls;
    const char* protocols;
  } cases[] = {
      {"/media/clip.avi", {"file:/media/clip.avi"}, "file"},
      {"C:/Media/clip.avi", {"file:C:/Media/clip.avi"}, "file"},
      {"concat:/a.avi|/b.avi", {}, nullptr},
      {"pipe:0", {}, nullptr},
      {"file:/etc/passwd", {}, nullptr},
      {"subfile,,start,0,end,10,,:/a.avi", {}, nullptr},
      {"ftp://127.0.0.1/clip.avi", {}, nullptr},
      {"http://127.0.0.1/clip.avi", {"http://127.0.0.1/clip.avi"}, nullptr},
      {"RTSP://127.0.0.1/live", {"RTSP://127.0.0.1/live"}, nullptr},
      {"mms://127.0.0.1/live", {"mmsh://127.0.0.1/live", "mmst://127.0.0.1/live"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string protocols;
    // A plain path gets the "file:" prefix from the function, while a name that already brings it
    // is refused. One letter before the colon is a drive and not a scheme. The scheme is matched
    // without regard to case but returned as written, and mms is replaced by two schemes.
    EXPECT_EQ(MediaOpenCandidates(c.name, protocols), c.urls);
    if (c.protocols) {
      EXPECT_EQ(protocols, c.protocols);
    } else {
      EXPECT_EQ(protocols.find("file"), std::string::npos);
    }
  }
}

TEST(MediaComponents, NamesAndGUIDs) {
  EXPECT_TRUE(IsComponentAvailable("decoder:mpeg4"));
  EXPECT_TRUE(IsComponentAvailable("demuxer:avi"));
  EXPECT_FALSE(IsComponentAvailable("decoder:no_such_decoder"));
  // A name without a kind prefix is not a component, so filter names from Windows count as
  // unavailable.
  EXPECT_FALSE(IsComponentAvailable("AVI Splitter"));
  EXPECT_EQ(ComponentGUID("decoder:mpeg4"), ComponentGUID("decoder:mpeg4"));
  EXPECT_FALSE(ComponentGUID("decoder:mpeg4") == ComponentGUID("decoder:h264"));
  // In "{xxxxxxxx-xxxx-Vxxx-...}" the brace is character 0 and the version digit V is character
  // 15. Version 5 GUIDs are made from a name, so the same name gives the same id on every machine.
  EXPECT_EQ(GUIDToString(ComponentGUID("decoder:mpeg4")).substr(15, 1), "5");  // name-based
}

TEST_F(MediaGraphTest, ASecondBuildWaitsFiveSecondsOfTickAtTheGate) {
  static std::atomic<uint32_t> tick;
  tick = 1000;  // set here, not at first use: a repeated run would wait from the last run's time
  // Time is under the test's control from here on, so the five seconds pass without waiting. The
  // counter is static, which lets a lambda without captures read it.
  TGraphBuildGate::SetTickSourceForTests([] { return tick.load(); });
  TKEL_MediaInformator info(nullptr, 0, "", -1);
  info.SetSourceName(Clip("clip.avi").string());
  auto& gate = GetStreamingMediaObjectsManager()->GraphBuildGate;
  // Takes the gate as a running build would, without waiting. The build in the thread below then
  // finds it closed.
  ASSERT_TRUE(gate.Wait(0)) << "a build is running";
  std::atomic<bool> done{false};
  std::thread second([&] {
    info.BuildGraph(nullptr, true, true);
    done = true;
  });
  while (gate.Waiting() == 0) std::this_thread::yield();
  // Time may move only now that the thread is known to be waiting: it has read 1000 as its start,
  // so 4999 ms have passed, one less than needed.
  tick = 1000 + 4999;
  // Gives the other thread a chance to run, so that leaving the gate too early would be noticed.
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  EXPECT_FALSE(done.load()) << "still at the gate";
  EXPECT_EQ(gate.Waiting(), 1);
  tick = 1000 + 5000;
  // At 5000 ms the wait is over although nobody opened the gate, and the build goes ahead instead
  // of failing, as its S_OK shows.
  second.join();
  EXPECT_EQ(info.LastResult.load(), S_OK);
  // Each build opens the gate again for the next.
  EXPECT_TRUE(gate.Wait(0));
  // The check above took the gate again, so it has to be given back for later builds.
  gate.Set();
  TGraphBuildGate::SetTickSourceForTests(nullptr);
}

namespace {
// Keeps the first picture's size and its top luma row.
class TFirstPictureSink : public IKEL_MediaSink {
 public:
  bool AcceptsVideo() override { return true; }
  bool ReceiveVideo(const TKEL_VideoFrame& frame, const std::atomic<bool>&) override {
    if (!got.load()) {
      width = frame.Width;
      height = frame.Height;
      // Copies the width of the picture and not the line length in memory, which may include
      // padding. The first plane has one byte of luma for each pixel.
      row.assign(frame.Planes[0], frame.Planes[0] + frame.Width);
      // Set last. The test's thread polls this flag, and the atomic store makes sure that it sees
      // the finished size and row once the flag is true.
      got = true;
    }
    return true;
  }
  std::atomic<bool> got{false};
  int32_t width = 0, height = 0;
  std::vector<uint8_t> row;
};

// The first picture of the clip through the filter (empty: none); its open result in result.
HRESULT FirstPicture(const fs::path& clip, const std::string& filter, TFirstPictureSink& sink) {
  TKEL_MediaGraph graph;
  // The sink has to be in place before the graph opens.
  graph.SetSink(&sink);
  TKEL_GraphSource source;
  source.Name = clip.string();
  source.VideoStream = 0;
  source.VideoFilter = filter;
  const HRESULT result = graph.Open(source);
  // A refused filter ends here, before the graph runs, so the sink receives nothing.
  if (result != S_OK) return result;
  graph.Run();
  // Bounds the wait. If no picture comes in 20 seconds, the sink keeps its zero size and empty
  // row, and the caller's checks fail instead of hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sink.got.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(graph.UsedVideoFilter(), filter);
  // The graph holds the address of the caller's sink, so it is closed before the caller reads or
  // destroys that sink.
  graph.Close();
  return result;
}
}  // namespace

TEST_F(MediaGraphTest, AVideoFilterStandsBetweenDecoderAndSink) {
  const fs::path clip = Clip("filtered.mkv", {true, false, 10});
  TFirstPictureSink plain, scaled, mirrored;
  ASSERT_EQ(FirstPicture(clip, "", plain), S_OK);
  ASSERT_TRUE(plain.got.load());
  EXPECT_EQ(plain.width, 320);
  ASSERT_EQ(FirstPicture(clip, "filter:scale=160:120", scaled), S_OK);
  EXPECT_EQ(scaled.width, 160);
  EXPECT_EQ(scaled.height, 120);
  ASSERT_EQ(FirstPicture(clip, "filter:hflip", mirrored), S_OK);
  // The lengths must agree first, because std::equal reads as many elements from the second row as
  // the first one has.
  ASSERT_EQ(mirrored.row.size(), plain.row.size());
  // A mirrored row read backwards is the plain row: pixel 0 of one is pixel 319 of the other.
  // Flipping moves the samples without changing them, so exact equality can be asked for.
  EXPECT_TRUE(std::equal(plain.row.begin(), plain.row.end(), mirrored.row.rbegin()));

  // Names from projects: only one picture-to-picture filter that reads no file.
  for (const char* refused : {"filter:movie=clip.avi", "filter:scale=160:120,hflip", "filter:[in]hflip[out]",
                              "filter:subtitles=a.srt", "filter:drawtext=textfile=/etc/hostname", "filter:nosuch",
                              "filter:overlay", "filter:frei0r=distort0r", "hflip"}) {
    SCOPED_TRACE(refused);
    // Each name is tried twice, on the check itself and through opening a graph, so the graph
    // cannot skip the check unnoticed.
    EXPECT_FALSE(IsAllowedVideoFilter(refused));
    TFirstPictureSink sink;
    EXPECT_EQ(FirstPicture(clip, refused, sink), VFW_E_CANNOT_RENDER);
  }
}
