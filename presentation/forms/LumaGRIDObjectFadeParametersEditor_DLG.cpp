/*
 * Edits fade-parameters commands through two flat arrays in the dialog: Values, the working copy,
 * and Defaults, the source for the default buttons. LoadFromCommand copies the command into them
 * and fills the controls, whose change handlers then write user input back into Values.
 * UpdateControls shows the seven texture values of the stage in TexStage, while the values of the
 * other stages wait in the array. ApplyToCommand copies index ranges of Values to a command, one
 * range per tick box. Loading, showing_ and the reentry flag keep text written by the program from
 * being taken as input.
 */
#include "presentation/forms/LumaGRIDObjectFadeParametersEditor_DLG.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>

#include "presentation/LumaGRID_Command.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "ui/KEL_Components.h"

using TFadeForm = TForm_LumaGRIDObjectFadeParametersCommandEditor;

namespace {

// Owned by this unit and passed to its start and end functions; the accessor below lends it out
// without giving up ownership.
std::unique_ptr<TLumaGRIDObjectFadeParametersCommandEditor> gFadeParametersEditor;
// Blocks the colour handlers while the dialog loads or one of them writes (one per unit).
bool gFadeParametersReentry = false;


// Row v of this table and of the two name tables below describes the same value, in the order
// StageIndex expects. Reordering one means reordering all three and the value layout: v = 2 at
// stage 1 is kStageValues + 3 * 2 + 1, so kStageValues + 7.
const char* const kStageCaptions[] = {"LOD bias:", "Environment matrix 00:", "Environment matrix 01:",
                                      "Environment matrix 10:", "Environment matrix 11:", "Luminance scale:",
                                      "Luminance offset:"};
const char* const kStageEditNames[] = {"MouseUpDownEdit_MipmapLODBias", "MouseUpDownEdit_BumpEnvMat00",
                                       "MouseUpDownEdit_BumpEnvMat01",  "MouseUpDownEdit_BumpEnvMat10",
                                       "MouseUpDownEdit_BumpEnvMat11",  "MouseUpDownEdit_BumpEnvLScale",
                                       "MouseUpDownEdit_BumpEnvLOffset"};
const char* const kStageButtonNames[] = {"Button_Default_LOD",     "Button_Default_EnvMat00",
                                         "Button_Default_EnvMat01", "Button_Default_EnvMat10",
                                         "Button_Default_EnvMat11", "Button_Default_LuminanceScale",
                                         "Button_Default_LuminanceOffset"};

// The value of stage value v (0 LOD bias .. 6 luminance offset) of stage s.
int StageIndex(int v, int s) { return TFadeForm::kStageValues + 3 * v + s; }

// The parent owns the button. A null hint leaves it without a tooltip.
QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  if (hint) button->setToolTip(hint);
  return button;
}

}  // namespace

TLumaGRIDObjectFadeParametersCommandEditor* LumaGRIDObjectFadeParametersCommandEditor() {
  return gFadeParametersEditor.get();
}

TCommandEditorFormClass TLumaGRIDObjectFadeParametersCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TFadeForm>;
}

