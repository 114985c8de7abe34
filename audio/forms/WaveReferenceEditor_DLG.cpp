/*
 * Edits wave reference commands through a dialog that extends the volume dialog. LoadFromCommand
 * copies the command's values into the dialog's working members, and UpdateControls shows those
 * members as text. When a field loses the focus, eventFilter calls its Exit handler, which reads
 * the text into the member and refreshes the controls. ApplyToCommand finally compares the members
 * with the command and sets only what differs. The text in the fields is thus never applied
 * directly; the working members always stand between. The two unit functions create and register
 * the single editor object and take it down again.
 */
#include "audio/forms/WaveReferenceEditor_DLG.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <memory>

#include "audio/Wave_Command.h"
#include "audio/forms/Form_WaveEditor.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Global_StartupManager.h"
#include "project/GlobalMedia_Manager.h"

TWaveReferenceCommandEditor* WaveReferenceCommandEditor = nullptr;

namespace {

// Owns the editor object. WaveReferenceCommandEditor and the command registry only point to it, so
// they have to let go before it is reset.
std::unique_ptr<TWaveReferenceCommandEditor> gReferenceEditor;

// Gives null when there is no dialog or it is of another class; both callers test for that.
TForm_WaveReferenceCommandEditor* ReferenceDialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_WaveReferenceCommandEditor*>(editor.Dialog());
}

TMouseUpDownEdit* ReferenceTimeEdit(QWidget* parent, const char* name) {
  auto* edit = new TMouseUpDownEdit(parent);
  edit->setObjectName(name);
  edit->setText("00:00:00.000");
  return edit;
}

}  // namespace

bool IsValidWaveFileName(const std::string& fileName) {
  // At least one character has to stand before the extension: ".wav" has four and is refused,
  // "a.wav" has five and passes. The check also keeps the subtraction below from wrapping on short
  // names. Only the text is judged, not whether the file exists.
  if (fileName.size() < 5) return false;
  std::string ext = fileName.substr(fileName.size() - 4);
  // tolower is undefined for negative values, so the characters go in as unsigned char; names may
  // hold bytes above 127.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".wav";
}

// ---------------------------------------------------------------------------------------
// TWaveReferenceCommandEditor

TCommandEditorFormClass TWaveReferenceCommandEditor::GetFormClass() const {
  // The form has to be of this class, because ReferenceDialogOf casts to it. With any other form
  // only the base class part of loading and applying would take place.
  return &CreateCommandEditorForm<TForm_WaveReferenceCommandEditor>;
}

void TWaveReferenceCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  LoadVolumes();
  TForm_WaveReferenceCommandEditor* dialog = ReferenceDialogOf(*this);
  auto* command = dialog ? dynamic_cast<TWaveReferenceCommand*>(dialog->Command) : nullptr;
  // With no dialog, or a command of another type, the working values stay as they are. Otherwise
  // only members are filled below; the fields show them at the next UpdateControls.
  if (!command) return;
  dialog->WaveFileName = command->GetWaveFileName();
  dialog->FadeIn = command->GetFadeIn();
  dialog->FadeOut = command->GetFadeOut();
  dialog->PlayFromPosition = command->GetPlayFromPosition();
}

void TWaveReferenceCommandEditor::ApplyToCommand(TCustomCommand* base) {
  // Start and duration first, so that the fades and the play-from position meet the new
  // duration's limits.
  TCustomCommandEditor::ApplyToCommand(base);
  TForm_WaveReferenceCommandEditor* dialog = ReferenceDialogOf(*this);
  auto* command = dynamic_cast<TWaveReferenceCommand*>(base);
  if (!dialog || !command) return;
  const TCommandClassDescriptor* cls = &TWaveReferenceCommand::ClassDescriptor();
  // The one rule for all six values: set only when AppliesToCommand agrees for this command and
  // box, and the value differs. With a fade-in of 500 in both, nothing is marked or set; with 800
  // against 500 the change is marked first and then set. Each current value is read when its own
  // call runs, so it already reflects the setters called before it.
  const auto value = [&](QCheckBox* box, auto wanted, auto current, auto set) {
    if (AppliesToCommand(command, box->isChecked(), cls) && wanted != current) {
      MarkChanged(true);
      set(wanted);
    }
  };
  value(dialog->CheckBox_Selected_WaveFile, dialog->WaveFileName, command->GetWaveFileName(),
        [&](const std::string& v) { command->SetWaveFile(v); });
  value(dialog->CheckBox_Selected_FadeIn, dialog->FadeIn, command->GetFadeIn(),
        [&](int64_t v) { command->SetFadeIn(v); });
  value(dialog->CheckBox_Selected_FadeOut, dialog->FadeOut, command->GetFadeOut(),
        [&](int64_t v) { command->SetFadeOut(v); });
  value(dialog->CheckBox_Selected_PlayFromPos, dialog->PlayFromPosition, int64_t(command->GetPlayFromPosition()),
        [&](int64_t v) { command->SetPlayFromPosition(v); });
  // The volumes are members of the base dialog, filled by LoadVolumes.
  value(dialog->CheckBox_Selected_VLeft, dialog->VolumeL, command->GetVolumeL(),
        [&](int32_t v) { command->SetVolumeL(v); });
  value(dialog->CheckBox_Selected_VRight, dialog->VolumeR, command->GetVolumeR(),
        [&](int32_t v) { command->SetVolumeR(v); });
}

