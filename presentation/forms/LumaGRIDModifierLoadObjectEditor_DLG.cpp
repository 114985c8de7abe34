/*
 * Edits load-modifier-image commands through a dialog that holds a working copy of their settings.
 * LoadFromCommand fills the dialog from its command; the user then changes the picture name,
 * target, source and addressing without touching the command. ApplyToCommand runs once per command
 * in a pass, writes the ticked groups whose values differ and collects the addresses of changed
 * commands. AfterApplyOutsideAccess must follow the pass, as it turns those addresses into picture
 * reloads. For the file name, ImageFileName is the accepted value and the text field is a view of
 * it.
 */
#include "presentation/forms/LumaGRIDModifierLoadObjectEditor_DLG.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace {

// Owned here and handed to the unit start and end functions below; other code gets a borrowed
// pointer that must not be deleted.
std::unique_ptr<TLumaGRIDModifierLoadObjectCommandEditor> gModifierEditor;

// The position in names is the value stored in the command, so the order of a name table must
// match the command's numbering. An index outside the table leaves the combo without a selection
// (currentIndex -1), which ApplyToCommand treats as "keep the command's value".
template <size_t N>
void FillCombo(QComboBox* combo, const std::string_view (&names)[N], int index) {
  combo->clear();
  // A string_view need not end in a null character, so its size is passed along.
  for (std::string_view name : names) combo->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
  combo->setCurrentIndex(index);
}

}  // namespace

TLumaGRIDModifierLoadObjectCommandEditor* LumaGRIDModifierLoadObjectCommandEditor() { return gModifierEditor.get(); }

TCommandEditorFormClass TLumaGRIDModifierLoadObjectCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_LumaGRIDModifierLoadObjectCommandEditor>;
}

void TLumaGRIDModifierLoadObjectCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TForm_LumaGRIDModifierLoadObjectCommandEditor>(*this);
  // A missing dialog and a command of another class both end up as null here, and the dialog then
  // keeps what it showed before.
  auto* command = dialog ? dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // Only the field is set here; the UpdateControls call at the end brings the name into the text
  // field.
  dialog->ImageFileName = command->ModifierImage();
  FillCombo(dialog->ComboBox_ModifierImage_Target, LumaGRIDModifierTargetNames, command->ModifierTarget());
  FillCombo(dialog->ComboBox_ModifierImage_SourceData, LumaGRIDBasicFormNames, command->ModifierSource());
  FillCombo(dialog->ComboBox_ModifierImageAddressingX, LumaGRIDModifierAddressingNames, command->GetAddressing(0));
  FillCombo(dialog->ComboBox_ModifierImageAddressingY, LumaGRIDModifierAddressingNames, command->GetAddressing(1));
  dialog->UpdateControls(nullptr);
}

// Relies on the dialog's own command coming first in a pass: meeting it empties the address list,
// so addresses gathered before it would be lost and their pictures not reloaded.
void TLumaGRIDModifierLoadObjectCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomCommandEditor::ApplyToCommand(customCommand);
  auto* dialog = EditorDialogAs<TForm_LumaGRIDModifierLoadObjectCommandEditor>(*this);
  auto* command = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(customCommand);
  if (!dialog || !command) return;
  if (command == dialog->Command) changedAddresses_.clear();  // a new pass
  const TCommandClassDescriptor* cls = &TLumaGRIDModifierLoadObjectCommand::ClassDescriptor();
  // Exact: a change of case alone counts (and keeps the loaded file).
  if (AppliesToCommand(command, dialog->CheckBox_Selected_ModifierImagefile->isChecked(), cls) &&
      command->ModifierImage() != dialog->ImageFileName) {
    MarkChanged(true);
    command->SetModifierImage(dialog->ImageFileName);
  }
  // Target and source share one tick box, so ticking it carries both to the other commands, even
  // if the user changed just one of them.
  if (AppliesToCommand(command, dialog->CheckBox_Selected_Target->isChecked(), cls)) {
    const int target = dialog->ComboBox_ModifierImage_Target->currentIndex();
    // With the combo at 2 and the command at 2 nothing is marked; at -1 (no selection) the command
    // keeps its target; at 3 the command is marked as changed and gets 3.
    if (target >= 0 && target != command->ModifierTarget()) {
      MarkChanged(true);
      command->SetModifierTarget(target);
    }
    const int source = dialog->ComboBox_ModifierImage_SourceData->currentIndex();
    if (source >= 0 && source != command->ModifierSource()) {
      MarkChanged(true);
      command->SetModifierSource(source);
    }
  }
  if (AppliesToCommand(command, dialog->CheckBox_Selected_Addressing->isChecked(), cls)) {
    // Axis 0 is X and axis 1 is Y, the same numbering LoadFromCommand uses with GetAddressing.
    const QComboBox* axes[] = {dialog->ComboBox_ModifierImageAddressingX, dialog->ComboBox_ModifierImageAddressingY};
    for (int axis = 0; axis < 2; ++axis) {
      const int index = axes[axis]->currentIndex();
      if (index >= 0 && index != command->GetAddressing(axis)) {
        MarkChanged(true);
        command->SetAddressing(axis, index);
      }
    }
  }
  // A set, so two changed commands with address 5 lead to one reload of that address.
  if (ValueChanged()) changedAddresses_.insert(command->Address());
}

