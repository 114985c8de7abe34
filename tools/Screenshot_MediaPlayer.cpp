// The media player on a three-track CUE image, switched on and in the second track.
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include "UiScreenshots.h"
#include "platform/MciPlayer.h"
#include "ui/Form_MediaPlayer.h"

// Writes a CUE sheet and a silent image of matching size to the temporary folder, registers them
// as a CD drive and opens the player on them.
std::unique_ptr<QWidget> MakeSampleMediaPlayer() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "ui_screenshots_cd";
  fs::create_directories(folder);
  std::ofstream(folder / "disc.cue") << "FILE \"disc.bin\" BINARY\n"
                                        "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n"
                                        "  TRACK 03 AUDIO\n    INDEX 01 06:40:00\n";
  std::ofstream(folder / "disc.bin").close();
  // 45000 audio sectors of 2352 bytes, at 75 a second, make 10 minutes, so the third track lasts
  // from 6:40 to 10:00.
  fs::resize_file(folder / "disc.bin", uintmax_t(45000) * 2352);
  platform::RegisterMciSource(platform::TMciDeviceType::CDAudio, &platform::OpenCDAudioMciSource);
  platform::RegisterMciDrives([folder] { return std::vector<std::string>{(folder / "disc.cue").string()}; });
  auto form = std::make_unique<TFormMediaPlayer>();
  form->resize(420, 300);
  form->PageControl_MediaPlayer->setCurrentWidget(form->TabSheet_AudioCD);
  form->SwitchPlayer(true);
  // In milliseconds: 3:10, ten seconds into the second track.
  form->SeekTo(190000);
  return form;
}