// ---------------------------------------------------------------------------------------
// TForm_WaveReferenceCommandEditor

TForm_WaveReferenceCommandEditor::TForm_WaveReferenceCommandEditor(QWidget* parent)
    : TForm_VolumeCommandEditor(parent) {
  setObjectName("Form_WaveReferenceCommandEditor");
  setWindowTitle("Edit wave-reference-command");
  // The cast is unchecked: the base form must have given this page a QVBoxLayout. The two groups
  // made here are inserted at positions 0 and 1, above what the base form put there.
  auto* page = static_cast<QVBoxLayout*>(TabSheet_Parameters->layout());
  GroupBox_WaveFileToPlay = MakeGroup(TabSheet_Parameters, "GroupBox_WaveFileToPlay", "Wave-file");
  auto* fileRow = new QHBoxLayout(GroupBox_WaveFileToPlay);
  Edit_WaveFile = new QLineEdit(GroupBox_WaveFileToPlay);
  Edit_WaveFile->setObjectName("Edit_WaveFile");
  BindFileNameEdit(Edit_WaveFile);
  Edit_WaveFile->setToolTip(
      "Change file by dragging from explorer. Show file in explorer by double-clicking here...");
  // Without the filter, leaving the field would not reach Edit_WaveFileExit and the typed name
  // would never become the working one.
  Edit_WaveFile->installEventFilter(this);
  CheckBox_Selected_WaveFile = MakeAllSelectedBox(GroupBox_WaveFileToPlay, "CheckBox_Selected_WaveFile");
  Button_BrowseWaveFile = new QPushButton("Browse...", GroupBox_WaveFileToPlay);
  Button_BrowseWaveFile->setObjectName("Button_BrowseWaveFile");
  // Decided once, when the dialog is built. The click handler looks the window up again, as it may
  // have gone since.
  Button_BrowseWaveFile->setEnabled(GetProgramWindow(TProgramWindowRole::WaveEditor) != nullptr);
  connect(Button_BrowseWaveFile, &QPushButton::clicked, this, [this] { Button_BrowseWaveFileClick(); });
  fileRow->addWidget(Edit_WaveFile, 1);
  fileRow->addWidget(Button_BrowseWaveFile);
  fileRow->addWidget(CheckBox_Selected_WaveFile);
  page->insertWidget(0, GroupBox_WaveFileToPlay);

  Panel_PlayFromFadeInFadeOut = new QWidget(TabSheet_Parameters);
  Panel_PlayFromFadeInFadeOut->setObjectName("Panel_PlayFromFadeInFadeOut");
  auto* times = new QHBoxLayout(Panel_PlayFromFadeInFadeOut);
  // Builds one time group and hands the edit and the box back through the reference parameters,
  // straight into the members. Capturing by reference is fine here, as the lambda is used only
  // inside the constructor.
  const auto timeGroup = [&](const char* name, const char* caption, TMouseUpDownEdit*& edit, const char* editName,
                             QCheckBox*& box, const char* boxName) {
    auto* group = MakeGroup(Panel_PlayFromFadeInFadeOut, name, caption);
    auto* row = new QHBoxLayout(group);
    edit = ReferenceTimeEdit(group, editName);
    // Only the answer counts; the parsed time is dropped. This lambda outlives the constructor, so
    // it captures nothing but this.
    edit->IsReadable = [this](const QString& text) {
      int64_t time = 0;
      return ParseTime(text.toStdString(), time);
    };
    edit->installEventFilter(this);
    box = MakeAllSelectedBox(group, boxName);
    row->addWidget(edit, 1);
    row->addWidget(box);
    times->addWidget(group);
    return group;
  };
  GroupBox_FadeIn = timeGroup("GroupBox_FadeIn", "Fade-IN", Edit_FadeIN, "Edit_FadeIN", CheckBox_Selected_FadeIn,
                              "CheckBox_Selected_FadeIn");
  GroupBox_FadeOut = timeGroup("GroupBox_FadeOut", "Fade-OUT", Edit_FadeOut, "Edit_FadeOut",
                               CheckBox_Selected_FadeOut, "CheckBox_Selected_FadeOut");
  GroupBox_PlayFromPosition = timeGroup("GroupBox_PlayFromPosition", "Playfrom-pos.", Edit_PlayFromPosition,
                                        "Edit_PlayFromPosition", CheckBox_Selected_PlayFromPos,
                                        "CheckBox_Selected_PlayFromPos");
  page->insertWidget(1, Panel_PlayFromFadeInFadeOut);
}

