#pragma once
// Media files for the media control player: the file's first audio stream decoded with
// FFmpeg and converted by libswresample to the player's 16-bit stereo at 44100 Hz. A video
// file plays its sound only.
#include <memory>
#include <string>

#include "platform/MciPlayer.h"

// Null when the file has no sound FFmpeg decodes.
std::unique_ptr<platform::IMciSource> OpenMediaFileMciSource(const std::string& fileName);
// The same; why, when null, says why in the operator's words.
std::unique_ptr<platform::IMciSource> OpenMediaFileMciSource(const std::string& fileName, std::string& why);
// Makes it the player's source of files (device type automatic).
void RegisterMediaFileMciSource();
