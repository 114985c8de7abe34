// The waveform calls on the paced devices, with the devices' clock in the test's hand:
// each step plays one 10 ms period, and the output's feeder catches up in between.
#include "platform/WaveAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/SoundTestClock.h"
#include "platform/SoundDevices.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using namespace std::chrono_literals;

// Skips a 44-byte header and joins each low and high byte into one sample. The low byte goes
// through uint8_t first, as a negative char would otherwise spread its sign over the high byte. An
// odd last byte is ignored.
std::vector<int16_t> ReadDataSamples(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s;
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) s.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
  return s;
}

// Writes a 16-bit PCM file at 44,100 Hz with the plain 44-byte header. For 1000 stereo frames the
// data size is 4000 and the RIFF size 4036, the header's remaining 36 bytes included.
void WriteWavFile(const fs::path& file, int channels, const std::vector<int16_t>& samples) {
  std::string b = "RIFF";
  // Appends the lowest n bytes of v, low byte first, as WAV requires.
  const auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += char(v >> (8 * i));
  };
  put(uint32_t(36 + samples.size() * 2), 4);
  b += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(uint32_t(channels), 2);
  put(44100, 4);
  put(44100u * 2 * uint32_t(channels), 4);
  put(uint32_t(2 * channels), 2);
  put(16, 2);
  b += "data";
  put(uint32_t(samples.size() * 2), 4);
  for (int16_t s : samples) put(uint16_t(s), 2);
  std::ofstream(file, std::ios::binary) << b;
}

// Sets up two outputs and two inputs, with no sound card, all paced by one manual clock. Time
// moves only when a test advances it. The fixture owns the devices; the wave calls get plain
// pointers to them.
class WaveAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's files.
    root = fs::temp_directory_path() / ("wave_audio_" + std::to_string(::getpid()));
    fs::create_directories(root);
    TSoundDeviceOptions options;
    options.UseSoundCards = false;
    options.Clock = clock;
    options.WavFile = root / "out.wav";
    options.WavInputFile = root / "in.wav";
    outputs = EnumerateSoundDevices(options);
    inputs = EnumerateSoundInputDevices(options);
    std::vector<TSoundDevice*> o;
    std::vector<TSoundInputDevice*> i;
    for (auto& d : outputs) o.push_back(d.get());
    for (auto& d : inputs) i.push_back(d.get());
    SetWaveDevices(o, i);
  }
  void TearDown() override {
    // The wave calls must forget the devices before they are destroyed, as they were given plain
    // pointers.
    SetWaveDevices({}, {});
    outputs.clear();
    inputs.clear();
    fs::remove_all(root);
  }
  // Waits after each period until the outputs have settled, so the feeder has refilled before time
  // moves on. Advancing several periods at once could outrun it and put silence into the output. A
  // failed ASSERT here leaves only this function, not the calling test.
  void Step(int periods) {
    for (int i = 0; i < periods; ++i) {
      ASSERT_TRUE(clock->Advance(10ms));
      ASSERT_TRUE(audiotest::WaitUntil([] { return WaveOutputsSettled(); }));
    }
  }
  // The instance value carries the address of the test's counter, which must therefore live until
  // the output is closed.
  static void OutDone(TWaveOut*, uint32_t message, uintptr_t instance, TWaveHeader*) {
    if (message == WOM_DONE) reinterpret_cast<std::atomic<int>*>(instance)->fetch_add(1);
  }
  // Copies the block's samples before counting it as returned, so a test that sees the full count
  // also finds all the samples. BytesRecorded is halved because a sample has two bytes.
  static void InDone(TWaveIn*, uint32_t message, uintptr_t instance, TWaveHeader* header) {
    if (message != WIM_DATA) return;
    auto* self = reinterpret_cast<WaveAudioTest*>(instance);
    std::lock_guard<std::mutex> lock(self->recordedLock);
    const auto* s = reinterpret_cast<const int16_t*>(header->Data);
    self->recorded.insert(self->recorded.end(), s, s + header->BytesRecorded / 2);
    self->returned.fetch_add(1);
  }

  fs::path root;
  std::shared_ptr<audiotest::TManualSoundClock> clock = std::make_shared<audiotest::TManualSoundClock>();
  std::vector<std::unique_ptr<TSoundDevice>> outputs;
  std::vector<std::unique_ptr<TSoundInputDevice>> inputs;
  // Guards recorded, which the input callback fills while the test runs.
  std::mutex recordedLock;
  std::vector<int16_t> recorded;
  std::atomic<int> returned{0};
};

