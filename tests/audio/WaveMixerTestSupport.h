/*
 * Keeps a mixer together with what it reads. Reference and Volume put commands into the store,
 * ConstantFile and File write the waves that references name, and Mix pulls blocks through
 * MixBlock and joins them into one stereo buffer. The fixture leaves tick alone, so the mixer's
 * time stands still until a test stores a new value.
 */
#pragma once
// A mixer with scripted players over a real command store of wave commands on generated
// files, with the master tick in the test's hand.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/Wave_Command.h"
#include "project/CommandTestSupport.h"

namespace audiotest {


class TMixerFixture {
 public:
  TMixerFixture() {
    RegisterCommandClasses({&TWaveReferenceCommand::ClassDescriptor(), &TWaveVolumeCommand::ClassDescriptor()});
    GlobalWaveDateiManager = std::make_unique<TGlobalWaveDateiManager>();
    // Both lambdas look at the members when they are called, so a test can change tick or replace
    // store after the mixer is built.
    mixer = std::make_unique<TWaveMixer>(&sound, [this] { return tick.load(); }, [this] { return store.get(); });
    mixer->SetMasterGain(1024);
    for (int32_t a = 0; a < WaveMixerAddressCount; ++a) mixer->SetAddressMuted(a, false);
  }
  ~TMixerFixture() {
    // The mixer goes first because it can still reach the store; the commands then go while their
    // classes and the wave manager exist.
    mixer.reset();
    store.reset();
    GlobalWaveDateiManager.reset();
    UnregisterCommandClasses();
  }

  // The cast holds because the factory given to sound makes scripted players only.
  TScriptedWavePlayer& Player(int32_t p) { return *static_cast<TScriptedWavePlayer*>(mixer->GetWavePlayer(p)); }

  // A file of constant samples (or of the given samples).
  std::string ConstantFile(const std::string& name, double seconds, int16_t left, int16_t right, int channels = 2,
                           uint32_t rate = 44100) {
    TWaveContent content;
    content.channels = uint16_t(channels);
    content.rate = rate;
    // The fraction is cut off: 0.5 s at 11025 Hz gives 5512 frames.
    const size_t frames = size_t(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
      content.samples.push_back(left);
      if (channels == 2) content.samples.push_back(right);
    }
    return WriteWave(folder.File(name), content).string();
  }
  std::string File(const std::string& name, const TWaveContent& content) { return WriteWave(folder.File(name), content).string(); }

  TWaveReferenceCommand* Reference(int32_t address, const std::string& file, int64_t start, int64_t duration) {
    auto* c = NewCommand<TWaveReferenceCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(start);
    c->SetWaveFile(file);
    c->SetDuration(duration);
    c->GetCommandList();
    return c;
  }
  TWaveVolumeCommand* Volume(int32_t address, int64_t at, int32_t left, int32_t right) {
    auto* c = NewCommand<TWaveVolumeCommand>(store.get());
    c->SetAddress(address);
    c->SetStartTime(at);
    c->SetVolumeL(left);
    c->SetVolumeR(right);
    c->GetCommandList();
    return c;
  }

  // Mixes frames from the mixer's position in blocks of blockFrames for a player.
  std::vector<int16_t> Mix(int32_t frames, int32_t blockFrames, int32_t player = 0, bool reverse = false) {
    std::vector<int16_t> out(size_t(frames) * 2);
    std::vector<int16_t> block(size_t(blockFrames) * 2);
    for (int32_t done = 0; done < frames;) {
      // The last block may be shorter: 1000 frames in blocks of 441 go as 441, 441 and 118.
      // blockFrames has to be above zero, or done would not grow.
      const int32_t n = std::min(blockFrames, frames - done);
      int32_t written = 0, count = 0;
      // n * 4 is the size in bytes, two 16-bit samples a frame; done == 0 marks the first block of
      // this call.
      mixer->MixBlock(mixer->GetWavePlayer(player), block.data(), n * 4, reverse, false, done == 0, written, count);
      std::copy(block.begin(), block.begin() + n * 2, out.begin() + done * 2);
      done += n;
    }
    return out;
  }

  // Declared first, so the temp folder and the dialogs outlive the other members.
  TAudioTestFolder folder;
  TSyncThreadAccessManager access;
  cmdtest::TFakeHost host;
  std::unique_ptr<TCommandListmanager> store = std::make_unique<TCommandListmanager>(&host, &access);
  std::atomic<uint32_t> tick{1000};
  // Players that play only the frames a test gives them.
  TDirectSoundManager sound{[](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); }};
  std::unique_ptr<TWaveMixer> mixer;
};

}  // namespace audiotest
