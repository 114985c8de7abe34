#pragma once
// The program-wide list of open wave files: a file is opened once, however many commands
// and controls use it. OpenWaveFile turns a name into the shared object, searching the
// media folders, asking for a missing file, creating one in the create modes, and having
// the wave editor show it on a sheet of its own.
#include <functional>
#include <memory>
#include <string>

#include "foundation/DataFile.h"

class TWaveDatei;
class TCustomCommand;

class TGlobalWaveDateiManager : public TDataFileList {
 public:
  static constexpr const char* LogSource = "MOX Wavefile manager";

  TGlobalWaveDateiManager();
  ~TGlobalWaveDateiManager() override;

  bool AcceptsFile(const std::string& fileName) override;  // ".WAV", any case

  // Mode 0 opens an existing file; 1 or 2 create a missing one with that many channels
  // at sampleRate. noSearch: the user has just chosen the file. fileName comes back as
  // the name used. With user set, user joins the file's users in the same step under the
  // list lock, so the file cannot be freed in between. Null when there is no file.
  TWaveDatei* OpenWaveFile(std::string& fileName, int32_t mode, int32_t sampleRate, bool noSearch,
                           TCustomCommand* user = nullptr);

  // The wave editor's sheet for a file: the file object of its first waveform control,
  // or null when no sheet came back. The wave editor installs it; until then the file
  // is opened here, in a file object of this list.
  using TOpenFileSheet = std::function<TWaveDatei*(const std::string& fileName)>;
  TOpenFileSheet OpenFileSheet;

 private:
  TWaveDatei* FindListed(const std::string& fileName, TCustomCommand* user);
  TWaveDatei* OpenOwnSheet(const std::string& fileName);
};

// The program's instance (first instance only); null outside.
extern std::unique_ptr<TGlobalWaveDateiManager> GlobalWaveDateiManager;

void InitUnit_GlobalWaveDatei_Manager();
void FinalizeUnit_GlobalWaveDatei_Manager();

// The wave clipboard file. An empty name takes the setting "Wave_ClipboardPath"
// (default: the settings folder's "Wave_Clipboard.WAV", also when the stored folder is
// gone); the name is written back to the setting.
std::string GetWaveClipboardFileName();
void SetWaveClipboardFileName(const std::string& fileName);
// True when the file exists and cannot be opened for reading and writing.
bool IsFileInUse(const std::string& fileName);
void WaveManagerLog(const std::string& text);
