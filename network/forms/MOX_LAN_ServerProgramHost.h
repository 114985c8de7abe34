#pragma once
// The MOX-NET server's view of the running program: the engine's transport, the main
// window's active project with its undo folder and used files, the preset folders, the
// search paths and the renderer's multi-head preset.
#include <functional>
#include <string>
#include <vector>

#include "network/moxnet/MOX_LAN_Server.h"
#include "output/KEL_MultiAdapterPresentationConfiguration.h"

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
  std::string HeadConfigPayload(const TMOXLANServerClientsListItem& entry) override;
  int32_t PresetHeadCount() override;
  std::vector<std::string> HeadFiles(int32_t presetHead, bool warp) override;

  // The server preset's manager: the renderer's unless set.
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;
  // The one-line texts of a preset: its main text and one per head (PresetLineTexts, which
  // the program installs); until then no head configuration goes out.
  using TPresetConfigTexts = std::function<bool(const TKEL_MultiAdapterPresentationConfiguration_Preset& preset,
                                                std::string& mainText, std::vector<std::string>& headTexts)>;
  TPresetConfigTexts PresetConfigTexts;

 private:
  TMehrSpurProjekt* Project();
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager();
  TFormMehrspurEditor* mainWindow_;
};
