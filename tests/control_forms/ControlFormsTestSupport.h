#pragma once
// A timeline with a real project document (its undo history included), two test tracks and
// a control track, on the offscreen platform, with an engine that owns a real control
// manager and runs no thread; the control track's units and the control-command editor are
// started as the program starts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/Control_SpurControl.h"
#include "editor/MouseEditingSupport.h"
#include "foundation/Global_StartupManager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/Undo_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"

namespace controlformstest {

using namespace timelinetest;

// Records the dot-commands the cues ask for.
struct TRecordingRemote : IControlRemoteCommands {
  std::vector<std::string> executed;
  bool ExecuteCommandString(const std::string& text, bool, bool, const TCommandOrigin&) override {
    executed.push_back(text);
    return true;
  }
  void SetJumpOriginPosition(int64_t) override {}
};

// The demo show the program opens with "make run".
inline std::filesystem::path DemoShow() {
  return std::filesystem::path(ORVEL_FIXTURES_DIR) / ".." / ".." / "demo" / "Demo_Show.MOX_Project_ORVEL";
}

// A copy of the demo show in a folder.
inline std::filesystem::path DemoShowCopy(const std::filesystem::path& folder) {
  const std::filesystem::path copy = folder / "Demo_Show.MOX_Project_ORVEL";
  std::filesystem::copy_file(DemoShow(), copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

class ControlTrackTest : public EditingTimelineTest {
 protected:
  void SetUp() override {
    EditingTimelineTest::SetUp();
    StartupManager_InitUnit("ControlFormsTest");
    InitUnit_CustomCommandEditor_DLG();
    InitUnit_Control_SpurControl();
    InitUnit_ControlCommandEditor_DLG();
    RegisterCommandClasses({&TControlCommand::ClassDescriptor(), &TTestBoxCommand::ClassDescriptor()});
    manager_ = GetControlManager();
    ASSERT_NE(manager_, nullptr);
    manager_->SetEnabled(true);
    manager_->SetRemoteCommands(&remote_);
    engine_->SetActiveMehrSpurControl(control_);
    ASSERT_EQ(engine_->ActiveStore(), &Store());
    track_ = static_cast<TControlSpurControl*>(
        control_->AddTrackOfClass(-1, &TControlSpurControl::ClassDescriptor(), false, false));
    ASSERT_NE(track_, nullptr);
    track_->GetTrackPanel()->SetRowHeight(100);
    Settle();
  }
  // The engine of the program: with its control manager.
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.Control = std::make_unique<TControlManager>();
  }
  void TearDown() override {
    if (TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog()) delete dialog;
    if (manager_) manager_->SetRemoteCommands(nullptr);
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    FinalizeUnit_ControlCommandEditor_DLG();
    FinalizeUnit_Control_SpurControl();
    FinalizeUnit_CustomCommandEditor_DLG();
    StartupManager_FinalizeUnit("ControlFormsTest");
    EditingTimelineTest::TearDown();
  }

  // A cue on the control track.
  TControlCommand* Cue(int64_t start, uint8_t action, const std::string& comment = "", const std::string& id = "") {
    TControlCommand* cue = Add<TControlCommand>(0, start, 0);
    cue->SetAction(action);
    cue->SetComment(comment);
    cue->SetID(id);
    return cue;
  }
  std::vector<TControlCommand*> Cues() {
    std::vector<TControlCommand*> cues;
    TCommandStoreAccess access(&Store(), false);
    if (TCommandList* list = Store().GetCommandList(&TControlCommand::ClassDescriptor(), 0, false))
      for (int32_t i = 0; i < list->Size(); ++i)
        if (auto* cue = dynamic_cast<TControlCommand*>(list->At(i)); cue && !cue->IsDeleted()) cues.push_back(cue);
    return cues;
  }
  // A project file opened into a new timeline on the sheet; nullptr when it does not load.
  std::unique_ptr<TMehrSpurProjekt> OpenProjectFile(const std::filesystem::path& file, QWidget& sheet,
                                                    TMehrSpurControl*& timeline) {
    sheet.resize(1000, 400);
    timeline = new TMehrSpurControl(&sheet);
    timeline->resize(1000, 400);
    std::unique_ptr<TMehrSpurProjekt> project = TMehrSpurProjekt::Create(list_.get());
    if (!project) return nullptr;
    project->SetFileName(file.string());
    project->AttachControl(timeline);
    if (project->LoadFromFile(timeline)) return project;
    project->DetachControl();
    return nullptr;
  }
  std::filesystem::path DemoShowCopy() { return controlformstest::DemoShowCopy(env_.Dir("data")); }
  // A click of the left button (with keys) on the control track at x.
  void ClickTrack(int x, Qt::KeyboardModifiers keys = {}) {
    Move(track_, x, 40, keys);
    Press(track_, x, 40, Qt::LeftButton, keys);
    Wait(20);
    Release(track_, x, 40, Qt::LeftButton, keys);
    Wait(300);
    Move(track_, x, 40, keys);  // the button-free move ends the action
    Settle();
  }

  TRecordingRemote remote_;
  TControlManager* manager_ = nullptr;
  TControlSpurControl* track_ = nullptr;
};

}  // namespace controlformstest
