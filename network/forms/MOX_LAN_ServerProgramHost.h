#pragma once
// The MOX-NET server's view of the running program: the engine's transport, the main
// window's active project with its undo folder and used files, the preset folders and the
// search paths.
#include <string>
#include <vector>

#include "network/moxnet/MOX_LAN_Server.h"

class TFormMehrspurEditor;
class TMehrSpurProjekt;

class TMoxNetServerProgramHost : public IMoxNetServerHost {
 public:
  explicit TMoxNetServerProgramHost(TFormMehrspurEditor* mainWindow) : mainWindow_(mainWindow) {}

  bool EngineStarted() override;
  bool ProgramClosing() override;
  uint8_t TransportState() override;
  int64_t ShowPosition() override;
  double PlaybackRate() override;
  std::string TimeToText(int64_t position) override;
  std::string OpenProjectFile() override;
  uint64_t ProjectLastSaveTime() override;
  std::string UndoFolder() override;
  void AddUsedFiles(std::vector<std::string>& files) override;
  std::vector<std::string> PresetFolders() override;
  std::string FindFile(const std::string& name) override;
  bool NETEditBaseLevel(int32_t (&values)[5]) override;

 private:
  TMehrSpurProjekt* Project();
  TFormMehrspurEditor* mainWindow_;
};