// The order matters: Values must be filled before ShowEdits reads it, and TexStage must be set
// before the stage combo and UpdateControls use it. Values is copied a second time at the end, so
// that rounding in the displayed texts doesn't reach the command.
void TLumaGRIDObjectFadeParametersCommandEditor::LoadFromCommand() {
  TCustomSubTrackCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TFadeForm>(*this);
  auto* command = dialog ? dynamic_cast<TLumaGRIDObjectFadeParametersCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // Holds until the method returns. Meanwhile ColorChanged still paints the swatch but leaves
  // Values alone; otherwise merely opening the dialog would turn colour components into multiples
  // of 1/255.
  const TReentryScope reentry(gFadeParametersReentry);
  auto copyValues = [&] {
    for (int i = 0; i < TFadeForm::kValueCount; ++i) {
      // The alpha reference is an integer whose bits sit in a float slot. Its raw bits are carried
      // over unchanged; a numeric conversion would destroy them.
      dialog->Values[size_t(i)] =
          i == TFadeForm::kAlphaRef ? std::bit_cast<float>(command->GetValueRaw(i)) : command->GetValue(i);
      dialog->Defaults[size_t(i)] = command->GetDefaultValue(i);
    }
  };
  copyValues();
  QTabWidget* pages = dialog->PageControl_FadeParameters;
  // The remembered page is clamped to the existing tabs, so an unset or outdated number still
  // opens a valid page.
  pages->setCurrentIndex(std::clamp(RememberedInnerPage, 0, pages->count() - 1));
  dialog->ShowEdits();
  dialog->TexStage = std::clamp(RememberedStage, 0, 2);
  const TKEL_DeviceParameterCaps caps = MarkLumaGRIDOptionRows();
  {
    // Clearing and refilling changes the current index several times; the blocker keeps those
    // steps from being signalled.
    const QSignalBlocker block(dialog->ComboBox_TexStageNr);
    dialog->ComboBox_TexStageNr->clear();
    dialog->ComboBox_TexStageNr->addItem("Image (0)");
    // A mask above the device's texture limit gets a "!" but can still be chosen. With a limit of
    // 1 the entries read "Mask 1" and "! Mask 2"; with a limit of 2 neither is marked.
    for (int n = 1; n <= 2; ++n)
      dialog->ComboBox_TexStageNr->addItem((n > caps.MaxSimultaneousTextures ? "! Mask " : "Mask ") + QString::number(n));
    dialog->ComboBox_TexStageNr->setCurrentIndex(dialog->TexStage);
  }
  dialog->GroupBox_AlphaReference->setToolTip(
      "Value specifying a reference alpha value against which pixels are tested\r\nwhen alpha-testing is enabled.");
  dialog->GroupBox_MipMapping->setToolTip(
      "Used to change the level of detail (LOD) bias for mipmaps:\r\n Each unit bias (+/-1.0) biases the selection by "
      "exactly one mipmap level.\r\n Positive values cause the use of larger mipmap levels, resulting in a sharper but "
      "more aliased image.\r\n Negative values cause the use of smaller mipmap levels, resulting in a blurrier image.");
  // The handlers may have touched the values while the controls were filled.
  copyValues();
  // Comes after the second copy, so the stage edits are formatted from the command's exact values.
  dialog->UpdateControls(nullptr);
}

// Runs for one command at a time. A ticked group carries all its values, including those the user
// didn't touch, and a value equal to the command's own is neither written nor marked as a change.
void TLumaGRIDObjectFadeParametersCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomSubTrackCommandEditor::ApplyToCommand(customCommand);
  auto* dialog = EditorDialogAs<TFadeForm>(*this);
  auto* command = dynamic_cast<TLumaGRIDObjectFadeParametersCommand*>(customCommand);
  if (!dialog || !command) return;
  // Remembered in the editor, not in the dialog, so that the next LoadFromCommand opens at the
  // same stage and page. This happens even if no value is applied.
  RememberedStage = dialog->TexStage;
  RememberedInnerPage = dialog->PageControl_FadeParameters->currentIndex();
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectFadeParametersCommand::ClassDescriptor();
  // Both ends of the range are included: 0, 3 covers the four components of one colour.
  auto group = [&](QCheckBox* box, int first, int last) {
    if (!AppliesToCommand(command, box->isChecked(), cls)) return;
    for (int i = first; i <= last; ++i) {
      const float w = dialog->Values[size_t(i)];
      if (i == TFadeForm::kAlphaRef) {
        // Compared and written as bits, because as floats the references 0 to 255 are zero or
        // extremely small numbers; 255 would be about 3.6e-43. Equal bits mean equal references.
        if (command->GetValueRaw(i) == std::bit_cast<uint32_t>(w)) continue;
        MarkChanged(true);
        command->SetValueRaw(i, std::bit_cast<uint32_t>(w));
      } else if (command->GetValue(i) != w) {
        MarkChanged(true);
        command->SetValue(i, w);
      }
    }
  };
  group(dialog->Diffuse.Selected, 0, 3);
  // The array order is diffuse, emissive, specular, which differs from the order on the page,
  // hence 8 to 11 here and 4 to 7 for emissive.
  group(dialog->Specular.Selected, 8, 11);
  group(dialog->Emissive.Selected, 4, 7);
  group(dialog->CheckBox_Selected_SpecularPower, 12, 12);
  // One LOD bias for each of the three stages. The range doesn't depend on TexStage, so ticking
  // the box applies all stages, not just the one on show.
  group(dialog->CheckBox_Selected_MipmapLODBias, 17, 19);
  // Six bump values times three stages give 18 entries, 20 to 37. StageIndex has to agree with
  // this: its last entry, v = 6 at stage 2, lies 20 places after the first LOD bias at 17.
  group(dialog->CheckBox_Selected_Bumpmapping, 20, 37);
  group(dialog->CheckBox_Selected_Centerpoint, 14, 16);
  group(dialog->CheckBox_Selected_AlphaReference, 13, 13);
}

