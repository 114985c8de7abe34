// The main window with the 3D tracks' unit: the track's menu entry and its three inserts are
// offered while the object track class can make tracks, the inserts under "Insert
// commands"; the output's dialogs stay hidden.
#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "devices/DMX_Command.h"
#include "editor/MainWindowTestSupport.h"
#include "foundation/InputState.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "project/CommandList.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/forms/LumaGRID_CommandEditors.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "support/CommandEdits.h"

namespace mainwindowtest {
namespace {

class MainWindowLumaGRIDTrackTest : public MainWindowTest {
 protected:
  void SetUp() override {
    // The media objects of load-object commands are freed by the streaming-media manager.
    InitializeStreamingMediaUnit();
    InitUnit_LumaGRID_SpurControl();  // before the main window, as in the program
    MainWindowTest::SetUp();
  }
  // Takes things down in the reverse order of SetUp. The window goes first, while the track
  // classes still exist, and the media unit last, as it frees the media objects of load-object
  // commands.
  void TearDown() override {
    window_.reset();
    MainWindowTest::TearDown();
    FinalizeUnit_LumaGRID_SpurControl();
    FinalizeStreamingMediaUnit();
  }
};

TEST_F(MainWindowLumaGRIDTrackTest, TheTracksMenuEntryAndItsInsertsAreOfferedAndTheDialogsStayHidden) {
  // An action that is there takes its keys in the window.
  const auto offered = [&](const char* name) {
    QAction* action = window_->Action(name);
    return action && window_->actions().contains(action);
  };
  EXPECT_TRUE(offered("Action_Commands_lumaGRIDtrack"));
  // The check gives false both for an action that does not exist and for one that exists but was
  // not added to the window.
  EXPECT_FALSE(offered("Action_lumaGRID_Settings"));
  QAction* track = window_->Action("Action_Commands_lumaGRIDtrack");
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(window_->Menu("MI_Edit_Commands_Insert")->actions().contains(track));
  ASSERT_NE(track->menu(), nullptr);
  const char* const inserts[] = {"Action_EditMode_lumaGRID_InsertSingleCommand",
                                 "Action_EditMode_lumaGRID_InsertGroupOfCommands",
                                 "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands"};
  for (const char* name : inserts) {
    // Each insert has to be in the window, for its keys, and also in the track entry's submenu,
    // for the mouse.
    EXPECT_TRUE(offered(name)) << name;
    EXPECT_TRUE(track->menu()->actions().contains(window_->Action(name))) << name;
  }
}

TEST_F(MainWindowLumaGRIDTrackTest, EachInsertActionTogglesItsEditMode) {
  TMehrSpurControl* control = OpenTestProject();
  const struct {
    const char* name;
    int32_t mode;
  } cases[] = {{"Action_EditMode_lumaGRID_InsertSingleCommand", 19},
               {"Action_EditMode_lumaGRID_InsertGroupOfCommands", 20},
               {"Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands", 21}};
  for (const auto& c : cases) {
    // Each case starts from mode 1, which is none of the three, so the mode left by the case
    // before cannot make it pass.
    control->SetEditMode(1);
    window_->Action(c.name)->trigger();
    EXPECT_EQ(control->GetEditMode(), c.mode) << c.name;
    window_->Action(c.name)->trigger();
    // Only leaving the mode is checked, not which mode follows.
    EXPECT_NE(control->GetEditMode(), c.mode) << c.name << " toggles back";
  }
}

TEST_F(MainWindowLumaGRIDTrackTest, TheEditActionOpensTheEditorOfEachCommandsClass) {
  InitUnit_CustomCommandEditor_DLG();
  // The editor units start after the common editor unit and are finalized before it, in reverse
  // order, at the end of the test.
  for (const TLumaGRIDCommandEditorUnit& unit : LumaGRIDCommandEditorUnits) unit.Init();
  OpenTestProject();
  TCommandListmanager& store = project_->Store();
  struct TCase {
    TCustomCommand* Command;
    const char* Form;
  };
  std::vector<TCase> cases;
  {
    // All commands are placed under one store access, which ends with this block, before the first
    // editor opens.
    TCommandStoreAccess access(&store, true);
    // The form does not always follow the command's name. The last three commands share the
    // general form for fade values, among them a DMX command, which is not a 3D command at all.
    // The global command is placed at address 0, the highest address its track has.
    cases = {
        {PlaceCommand<TLumaGRIDObjectLoadObjectCommand>(&store, 1, 0, kSecond), "Form_LumaGRIDObjectLoadObjectCommandEditor"},
        {PlaceCommand<TLumaGRIDModifierLoadObjectCommand>(&store, 1, 0, kSecond),
         "Form_LumaGRIDModifierLoadObjectCommandEditor"},
        {PlaceCommand<TLumaGRIDObjectSetParametersCommand>(&store, 1, 0, 0),
         "Form_LumaGRIDObjectSetParametersCommandEditor"},
        {PlaceCommand<TLumaGRIDObjectFadeParametersCommand>(&store, 1, 0, kSecond),
         "Form_LumaGRIDObjectFadeParametersCommandEditor"},
        {PlaceCommand<TLumaGRIDSceneFadeParametersCommand>(&store, 1, 0, kSecond),
         "Form_LumaGRIDSceneFadeParametersCommandEditor"},
        {PlaceCommand<TLumaGRIDLightSetParametersCommand>(&store, 1, 0, 0), "Form_LumaGRIDLightSetModeCommandEditor"},
        {PlaceCommand<TLumaGRIDFogSetParametersCommand>(&store, 1, 0, 0), "Form_LumaGRIDFogSetModeCommandEditor"},
        {PlaceCommand<TLumaGRIDShaderFadeAllValuesCommand>(&store, 1, 0, kSecond),
         "Form_LumaGRIDShaderFadeAllParametersCommandEditor"},
        {PlaceCommand<TLumaGRIDObjectFadePositionCommand>(&store, 1, 0, kSecond),
         "Form_CustomSubtrackFadeValuesCommandEditor"},
        {PlaceCommand<TLumaGRIDGlobalFadeBackgroundColorCommand>(&store, 0, 0, kSecond),
         "Form_CustomSubtrackFadeValuesCommandEditor"},
        {PlaceCommand<TDMXFadeValueCommand>(&store, 3, 0, kSecond), "Form_CustomSubtrackFadeValuesCommandEditor"},
    };
  }
  for (const TCase& c : cases) {
    // EditActualCommand gets no argument, so the focused command decides which editor opens.
    store.SetFocusedCommand(c.Command);
    window_->EditActualCommand();
    TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
    ASSERT_NE(dialog, nullptr) << c.Form;
    EXPECT_EQ(dialog->objectName().toStdString(), c.Form) << c.Command->GetCommandName();
    // Deleted in each round, so that the next search for an open editor cannot find this one.
    delete dialog;
  }
  for (auto unit = std::rbegin(LumaGRIDCommandEditorUnits); unit != std::rend(LumaGRIDCommandEditorUnits); ++unit)
    unit->Finalize();
  FinalizeUnit_CustomCommandEditor_DLG();
}

// The question asked between two dropped files: the operator deletes all commands meanwhile.
class TDeleteDuringTheQuestion : public TCapturedDialogs {
 public:
  // Deletes everything through the window's own actions while the question is open, then passes
  // the call to the base class but drops its answer. The return is No each time, and as all three
  // pictures still arrive, No lets the drop go on.
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t flags) override {
    ++Asked;
    Window->Action("Action_Commands_Select_All")->trigger();
    Window->Action("Action_Edit_Delete")->trigger();
    TCapturedDialogs::MessageBoxWithTimeOut(text, caption, timeOutMs, flags);
    return IDNO;
  }
  // Not owned. It must be set before the first question, because the handler uses it without a
  // check.
  TFormMehrspurEditor* Window = nullptr;
  int Asked = 0;
};

class MainWindowLumaGRIDDropTest : public MainWindowLumaGRIDTrackTest {
 protected:
  // The image manager and its picture factory are there before the base SetUp starts the track
  // unit and the window. The sub-track unit and the command classes follow after it.
  void SetUp() override {
    GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
    GlobalImageDateiManager->SetPictureFactory(MakeLumaGRIDPreparedPicture);
    MainWindowLumaGRIDTrackTest::SetUp();
    InitUnit_SubTracks_SpurControl();
    RegisterCommandClasses(LumaGRIDCommandClasses());
  }
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    managers.LumaGRID = std::make_unique<TLumaGRIDManager>(LumaGRIDTestEnvironment());
  }
  // Releases the held keys first, so that a test that ends early does not leave Escape down for
  // the next one. The engine lets go of its track control before the window is destroyed. The base
  // class resets the window again, which does nothing on an empty pointer. The image manager, made
  // first, goes last.
  void TearDown() override {
    SetKeysDownForTests(std::nullopt);
    if (engine_) engine_->SetActiveMehrSpurControl(nullptr);
    window_.reset();
    FinalizeUnit_SubTracks_SpurControl();
    MainWindowLumaGRIDTrackTest::TearDown();
    GlobalImageDateiManager.reset();
  }
};