TEST_F(WaveAudioTest, DevicesAreNumberedAsTheSoundManagerListsThem) {
  ASSERT_EQ(WaveOutGetNumDevs(), 2u);
  ASSERT_EQ(WaveInGetNumDevs(), 2u);
  struct TCase {
    bool output;
    uint32_t device;
    uint32_t result;
    const char* name;
  } cases[] = {
      {true, 0, MMSYSERR_NOERROR, "Null output"},
      {true, 1, MMSYSERR_NOERROR, "WAV file output"},
      {true, WAVE_MAPPER, MMSYSERR_NOERROR, "Default device (Null output)"},
      {true, 2, MMSYSERR_BADDEVICEID, ""},
      {false, 0, MMSYSERR_NOERROR, "Null input"},
      {false, 1, MMSYSERR_NOERROR, "WAV file input"},
      {false, WAVE_MAPPER, MMSYSERR_NOERROR, "Default device (Null input)"},
      {false, 0xFFFFFFFEu, MMSYSERR_BADDEVICEID, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWaveCaps caps;
    EXPECT_EQ(c.output ? WaveOutGetDevCaps(c.device, caps) : WaveInGetDevCaps(c.device, caps), c.result);
    // A refused device number has no capabilities worth comparing.
    if (c.result != MMSYSERR_NOERROR) continue;
    EXPECT_EQ(caps.ProductName, c.name);
    EXPECT_EQ(caps.Formats, WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 |
                                WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16);
  }
  // Format queries: any rate of 1..100,000 on the default device; nothing stays open.
  TWaveFormat f;
  f.SamplesPerSec = 96000;
  f.AvgBytesPerSec = 96000 * 4;
  // A query makes no handle, so the place to store one may be null.
  EXPECT_EQ(WaveOutOpen(nullptr, WAVE_MAPPER, f, &OutDone, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  f.SamplesPerSec = 100001;
  EXPECT_EQ(WaveInOpen(nullptr, WAVE_MAPPER, f, nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  f.SamplesPerSec = 8000;
  f.Channels = 3;
  f.BlockAlign = 6;
  EXPECT_EQ(WaveOutOpen(nullptr, 0, f, &OutDone, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  EXPECT_EQ(WaveHandlesOpen(), 0);
  EXPECT_EQ(WaveOutGetErrorText(WAVERR_BADFORMAT), "The device does not take this wave format.");
}

// Frame n carries n + 1: the low 15 bits left, the rest right.
void Counting(std::vector<int16_t>& s, int64_t from, int32_t frames) {
  // The number n + 1 is never zero, so a frame can be told from silence. Frame 32,767 carries
  // 32,768: left 0 and right 1, so a zero in the left sample alone does not mean silence.
  for (int32_t i = 0; i < frames; ++i) {
    s.push_back(int16_t((from + i + 1) & 0x7FFF));
    s.push_back(int16_t((from + i + 1) >> 15));
  }
}

TEST_F(WaveAudioTest, TheWavFileOutputHoldsTheFedFramesInOrderAndALoopRepeatsUntilBroken) {
  std::atomic<int> done{0};
  TWaveOut* out = nullptr;
  ASSERT_EQ(WaveOutOpen(&out, 1, TWaveFormat{}, &OutDone, uintptr_t(&done), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutHandlesOn(outputs[1].get()), 1);
  // A period is 441 frames at 44,100 Hz, so the first block ends after about 4.5 periods and the
  // next must continue in the same one.
  constexpr int32_t kFrames = 2000;  // blocks that end inside a period
  std::vector<std::vector<int16_t>> data(3);
  std::vector<TWaveHeader> headers(4);
  for (int b = 0; b < 3; ++b) {
    Counting(data[size_t(b)], int64_t(b) * kFrames, kFrames);
    headers[size_t(b)].Data = reinterpret_cast<char*>(data[size_t(b)].data());
    // Four bytes per frame: two channels of 16 bits.
    headers[size_t(b)].BufferLength = kFrames * 4;
    ASSERT_EQ(WaveOutPrepareHeader(out, &headers[size_t(b)]), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutWrite(out, &headers[size_t(b)]), MMSYSERR_NOERROR);
  }
  // A block that is still queued cannot be queued a second time.
  EXPECT_EQ(WaveOutWrite(out, &headers[0]), WAVERR_STILLPLAYING);
  // 20 periods are 8820 frames, enough for the 6000 queued.
  Step(20);
  EXPECT_EQ(done.load(), 3);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(headers[size_t(b)].Flags.load(), WHDR_DONE | WHDR_PREPARED);
  uint32_t position = 0;
  WaveOutGetPosition(out, position);
  // Counts the frames of the blocks only; the silence played after them is not added.
  EXPECT_EQ(position, 3u * kFrames);

  // A looping block of 300 frames plays again and again until the loop is broken.
  std::vector<int16_t> loop;
  // These values start at 100,001, stored as left 1697 and right 3, so they cannot be confused
  // with the first blocks' 1 to 6000. No left sample in the loop is zero, which the search for its
  // start relies on.
  Counting(loop, 100000, 300);
  TWaveHeader& looping = headers[3];
  looping.Data = reinterpret_cast<char*>(loop.data());
  looping.BufferLength = 300 * 4;
  // 3,000,000 frames, or about 68 seconds, so the loop cannot run out by itself during the test.
  looping.Loops = 10000;
  WaveOutPrepareHeader(out, &looping);
  // Set with fetch_or after preparing, so the prepared flag stays. One block is both the start and
  // the end of the loop.
  looping.Flags.fetch_or(WHDR_BEGINLOOP | WHDR_ENDLOOP);
  WaveOutWrite(out, &looping);
  Step(20);
  EXPECT_EQ(done.load(), 3) << "still looping";
  WaveOutBreakLoop(out);
  Step(25);  // the turns already in the device's ring play out
  EXPECT_EQ(done.load(), 4);
  EXPECT_EQ(WaveOutClose(out), MMSYSERR_NOERROR);
  // The device is closed before its file is read back.
  outputs[1]->Close();

  const std::vector<int16_t> s = ReadDataSamples(root / "out.wav");
  // Index of the first left sample that belongs to a sounding frame; the steps of two keep the
  // channels aligned.
  size_t first = 0;
  while (first + 1 < s.size() && s[first] == 0 && s[first + 1] == 0) first += 2;
  ASSERT_GE(s.size(), first + 2 * 3 * kFrames);
  int64_t wrong = 0;
  for (int64_t f = 0; f < 3 * kFrames; ++f)
    wrong += s[first + 2 * size_t(f)] != int16_t((f + 1) & 0x7FFF) || s[first + 2 * size_t(f) + 1] != int16_t((f + 1) >> 15);
  EXPECT_EQ(wrong, 0) << "the blocks follow one another without a gap";
  size_t at = first + 2 * 3 * kFrames;
  while (at < s.size() && s[at] == 0) ++at;  // the silence until the loop was written
  int repeats = 0;
  // One turn is 300 stereo frames, or 600 samples.
  while (at + 600 <= s.size() && std::equal(loop.begin(), loop.end(), s.begin() + ptrdiff_t(at))) {
    ++repeats;
    at += 600;
  }
  // 20 periods hold 8820 frames, which is 29 full turns of 300.
  EXPECT_GE(repeats, 20 * 441 / 300) << "the loop repeats while it is not broken";
  // Only silence may follow the last whole turn, so a broken loop still finishes the turn it is
  // in.
  for (; at < s.size(); ++at) ASSERT_EQ(s[at], 0) << "silence after the broken loop";
}

TEST_F(WaveAudioTest, AResetReturnsEveryBlockAndAPauseHoldsThem) {
  std::atomic<int> done{0};
  TWaveOut* out = nullptr;
  ASSERT_EQ(WaveOutOpen(&out, 0, TWaveFormat{}, &OutDone, uintptr_t(&done), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // 4410 frames, a tenth of a second. Both blocks would be done after 20 periods, so the 30 below
  // prove that the pause holds them. The two headers can share the samples, as playing only reads
  // them.
  std::vector<int16_t> data(2 * 4410, 7);
  std::vector<TWaveHeader> headers(2);
  WaveOutPause(out);
  for (TWaveHeader& h : headers) {
    h.Data = reinterpret_cast<char*>(data.data());
    h.BufferLength = uint32_t(data.size() * 2);
    WaveOutPrepareHeader(out, &h);
    WaveOutWrite(out, &h);
  }
  Step(30);
  EXPECT_EQ(done.load(), 0) << "paused";
  // Closing and unpreparing are refused while blocks are queued; a reset has to come first.
  EXPECT_EQ(WaveOutClose(out), WAVERR_STILLPLAYING);
  EXPECT_EQ(WaveOutUnprepareHeader(out, &headers[0]), WAVERR_STILLPLAYING);
  WaveOutReset(out);
  // Checked without moving the clock: the reset itself has handed both blocks back by the time it
  // returns.
  EXPECT_EQ(done.load(), 2);
  for (TWaveHeader& h : headers) EXPECT_EQ(WaveOutUnprepareHeader(out, &h), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutClose(out), MMSYSERR_NOERROR);
}

// After a stop nothing of what was queued reaches the device, not even the ring's old frames.
TEST_F(WaveAudioTest, AResetInMidPlaySilencesTheOutputAtOnce) {
  std::atomic<int> done{0};
  TWaveOut* out = nullptr;
  ASSERT_EQ(WaveOutOpen(&out, 1, TWaveFormat{}, &OutDone, uintptr_t(&done), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // One second, or 100 periods, so the block is stopped long before its end both times.
  constexpr int32_t kFrames = 44100;
  std::vector<int16_t> data;
  Counting(data, 0, kFrames);
  TWaveHeader header;
  header.Data = reinterpret_cast<char*>(data.data());
  header.BufferLength = kFrames * 4;
  WaveOutPrepareHeader(out, &header);
  WaveOutWrite(out, &header);
  // The second play is shorter than the first, so the lengths of the two runs can be told apart
  // below.
  for (const int stop : {21, 7}) {
    Step(stop);
    WaveOutReset(out);
    // The count is set back to 0 before the second play, so each stop must return the block
    // exactly once.
    EXPECT_EQ(done.load(), 1);
    Step(20);
    if (stop == 21) {
      // Played again from its start, as the player does after a stop.
      done.store(0);
      // The header is written again without a new prepare, as a reset leaves it prepared.
      WaveOutWrite(out, &header);
    }
  }
  EXPECT_EQ(WaveOutClose(out), MMSYSERR_NOERROR);
  outputs[1]->Close();

  const std::vector<int16_t> s = ReadDataSamples(root / "out.wav");
  // Each play is one run of the counting frames from frame 1; between and after, silence.
  std::vector<std::pair<int64_t, int64_t>> runs;  // first value, frames
  // Rebuilds each frame's number from its two samples. A frame that continues the current run
  // lengthens it: a run from 1 with 5 frames expects 6 next. Any other number opens a new run, so
  // a gap or a leftover frame shows as an extra run.
  for (size_t at = 0; at + 1 < s.size(); at += 2) {
    const int64_t value = int64_t(s[at]) | int64_t(s[at + 1]) << 15;
    if (value == 0) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == value)
      ++runs.back().second;
    else
      runs.emplace_back(value, 1);
  }
  ASSERT_EQ(runs.size(), 2u) << "no frame of the block after its stop";
  for (const auto& run : runs) EXPECT_EQ(run.first, 1);
  // 21 periods were played before the first stop and 7 before the second.
  EXPECT_GT(runs[0].second, runs[1].second);
}

TEST_F(WaveAudioTest, TheWavFileInputGivesItsFramesInWholeBlocksThenSilence) {
  std::vector<int16_t> file;
  Counting(file, 0, 1000);
  // Written before the input is opened, so the device finds it at its path.
  WriteWavFile(root / "in.wav", 2, file);
  TWaveIn* in = nullptr;
  ASSERT_EQ(WaveInOpen(&in, 1, TWaveFormat{}, &InDone, uintptr_t(this), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  std::vector<std::vector<char>> buffers(4, std::vector<char>(1202));  // 300 whole frames and 2 bytes
  std::vector<TWaveHeader> headers(4);
  for (size_t b = 0; b < 4; ++b) {
    headers[b].Data = buffers[b].data();
    headers[b].BufferLength = 1202;
    WaveInPrepareHeader(in, &headers[b]);
    // All four blocks are queued before the start, so no frame arrives without a place to go.
    WaveInAddBuffer(in, &headers[b]);
  }
  ASSERT_EQ(WaveInStart(in), MMSYSERR_NOERROR);
  // Five periods bring 2205 frames, more than the 1200 that fill the four blocks.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(clock->Advance(10ms));
  // The blocks may come back on another thread, so the test waits for the count instead of reading
  // it once.
  ASSERT_TRUE(audiotest::WaitUntil([&] { return returned.load() == 4; }));
  for (const TWaveHeader& h : headers) EXPECT_EQ(h.BytesRecorded, 1200u) << "whole frames only";
  WaveInReset(in);
  EXPECT_EQ(WaveInClose(in), MMSYSERR_NOERROR);
  std::lock_guard<std::mutex> lock(recordedLock);
  // Four blocks of 300 stereo frames.
  ASSERT_EQ(recorded.size(), 2400u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), recorded.begin()));
  // The file gave the first 2000 samples; the last 400 lie past its end.
  EXPECT_TRUE(std::all_of(recorded.begin() + 2000, recorded.end(), [](int16_t v) { return v == 0; }));
}

// Returned blocks cross from several device threads to one data thread.
TEST(WaveBlockQueueTest, EveryPushedBlockArrivesOnce) {
  // Four producers push 20,000 entries each and one consumer takes them. Each producer uses its
  // own header, so the consumer can count arrivals per thread.
  TWaveBlockQueue queue;
  constexpr int kPerThread = 20000;
  std::vector<TWaveHeader> headers(4);
  std::atomic<int> received{0};
  std::vector<int> seen(4, 0);
  std::thread consumer([&] {
    while (received.load() < 4 * kPerThread) {
      TWaveBlockQueue::TEntry e;
      // Pop returns false when it has nothing to give, and the consumer simply tries again.
      if (!queue.Pop(e)) continue;
      // The header's distance from the start of the array is its producer's number. Only the
      // consumer touches seen until it is joined, so plain integers are enough.
      ++seen[size_t(static_cast<TWaveHeader*>(e.Header) - headers.data())];
      received.fetch_add(1);
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([&, p] {
      // A refused push is tried again after a yield, so a full queue delays a producer but loses
      // nothing.
      for (int i = 0; i < kPerThread; ++i)
        while (!queue.Push({&headers[size_t(p)], nullptr})) std::this_thread::yield();
    });
  for (auto& t : producers) t.join();
  consumer.join();
  // A lost entry would leave the consumer waiting for 80,000 arrivals, while a doubled one would
  // upset these counts or leave entries in the queue.
  EXPECT_EQ(seen, std::vector<int>(4, kPerThread));
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