// Builds the four pages and connects their controls; no values are shown yet, as Values and
// Defaults are filled by LoadFromCommand. Qt parents own the widgets created here.
TFadeForm::TForm_LumaGRIDObjectFadeParametersCommandEditor(QWidget* parent) : TForm_CustomSubTrackCommandEditor(parent) {
  setObjectName("Form_LumaGRIDObjectFadeParametersCommandEditor");
  setWindowTitle("Edit Fade-parameters command");
  ShowParametersPage();
  auto* outer = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
  PageControl_FadeParameters = new QTabWidget(TabSheet_SubtrackCommandParameters);
  PageControl_FadeParameters->setObjectName("PageControl_FadeParameters");
  outer->addWidget(PageControl_FadeParameters);

  // Material
  auto* material = new QWidget(PageControl_FadeParameters);
  PageControl_FadeParameters->addTab(material, "Material");
  auto* materialLayout = new QVBoxLayout(material);
  // The handlers made in MakeColorGroup point at these members, so each result has to be stored in
  // the member that matches its index argument.
  Diffuse = MakeColorGroup(material, "Diffuse", "Diffuse-color", kDiffuse);
  Specular = MakeColorGroup(material, "Specular", "Specular-color", kSpecular);
  Emissive = MakeColorGroup(material, "Emissive", "Emissive-color", kEmissive);
  QGroupBox* power = MakeGroup(material, "GroupBox_SpecularPower", "Specular-power");
  auto* powerRow = new QHBoxLayout(power);
  MouseUpDownEdit_Specular_Power = MakeValueEdit(power, "MouseUpDownEdit_Specular_Power");
  Button_Default_SpecularPower = Button(power, "Button_Default_SpecularPower", "Default", nullptr);
  CheckBox_Selected_SpecularPower = MakeAllSelectedBox(power, "CheckBox_Selected_SpecularPower");
  powerRow->addWidget(new QLabel("Power:", power));
  powerRow->addWidget(MouseUpDownEdit_Specular_Power, 1);
  powerRow->addWidget(Button_Default_SpecularPower);
  powerRow->addWidget(CheckBox_Selected_SpecularPower);
  // The group box itself isn't kept, so it is reached as the parent of its tick box.
  for (const TColorGroup* g : {&Diffuse, &Specular, &Emissive}) materialLayout->addWidget(g->Selected->parentWidget());
  materialLayout->addWidget(power);
  materialLayout->addStretch(1);
  MouseUpDownEdit_Specular_Power->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_Specular_PowerChange(); };
  // Default writes the text and lets the change handler carry it into Values, so the button
  // follows the same path as typing.
  connect(Button_Default_SpecularPower, &QPushButton::clicked, this,
          [this] { MouseUpDownEdit_Specular_Power->SetText(FormatSpecularPower(Defaults[kPower])); });

  // Texture-settings
  auto* texture = new QWidget(PageControl_FadeParameters);
  PageControl_FadeParameters->addTab(texture, "Texture-settings");
  auto* textureLayout = new QVBoxLayout(texture);
  auto* stageRow = new QHBoxLayout;
  ComboBox_TexStageNr = new QComboBox(texture);
  ComboBox_TexStageNr->setObjectName("ComboBox_TexStageNr");
  stageRow->addWidget(new QLabel("select stage:", texture));
  stageRow->addWidget(ComboBox_TexStageNr, 1);
  textureLayout->addLayout(stageRow);
  GroupBox_MipMapping = MakeGroup(texture, "GroupBox_MipMapping", "Mip-mapping");
  auto* mip = new QGridLayout(GroupBox_MipMapping);
  QGroupBox* bump = MakeGroup(texture, "GroupBox_BumpMapping", "Bump-mapping");
  auto* bumpGrid = new QGridLayout(bump);
  // Value 0 goes to the mip-mapping box and values 1 to 6 to the bump-mapping box, each with its
  // own grid.
  for (int v = 0; v < 7; ++v) {
    QGroupBox* owner = v == 0 ? GroupBox_MipMapping : bump;
    QGridLayout* grid = v == 0 ? mip : bumpGrid;
    auto* label = new QLabel(kStageCaptions[v], owner);
    if (v == 0) label->setToolTip("LOD (=Level of detail) bias");
    StageEdits[size_t(v)] = MakeValueEdit(owner, kStageEditNames[v]);
    StageDefaultButtons[size_t(v)] =
        Button(owner, kStageButtonNames[v], "D", v == 0 ? "Change value(s) to default" : nullptr);
    // Bump rows start again at 0, so v = 4 lands in row 3.
    const int row = v == 0 ? 0 : v - 1;
    grid->addWidget(label, row, 0);
    grid->addWidget(StageEdits[size_t(v)], row, 1);
    grid->addWidget(StageDefaultButtons[size_t(v)], row, 2);
    // All seven edits share one handler, which rereads the whole stage, so it needn't know which
    // edit changed.
    StageEdits[size_t(v)]->OnChange = [this](TMouseUpDownEdit*) { TextureStageSettings_Change(); };
    connect(StageDefaultButtons[size_t(v)], &QPushButton::clicked, this, [this, v] { StageDefault(v); });
  }
  CheckBox_Selected_MipmapLODBias = MakeAllSelectedBox(GroupBox_MipMapping, "CheckBox_Selected_MipmapLODBias");
  mip->addWidget(CheckBox_Selected_MipmapLODBias, 0, 3);
  CheckBox_Selected_Bumpmapping = MakeAllSelectedBox(bump, "CheckBox_Selected_Bumpmapping");
  bumpGrid->addWidget(CheckBox_Selected_Bumpmapping, 0, 3);
  textureLayout->addWidget(GroupBox_MipMapping);
  textureLayout->addWidget(bump);
  textureLayout->addStretch(1);
  // activated is emitted for a choice by the user, not when LoadFromCommand sets the index.
  connect(ComboBox_TexStageNr, &QComboBox::activated, this, [this] { ComboBox_TexStageNrChange(); });

  // Centerpoint
  auto* center = new QWidget(PageControl_FadeParameters);
  PageControl_FadeParameters->addTab(center, "Centerpoint");
  auto* centerLayout = new QVBoxLayout(center);
  QGroupBox* rotation = MakeGroup(center, "GroupBox_Centerpoint", "Rotation-centerpoint");
  auto* centerGrid = new QGridLayout(rotation);
  const char* axes[] = {"X:", "Y:", "Z:"};
  const char* centerNames[] = {"MouseUpDownEdit_CenterpointX", "MouseUpDownEdit_CenterpointY",
                               "MouseUpDownEdit_CenterpointZ"};
  for (int a = 0; a < 3; ++a) {
    CenterEdits[size_t(a)] = MakeValueEdit(rotation, centerNames[a]);
    centerGrid->addWidget(new QLabel(axes[a], rotation), a, 0);
    centerGrid->addWidget(CenterEdits[size_t(a)], a, 1);
    CenterEdits[size_t(a)]->OnChange = [this](TMouseUpDownEdit*) { MouseUpDownEdit_CenterpointChange(); };
  }
  // Row 3 lies below the three axis rows, and the text spans all three columns.
  centerGrid->addWidget(new QLabel("Adjust the point, around which the object will be rotated.\nThis point is given in "
                                   "object-coordinates,\nand the center of each object is (0, 0, 0)",
                                   rotation),
                        3, 0, 1, 3);
  Button_Default_Centerpoint = Button(rotation, "Button_Default_Centerpoint", "Default", nullptr);
  CheckBox_Selected_Centerpoint = MakeAllSelectedBox(rotation, "CheckBox_Selected_Centerpoint");
  centerGrid->addWidget(Button_Default_Centerpoint, 0, 2);
  centerGrid->addWidget(CheckBox_Selected_Centerpoint, 1, 2);
  centerLayout->addWidget(rotation);
  centerLayout->addStretch(1);
  // Each SetText may run the centerpoint handler, which reads all three edits. After X is written,
  // Y and Z still give their old values; once Z is written all three defaults are in Values.
  connect(Button_Default_Centerpoint, &QPushButton::clicked, this, [this] {
    for (int a = 0; a < 3; ++a) CenterEdits[size_t(a)]->SetText(FormatFixed7(Defaults[size_t(kCenter + a)]));
  });

  // Alpha-reference
  auto* alpha = new QWidget(PageControl_FadeParameters);
  PageControl_FadeParameters->addTab(alpha, "Alpha-reference");
  auto* alphaLayout = new QVBoxLayout(alpha);
  GroupBox_AlphaReference = MakeGroup(alpha, "GroupBox_AlphaReference", "Alpha-reference value");
  auto* alphaRow = new QHBoxLayout(GroupBox_AlphaReference);
  // The limits 0 and 255 keep the control's value within one byte.
  SpinEdit_AlphaReferenceValue = MakeSpin(GroupBox_AlphaReference, "SpinEdit_AlphaReferenceValue", 0, 255);
  Button_Default_AlphaRef = Button(GroupBox_AlphaReference, "Button_Default_AlphaRef", "Default", nullptr);
  CheckBox_Selected_AlphaReference = MakeAllSelectedBox(GroupBox_AlphaReference, "CheckBox_Selected_AlphaReference");
  alphaRow->addWidget(SpinEdit_AlphaReferenceValue, 1);
  alphaRow->addWidget(new QLabel("(0 = default, 255 max.)", GroupBox_AlphaReference));
  alphaRow->addWidget(Button_Default_AlphaRef);
  alphaRow->addWidget(CheckBox_Selected_AlphaReference);
  alphaLayout->addWidget(GroupBox_AlphaReference);
  alphaLayout->addStretch(1);
  // textChanged reports typing as well as the arrows, so Values follows the text as it is entered.
  connect(SpinEdit_AlphaReferenceValue, &QSpinBox::textChanged, this, [this] { SpinEdit_AlphaReferenceValueChange(); });
  connect(Button_Default_AlphaRef, &QPushButton::clicked, this, [this] {
    // Read back as bits, as in ShowEdits; a default of 0.0f has all bits zero and therefore shows
    // 0.
    SpinEdit_AlphaReferenceValue->setValue(std::bit_cast<int32_t>(Defaults[kAlphaRef]));
  });
}