TEST_F(MainWindowLumaGRIDDropTest, EditsOfTheMainWindowWaitWhileADropIsInserting) {
  TMehrSpurControl* control = OpenTestProject();
  // The cast comes before the null check, which is fine because a static_cast of a null pointer
  // stays null.
  auto* track = static_cast<TLumaGRIDObjectSpurControl*>(
      control->AddTrackOfClass(-1, &TLumaGRIDObjectSpurControl::ClassDescriptor(), false, false));
  ASSERT_NE(track, nullptr);
  // The three pictures are later looked for at this address and the two after it: 4, 5 and 6.
  track->SetAddress(4);
  track->GetTrackPanel()->SetRowHeight(120);
  control->SetEditMode(EditModeEditing);
  window_->show();
  // Lets the window finish its layout before row positions are read from it.
  QCoreApplication::processEvents();
  QList<QUrl> urls;
  for (int i = 0; i < 3; ++i) {
    QImage picture(32, 24, QImage::Format_RGB32);
    // Every picture gets its own red value, 0, 60 and 120, and its own file name.
    picture.fill(QColor(60 * i, 90, 160));
    const std::filesystem::path file = env_.Dir("data") / ("dropped" + std::to_string(i) + ".png");
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  }
  QMimeData data;
  data.setUrls(urls);
  // ESC held: the question comes between the files, with the store free.
  TDeleteDuringTheQuestion answers;
  answers.Window = window_.get();
  SetUserDialogs(&answers);
  SetKeysDownForTests(std::set<int>{Qt::Key_Escape});
  // Aims 4 pixels below the top of the load-object row, so the drop lands in that row.
  const QPoint at(20, track->GetSubTrackTopOn(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()) + 4);
  SetCursorPosForTests(track->mapToGlobal(at));
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::NoButton, {});
  // Sent through QObject, where event() is public, while QWidget declares it protected. The enter
  // event goes before the drop, as in a real drag.
  static_cast<QObject*>(track)->event(&enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::NoButton, {});
  static_cast<QObject*>(track)->event(&drop);
  SetKeysDownForTests(std::nullopt);
  // The answering object is local to this test, so the fixture's dialogs are put back before it
  // goes out of scope.
  SetUserDialogs(&dialogs_);
  EXPECT_TRUE(drop.isAccepted());
  // The question comes between files, so three files give two questions.
  EXPECT_EQ(answers.Asked, 2);
  int32_t loads = 0;
  TCommandListmanager& store = *control->Store();
  TCommandStoreAccess access(&store, false);
  // An address may have no list, so the pointer is tested first. Deleted commands can still stand
  // in a list with their mark, so only unmarked ones are counted.
  for (const int32_t address : {4, 5, 6})
    if (TCommandList* list = store.GetCommandList(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(), address, false))
      for (int32_t i = 0; i < list->Size(); ++i) loads += list->At(i)->IsDeleted() ? 0 : 1;
  EXPECT_EQ(loads, 3) << "every dropped picture is an object; the deletes waited for the drop";
}

}  // namespace
}  // namespace mainwindowtest
