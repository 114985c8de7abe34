#pragma once
// What the global settings dialog's tests share: the user's questions captured, the log
// silent, the registry stand-in and the search paths in the test's private folders, an engine
// on the managers a test builds (a 3D output among them where it wants one) and the dialog
// run with an answer that closes it.
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "editor/GlobalSettings_DLG.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"
#include "support/CapturedDialogs.h"
#include "support/LumaGRIDTestOutput.h"
#include "ui/FormTestSupport.h"

class TGlobalSettingsDialogTest : public FormTestBase {
 protected:
  // A test's SetUp adds what it needs after this one, then calls StartEngine.
  void SetUp() override {
    FormTestBase::SetUp();
    previousDialogs_ = SetUserDialogs(&dialogs_);
    previousSink_ = SetLogLineSink([](const std::string&, bool) {});
    CreateGlobalRegistryManager();
    SearchPathManager = std::make_unique<TSearchPathManager>(env_.Dir("config"), env_.Dir("prog"));
  }
  void TearDown() override {
    EndEngine();
    SearchPathManager.reset();
    FreeGlobalRegistryManager();
    SetLogLineSink(previousSink_);
    SetUserDialogs(previousDialogs_);
    FormTestBase::TearDown();
  }

  // The engine on `managers`, and the dialog's launcher.
  void StartEngine(TEngineOutputManagers managers) {
    engine_ = std::make_unique<TGlobalMediaManager>(false, std::move(managers), false);
    GlobalMediaManager.store(engine_.get());
    launcher_ = std::make_unique<TGlobalSettingsDLG>();
  }
  // The launcher and the engine gone; a test that installed more for them takes that down
  // after this and before TearDown.
  void EndEngine() {
    launcher_.reset();
    lumaGRID_.Detach();
    GlobalMediaManager.store(nullptr);
    engine_.reset();
  }

  // Runs the dialog on the page (and sub-page); answer sees the shown form, and Cancel
  // closes it where answer left it open.
  bool Run(const std::string& page, const std::string& subPage,
           const std::function<void(TForm_GlobalSettingsDLG&)>& answer) {
    QTimer::singleShot(0, [this, answer] {
      TForm_GlobalSettingsDLG& form = *launcher_->Form();
      answer(form);
      if (form.isVisible()) form.Button_CANCEL->click();
    });
    return launcher_->Execute(page, subPage, false);
  }

  TCapturedDialogs dialogs_;
  IUserDialogs* previousDialogs_ = nullptr;
  TLogLineSink previousSink_;
  TLumaGRIDTestOutput lumaGRID_;
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TGlobalSettingsDLG> launcher_;
};