// Builds one colour row; first is the array index of its red component, followed by green, blue
// and alpha. Object names are put together from the stem: "Diffuse" and "R" give
// MouseUpDownEdit_Diffuse_R.
TFadeForm::TColorGroup TFadeForm::MakeColorGroup(QWidget* page, const char* stem, const char* caption, int first) {
  TColorGroup g;
  g.First = first;
  const std::string s = stem;
  QGroupBox* box = MakeGroup(page, ("GroupBox_" + s + "Color").c_str(), caption);
  auto* row = new QHBoxLayout(box);
  const char* components[] = {"R", "G", "B", "A"};
  // The handlers must capture the member, since the local g is gone after the return. The member
  // is filled only when the caller assigns the result, so no handler may run before that.
  TColorGroup* self = first == kDiffuse ? &Diffuse : first == kSpecular ? &Specular : &Emissive;
  for (int i = 0; i < 4; ++i) {
    row->addWidget(new QLabel(QString(components[i]) + ":", box));
    g.Edits[size_t(i)] = MakeValueEdit(box, ("MouseUpDownEdit_" + s + "_" + components[i]).c_str());
    g.Edits[size_t(i)]->OnChange = [this, self](TMouseUpDownEdit*) { ColorChanged(*self); };
    row->addWidget(g.Edits[size_t(i)], 1);
  }
  g.Swatch = MakeSwatch(box, ("KELPanel_" + s + "_RGB").c_str(), [this, self] { ColorDialogClick(*self); });
  g.Default = Button(box, ("Button_Default_" + s + "Color").c_str(), "Default", "Reset to default-value");
  g.Selected = MakeAllSelectedBox(box, ("CheckBox_Selected_" + s + "Color").c_str());
  row->addWidget(g.Swatch);
  row->addWidget(g.Default);
  row->addWidget(g.Selected);
  connect(g.Default, &QPushButton::clicked, this, [this, self] { ColorDefaults(*self); });
  return g;
}

