#include "control/remote/KEL_RemoteCommand_InputsPreset.h"

#include <algorithm>

#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"

void TKEL_RemoteCommand_Input::LoadFromSection(TSectionItemDatei& file, const std::string& section) {
  OutputCommandName = file.ReadString(section, "OutputCommandName", OutputCommandName);
  InputString = file.ReadString(section, "InputString", InputString);
  OutputCommand = file.ReadString(section, "OutputCommand", OutputCommand);
}

void TKEL_RemoteCommand_Input::SaveToSection(TSectionItemDatei& file, const std::string& section) const {
  file.WriteString(section, "OutputCommandName", OutputCommandName);
  file.WriteString(section, "InputString", InputString);
  file.WriteString(section, "OutputCommand", OutputCommand);
}

TKEL_RemoteCommand_InputsPreset::TKEL_RemoteCommand_InputsPreset(const std::string& name)
    : TKEL_RemoteCommand_InputsPreset(name, &InputPresetsPath, Extension) {}

TKEL_RemoteCommand_InputsPreset::TKEL_RemoteCommand_InputsPreset(const std::string& name,
                                                                 const std::filesystem::path* folder,
                                                                 const char* extension)
    : folder_(folder), extension_(extension) {
  TKEL_RemoteCommand_InputsPreset::SetName(name);
}

void TKEL_RemoteCommand_InputsPreset::SetName(const std::string& name) {
  name_ = name.empty() ? UnnamedName : name;
  MarkChanged();
}

TKEL_RemoteCommand_Input* TKEL_RemoteCommand_InputsPreset::AddInput() {
  auto input = std::make_unique<TKEL_RemoteCommand_Input>();
  const std::string text = "unassigned (" + std::to_string(inputs_.size() + 1) + ")";
  input->OutputCommandName = input->InputString = input->OutputCommand = text;
  inputs_.push_back(std::move(input));
  MarkChanged();
  return inputs_.back().get();
}

bool TKEL_RemoteCommand_InputsPreset::RemoveInput(TKEL_RemoteCommand_Input*& input) {
  if (!input) return false;
  auto it = std::find_if(inputs_.begin(), inputs_.end(), [&](const auto& p) { return p.get() == input; });
  if (it == inputs_.end()) return false;
  inputs_.erase(it);
  input = nullptr;
  MarkChanged();
  return true;
}

bool TKEL_RemoteCommand_InputsPreset::DeleteInputAt(int32_t index) {
  if (index < 0 || index >= GetInputCount()) return false;
  inputs_.erase(inputs_.begin() + index);
  MarkChanged();
  return true;
}

TKEL_RemoteCommand_Input* TKEL_RemoteCommand_InputsPreset::GetInput(int32_t index) const {
  if (index < 0 || index >= GetInputCount()) return nullptr;
  return inputs_[size_t(index)].get();
}

void TKEL_RemoteCommand_InputsPreset::SetInputCount(int64_t count) {
  if (count < 0) return;
  // A damaged or hostile file must not make us create millions of inputs.
  count = std::min(count, MaxInputsCount);
  while (GetInputCount() > count) DeleteInputAt(GetInputCount() - 1);
  while (GetInputCount() < count) AddInput();
}

std::filesystem::path TKEL_RemoteCommand_InputsPreset::FileNameOf(const std::string& name) {
  return FileNameIn(InputPresetsPath, Extension, name);
}

std::filesystem::path TKEL_RemoteCommand_InputsPreset::FileNameIn(const std::filesystem::path& folder,
                                                                  const char* extension, const std::string& name) {
  // The name is made a plain file name before it becomes a path, so no name reaches
  // outside the presets folder.
  std::string plain = ReplaceCharacterWithText(MakeValidFileName(name), '\\', "_");
  std::replace(plain.begin(), plain.end(), '/', '_');
  std::replace(plain.begin(), plain.end(), ':', '_');
  const size_t dot = plain.rfind('.');
  if (dot != std::string::npos) plain.erase(dot);
  return folder / (plain + extension);
}

bool TKEL_RemoteCommand_InputsPreset::LoadFromFile(const std::string& name) {
  if (!name.empty()) SetName(name);
  TSectionItemDatei file;
  // Preset names compare ignoring case, as their files do where they were made.
  const std::filesystem::path path = FileName();
  file.SetFileName(ResolvePathCaseInsensitive(path).value_or(path));
  if (!file.OpenForReading()) return false;
  SetInputCount(file.ReadInt64("Globals", "InputsCount", GetInputCount()));
  for (int32_t i = 0; i < GetInputCount(); ++i) inputs_[size_t(i)]->LoadFromSection(file, "Input_" + std::to_string(i));
  file.Close();
  MarkChanged();
  return true;
}

bool TKEL_RemoteCommand_InputsPreset::SaveToFile(const std::string& name) {
  if (!name.empty()) SetName(name);
  TSectionItemDatei file;
  file.SetFileName(FileName());
  if (!file.OpenForWriting()) return false;
  file.WriteInt64("Globals", "InputsCount", GetInputCount());
  for (int32_t i = 0; i < GetInputCount(); ++i) inputs_[size_t(i)]->SaveToSection(file, "Input_" + std::to_string(i));
  return file.Close();
}

bool TKEL_RemoteCommand_InputsPreset::ExecuteInput(std::string& pending, const std::string& received,
                                                   bool removeBreaks, TKEL_RemoteCommands_Manager* manager) {
  if (!manager) return false;
  if (received.empty()) {
    pending.clear();
    return false;
  }
  pending += removeBreaks ? RemoveLineBreaks(received, true) : received;
  TKEL_RemoteCommand_Input* input = MatchInput(pending);
  if (!input) return false;
  bool repeatable = false;
  // The operator set this preset up on this machine: its command runs as local text.
  manager->ExecuteCommandString(input->OutputCommand, &repeatable, false, true, TCommandOrigin::Local());
  pending.clear();
  return true;
}

TKEL_RemoteCommand_Input* TKEL_RemoteCommand_InputsPreset::MatchInput(const std::string& pending) const {
  for (const auto& input : inputs_) {
    const std::string& s = input->InputString;
    if (s.empty() || pending.compare(0, s.size(), s) != 0) continue;
    if (pending.size() - s.size() >= 2) continue;
    return input.get();
  }
  return nullptr;
}
