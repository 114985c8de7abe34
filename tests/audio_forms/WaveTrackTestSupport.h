// The timeline of the wave-track tests: a real mixer on scripted players, and wave tracks
// added at a row height of 100.
#pragma once

#include <memory>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Wave_SpurControl.h"
#include "editor/MouseEditingSupport.h"

class WaveTrackTimelineTest : public timelinetest::EditingTimelineTest {
 protected:
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    auto sound = std::make_unique<TDirectSoundManager>(
        [](const std::string& name) { return std::make_unique<TScriptedWavePlayer>(name); });
    managers.WaveMixer = std::make_unique<TWaveMixer>(sound.get(), [] { return 0u; });
    managers.DirectSound = std::move(sound);
  }
  TWaveSpurControl* AddWaveTrack(int32_t address) {
    auto* track = static_cast<TWaveSpurControl*>(
        control_->AddTrackOfClass(-1, &TWaveSpurControl::ClassDescriptor(), false, false));
    track->SetAddress(address);
    track->GetTrackPanel()->SetRowHeight(100);
    Settle();
    return track;
  }
};