// Takes the addresses out before anything else, so they are dropped even when there is no manager
// and can't leak into a later pass. The clear is needed because a moved-from set has no guaranteed
// content.
void TLumaGRIDModifierLoadObjectCommandEditor::AfterApplyOutsideAccess() {
  const std::set<int32_t> addresses = std::move(changedAddresses_);
  changedAddresses_.clear();
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  if (!manager) return;
  // A scene held longer skips the immediate reload; the commands are changed all the same.
  for (const int32_t address : addresses) manager->ReloadModifierImage(address, kSceneWaitMs);
}

// Builds the page once; the combos stay empty until LoadFromCommand fills them. They have no
// change handlers, since ApplyToCommand reads their current index directly. Qt parents own the
// widgets, so the pointers kept in the form are never deleted by hand.
TForm_LumaGRIDModifierLoadObjectCommandEditor::TForm_LumaGRIDModifierLoadObjectCommandEditor(QWidget* parent)
    : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_LumaGRIDModifierLoadObjectCommandEditor");
  setWindowTitle("Edit load-modifier-images command");
  TabSheet_ModifierParameters = new QWidget(PageControl_Editor);
  TabSheet_ModifierParameters->setObjectName("TabSheet_ModifierParameters");
  PageControl_Editor->addTab(TabSheet_ModifierParameters, "Modifier parameters");
  QWidget* page = TabSheet_ModifierParameters;
  auto* layout = new QVBoxLayout(page);

  QGroupBox* image = MakeGroup(page, "GroupBox_ModifierImage", "Image:");
  auto* imageRow = new QHBoxLayout(image);
  Edit_ModifierImagefile = new QLineEdit(image);
  Edit_ModifierImagefile->setObjectName("Edit_ModifierImagefile");
  BindFileNameEdit(Edit_ModifierImagefile);
  Button_BrowseModifierImagefile0 = new QPushButton("browse...", image);
  Button_BrowseModifierImagefile0->setObjectName("Button_BrowseModifierImagefile0");
  CheckBox_Selected_ModifierImagefile = MakeAllSelectedBox(image, "CheckBox_Selected_ModifierImagefile");
  imageRow->addWidget(Edit_ModifierImagefile, 1);
  imageRow->addWidget(Button_BrowseModifierImagefile0);
  imageRow->addWidget(CheckBox_Selected_ModifierImagefile);
  layout->addWidget(image);

  QGroupBox* target = MakeGroup(page, "GroupBox_ModifierTarget", "Target  / source-data:");
  auto* targetGrid = new QGridLayout(target);
  ComboBox_ModifierImage_Target = new QComboBox(target);
  ComboBox_ModifierImage_Target->setObjectName("ComboBox_ModifierImage_Target");
  ComboBox_ModifierImage_SourceData = new QComboBox(target);
  ComboBox_ModifierImage_SourceData->setObjectName("ComboBox_ModifierImage_SourceData");
  CheckBox_Selected_Target = MakeAllSelectedBox(target, "CheckBox_Selected_Target");
  targetGrid->addWidget(new QLabel("Target:", target), 0, 0);
  targetGrid->addWidget(ComboBox_ModifierImage_Target, 0, 1);
  targetGrid->addWidget(new QLabel("Source:", target), 1, 0);
  targetGrid->addWidget(ComboBox_ModifierImage_SourceData, 1, 1);
  targetGrid->addWidget(CheckBox_Selected_Target, 0, 2);
  layout->addWidget(target);

  QGroupBox* addressing = MakeGroup(page, "GroupBox_ModifierAddressing", "Addressing:");
  auto* addressingGrid = new QGridLayout(addressing);
  ComboBox_ModifierImageAddressingX = new QComboBox(addressing);
  ComboBox_ModifierImageAddressingX->setObjectName("ComboBox_ModifierImageAddressingX");
  ComboBox_ModifierImageAddressingY = new QComboBox(addressing);
  ComboBox_ModifierImageAddressingY->setObjectName("ComboBox_ModifierImageAddressingY");
  CheckBox_Selected_Addressing = MakeAllSelectedBox(addressing, "CheckBox_Selected_Addressing");
  addressingGrid->addWidget(new QLabel("X-addressing:", addressing), 0, 0);
  addressingGrid->addWidget(ComboBox_ModifierImageAddressingX, 0, 1);
  addressingGrid->addWidget(new QLabel("Y-addressing:", addressing), 1, 0);
  addressingGrid->addWidget(ComboBox_ModifierImageAddressingY, 1, 1);
  addressingGrid->addWidget(CheckBox_Selected_Addressing, 0, 2);
  layout->addWidget(addressing);
  layout->addStretch(1);

  connect(Button_BrowseModifierImagefile0, &QPushButton::clicked, this, [this] { Button_BrowseModifierImagefile0Click(); });
  // editingFinished comes on Return or when the field loses focus, so a half-typed name isn't
  // checked and thrown back at each key.
  connect(Edit_ModifierImagefile, &QLineEdit::editingFinished, this, [this] { Edit_ModifierImagefileExit(); });
}