// Shows everything except the seven stage edits, which UpdateControls fills because they depend on
// TexStage.
void TFadeForm::ShowEdits() {
  for (TColorGroup* g : {&Diffuse, &Specular, &Emissive})
    for (int i = 0; i < 4; ++i) g->Edits[size_t(i)]->SetText(FormatColorComponent(Values[size_t(g->First + i)]));
  MouseUpDownEdit_Specular_Power->SetText(FormatSpecularPower(Values[kPower]));
  for (int a = 0; a < 3; ++a) CenterEdits[size_t(a)]->SetText(FormatFixed7(Values[size_t(kCenter + a)]));
  // Keeps the spin handler from storing the value that is just being shown.
  const QSignalBlocker block(SpinEdit_AlphaReferenceValue);
  SpinEdit_AlphaReferenceValue->setValue(std::bit_cast<int32_t>(Values[kAlphaRef]));
}

void TFadeForm::UpdateControls(QObject* sender) {
  TForm_CustomSubTrackCommandEditor::UpdateControls(sender);
  // Without this flag SetText would run TextureStageSettings_Change, which calls back into this
  // method. After a stage switch it would also read edits still showing the old stage into the
  // values of the new one.
  showing_ = true;
  // An edit being typed in keeps its text: the stage format would rewrite it mid-number.
  for (int v = 0; v < 7; ++v)
    if (!StageEdits[size_t(v)]->hasFocus())
      StageEdits[size_t(v)]->SetText(FormatStageValue(Values[size_t(StageIndex(v, TexStage))]));
  showing_ = false;
}

