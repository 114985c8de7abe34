/*
 * Tests the wave reference and volume point commands without an engine: their limits, shared
 * files, stored records, scaling, snapping and hints. The fixture builds a command store on a fake
 * host whose sample rate a test can change, and a global manager through which commands share open
 * wave files. Records are saved, compared byte for byte with fixture files, loaded into fresh
 * stores and saved again. Times are show time throughout, while play-from positions count samples
 * of the file.
 */
#include "audio/Wave_Command.h"

#include <gtest/gtest.h>

#include "audio/AudioTestSupport.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/CommandRecords.h"
#include "project/CommandScaler.h"
#include "project/CommandTestSupport.h"

using namespace audiotest;

namespace {

const fs::path kFixtures = fs::path(ORVEL_FIXTURES_DIR) / "audio";

// A project of the old sample-counting files at a mixer rate of its own.
class TRateHost : public cmdtest::TFakeHost {
 public:
  // Multiplies before dividing to keep the fraction: 44100 samples are one second at 44100 Hz and
  // 0.91875 s at 48000 Hz.
  int64_t SamplesToRefTime(int64_t samples) override { return samples * ShowTimePerSecond / rate; }
  int64_t rate = 44100;
};

class WaveCommandTest : public ::testing::Test {
 protected:
  WaveCommandTest() {
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
  }
  // The store goes first, because its commands hold files of the global manager; the classes are
  // unregistered once no command is left.
  ~WaveCommandTest() override {
    store.reset();
    GlobalWaveDateiManager.reset();
    UnregisterCommandClasses();
  }

  // The final GetCommandList is called for its effect, after address and times are set; its result
  // is not used.
  TWaveReferenceCommand* Reference(int64_t start, int64_t duration, int32_t address = 0) {
    auto* c = NewCommand<TWaveReferenceCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(start);
    c->SetDuration(duration);
    c->GetCommandList();
    return c;
  }
  // A stereo file of that many seconds at that rate.
  std::string WaveFile(const char* name, double seconds, uint32_t rate = 44100) {
    TWaveContent content;
    content.rate = rate;
    // The cast cuts to whole frames before doubling, so the sample count stays even and no frame
    // lacks its right channel.
    content.samples.assign(size_t(seconds * rate) * 2, 0);
    return WriteWave(folder.File(name), content).string();
  }
  // The version is read from the file's project section by hand, because the tests load single
  // commands from it and not a project. A failed assertion leaves only this helper, not the
  // calling test.
  void OpenProjectFile(TSectionItemDatei& file, const fs::path& name) {
    file.SetFileName(name);
    ASSERT_TRUE(file.OpenForReading());
    file.Version = std::stold(file.ReadString("MOX Meridon 2 Multitrack Project", "Version", "0"));
  }
  // The file is closed before it is read back, otherwise buffered text could be missing from the
  // comparison.
  std::string SaveSection(TCustomCommand& c) {
    TSectionItemDatei out;
    out.SetFileName(folder.File("out.txt"));
    EXPECT_TRUE(out.OpenForWriting());
    c.SaveToSection(out, "Command_0");
    EXPECT_TRUE(out.Close());
    return ReadAll(folder.File("out.txt"));
  }
  // The inner scope ends the stream before the file is read back, so the whole record is on disk.
  std::string SaveBinary(TCustomCommand& c) {
    {
      TKELFileStream out(folder.File("out.bin"), -1, true, false);
      WriteCommandBinary(&c, out);
    }
    return ReadAll(folder.File("out.bin"));
  }

