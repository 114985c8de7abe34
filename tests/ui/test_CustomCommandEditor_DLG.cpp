// The command editor base: the "all selected" boxes, one undo step per edit cycle with the
// update timer on an injected master tick, the one-dialog rule, the shown times, the store's
// exclusive access while values are written, drops onto file-name edits and the registry of
// editor objects. Runs on a real project with its store and undo manager.
#include "ui/CustomCommandEditor_DLG.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "FormTestSupport.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/MehrSpur_Projekt.h"
#include "support/CommandEdits.h"
#include "support/ProjectTestClasses.h"
#include "support/RecordingTimeline.h"
#include "support/ShowTimeUnits.h"

using projecttest::TLampCommand;
using projecttest::TMediaCommand;

namespace {

namespace fs = std::filesystem;


uint32_t gNow = 100000;
uint32_t TestTick() { return gNow; }

// An output thread: it asks to enter the store's shared side without waiting.
class TReaderProbe {
 public:
  explicit TReaderProbe(TCommandListmanager& store) : store_(store), thread_([this] { Run(); }) {
    TryRead();  // registers the thread while nobody holds the store
  }
  ~TReaderProbe() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool TryRead() {
    std::unique_lock lock(mutex_);
    const int request = ++requests_;
    wake_.notify_all();
    wake_.wait(lock, [&] { return answers_ == request; });
    return entered_;
  }

 private:
  void Run() {
    int32_t slot = -1;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || requests_ > answers_; });
      if (quit_) return;
      lock.unlock();
      const bool entered = store_.BeginAccess(false, &slot, 0);
      if (entered) store_.EndAccess(false, &slot);
      lock.lock();
      entered_ = entered;
      ++answers_;
      wake_.notify_all();
    }
  }

  TCommandListmanager& store_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int requests_ = 0;
  int answers_ = 0;
  bool entered_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// A descendant as the command classes' editors are made: a page of its own with one value
// of the lamp class and its "all selected" box.
class TForm_TestLampEditor : public TForm_CustomCommandEditor {
 public:
  TForm_TestLampEditor() {
    auto* page = new QWidget(PageControl_Editor);
    PageControl_Editor->addTab(page, "Lamp");
    SpinBox_Value = new QSpinBox(page);
    SpinBox_Value->setRange(0, 255);
    CheckBox_Selected_Value = new QCheckBox("all selected", page);
    Edit_FileName = new QLineEdit(page);
    BindFileNameEdit(Edit_FileName);
  }
  void UpdateControls(QObject* sender) override {
    TForm_CustomCommandEditor::UpdateControls(sender);
    if (!SpinBox_Value->hasFocus()) SpinBox_Value->setValue(Value);
  }
  void AfterApply() override { ++afterApplies; }

  int32_t Value = 0;
  QSpinBox* SpinBox_Value = nullptr;
  QCheckBox* CheckBox_Selected_Value = nullptr;
  QLineEdit* Edit_FileName = nullptr;
  int afterApplies = 0;
};

class TTestLampEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override { return &CreateCommandEditorForm<TForm_TestLampEditor>; }
  TForm_TestLampEditor* Form() const { return static_cast<TForm_TestLampEditor*>(Dialog()); }
  void LoadFromCommand() override {
    TCustomCommandEditor::LoadFromCommand();
    if (auto* lamp = dynamic_cast<TLampCommand*>(Form()->Command)) Form()->Value = lamp->Value;
  }
  void ApplyToCommand(TCustomCommand* command) override {
    TCustomCommandEditor::ApplyToCommand(command);
    exclusiveWhileWriting.push_back(command->Store()->AccessManager().ExclusiveActive());
    if (probe) readerGotIn.push_back(probe->TryRead());
    auto* lamp = dynamic_cast<TLampCommand*>(command);
    const bool allSelected = Form()->CheckBox_Selected_Value->isChecked();
    if (lamp && AppliesToCommand(command, allSelected, &TLampCommand::ClassDescriptor()) && lamp->Value != Form()->Value) {
      MarkChanged(true);
      lamp->Value = Form()->Value;
    }
  }

  TReaderProbe* probe = nullptr;
  std::vector<bool> exclusiveWhileWriting;
  std::vector<bool> readerGotIn;
};

class CommandEditorTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    if (!SyncThreadAccessManager) {
      SyncThreadAccessManager = std::make_unique<TSyncThreadAccessManager>();
      ownsAccess_ = true;
    }
    projecttest::RegisterTestTrackClasses();
    projecttest::RegisterTestCommandClasses();
    savedTimeFormat_ = TimeFormat.load();
    TimeFormat = 1;
    gNow = 100000;
    platform::SetTimeSourceForTests(&TestTick);
    previousSink_ = SetLogLineSink([this](const std::string& line, bool) { log_.push_back(line); });
    SetCursorPosForTests(QPoint(400, 300));
  }
  void TearDown() override {
    editor_.reset();
    project_.reset();
    SetLogLineSink(previousSink_);
    TimeFormat = savedTimeFormat_;
    UnregisterCommandClasses();
    UnregisterTrackClasses();
    if (ownsAccess_) SyncThreadAccessManager.reset();
    FormTestBase::TearDown();
  }

  // A project with two lamps on tracks 0 and 1 and a media command, the lamps selected and
  // the first one focused, and the new-command list cleared as after an insert's undo step.
  void MakeProject() {
    project_ = TMehrSpurProjekt::Create(nullptr);
    ASSERT_TRUE(project_);
    project_->SetFileName((env_.Dir("data") / "Editor.MOX_Project_ORVEL").string());
    timeline_.EditMode = 1;
    project_->AttachControl(&timeline_);
    project_->UndoManager().TimeText = [] { return "12:00:00"; };
    TCommandListmanager& store = project_->Store();
    a_ = MakeLamp(0, Sec(1), Sec(2), 10);
    b_ = MakeLamp(1, Sec(4), Sec(1), 20);
    {
      TCommandStoreAccess access(&store, true);
      m_ = NewCommand<TMediaCommand>(&store);
      m_->SetAddress(0);
      m_->SetStartTime(Sec(6));
      m_->SetDuration(Sec(3));
      m_->GetCommandList();
    }
    Select({a_, b_});
    store.SetFocusedCommand(a_);
    store.ClearNewCommands();
    editor_ = std::make_unique<TTestLampEditor>();
  }
  TLampCommand* MakeLamp(int32_t address, int64_t start, int64_t duration, int32_t value) {
    TCommandListmanager& store = project_->Store();
    TCommandStoreAccess access(&store, true);
    auto* lamp = PlaceCommand<TLampCommand>(&store, address, start, duration);
    lamp->Value = value;
    return lamp;
  }
  void Select(std::initializer_list<TCustomCommand*> commands) { SelectOnly(project_->Store(), commands); }

  // Every live command as one line.
  std::vector<std::string> State() {
    TCommandListmanager& store = project_->Store();
    std::vector<std::string> lines;
    ForEachLiveCommand(store, [&](TCustomCommand* c) {
      std::ostringstream s;
      s << c->Descriptor().ClassName() << " " << c->CommandGUID() << " @" << c->Address() << " " << c->StartTime()
        << "+" << c->RequestedDuration() << " '" << c->GetComment() << "'";
      if (auto* lamp = dynamic_cast<TLampCommand*>(c)) s << " value " << lamp->Value;
      lines.push_back(s.str());
    });
    return lines;
  }
  std::string Line(int32_t guid) {
    for (const std::string& line : State()) {
      std::istringstream s(line);
      std::string cls;
      int32_t g = 0;
      s >> cls >> g;
      if (g == guid) return line.substr(line.find('@'));
    }
    return "gone";
  }
  int EditedLines() const {
    int n = 0;
    for (const std::string& line : log_) n += line.find("Edited [") != std::string::npos;
    return n;
  }

  // The update timer's next due tick, as its QTimer would deliver it.
  void Tick(uint32_t ms = TForm_CustomCommandEditor::kUpdateIntervalMs) {
    gNow += ms;
    editor_->Form()->Timer_UpdateValuesTimer(gNow);
  }
  // OK or CANCEL, then the close timer's tick.
  void Close(bool ok) {
    (ok ? editor_->Form()->Button_OK : editor_->Form()->Button_Cancel)->click();
    gNow += TCustomCommandEditor::kCloseDelayMs;
    editor_->CloseTimerTick(gNow);
  }

  TRecordingTimeline timeline_;
  std::unique_ptr<TMehrSpurProjekt> project_;
  std::unique_ptr<TTestLampEditor> editor_;
  TLampCommand* a_ = nullptr;
  TLampCommand* b_ = nullptr;
  TMediaCommand* m_ = nullptr;
  std::vector<std::string> log_;

 private:
  bool ownsAccess_ = false;
  uint8_t savedTimeFormat_ = 1;
  TLogLineSink previousSink_;
};

