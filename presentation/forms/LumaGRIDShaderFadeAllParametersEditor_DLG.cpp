/*
 * Lets the user edit the fifty values of a shader fade-all command: thirty scalars followed by
 * five colours of four components. LoadFromCommand copies the command's values into the form's
 * Values array and has the form read descriptions and presets from the effect. UpdateControls then
 * writes Values into the edits, whose change handlers carry the user's input back into Values.
 * ApplyToCommand compares Values with a command and stores the differences, group by group, as the
 * check boxes allow. Two form flags, Loading and showing_, and the unit flag gShaderReentry keep
 * text set by the program from being taken for user input.
 */
#include "presentation/forms/LumaGRIDShaderFadeAllParametersEditor_DLG.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "ui/KEL_Components.h"

using TShaderForm = TForm_LumaGRIDShaderFadeAllParametersCommandEditor;

namespace {

// The one editor object of this unit, handed to the unit start and end functions below. The
// accessor gives out a plain pointer without ownership, which is null until the unit has been
// started.
std::unique_ptr<TLumaGRIDShaderFadeAllParametersCommandEditor> gShaderEditor;
// Blocks the colour handlers while the dialog loads or one of them writes (one per unit).
bool gShaderReentry = false;


// The first value of variable v (0..34).
int FirstValueOf(int v) { return v < TShaderForm::kScalarCount ? v : TShaderForm::kScalarCount + 4 * (v - TShaderForm::kScalarCount); }
QString VariableName(int v) { return QString::fromStdString(LumaGRIDShaderVariableName(v)); }

}  // namespace

TLumaGRIDShaderFadeAllParametersCommandEditor* LumaGRIDShaderFadeAllParametersCommandEditor() {
  return gShaderEditor.get();
}

TCommandEditorFormClass TLumaGRIDShaderFadeAllParametersCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TShaderForm>;
}

// Takes the command from the dialog, so the dialog must already hold it. With another kind of
// command, or no dialog of this type, the work ends after the inherited loading.
void TLumaGRIDShaderFadeAllParametersCommandEditor::LoadFromCommand() {
  TCustomSubTrackCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TShaderForm>(*this);
  auto* command = dialog ? dynamic_cast<TLumaGRIDShaderFadeAllValuesCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // While this is held, Edit_ShaderColorVar_Changed still repaints the swatch but stores nothing.
  // Otherwise filling the edits would replace the command's exact floats by values rounded to
  // bytes.
  const TReentryScope reentry(gShaderReentry);
  auto copyValues = [&] {
    for (int i = 0; i < TShaderForm::kValueCount; ++i) {
      dialog->Values[size_t(i)] = command->GetValue(i);
      dialog->Defaults[size_t(i)] = command->GetDefaultValue(i);
    }
  };
  copyValues();
  // The page numbers live in the editor, so they outlast a single dialog. Clamping keeps a
  // remembered number valid for the tabs that exist now: with one tab, 3 becomes 0.
  dialog->PageControl_FadeParameters->setCurrentIndex(
      std::clamp(RememberedFadePage, 0, dialog->PageControl_FadeParameters->count() - 1));
  dialog->PageControl_ShaderVariables->setCurrentIndex(
      std::clamp(RememberedVariablesPage, 0, dialog->PageControl_ShaderVariables->count() - 1));
  dialog->ReadEffect();
  // Copied a second time, so that UpdateControls shows what the command returns once ReadEffect
  // has run.
  copyValues();
  dialog->UpdateControls(nullptr);
}