  TAudioTestFolder folder;
  TSyncThreadAccessManager access;
  TRateHost host;
  // Declared after the host and the access manager whose addresses it takes, so it is built after
  // them and destroyed before them.
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
};

TEST_F(WaveCommandTest, ClassAnswers) {
  const auto& ref = TWaveReferenceCommand::ClassDescriptor();
  const auto& vol = TWaveVolumeCommand::ClassDescriptor();
  EXPECT_EQ(TWaveCommand::ClassDescriptor().GetCommandTypeID(), 1);
  EXPECT_FALSE(TWaveCommand::ClassDescriptor().CanCreate());
  EXPECT_EQ(ref.GetCommandTypeID(), 2);
  EXPECT_EQ(vol.GetCommandTypeID(), 3);
  for (const TCommandClassDescriptor* d : {static_cast<const TCommandClassDescriptor*>(&ref),
                                           static_cast<const TCommandClassDescriptor*>(&vol)}) {
    // Addresses count from 0, so 7 as the highest makes eight of them.
    EXPECT_EQ(d->GetMaxAddress(), 7);
    // Both classes name the common base as their move group, yet each one is its own list class,
    // as the last check of the loop shows.
    EXPECT_EQ(d->GetMoveGroupClass(), &TWaveCommand::ClassDescriptor());
    EXPECT_EQ(d->GetTrackTypeName(), "Wave-track");
    EXPECT_EQ(d->GetSpurControlClass(), &WaveSpurControlClass());
    EXPECT_EQ(d->GetLastDrawPass(), 2);
    EXPECT_EQ(d->GetListClass(), d);
  }
  EXPECT_EQ(WaveSpurControlClass().ClassName(), "TWaveSpurControl");
  EXPECT_EQ(ref.GetCommandName(), "Wave-reference");
  EXPECT_EQ(vol.GetCommandName(), "Volume-point");
  EXPECT_TRUE(ref.LimitToNextCommandEnd());
  EXPECT_NE(dynamic_cast<TWaveReferenceCommandScalerData*>(ref.CreateScalerData().get()), nullptr);
  EXPECT_EQ(FindCommandClassByTypeID(2, nullptr), &ref);
}

TEST_F(WaveCommandTest, FadesKeepWithinTheDuration) {
  // The fade-in has priority and the fade-out gets what is left. In the first case 3 s of 4 are
  // taken, leaving 1 s. In the second, cutting the length to 5 s trims the 6 s fade-in to 5 s and
  // leaves 0.
  struct {
    const char* name;
    int64_t duration, fadeIn, fadeOut, newDuration, wantIn, wantOut;
  } cases[] = {
      {"the fade-in set first keeps its length", Sec(4), Sec(3), Sec(3), Sec(4), Sec(3), Sec(1)},
      {"shortening keeps the fade-in first", Sec(10), Sec(6), Sec(3), Sec(5), Sec(5), 0},
      {"a fade-in beyond 32 bits survives a change of length", Sec(600), Sec(300), 0, Sec(500), Sec(300), 0},
  };
  int32_t address = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case takes an address of its own, since all commands start at the same time and would
    // otherwise meet on one track.
    TWaveReferenceCommand* w = Reference(Sec(1), c.duration, address++);
    w->SetFadeIn(c.fadeIn);
    w->SetFadeOut(c.fadeOut);
    w->SetDuration(c.newDuration);
    EXPECT_EQ(w->GetFadeIn(), c.wantIn);
    EXPECT_EQ(w->GetFadeOut(), c.wantOut);
  }
  // At three times MaxFade the duration is no limit, so the cap on the fade itself has to take
  // effect.
  TWaveReferenceCommand* w = Reference(Sec(1), TWaveReferenceCommand::MaxFade * 3, 5);
  w->SetFadeIn(INT64_MAX);
  EXPECT_EQ(w->GetFadeIn(), TWaveReferenceCommand::MaxFade);
  w->SetFadeOut(-5);
  EXPECT_EQ(w->GetFadeOut(), 0);
}

TEST_F(WaveCommandTest, TheFileLimitsDurationAndPlayFromAtItsOwnRate) {
  struct {
    const char* name;
    uint32_t rate;
  } rates[] = {{"44.1 kHz", 44100}, {"48 kHz", 48000}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r.name);
    // The file lasts 10 s at either rate, so a limit worked out with a fixed rate would fail for
    // one of the two.
    const std::string file = WaveFile(r.rate == 44100 ? "ten44.wav" : "ten48.wav", 10, r.rate);
    TWaveReferenceCommand* w = Reference(0, Sec(4), r.rate == 44100 ? 1 : 2);
    w->SetWaveFile(file);
    ASSERT_NE(w->GetWaveFile(), nullptr);
    EXPECT_EQ(w->FileSampleRate(), int32_t(r.rate));
    // A play-from beyond the end is pulled back so that the 4 s still fit.
    w->SetPlayFromPosition(9 * r.rate);
    // 10 s of file less 4 s of duration leave 6 s as the latest start: at 48 kHz the 432000 asked
    // for becomes 288000.
    EXPECT_EQ(w->GetPlayFromPosition(), int32_t(6 * r.rate));
    // From there the file holds 4 s more; a longer duration is cut at the file's rate.
    w->SetDuration(Sec(8));
    EXPECT_EQ(w->Duration(), Sec(4));
    w->SetPlayFromPosition(0);
    // With the play-from back at 0 the whole file is available, so 20 s are cut to 10 s.
    w->SetDuration(Sec(20));
    EXPECT_EQ(w->Duration(), Sec(10));
    w->SetPlayFromPosition(100);
    EXPECT_EQ(w->GetPlayFromPosition(), 0) << "the whole file is played: no room to start later";
  }
  // Without a file nothing limits them.
  TWaveReferenceCommand* none = Reference(0, Sec(50), 3);
  none->SetPlayFromPosition(1 << 30);
  EXPECT_EQ(none->GetPlayFromPosition(), 1 << 30);
  none->SetPlayFromPosition(-3);
  EXPECT_EQ(none->GetPlayFromPosition(), 0);
}