TEST_F(CommandEditorTest, AllSelectedBoxesApplyFieldByFieldToTheSelectedCommandsThatHaveTheField) {
  struct TCase {
    const char* name;
    bool start, duration, comment, value;
    std::string b, m;  // the other lamp and the media command afterwards
    int editedLines;
  };
  const std::string b0 = "@1 40000000+10000000 '' value 20";
  const std::string m0 = "@0 60000000+30000000 ''";
  const std::vector<TCase> cases = {
      {"no box", false, false, false, false, b0, m0, 0},
      {"duration only", false, true, false, false, "@1 40000000+25000000 '' value 20", "@0 60000000+25000000 ''", 2},
      {"value only: lamps alone have it", false, false, false, true, "@1 40000000+10000000 '' value 99", m0, 1},
      {"start and comment", true, false, true, false, "@1 80000000+10000000 'cue' value 20",
       "@0 80000000+30000000 'cue'", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor_.reset();
    project_.reset();
    log_.clear();
    MakeProject();
    Select({a_, b_, m_});
    editor_->EditCommand(a_);
    TForm_TestLampEditor* form = editor_->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Edit [TestLampCommand #0 at address 0]");
    EXPECT_EQ(form->Edit_StartZeit->text(), "0:00:01.000");
    EXPECT_EQ(form->Value, 10);
    form->CheckBox_Selected_StartZeit->setChecked(c.start);
    form->CheckBox_Selected_Duration->setChecked(c.duration);
    form->CheckBox_Selected_Comment->setChecked(c.comment);
    form->CheckBox_Selected_Value->setChecked(c.value);
    form->Edit_StartZeit->setText("0:00:08.000");
    form->Edit_StartZeitExit();
    form->Edit_Dauer->setText("0:00:02.500");
    form->Edit_DauerExit();
    form->Edit_Comment->setPlainText("cue");
    form->Edit_CommentExit();
    form->Value = 99;
    Close(true);
    EXPECT_EQ(editor_->Form(), nullptr);
    EXPECT_FALSE(IsCommandEditorOpen());
    EXPECT_EQ(Line(a_->CommandGUID()), "@0 80000000+25000000 'cue' value 99");
    EXPECT_EQ(Line(b_->CommandGUID()), c.b);
    EXPECT_EQ(Line(m_->CommandGUID()), c.m);
    EXPECT_EQ(EditedLines(), c.editedLines);
  }
  // The log line names the other command by its short caption, with the dialog's caption
  // as its source.
  const std::string expected = "[Edit [TestLampCommand #0 at address 0]]: Edited [";
  bool found = false;
  for (const std::string& line : log_)
    found |= line.rfind(expected, 0) == 0 && line.find(m_->GetCaption(true)) != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(CommandEditorTest, AnEditCycleOfAutomaticAppliesIsOneUndoStepThatCancelTakesBack) {
  MakeProject();
  TUndo_Manager& undo = project_->UndoManager();
  const std::vector<std::string> before = State();
  editor_->EditCommand(a_);
  TForm_TestLampEditor* form = editor_->Form();
  EXPECT_TRUE(form->CheckBox_AutoUpdate->isChecked());
  EXPECT_TRUE(form->IsUpdateTimerRunning());
  EXPECT_FALSE(form->Button_Undo->isEnabled());
  form->CheckBox_Selected_Value->setChecked(true);

  // Not due before 200 ms of the master tick; then three applies, each with a change.
  form->Value = 50;
  Tick(150);
  EXPECT_EQ(a_->Value, 10);
  Tick(50);
  EXPECT_EQ(a_->Value, 50);
  EXPECT_EQ(b_->Value, 50);
  EXPECT_TRUE(form->Button_Undo->isEnabled());
  form->StartTime = Sec(3);
  Tick();
  form->Comment = "third";
  Tick();
  EXPECT_EQ(Line(a_->CommandGUID()), "@0 30000000+20000000 'third' value 50");
  EXPECT_EQ(undo.UndoCount(), 2);  // one step: its before and after states
  EXPECT_EQ(form->afterApplies, 3);
  const std::vector<std::string> edited = State();
  // A tick without a change records nothing, nor does a start between two of the class's
  // 50 ms steps that rounds to where the command is.
  Tick();
  EXPECT_EQ(undo.UndoCount(), 2);
  form->StartTime = Sec(3.01);
  EXPECT_FALSE(editor_->ApplyToProject());
  EXPECT_FALSE(editor_->Marked());
  EXPECT_EQ(a_->StartTime(), Sec(3));

  // Undo in the dialog: the state before the cycle, the selection as it was, a new cycle.
  form->Button_Undo->click();
  EXPECT_EQ(State(), before);
  EXPECT_EQ(form->Command, a_);
  EXPECT_EQ(form->Value, 10);
  EXPECT_EQ(form->StartTime, Sec(1));
  EXPECT_EQ(project_->Store().SelectedCount(), 2);
  EXPECT_TRUE(editor_->NoSnapshotYet());
  EXPECT_FALSE(form->Button_Undo->isEnabled());
  EXPECT_TRUE(form->IsUpdateTimerRunning());

  // The second cycle, three applies again, closed with CANCEL: back to the start.
  form->Value = 60;
  Tick();
  form->Duration = Sec(5);
  Tick();
  form->Comment = "again";
  Tick();
  EXPECT_EQ(Line(a_->CommandGUID()), "@0 10000000+50000000 'again' value 60");
  Close(false);
  EXPECT_EQ(State(), before);
  EXPECT_FALSE(IsCommandEditorOpen());

  // A cycle closed with OK stays one step of the project's own undo and redo.
  editor_->EditCommand(a_);
  form = editor_->Form();
  form->CheckBox_Selected_Value->setChecked(true);
  form->Value = 50;
  Tick();
  form->StartTime = Sec(3);
  Tick();
  form->Comment = "third";
  Close(true);
  EXPECT_EQ(State(), edited);
  undo.Undo(1);
  EXPECT_EQ(State(), before);
  undo.Redo(1);
  EXPECT_EQ(State(), edited);
  EXPECT_TRUE(project_->IsModified());
}

TEST_F(CommandEditorTest, OneDialogAtATimeAndTheWindowButtonLeavesTheValuesAsTheyAre) {
  MakeProject();
  TCustomCommandEditor plain;
  editor_->EditCommand(nullptr);
  EXPECT_FALSE(IsCommandEditorOpen());
  editor_->EditCommand(a_);
  ASSERT_TRUE(IsCommandEditorOpen());
  TForm_TestLampEditor* form = editor_->Form();
  EXPECT_EQ(OpenCommandEditorDialog(), form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  EXPECT_TRUE(editor_->DialogOpen());
  // A second editor, or the same one again, opens nothing while a dialog is open.
  plain.EditCommand(b_);
  EXPECT_EQ(plain.Dialog(), nullptr);
  editor_->EditCommand(b_);
  EXPECT_EQ(editor_->Form(), form);
  EXPECT_EQ(form->Command, a_);

  form->Value = 77;
  Tick();
  EXPECT_EQ(a_->Value, 77);
  form->Value = 88;
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsCommandEditorOpen());
  EXPECT_EQ(editor_->Form(), nullptr);
  EXPECT_FALSE(editor_->DialogOpen());
  EXPECT_EQ(a_->Value, 77);  // neither applied nor undone
  EXPECT_EQ(OpenCommandEditorDialog(), nullptr);

  // Escape is CANCEL; the plain editor opens any command.
  plain.EditCommand(m_);
  ASSERT_NE(plain.Dialog(), nullptr);
  EXPECT_EQ(plain.Dialog()->windowTitle(), "Edit [TestMediaCommand #0 at address 0]");
  plain.Dialog()->reject();
  EXPECT_TRUE(plain.IsCloseTimerRunning());
  EXPECT_FALSE(plain.ApplyOnClose());
  gNow += 99;
  plain.CloseTimerTick(gNow);
  EXPECT_NE(plain.Dialog(), nullptr);
  gNow += 1;
  plain.CloseTimerTick(gNow);
  EXPECT_EQ(plain.Dialog(), nullptr);
  EXPECT_FALSE(IsCommandEditorOpen());
}

TEST_F(CommandEditorTest, ValuesAreWrittenUnderTheStoresExclusiveAccess) {
  MakeProject();
  TReaderProbe probe(project_->Store());
  // The probe gets in beside a thread that holds only the shared side.
  {
    TCommandStoreAccess shared(&project_->Store(), false);
    EXPECT_TRUE(probe.TryRead());
  }
  editor_->probe = &probe;
  editor_->EditCommand(a_);
  TForm_TestLampEditor* form = editor_->Form();
  form->CheckBox_Selected_Value->setChecked(true);
  form->Value = 33;
  Tick();
  EXPECT_EQ(b_->Value, 33);
  ASSERT_EQ(editor_->exclusiveWhileWriting.size(), 2u);
  EXPECT_EQ(editor_->exclusiveWhileWriting, (std::vector<bool>{true, true}));
  EXPECT_EQ(editor_->readerGotIn, (std::vector<bool>{false, false}));
  EXPECT_TRUE(probe.TryRead());  // and free again afterwards
  editor_->probe = nullptr;
}

TEST_F(CommandEditorTest, AnEditedCommandDeletedMeanwhileIsNotWritten) {
  MakeProject();
  editor_->EditCommand(a_);
  TForm_TestLampEditor* form = editor_->Form();
  form->CheckBox_Selected_Value->setChecked(true);
  project_->Store().DeleteSelected(false, false);  // the lamps go while the dialog is open
  project_->Store().RebuildIndexes(true, false);
  form->Value = 44;
  EXPECT_FALSE(editor_->ApplyToProject());
  EXPECT_EQ(form->Command, nullptr);
  EXPECT_EQ(State().size(), 1u);
  Close(true);
  EXPECT_FALSE(IsCommandEditorOpen());

  // A project freed while its command is edited: the dialog is closed first and nothing
  // touches the store afterwards.
  editor_->EditCommand(m_);
  ASSERT_EQ(editor_->Store(), &project_->Store());
  OpenCommandEditorDialog()->close();
  project_.reset();
  gNow += 1000;
  editor_->CloseTimerTick(gNow);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsCommandEditorOpen());
}

TEST_F(CommandEditorTest, TimesAreShownClampedToTheShowTimeBound) {
  TForm_CustomCommandEditor form;
  struct TCase {
    int64_t given, kept;
  };
  for (const TCase c : {TCase{-5, 0}, TCase{Sec(61.5), Sec(61.5)}, TCase{MaxShowTime, MaxShowTime},
                        TCase{MaxShowTime + 1, MaxShowTime}, TCase{INT64_MAX, MaxShowTime}}) {
    SCOPED_TRACE(c.given);
    form.StartTime = c.given;
    form.Duration = c.given;
    form.UpdateControls(nullptr);
    EXPECT_EQ(form.StartTime, c.kept);
    EXPECT_EQ(form.Edit_StartZeit->text().toStdString(), form.FormatTime(c.kept));
    EXPECT_EQ(form.Edit_Dauer->text().toStdString(), form.FormatTime(c.kept));
  }
  EXPECT_EQ(form.FormatTime(Sec(61.5)), "0:01:01.500");
  // A text that is no time leaves the value as it was.
  int64_t time = Sec(2);
  EXPECT_FALSE(form.ParseTime("abc", time));
  EXPECT_EQ(time, Sec(2));
  EXPECT_TRUE(form.ParseTime("0:00:03.250", time));
  EXPECT_EQ(time, Sec(3.25));
  // The time format box switches the program-wide format.
  form.ComboBox_TimeFormat->setCurrentIndex(2);
  form.ComboBox_TimeFormatClick();
  EXPECT_EQ(TimeFormat.load(), 2);
  EXPECT_EQ(form.Edit_StartZeit->text().toStdString(), form.FormatTime(MaxShowTime));
}

class TFakeServices : public ICommandEditorServices {
 public:
  bool IsExplorerFileList(QObject* source) override { return source == explorer; }
  std::vector<std::string> ExplorerSelectedFiles() override { return selected; }
  void ShowFileInExplorer(const std::string& fileName) override { shown.push_back(fileName); }
  QObject* explorer = nullptr;
  std::vector<std::string> selected;
  std::vector<std::string> shown;
};

TEST_F(CommandEditorTest, AFileDroppedOnAFileNameEditTakesTheFirstNameWhenItExists) {
  MakeProject();
  const fs::path existing = env_.Dir("data") / "clip.wav";
  std::ofstream(existing) << "x";
  editor_->EditCommand(a_);
  QLineEdit* edit = editor_->Form()->Edit_FileName;
  EXPECT_EQ(edit->toolTip().toStdString(),
            "Change file by dragging from explorer. Show file in explorer by double-clicking here...");
  int changes = 0;
  QObject::connect(edit, &QLineEdit::textChanged, [&] { ++changes; });
  struct TCase {
    QStringList files;
    bool drop, accepted;
    QString text;
  };
  const QString name = QString::fromStdString(existing.string());
  for (const TCase& c : {TCase{{}, true, false, ""}, TCase{{name}, false, true, ""},
                         TCase{{"/no/such/file.wav", name}, true, true, ""}, TCase{{name, "/x"}, true, true, name}}) {
    SCOPED_TRACE(c.files.join(",").toStdString());
    EXPECT_EQ(editor_->AcceptDroppedFile(c.drop, edit, 0, 0, c.files), c.accepted);
    EXPECT_EQ(edit->text(), c.text);
  }
  EXPECT_EQ(changes, 1);
  // Without an explorer no other source is taken.
  QObject explorerList;
  EXPECT_FALSE(editor_->AcceptDroppedFile(true, edit, 0, 0, &explorerList));

  // From the explorer's list: its first selected file; a double click shows an existing one.
  TFakeServices services;
  services.explorer = &explorerList;
  SetCommandEditorServices(&services);
  edit->clear();
  EXPECT_FALSE(editor_->AcceptDroppedFile(false, edit, 0, 0, &explorerList));
  services.selected = {existing.string(), "/x"};
  EXPECT_FALSE(editor_->AcceptDroppedFile(true, edit, 0, 0, static_cast<QObject*>(edit)));
  EXPECT_TRUE(editor_->AcceptDroppedFile(true, edit, 0, 0, &explorerList));
  EXPECT_EQ(edit->text(), name);
  editor_->Form()->ShowFileNameInExplorer(edit);
  edit->setText("/no/such/file.wav");
  editor_->Form()->ShowFileNameInExplorer(edit);
  EXPECT_EQ(services.shown, std::vector<std::string>{existing.string()});
  SetCommandEditorServices(nullptr);
}

TEST_F(CommandEditorTest, TheEditorOfACommandIsThatOfItsClassOrNearestAncestorElseThePlainOne) {
  class TFlashClass : public TCommandClassDescriptor {
   public:
    TFlashClass() : TCommandClassDescriptor("TTestFlashCommand", &TLampCommand::ClassDescriptor(), nullptr) {}
  };
  class TFlashCommand : public TLampCommand {
   public:
    using TLampCommand::TLampCommand;
    const TCommandClassDescriptor& Descriptor() const override {
      static const TFlashClass d;
      return d;
    }
  };
  InitUnit_CustomCommandEditor_DLG();
  TCustomCommandEditor* plain = GetCustomCommandEditor();
  ASSERT_NE(plain, nullptr);
  TTestLampEditor lampEditor;
  TLampCommand lamp(nullptr);
  TFlashCommand flash(nullptr);
  TMediaCommand media(nullptr);
  EXPECT_EQ(FindCommandEditor(&lamp), plain);
  RegisterCommandEditor(&TLampCommand::ClassDescriptor(), &lampEditor);
  EXPECT_EQ(FindCommandEditor(&lamp), &lampEditor);
  EXPECT_EQ(FindCommandEditor(&flash), &lampEditor);
  EXPECT_EQ(FindCommandEditor(&media), plain);
  EXPECT_EQ(FindCommandEditor(nullptr), nullptr);
  UnregisterCommandEditor(&TLampCommand::ClassDescriptor());
  EXPECT_EQ(FindCommandEditor(&flash), plain);
  FinalizeUnit_CustomCommandEditor_DLG();
  EXPECT_EQ(GetCustomCommandEditor(), nullptr);
}

}  // namespace