// Writes to the command passed in, which need not be the one the dialog was loaded from. The open
// tab pages are remembered here and not on closing, so a dialog that is never applied leaves them
// as they were.
void TLumaGRIDShaderFadeAllParametersCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomSubTrackCommandEditor::ApplyToCommand(customCommand);
  auto* dialog = EditorDialogAs<TShaderForm>(*this);
  auto* command = dynamic_cast<TLumaGRIDShaderFadeAllValuesCommand*>(customCommand);
  if (!dialog || !command) return;
  RememberedFadePage = dialog->PageControl_FadeParameters->currentIndex();
  RememberedVariablesPage = dialog->PageControl_ShaderVariables->currentIndex();
  const TCommandClassDescriptor* cls = &TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor();
  // Handles one block of values under one check box. AppliesToCommand decides from the box and the
  // command's class whether the block is written to this command at all.
  auto group = [&](QCheckBox* box, int first, int count) {
    if (!AppliesToCommand(command, box->isChecked(), cls)) return;
    for (int i = first; i < first + count; ++i) {
      // An exact float comparison: equal values are skipped, so a command is marked as changed
      // just when a value really differs.
      if (command->GetValue(i) == dialog->Values[size_t(i)]) continue;
      MarkChanged(true);
      command->SetValue(i, dialog->Values[size_t(i)]);
    }
  };
  // The scalar blocks are 0 to 9, 10 to 19 and 20 to 29. Colour k follows at 30 + 4 * k, so the
  // last colour (k = 4) covers 46 to 49. These ranges must match the index layout of Values.
  group(dialog->CheckBox_Selected_fShaderVariable, 0, 10);
  group(dialog->CheckBox_Selected_fShaderVariableB, 10, 10);
  group(dialog->CheckBox_Selected_iShaderVariable, 20, 10);
  for (int k = 0; k < TShaderForm::kColorCount; ++k)
    group(dialog->CheckBox_Selected_ShaderColor[size_t(k)], TShaderForm::kScalarCount + 4 * k, 4);
}