void TForm_WaveReferenceCommandEditor::UpdateControls(QObject* sender) {
  TForm_VolumeCommandEditor::UpdateControls(sender);
  // A field with the focus is left alone, so that a refresh does not overwrite what the user is
  // typing.
  if (!Edit_WaveFile->hasFocus()) Edit_WaveFile->setText(ToQString(WaveFileName));
  if (!Edit_FadeIN->hasFocus()) Edit_FadeIN->setText(ToQString(FormatTime(FadeIn)));
  if (!Edit_FadeOut->hasFocus()) Edit_FadeOut->setText(ToQString(FormatTime(FadeOut)));
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  // Turning frames into text needs the media manager. Without it the field keeps its present text.
  if (engine && !Edit_PlayFromPosition->hasFocus())
    Edit_PlayFromPosition->setText(ToQString(engine->SamplesToStr(PlayFromPosition)));
}

void TForm_WaveReferenceCommandEditor::Button_BrowseWaveFileClick() {
  auto* editor = dynamic_cast<TFormWaveEditor*>(GetProgramWindow(TProgramWindowRole::WaveEditor));
  if (!editor) return;
  editor->OpenDialog().SetFileName(WaveFileName);
  if (!editor->ExecuteOpenDialog()) return;
  // Choosing "notes.txt" leaves the working name as it was. The controls are refreshed in both
  // cases.
  if (const std::string name = editor->OpenDialog().GetFileName(); IsValidWaveFileName(name)) WaveFileName = name;
  UpdateControls(Button_BrowseWaveFile);
}

void TForm_WaveReferenceCommandEditor::Edit_WaveFileExit() {
  // A name that is no wave file is refused: the edit shows the working one again.
  if (const std::string name = Edit_WaveFile->text().toStdString(); IsValidWaveFileName(name)) WaveFileName = name;
  // Set here directly, because UpdateControls skips the edit while it has the focus.
  Edit_WaveFile->setText(ToQString(WaveFileName));
  UpdateControls(Edit_WaveFile);
}

void TForm_WaveReferenceCommandEditor::Edit_FadeINExit() {
  // The result of the parse is not used. The refresh that follows writes the field anew from
  // FadeIn, in the standard format.
  ParseTime(Edit_FadeIN->text().toStdString(), FadeIn);
  UpdateControls(Edit_FadeIN);
}

void TForm_WaveReferenceCommandEditor::Edit_FadeOutExit() {
  ParseTime(Edit_FadeOut->text().toStdString(), FadeOut);
  UpdateControls(Edit_FadeOut);
}

void TForm_WaveReferenceCommandEditor::Edit_PlayFromPositionExit() {
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  bool ok = false;
  const int64_t time = TGlobalMediaManager::StrToTime(Edit_PlayFromPosition->text().toStdString(), false, &ok);
  // The text is read as a time but kept as frames, so the media manager is needed to convert. Text
  // that cannot be read leaves the old position, and a negative result becomes 0.
  if (engine && ok) PlayFromPosition = std::max<int64_t>(0, engine->RefTimeToSamples(time));
  UpdateControls(Edit_PlayFromPosition);
}

// A filter runs before the edit sees the event, so the working value is updated first. The event
// is then passed on, since the edit still has to handle its own loss of focus.
bool TForm_WaveReferenceCommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == Edit_WaveFile) Edit_WaveFileExit();
    if (watched == Edit_FadeIN) Edit_FadeINExit();
    if (watched == Edit_FadeOut) Edit_FadeOutExit();
    if (watched == Edit_PlayFromPosition) Edit_PlayFromPositionExit();
  }
  return TForm_VolumeCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_WaveReferenceEditor_DLG() {
  // When the startup manager answers false, nothing is created or registered.
  if (!StartupManager_InitUnit("WaveReferenceEditor_DLG")) return;
  gReferenceEditor = std::make_unique<TWaveReferenceCommandEditor>();
  WaveReferenceCommandEditor = gReferenceEditor.get();
  RegisterCommandEditor(&TWaveReferenceCommand::ClassDescriptor(), WaveReferenceCommandEditor);
}

void FinalizeUnit_WaveReferenceEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    // Unregistered before the object is deleted, so the registry never holds a pointer to a dead
    // editor.
    UnregisterCommandEditor(&TWaveReferenceCommand::ClassDescriptor());
    WaveReferenceCommandEditor = nullptr;
    gReferenceEditor.reset();
  }
  StartupManager_FinalizeUnit("WaveReferenceEditor_DLG");
}