void TFadeForm::ColorChanged(TColorGroup& g) {
  // Done before the guard, so the swatch is right during loading too.
  const std::array<uint8_t, 4> bytes = ShowColorEdits(g.Edits, g.Swatch);
  if (gFadeParametersReentry || Loading) return;
  const TReentryScope reentry(gFadeParametersReentry);
  // All four components are stored from their bytes, not just the edited one. A byte of 51 becomes
  // 0.2 and 255 becomes 1.0, so a loaded value between two steps is rounded once its colour is
  // edited.
  for (int i = 0; i < 4; ++i) Values[size_t(g.First + i)] = bytes[size_t(i)] / 255.0f;
}

void TFadeForm::ColorDialogClick(TColorGroup& g) {
  if (!Loading) ChooseColorIntoEdits(this, g.Edits);
}

// Goes through the edits, so ColorChanged updates both the swatch and Values.
void TFadeForm::ColorDefaults(TColorGroup& g) {
  for (int i = 0; i < 4; ++i) g.Edits[size_t(i)]->SetText(FormatColorComponent(Defaults[size_t(g.First + i)]));
}

void TFadeForm::MouseUpDownEdit_Specular_PowerChange() {
  if (Loading || gFadeParametersReentry) return;
  const TReentryScope reentry(gFadeParametersReentry);
  // Values is passed by reference, so a text that can't be read leaves the previous power in
  // place.
  ReadEditNumberOrLog(MouseUpDownEdit_Specular_Power->text(), Values[kPower]);
}