// Builds the pages in code. The array position given to each control is the variable's number, and
// the handlers capture that number by value, so positions and captures have to stay in step.
TShaderForm::TForm_LumaGRIDShaderFadeAllParametersCommandEditor(QWidget* parent)
    : TForm_CustomSubTrackCommandEditor(parent) {
  setObjectName("Form_LumaGRIDShaderFadeAllParametersCommandEditor");
  setWindowTitle("Edit Fade-parameters command");
  ShowParametersPage();
  auto* outer = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
  PageControl_FadeParameters = new QTabWidget(TabSheet_SubtrackCommandParameters);
  PageControl_FadeParameters->setObjectName("PageControl_FadeParameters");
  outer->addWidget(PageControl_FadeParameters);
  auto* variablesPage = new QWidget(PageControl_FadeParameters);
  PageControl_FadeParameters->addTab(variablesPage, "Shader variables");
  auto* variablesLayout = new QVBoxLayout(variablesPage);
  PageControl_ShaderVariables = new QTabWidget(variablesPage);
  PageControl_ShaderVariables->setObjectName("PageControl_ShaderVariables");
  variablesLayout->addWidget(PageControl_ShaderVariables, 1);

  struct TScalarPage {
    const char *Tab, *Group, *Stem, *Box;
    QCheckBox** BoxControl;
  };
  // The order of the rows fixes the value numbers, ten for each row. BoxControl points at the
  // form's member, through which the loop stores the check box it creates.
  const TScalarPage scalarPages[] = {
      {"Float", "Float variables", "fShaderVariable", "CheckBox_Selected_fShaderVariable", &CheckBox_Selected_fShaderVariable},
      {"Float-B", "Float variables set B", "fShaderVariableB", "CheckBox_Selected_fShaderVariableB",
       &CheckBox_Selected_fShaderVariableB},
      {"Integer", "Integer variables", "iShaderVariable", "CheckBox_Selected_iShaderVariable",
       &CheckBox_Selected_iShaderVariable}};
  for (int p = 0; p < 3; ++p) {
    auto* tab = new QWidget(PageControl_ShaderVariables);
    PageControl_ShaderVariables->addTab(tab, scalarPages[p].Tab);
    auto* tabLayout = new QVBoxLayout(tab);
    QGroupBox* group = MakeGroup(tab, (std::string("GroupBox_") + scalarPages[p].Stem).c_str(), scalarPages[p].Group);
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(1);
    for (int j = 0; j < 10; ++j) {
      // Row j of page p is value 10 * p + j. For p = 2 and j = 3 this is 23, the edit named after
      // iShaderVariable3.
      const int index = 10 * p + j;
      const std::string suffix = std::string(scalarPages[p].Stem) + std::to_string(j);
      auto* edit = MakeValueEdit(group, ("MouseUpDownEdit_" + suffix).c_str());
      auto* button = new QPushButton("D", group);
      button->setObjectName(QString::fromStdString("Button_Default_" + suffix));
      button->setToolTip("Reset to default-value");
      button->setFixedWidth(24);
      auto* info = new QLineEdit(group);
      info->setObjectName(QString::fromStdString("Edit_ParameterInfo__" + suffix));
      info->setReadOnly(true);
      grid->addWidget(new QLabel(VariableName(index) + ":", group), j, 0);
      grid->addWidget(edit, j, 1);
      grid->addWidget(button, j, 2);
      grid->addWidget(info, j, 3);
      grid->setColumnStretch(3, 1);
      VariableEdits[size_t(index)] = edit;
      VariableDefaults[size_t(index)] = button;
      ParameterInfos[size_t(index)] = info;
      edit->OnChange = [this, index](TMouseUpDownEdit*) { MouseUpDownEdit_Change_ShaderVariable(index); };
      connect(button, &QPushButton::clicked, this, [this, index] { Button_Default_ShaderVariableClick(index); });
    }
    *scalarPages[p].BoxControl = MakeAllSelectedBox(group, scalarPages[p].Box);
    // Grid row 10 lies directly below the ten variables in rows 0 to 9.
    grid->addWidget(*scalarPages[p].BoxControl, 10, 1);
    tabLayout->addWidget(group);
    tabLayout->addStretch(1);
  }

  auto* colors = new QWidget(PageControl_ShaderVariables);
  PageControl_ShaderVariables->addTab(colors, "Colors");
  auto* colorsLayout = new QVBoxLayout(colors);
  colorsLayout->setSpacing(1);
  const char* components[] = {"R", "G", "B", "A"};
  for (int k = 0; k < kColorCount; ++k) {
    const std::string n = std::to_string(k);
    QGroupBox* group = MakeGroup(colors, ("GroupBox_ShaderColor_" + n).c_str(),
                                 LumaGRIDShaderVariableName(kScalarCount + k).c_str());
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(4, 2, 4, 2);
    for (int c = 0; c < 4; ++c) {
      auto* edit = MakeValueEdit(group, ("MouseUpDownEdit_ShaderColor_" + n + "_" + components[c]).c_str());
      // The four components share one handler for the colour, because the swatch and the stored
      // values are always derived from all four edits together.
      edit->OnChange = [this, k](TMouseUpDownEdit*) { Edit_ShaderColorVar_Changed(k); };
      // Label and edit of component c take columns 2 * c and 2 * c + 1, so the four pairs fill
      // columns 0 to 7. The swatch and the default button therefore go to columns 8 and 9.
      grid->addWidget(new QLabel(QString(components[c]) + ":", group), 0, 2 * c);
      grid->addWidget(edit, 0, 2 * c + 1);
      ColorEdits[size_t(k)][size_t(c)] = edit;
    }
    ColorButtons[size_t(k)] =
        MakeSwatch(group, ("ColorButton_ShaderColor_" + n).c_str(), [this, k] { ColorButton_ShaderColor_Click(k); });
    auto* button = new QPushButton("D", group);
    button->setObjectName(QString::fromStdString("Button_Default_ShaderColor_" + n));
    button->setToolTip("Reset to default-value");
    button->setFixedWidth(24);
    ColorDefaults[size_t(k)] = button;
    auto* info = new QLineEdit(group);
    info->setObjectName(QString::fromStdString("Edit_ParameterInfo_ShaderColor_" + n));
    info->setReadOnly(true);
    // The info edits of the colours follow those of the scalars, at 30 to 34, which lets
    // ReadEffect fill them all in one loop over the variables.
    ParameterInfos[size_t(kScalarCount + k)] = info;
    CheckBox_Selected_ShaderColor[size_t(k)] = MakeAllSelectedBox(group, ("CheckBox_Selected_ShaderColor_" + n).c_str());
    grid->addWidget(ColorButtons[size_t(k)], 0, 8);
    grid->addWidget(button, 0, 9);
    grid->addWidget(info, 1, 0, 1, 8);
    grid->addWidget(CheckBox_Selected_ShaderColor[size_t(k)], 1, 8, 1, 2);
    connect(button, &QPushButton::clicked, this, [this, k] { Button_Default_ShaderColor_Click(k); });
    colorsLayout->addWidget(group);
  }
  colorsLayout->addStretch(1);

  QGroupBox* presets = MakeGroup(variablesPage, "GroupBox_Presets", "Presets");
  auto* presetsRow = new QHBoxLayout(presets);
  ComboBox_ShaderValuePresets = new QComboBox(presets);
  ComboBox_ShaderValuePresets->setObjectName("ComboBox_ShaderValuePresets");
  presetsRow->addWidget(ComboBox_ShaderValuePresets, 1);
  variablesLayout->addWidget(presets);
  // The activated signal comes from a choice by the user, not from changes made in code. Refilling
  // the list in ReadEffect therefore does not apply a preset.
  connect(ComboBox_ShaderValuePresets, &QComboBox::activated, this, [this] { ComboBox_ShaderValuePresetsSelect(); });
}

