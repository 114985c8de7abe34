#pragma once
// The demo show the program opens, copied into a test's data folder and opened in the main
// window: the tracks of one class on its timeline.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"

template <class TTrack>
std::vector<TTrack*> OpenDemoShowTracks(TFormMehrspurEditor& window, const std::filesystem::path& dataFolder) {
  const std::filesystem::path demo = dataFolder / "Demo_Show.MOX_Project_ORVEL";
  std::filesystem::copy_file(std::filesystem::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "demo" / "Demo_Show.MOX_Project_ORVEL",
                             demo, std::filesystem::copy_options::overwrite_existing);
  std::vector<TTrack*> tracks;
  EXPECT_NE(window.OpenProject(demo.string()), nullptr);
  TMehrSpurControl* control = window.ActiveMehrSpurControl();
  EXPECT_NE(control, nullptr);
  if (!control) return tracks;
  for (int32_t i = 0; i < control->GetTrackCount(); ++i)
    if (auto* t = dynamic_cast<TTrack*>(control->GetTrack(i))) tracks.push_back(t);
  return tracks;
}
