#pragma once
// A project document opened from its file on a timeline, as the main window opens one.
#include <filesystem>
#include <functional>
#include <memory>

#include "project/MehrSpur_Projekt.h"

// The document made in project and the file loaded into it; beforeLoad sees the document
// just before the load. False when it is not made or does not load.
inline bool OpenProjectDocument(std::unique_ptr<TMehrSpurProjekt>& project, TDataFileList* list,
                                const std::filesystem::path& file, TBaseCustomMehrSpurControl* timeline,
                                const std::function<void(TMehrSpurProjekt&)>& beforeLoad = {}) {
  project = TMehrSpurProjekt::Create(list);
  if (!project) return false;
  project->SetFileName(file.string());
  project->AttachControl(timeline);
  if (beforeLoad) beforeLoad(*project);
  return project->LoadFromFile(timeline);
}
