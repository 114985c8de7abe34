#pragma once
// Input presets: the texts a desk or button box sends, each mapped to the dot-commands it
// stands for. A preset lives in its own section file in the input presets folder; the
// remote-commands manager owns the loaded ones. User-interface thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TKEL_RemoteCommands_Manager;
class TSectionItemDatei;

class TKEL_RemoteCommand_Input {
 public:
  std::string OutputCommandName;  // "Description"
  std::string InputString;        // "Input": what must arrive
  std::string OutputCommand;      // "Command": what runs

  void LoadFromSection(TSectionItemDatei& file, const std::string& section);
  void SaveToSection(TSectionItemDatei& file, const std::string& section) const;
};

class TKEL_RemoteCommand_InputsPreset {
 public:
  static constexpr const char* Extension = ".MOX_CommandInputPreset";
  static constexpr const char* UnnamedName = "unnamed preset";
  // A stored count beyond this is taken as this many inputs.
  static constexpr int64_t MaxInputsCount = 10000;

  explicit TKEL_RemoteCommand_InputsPreset(const std::string& name);
  virtual ~TKEL_RemoteCommand_InputsPreset() = default;

  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name);
  int32_t ChangeCount() const { return changeCount_; }
  void MarkChanged() { ++changeCount_; }

  TKEL_RemoteCommand_Input* AddInput();
  bool RemoveInput(TKEL_RemoteCommand_Input*& input);
  bool DeleteInputAt(int32_t index);
  TKEL_RemoteCommand_Input* GetInput(int32_t index) const;
  int32_t GetInputCount() const { return int32_t(inputs_.size()); }
  void SetInputCount(int64_t count);

  // A non-empty name renames the preset first. False when the file could not be opened.
  bool LoadFromFile(const std::string& name = "");
  bool SaveToFile(const std::string& name = "");

  // Offers received text (pending collects it across calls); true when an input matched,
  // whose command then ran as local text.
  bool ExecuteInput(std::string& pending, const std::string& received, bool removeBreaks,
                    TKEL_RemoteCommands_Manager* manager);

  // The file of a preset name: the name made a plain file name, its extension replaced.
  static std::filesystem::path FileNameOf(const std::string& name);
  static std::filesystem::path FileNameIn(const std::filesystem::path& folder, const char* extension,
                                          const std::string& name);
  // This preset's file.
  std::filesystem::path FileName() const { return FileNameIn(*folder_, extension_, name_); }

 protected:
  // Presets of another kind keep the same layout in a folder of their own.
  TKEL_RemoteCommand_InputsPreset(const std::string& name, const std::filesystem::path* folder,
                                  const char* extension);
  // The first input whose string the pending text starts with, one character of slack.
  TKEL_RemoteCommand_Input* MatchInput(const std::string& pending) const;

 private:
  const std::filesystem::path* folder_;
  const char* extension_;
  std::string name_;
  int32_t changeCount_ = 0;
  std::vector<std::unique_ptr<TKEL_RemoteCommand_Input>> inputs_;
};