// Stores the seven edits under the current stage. With TexStage 1 the LOD bias goes to
// kStageValues + 1 and the luminance offset to kStageValues + 19; the other stages stay untouched.
void TFadeForm::TextureStageSettings_Change() {
  if (Loading || showing_) return;
  // Each edit is read on its own: a bad text keeps only its own value.
  for (int v = 0; v < 7; ++v)
    ReadEditNumberOrLog(StageEdits[size_t(v)]->text(), Values[size_t(StageIndex(v, TexStage))]);
  // Brings the edits without focus back to the standard format; showing_ stops this from coming
  // round again.
  UpdateControls(StageEdits[0]);
}

void TFadeForm::ComboBox_TexStageNrChange() {
  // The clamp turns -1, a combo without a selection, into stage 0. The old stage needs no saving
  // here, as its edits were stored when they changed.
  TexStage = std::clamp(ComboBox_TexStageNr->currentIndex(), 0, 2);
  UpdateControls(ComboBox_TexStageNr);
}

// Rereads all three axes whichever one changed; unreadable text leaves that axis at its last
// value.
void TFadeForm::MouseUpDownEdit_CenterpointChange() {
  if (Loading) return;
  for (int a = 0; a < 3; ++a) ReadEditNumberOrLog(CenterEdits[size_t(a)]->text(), Values[size_t(kCenter + a)]);
}

void TFadeForm::SpinEdit_AlphaReferenceValueChange() {
  int32_t value = 0;
  // A text that gives no number, such as an empty field while typing, keeps the last stored
  // reference.
  if (Loading || !SpinTextValue(SpinEdit_AlphaReferenceValue, value)) return;
  // Stores the integer's bits, not its numeric value: 128 becomes the float with the bits
  // 0x00000080, which ApplyToCommand hands on raw.
  Values[kAlphaRef] = std::bit_cast<float>(value);
}

// Copies the default straight into Values rather than through the text, so it isn't rounded by the
// display format. Only the stage on show is reset: v = 0 at stage 2 changes kStageValues + 2 and
// leaves the LOD bias of stages 0 and 1.
void TFadeForm::StageDefault(int v) {
  const size_t i = size_t(StageIndex(v, TexStage));
  Values[i] = Defaults[i];
  UpdateControls(StageDefaultButtons[size_t(v)]);
}

void InitUnit_LumaGRIDObjectFadeParametersEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDObjectFadeParametersEditor_DLG", gFadeParametersEditor,
                         {&TLumaGRIDObjectFadeParametersCommand::ClassDescriptor()});
}

// Must name the same unit, editor and command class as the start function.
void FinalizeUnit_LumaGRIDObjectFadeParametersEditor_DLG() {
  EndCommandEditorUnit("LumaGRIDObjectFadeParametersEditor_DLG", gFadeParametersEditor,
                       {&TLumaGRIDObjectFadeParametersCommand::ClassDescriptor()});
}