TEST_F(WaveCommandTest, TwoCommandsShareOneFileAndTheLastOneClosesIt) {
  const std::string file = WaveFile("shared.wav", 2);
  TWaveReferenceCommand* a = Reference(0, Sec(1), 0);
  TWaveReferenceCommand* b = Reference(0, Sec(1), 1);
  a->SetWaveFile(file);
  // The name differs only in case and still has to find the file that is already open; the command
  // then reports the spelling of the first one.
  b->SetWaveFile((folder.File("SHARED.WAV")).string());
  ASSERT_NE(a->GetWaveFile(), nullptr);
  EXPECT_EQ(a->GetWaveFile(), b->GetWaveFile());
  EXPECT_EQ(b->GetWaveFileName(), file) << "the name of the shared file";
  EXPECT_EQ(a->GetWaveFile()->UserCount(), 2);
  std::vector<std::string> used;
  EXPECT_TRUE(a->AddUsedFiles(used));
  // A reference counts two files as used: the wave file and a .WIF of the same base name beside
  // it.
  EXPECT_EQ(used, (std::vector<std::string>{file, folder.File("shared.WIF").string()}));
  a->SetWaveFile(file);
  EXPECT_EQ(b->GetWaveFile()->UserCount(), 2) << "setting the same file again adds no user";
  // The copy shares the open file and does not open it again, so the manager still counts one.
  TWaveReferenceCommand* part = a->NewLike();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetWaveFile(), a->GetWaveFile());
  EXPECT_EQ(GlobalWaveDateiManager->Count(), 1);
  delete part;
  // With one user gone the file stays open for the other; it leaves the manager only when the last
  // one lets go.
  a->AttachWaveFile(nullptr);
  EXPECT_EQ(GlobalWaveDateiManager->Count(), 1);
  b->SetWaveFile("");
  EXPECT_EQ(GlobalWaveDateiManager->Count(), 0);
  // A missing file keeps its name and plays nothing.
  a->SetWaveFile("/show/sounds/missing.wav");
  EXPECT_EQ(a->GetWaveFile(), nullptr);
  EXPECT_EQ(a->GetWaveFileName(), "/show/sounds/missing.wav");
}