// Everything is cleared before the checks, so a command without a load command or without shader
// rendering shows empty descriptions and an empty preset list, not those of an earlier effect.
void TShaderForm::ReadEffect() {
  Descriptions.clear();
  Presets.clear();
  for (QLineEdit* info : ParameterInfos) info->clear();
  ComboBox_ShaderValuePresets->clear();
  auto* command = dynamic_cast<TLumaGRIDCustomFadeValuesCommand*>(Command);
  TLumaGRIDObjectLoadObjectCommand* load = nullptr;
  if (!command || !command->FindOwnLoadObjectCommand(load, false) || !load || !load->ShaderRendering()) return;
  const std::string file = load->ShaderFile(), technique = load->ShaderTechniqueToUse();
  if (ReadShaderTechniqueParameterDescriptions(file, technique, Descriptions)) {
    for (int v = 0; v < kVariableCount; ++v) {
      TKEL_ShaderTechniqueParameterDescription found;
      if (FindShaderTechniqueParameterDescription(LumaGRIDShaderVariableName(v), Descriptions, found))
        ParameterInfos[size_t(v)]->setText(QString::fromStdString(found.Description));
    }
  }
  // Items are added in the order of Presets, without any extra entry.
  // ComboBox_ShaderValuePresetsSelect uses the list position directly as an index into Presets.
  if (ReadShaderTechniqueParameterPresets(file, technique, Presets))
    for (const TKEL_ShaderTechniqueParameterPreset& preset : Presets)
      ComboBox_ShaderValuePresets->addItem(QString::fromStdString(preset.Name));
}

// An edit that has the focus keeps its text, so typing is not overwritten. While showing_ is set
// the handlers do not write to Values, which would otherwise get the formatted text back in place
// of the exact number.
void TShaderForm::UpdateControls(QObject* sender) {
  TForm_CustomSubTrackCommandEditor::UpdateControls(sender);
  showing_ = true;
  for (int i = 0; i < kScalarCount; ++i)
    if (!VariableEdits[size_t(i)]->hasFocus()) VariableEdits[size_t(i)]->SetText(FormatFixed7(Values[size_t(i)]));
  for (int k = 0; k < kColorCount; ++k)
    for (int c = 0; c < 4; ++c) {
      TMouseUpDownEdit* edit = ColorEdits[size_t(k)][size_t(c)];
      if (!edit->hasFocus()) edit->SetText(FormatColorComponent(Values[size_t(kScalarCount + 4 * k + c)]));
    }
  showing_ = false;
}

