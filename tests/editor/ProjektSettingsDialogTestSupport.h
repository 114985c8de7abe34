#pragma once
// What the project settings dialog's tests share: the log silent, the user's questions
// captured, a show-wide access where the program has none yet, and the dialog run with the
// form's edit and answer given by the test.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "editor/ProjektSettings_DLG.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Program_Log.h"
#include "project/ProjektSettings.h"
#include "support/CapturedDialogs.h"
#include "ui/FormTestSupport.h"

class TProjektSettingsDialogTest : public FormTestBase {
 protected:
  // A test's SetUp builds its engine after this one; its TearDown ends it before this one.
  void SetUp() override {
    FormTestBase::SetUp();
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
    savedDialogs_ = SetUserDialogs(&dialogs_);
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
  }
  void TearDown() override {
    if (ownsAccess_) SyncThreadAccessManager.reset();
    SetUserDialogs(savedDialogs_);
    SetLogLineSink(savedSink_);
    FormTestBase::TearDown();
  }
  // Runs the dialog on `settings`: edit changes the form, its answer closes it.
  bool RunOn(TProjektSettingsClass& settings, std::function<int(TForm_ProjektSettingsDialog&)> edit,
             const std::string& page = "") {
    dialog_.RunForm = std::move(edit);
    return dialog_.Execute(&settings, page);
  }

  TCapturedDialogs dialogs_;
  IUserDialogs* savedDialogs_ = nullptr;
  TLogLineSink savedSink_;
  bool ownsAccess_ = false;
  TProjektSettingsDialog dialog_;
};