TEST_F(WaveCommandTest, RecordsMatchTheFixturesBothWays) {
  TWaveReferenceCommand* w = Reference(Sec(2), Sec(6), 3);
  w->SetCommandGUID(5);
  w->SetWaveFile("/show/sounds/intro.wav");
  w->SetPlayFromPosition(22050);
  w->SetFadeIn(Sec(1.5));
  w->SetFadeOut(Sec(300.25) / 100);
  w->SetVolumeL(700);
  w->SetVolumeR(1024);
  auto* v = NewCommand<TWaveVolumeCommand>(store.get());
  v->SetAddress(3);
  v->SetCommandGUID(6);
  v->SetStartTime(Sec(4));
  // A volume point has no length: the 2 s set here are ignored, and its end equals its start.
  v->SetDuration(Sec(2));
  v->SetVolumeL(512);
  v->SetVolumeR(256);
  v->GetCommandList();
  EXPECT_EQ(v->Duration(), 0);
  EXPECT_EQ(v->GetEndTime(), Sec(4));

  struct {
    TCustomCommand* command;
    const char* text;
    const char* binary;
  } cases[] = {{w, "wave_reference.txt", "wave_reference.bin"}, {v, "wave_volume.txt", "wave_volume.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SaveSection(*c.command), ReadAll(kFixtures / c.text));
    EXPECT_EQ(SaveBinary(*c.command), ReadAll(kFixtures / c.binary));
    // Text and binary load into separate empty stores, so the loaded commands do not meet each
    // other or the original with the same GUID.
    TCommandListmanager loaded(&host, &access);
    TCommandListmanager loadedBinary(&host, &access);
    TSectionItemDatei in;
    in.SetFileName(kFixtures / c.text);
    ASSERT_TRUE(in.OpenForReading());
    TCustomCommand* fromText = LoadCommandFromSection(&loaded, in, "Command_0");
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(SaveSection(*fromText), ReadAll(kFixtures / c.text));
    TKELFileStream bin(kFixtures / c.binary, 0, true, false);
    TCustomCommand* fromBinary = ReadCommandBinary(&loadedBinary, bin, false);
    ASSERT_NE(fromBinary, nullptr);
    // The reader must use up the record exactly; a byte too few or too many would misplace
    // whatever follows it in a longer stream.
    EXPECT_EQ(bin.GetPosition(), bin.GetSize());
    EXPECT_EQ(SaveBinary(*fromBinary), ReadAll(kFixtures / c.binary));
  }
  // The wave reference's own fields end the binary record in their order.
  const std::string bin = ReadAll(kFixtures / "wave_reference.bin");
  const std::string name = "/show/sounds/intro.wav";
  // Counts back from the end: name length 4, name 22, play-from 4, two fades of 8 and two volumes
  // of 4, together 54 bytes. The left volume therefore starts 8 bytes before the end.
  const size_t own = bin.size() - (4 + name.size() + 4 + 8 + 8 + 4 + 4);
  EXPECT_EQ(Get32(bin, own), name.size());
  EXPECT_EQ(bin.substr(own + 4, name.size()), name);
  EXPECT_EQ(Get32(bin, own + 4 + name.size()), 22050u);
  EXPECT_EQ(Get32(bin, bin.size() - 8), 700u);
}

TEST_F(WaveCommandTest, StoredValuesAreClampedAndOldFadesConverted) {
  // The stored fade counts samples. 44100 of them are 1 s at 44.1 kHz but only 0.91875 s for a
  // mixer at 48 kHz.
  struct {
    const char* name;
    int64_t mixerRate;
    int64_t wantFadeIn;
  } cases[] = {{"44.1 kHz", 44100, Sec(1)}, {"48 kHz", 48000, Sec(44100.0 / 48000.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before loading, because the conversion to show time happens while the command is read.
    host.rate = c.mixerRate;
    TCommandListmanager loaded(&host, &access);
    TSectionItemDatei in;
    OpenProjectFile(in, kFixtures / "wave_v4_53.txt");
    auto* w = dynamic_cast<TWaveReferenceCommand*>(LoadCommandFromSection(&loaded, in, "Command_0"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetFadeIn(), c.wantFadeIn);
    EXPECT_EQ(w->GetVolumeL(), 1024);
    EXPECT_EQ(w->GetVolumeR(), 0);
    auto* v = dynamic_cast<TWaveVolumeCommand*>(LoadCommandFromSection(&loaded, in, "Command_1"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetVolumeR(), 1024);
    EXPECT_EQ(v->GetVolumeL(), 1024) << "default";
  }
}

TEST_F(WaveCommandTest, ScalingKeepsTheFadeBoundariesInProportion) {
  TWaveReferenceCommand* w = Reference(Sec(250), Sec(10));
  w->SetFadeIn(Sec(2));
  w->SetFadeOut(Sec(4));
  store->BeginScaling(ScalerModeScaleAll, true);
  // The range from 240 to 260 s is stretched to 240 to 280 s, a factor of 2. The start, 10 s into
  // it, moves to 240 + 20 = 260 s, and the duration and both fades double.
  store->SetScalerRange(false, nullptr, Sec(240), Sec(260), Sec(240), Sec(280));
  store->SetScalerPass(ScalerPassApply);
  w->ApplyScalerStep(false);
  EXPECT_EQ(w->StartTime(), Sec(260));
  EXPECT_EQ(w->Duration(), Sec(20));
  EXPECT_EQ(w->GetFadeIn(), Sec(4));
  EXPECT_EQ(w->GetFadeOut(), Sec(8));
  store->EndScaling();
}

TEST_F(WaveCommandTest, SnapsAndHints) {
  // The command runs from 10 to 20 s, so its fade-in ends at 12 s and its fade-out begins at 17 s;
  // these inner edges are the snap points wanted below.
  TWaveReferenceCommand* w = Reference(Sec(10), Sec(10));
  w->SetFadeIn(Sec(2));
  w->SetFadeOut(Sec(3));
  int64_t best = INT64_MAX;
  EXPECT_EQ(w->GetSnapTime(best, Sec(12.1), -1, 0, MaxShowTime), Sec(12));
  // Starts from the largest value again, so the second lookup does not depend on the first.
  best = INT64_MAX;
  EXPECT_EQ(w->GetSnapTime(best, Sec(16.9), -1, 0, MaxShowTime), Sec(17));
  EXPECT_EQ(w->GetHintText(0, 7), "");
  // Half of 1024 is 20 * log10(0.5) = -6.02 dB, while the right channel at its full 1024 reads 0
  // dB.
  w->SetVolumeL(512);
  const std::string hint = w->GetHintText(13, 1);
  EXPECT_NE(hint.find("Volume L: -6.02 dB  (R: 0.00 dB)\r\n"), std::string::npos) << hint;
  EXPECT_NE(w->GetHintText(11, 2).find("\r\nFade-in: "), std::string::npos);
}

}  // namespace