void TShaderForm::MouseUpDownEdit_Change_ShaderVariable(int index) {
  if (Loading || showing_ || index < 0 || index >= kScalarCount) return;
  ReadEditNumberOrLog(VariableEdits[size_t(index)]->text(), Values[size_t(index)]);
}

// The swatch is refreshed before the checks, so it also follows text set while loading. After them
// the whole colour is stored as bytes divided by 255: a component of 128 becomes about 0.502.
void TShaderForm::Edit_ShaderColorVar_Changed(int k) {
  const std::array<uint8_t, 4> bytes = ShowColorEdits(ColorEdits[size_t(k)], ColorButtons[size_t(k)]);
  if (gShaderReentry || Loading || showing_) return;
  const TReentryScope reentry(gShaderReentry);
  for (int c = 0; c < 4; ++c) Values[size_t(kScalarCount + 4 * k + c)] = bytes[size_t(c)] / 255.0f;
}

// Values is not written here; that is left to the change handlers of the edits that receive the
// chosen colour.
void TShaderForm::ColorButton_ShaderColor_Click(int k) {
  if (!Loading) ChooseColorIntoEdits(this, ColorEdits[size_t(k)]);
}

// Puts the default into the edit and leaves Values to the edit's change handler. Indices from 20
// are the integer variables, which have a number format of their own.
void TShaderForm::Button_Default_ShaderVariableClick(int index) {
  if (index < 0 || index >= kScalarCount) return;
  const float def = Defaults[size_t(index)];
  VariableEdits[size_t(index)]->SetText(index >= 20 ? QString::fromStdString(FormatFloatFixed(true, 1, false, def))
                                                    : FormatFixed7(def));
}

void TShaderForm::Button_Default_ShaderColor_Click(int k) {
  for (int c = 0; c < 4; ++c)
    ColorEdits[size_t(k)][size_t(c)]->SetText(FormatColorComponent(Defaults[size_t(kScalarCount + 4 * k + c)]));
}

// Applies the chosen preset to Values. Items whose name matches no variable are ignored, and
// variables the preset does not name keep their values.
void TShaderForm::ComboBox_ShaderValuePresetsSelect() {
  const int chosen = ComboBox_ShaderValuePresets->currentIndex();
  if (chosen < 0 || chosen >= int(Presets.size())) return;
  // Loading stays set until the edits are refilled, so their handlers cannot replace the preset's
  // exact numbers by the parsed or byte-rounded text.
  Loading = true;
  for (const TKEL_ShaderTechniqueParameterPresetItem& item : Presets[size_t(chosen)].Items) {
    for (int v = 0; v < kVariableCount; ++v) {
      if (!SameTextLocked(item.Name, LumaGRIDShaderVariableName(v))) continue;
      // Scalars have one value and colours four. Variable 31, the second colour, starts at 30 + 4
      // * 1 = 34 and fills 34 to 37.
      const int first = FirstValueOf(v);
      const int count = v < kScalarCount ? 1 : 4;
      for (int c = 0; c < count; ++c) Values[size_t(first + c)] = float(item.Values[c]);
    }
  }
  UpdateControls(ComboBox_ShaderValuePresets);
  Loading = false;
}

void InitUnit_LumaGRIDShaderFadeAllParametersEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDShaderFadeAllParametersEditor_DLG", gShaderEditor,
                         {&TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor()});
}

// Has to name the same editor and command class as the start above, since it ends what was set up
// there.
void FinalizeUnit_LumaGRIDShaderFadeAllParametersEditor_DLG() {
  EndCommandEditorUnit("LumaGRIDShaderFadeAllParametersEditor_DLG", gShaderEditor,
                       {&TLumaGRIDShaderFadeAllValuesCommand::ClassDescriptor()});
}