void TForm_LumaGRIDModifierLoadObjectCommandEditor::UpdateControls(QObject* sender) {
  TForm_CustomCommandEditor::UpdateControls(sender);
  // Writing only on a difference spares the user's cursor, which setText would move to the end.
  // setText doesn't emit editingFinished, so this can't call the exit handler again.
  if (!SameTextLocked(Edit_ModifierImagefile->text().toStdString(), ImageFileName))
    Edit_ModifierImagefile->setText(QString::fromStdString(ImageFileName));
}

void TForm_LumaGRIDModifierLoadObjectCommandEditor::Button_BrowseModifierImagefile0Click() {
  // The chooser works on a copy, so a cancelled choice leaves the accepted name as it was.
  std::string name = ImageFileName;
  if (!ChooseLumaGRIDPictureFile(this, name)) return;
  ImageFileName = name;
  UpdateControls(Button_BrowseModifierImagefile0);
}

// Accepts the typed name if it passes the check; otherwise the field goes back to the last
// accepted name, so ImageFileName never takes a rejected text from here.
void TForm_LumaGRIDModifierLoadObjectCommandEditor::Edit_ModifierImagefileExit() {
  const std::string text = Edit_ModifierImagefile->text().toStdString();
  if (IsValidImageFileName(text, true)) {
    ImageFileName = text;
    UpdateControls(Edit_ModifierImagefile);
  } else {
    Edit_ModifierImagefile->setText(QString::fromStdString(ImageFileName));
  }
}

void InitUnit_LumaGRIDModifierLoadObjectEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDModifierLoadObjectEditor_DLG", gModifierEditor,
                         {&TLumaGRIDModifierLoadObjectCommand::ClassDescriptor()});
}

void FinalizeUnit_LumaGRIDModifierLoadObjectEditor_DLG() {
  // The picture dialog is shared with other editors, so it is freed here under the first-instance
  // condition, apart from this unit's own editor.
  if (IsFirstApplicationInstance()) FreeLumaGRIDOpenPictureDialog();
  EndCommandEditorUnit("LumaGRIDModifierLoadObjectEditor_DLG", gModifierEditor,
                       {&TLumaGRIDModifierLoadObjectCommand::ClassDescriptor()});
}
