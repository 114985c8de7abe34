// The timeline and the project document: the view of a TMehrSpurProjekt the timeline works
// through, and the edit lock's password form handed to the project loader.
#include "editor/MehrSpur_Component.h"
#include "project/MehrSpur_Projekt.h"

namespace {

class TMehrSpurProjektView : public IMehrSpurControlProject {
 public:
  explicit TMehrSpurProjektView(TMehrSpurProjekt& project) : project_(project) {}
  TCommandListmanager* CommandStore() override { return &project_.CommandStore(); }
  int64_t GetProjectLength() const override { return project_.GetLength(); }
  void SetLength(int64_t length) override { project_.SetLength(length); }
  bool IsModified() override { return project_.IsModified(); }
  void SetModified(bool modified) override { project_.SetModified(modified); }
  std::string GetEditPassword() override { return project_.GetEditPassword(); }
  void SetEditPassword(const std::string& password) override { project_.SetEditPassword(password); }
  int32_t ProjectFileType() override { return project_.ProjectType(); }
  TUndo_Manager* UndoManager() override { return &project_.UndoManager(); }
  void ExtendLengthToCommands(bool force) override { project_.ExtendLengthToCommands(force); }
  bool LoadMacro(const std::filesystem::path& fileName, int32_t insertAddress, int64_t insertTime,
                 TBaseCustomSpurControl* control, bool shiftAddresses) override {
    return project_.LoadMacro(fileName, insertAddress, insertTime, control, false, shiftAddresses);
  }
  void SetMacroLoading(bool loading) override { project_.SetMacroLoading(loading); }

 private:
  TMehrSpurProjekt& project_;
};

}  // namespace

void TMehrSpurControl::SetProject(TMehrSpurProjekt* project) {
  if (project == mehrSpurProjekt_) return;
  mehrSpurProjekt_ = project;
  // The document belongs to its sheet; only the view of it is the control's.
  if (project)
    AttachProject(new TMehrSpurProjektView(*project), true);
  else
    AttachProject(nullptr, false);
}

void InstallEditLockHooks() {
  TEditLockHooks hooks;
  hooks.SilentLockMarker = SilentLockMarker;
  hooks.IsDigest = [](const std::string& text) { return IsEditPasswordDigest(text); };
  hooks.MakeDigest = [](const std::string& password) { return EditPasswordDigest(password); };
  SetEditLockHooks(std::move(hooks));
}
