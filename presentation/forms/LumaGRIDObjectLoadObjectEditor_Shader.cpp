// The load-object editor's "Shader" page: the effect file and technique, the effect's
// status from the renderer, the technique's documented variables, the compiler flags, the
// ten assignment rows and the additional render target; and the tick that follows the
// effect of the object on screen.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "presentation/forms/LumaGRIDObjectLoadObjectEditor_DLG.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"
#include "renderer/effects/KEL_EffectFileAnnotations.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"
#include "ui/KEL_Components.h"

namespace {

// The formats of the render-target list, each standing for its place in the ten-value list.
constexpr int32_t kShaderRendertargetFormats[] = {116, 113, 21, 35, 31, 22, 33, 25, 24};
// Mask 0xC000, the two-bit field in which D3DX keeps the optimisation level. LEVEL0 is 0x4000,
// LEVEL1 is 0, LEVEL2 is 0xC000 and LEVEL3 is 0x8000, so the field has to be compared as a whole
// and not bit by bit.
constexpr uint32_t kOptimisationBits = (1u << 14) | (1u << 15);

// Gives null while there is no manager. A renderer that exists may still not be ready, so
// UpdateEffectStatus asks IsReady() as well before it touches the effect manager.
TKEL_D3D_Renderer* EditorRenderer() {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  return manager ? &manager->Renderer() : nullptr;
}

// For refreshes that copy the working state into a list: signals are blocked so that showing a
// value is not taken for an edit. An index outside the list leaves the box with no selection, as
// QComboBox treats it as -1.
void SelectQuietly(QComboBox* combo, int index) {
  if (combo->currentIndex() == index) return;
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

// Writes to value only on success, so the caller's preset survives empty text, letters or a number
// too large for an int. Surrounding blanks are ignored: " 512 " gives 512.
bool ParseInteger(const QString& text, int32_t& value) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

}  // namespace

// One row of the flag list per entry, in this order. The name is the caption and the value travels
// with the list item, so the ticks are computed from the item and not from its position.
const std::array<TLumaGRIDShaderCompilerFlag, 16> LumaGRIDShaderCompilerFlags = {{
    {"D3DXSHADER_AVOID_FLOW_CONTROL", KELShaderFlags::D3DXSHADER_AVOID_FLOW_CONTROL},
    {"D3DXSHADER_DEBUG", KELShaderFlags::D3DXSHADER_DEBUG},
    {"D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY", KELShaderFlags::D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY},
    {"D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT", KELShaderFlags::D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT},
    {"D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT", KELShaderFlags::D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT},
    {"D3DXSHADER_IEEE_STRICTNESS", KELShaderFlags::D3DXSHADER_IEEE_STRICTNESS},
    {"D3DXSHADER_NO_PRESHADER", KELShaderFlags::D3DXSHADER_NO_PRESHADER},
    {"D3DXSHADER_OPTIMIZATION_LEVEL0", KELShaderFlags::D3DXSHADER_OPTIMIZATION_LEVEL0},
    {"D3DXSHADER_OPTIMIZATION_LEVEL1", KELShaderFlags::D3DXSHADER_OPTIMIZATION_LEVEL1},
    {"D3DXSHADER_OPTIMIZATION_LEVEL2", KELShaderFlags::D3DXSHADER_OPTIMIZATION_LEVEL2},
    {"D3DXSHADER_OPTIMIZATION_LEVEL3", KELShaderFlags::D3DXSHADER_OPTIMIZATION_LEVEL3},
    {"D3DXSHADER_PARTIALPRECISION", KELShaderFlags::D3DXSHADER_PARTIALPRECISION},
    {"D3DXSHADER_PREFER_FLOW_CONTROL", KELShaderFlags::D3DXSHADER_PREFER_FLOW_CONTROL},
    {"D3DXSHADER_SKIPOPTIMIZATION", KELShaderFlags::D3DXSHADER_SKIPOPTIMIZATION},
    {"D3DXSHADER_SKIPVALIDATION", KELShaderFlags::D3DXSHADER_SKIPVALIDATION},
    {"D3DXSHADER_USE_LEGACY_D3DX9_31_DLL", KELShaderFlags::D3DXSHADER_USE_LEGACY_D3DX9_31_DLL},
}};

// A level entry, including the one whose value is 0, is ticked only when the whole level field
// equals it. With flags 0xC000, LEVEL2 is ticked, while LEVEL0 is not, although its bit 0x4000 is
// set. With both bits clear, LEVEL1 is ticked. Other entries need all their own bits set and
// ignore the rest.
bool LumaGRIDShaderCompilerFlagTicked(uint32_t value, int32_t flags) {
  const uint32_t f = uint32_t(flags);
  if (value == 0 || (value & kOptimisationBits) != 0) return (f & kOptimisationBits) == value;
  return (f & value) == value;
}

// ---- Building ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildShaderPage() {
  // Widgets get a Qt parent and are freed with it, so the members are plain pointers. The order
  // counts: lists are filled before their signals are connected, and FillShaderVariableLists runs
  // last because it needs the ten type boxes.
  TabSheet_ShaderRendering = new QWidget(PageControl_Editor);
  TabSheet_ShaderRendering->setObjectName("TabSheet_ShaderRendering");
  PageControl_Editor->addTab(TabSheet_ShaderRendering, "Shader");
  QWidget* p = TabSheet_ShaderRendering;
  auto* layout = new QVBoxLayout(p);

  QGroupBox* rendering = MakeGroup(p, "GroupBox2", "Shader rendering");
  auto* grid = new QGridLayout(rendering);
  CheckBox_ShaderRendering = new QCheckBox("Enable", rendering);
  CheckBox_ShaderRendering->setObjectName("CheckBox_ShaderRendering");
  CheckBox_ShaderRendering->setToolTip("Check to use a custom shader for this object");
  Edit_Shaderfile = new QLineEdit(rendering);
  Edit_Shaderfile->setObjectName("Edit_Shaderfile");
  BindFileNameEdit(Edit_Shaderfile);
  Edit_Shaderfile->setToolTip("Change file by dragging from explorer. Show file in explorer by double-clicking here...");
  Button_ShaderFile = new QPushButton("...", rendering);
  Button_ShaderFile->setObjectName("Button_ShaderFile");
  Button_ShaderFile->setToolTip("Select a shader file to use...");
  CheckBox_Selected_ShaderRendering = MakeAllSelectedBox(rendering, "CheckBox_Selected_ShaderRendering");
  Label_EffectAction = new QLabel("unloaded", rendering);
  Label_EffectAction->setObjectName("Label_EffectAction");
  grid->addWidget(CheckBox_ShaderRendering, 0, 0);
  grid->addWidget(Edit_Shaderfile, 0, 1);
  grid->addWidget(Button_ShaderFile, 0, 2);
  grid->addWidget(CheckBox_Selected_ShaderRendering, 0, 3);
  grid->addWidget(Label_EffectAction, 1, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addWidget(rendering);

  QGroupBox* technique = MakeGroup(p, "GroupBox_ShaderTechnique", "Technique to use");
  auto* row = new QHBoxLayout(technique);
  ComboBox_ShaderTechniqueToUse = new QComboBox(technique);
  ComboBox_ShaderTechniqueToUse->setObjectName("ComboBox_ShaderTechniqueToUse");
  CheckBox_Selected_ShaderTechniqueToUse = MakeAllSelectedBox(technique, "CheckBox_Selected_ShaderTechniqueToUse");
  row->addWidget(ComboBox_ShaderTechniqueToUse, 1);
  row->addWidget(CheckBox_Selected_ShaderTechniqueToUse);
  layout->addWidget(technique);

  PageControl_ShaderSettings = new QTabWidget(p);
  PageControl_ShaderSettings->setObjectName("PageControl_ShaderSettings");
  layout->addWidget(PageControl_ShaderSettings, 1);
  auto sheet = [](QTabWidget* pages, const char* name, const char* caption) {
    auto* w = new QWidget(pages);
    w->setObjectName(name);
    pages->addTab(w, caption);
    return w;
  };
  TabSheet_Status = sheet(PageControl_ShaderSettings, "TabSheet_Status", "Status");
  Memo_EffectErrorMessage = new QPlainTextEdit(TabSheet_Status);
  Memo_EffectErrorMessage->setObjectName("Memo_EffectErrorMessage");
  Memo_EffectErrorMessage->setReadOnly(true);
  (new QVBoxLayout(TabSheet_Status))->addWidget(Memo_EffectErrorMessage);

  TabSheet_Shader_ParameterComments =
      sheet(PageControl_ShaderSettings, "TabSheet_Shader_ParameterComments", "Technique variables");
  PageControl_ShaderParameterDescriptions = new QTabWidget(TabSheet_Shader_ParameterComments);
  PageControl_ShaderParameterDescriptions->setObjectName("PageControl_ShaderParameterDescriptions");
  (new QVBoxLayout(TabSheet_Shader_ParameterComments))->addWidget(PageControl_ShaderParameterDescriptions);
  struct TVariablePage {
    const char* Caption;
    const char* Label;
    const char* Edit;
    int32_t First, Count;
  };
  // The four pages share one run of slots in ShaderVariableEdits: Float 0 to 9, Float-B 10 to 19,
  // Integer 20 to 29, Color 30 to 34. ShowShaderVariableDescriptions indexes the same array by
  // variable number, so First must stay in step with the numbering behind
  // LumaGRIDShaderVariableName. Color row 2, for example, is slot 32.
  const TVariablePage variablePages[] = {{"Float", "fShaderVar[%1]", "Edit_fShaderVar%1", 0, 10},
                                         {"Float-B", "fShaderVarB[%1]", "Edit_fShaderVarB%1", 10, 10},
                                         {"Integer", "iShaderVar[%1]", "Edit_iShaderVar%1", 20, 10},
                                         {"Color", "colorShaderVar[%1]", "Edit_ParameterInfo_ShaderColor_%1", 30, 5}};
  for (const TVariablePage& vp : variablePages) {
    auto* page = new QWidget(PageControl_ShaderParameterDescriptions);
    PageControl_ShaderParameterDescriptions->addTab(page, vp.Caption);
    auto* g = new QGridLayout(page);
    for (int32_t k = 0; k < vp.Count; ++k) {
      g->addWidget(new QLabel(QString(vp.Label).arg(k), page), k, 0);
      auto* edit = new QLineEdit(page);
      edit->setObjectName(QString(vp.Edit).arg(k));
      edit->setReadOnly(true);
      g->addWidget(edit, k, 1);
      ShaderVariableEdits[size_t(vp.First + k)] = edit;
    }
    g->setRowStretch(vp.Count, 1);
  }

  TabSheet_Shader_CompilerFlags = sheet(PageControl_ShaderSettings, "TabSheet_Shader_CompilerFlags", "Compiler flags");
  QGroupBox* flags = MakeGroup(TabSheet_Shader_CompilerFlags, "GroupBox_CompilerFlags", "Flags");
  (new QVBoxLayout(TabSheet_Shader_CompilerFlags))->addWidget(flags);
  auto* flagsRow = new QHBoxLayout(flags);
  CheckListBox_Shader_CompilerFlags = new QListWidget(flags);
  CheckListBox_Shader_CompilerFlags->setObjectName("CheckListBox_Shader_CompilerFlags");
  CheckBox_Selected_CompilerFlags = MakeAllSelectedBox(flags, "CheckBox_Selected_CompilerFlags");
  flagsRow->addWidget(CheckListBox_Shader_CompilerFlags, 1);
  flagsRow->addWidget(CheckBox_Selected_CompilerFlags, 0, Qt::AlignTop);
  // Setting the check state raises itemChanged. The handler is connected further down, so filling
  // the list here does not write back to ShaderCompileFlags.
  for (const TLumaGRIDShaderCompilerFlag& flag : LumaGRIDShaderCompilerFlags) {
    auto* item = new QListWidgetItem(flag.Name, CheckListBox_Shader_CompilerFlags);
    item->setData(Qt::UserRole, flag.Value);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }

  TabSheet3 = sheet(PageControl_ShaderSettings, "TabSheet3", "Shader-subtrack assignment");
  auto* scroll = new QScrollArea(TabSheet3);
  scroll->setObjectName("ScrollBox_ShaderSubtrackAssignment");
  scroll->setWidgetResizable(true);
  (new QVBoxLayout(TabSheet3))->addWidget(scroll);
  auto* rows = new QWidget(scroll);
  auto* rowsLayout = new QVBoxLayout(rows);
  scroll->setWidget(rows);
  // Row k edits Working.ShaderSetParameter[k]. The type box stays empty here, since its captions
  // depend on the technique and come from FillShaderVariableLists.
  for (int k = 0; k < 10; ++k) {
    auto* g = new QGroupBox(QString("[%1]").arg(k), rows);
    auto* r = new QHBoxLayout(g);
    auto combo = [g](const QString& name) {
      auto* c = new QComboBox(g);
      c->setObjectName(name);
      return c;
    };
    ComboBox_ShaderSubtrack_Type[size_t(k)] = combo(QString("ComboBox_ShaderSubtrack_Type%1").arg(k));
    ComboBox_ShaderSubtrack_CalcType[size_t(k)] = combo(QString("ComboBox_ShaderSubtrack_CalcType%1").arg(k));
    ComboBox_ShaderSubtrack_CalcType[size_t(k)]->setToolTip("Add or multiplicate");
    ComboBox_ShaderSubtrack_nDims[size_t(k)] = combo(QString("ComboBox_ShaderSubtrack_nDims%1").arg(k));
    // The position in the list is what gets stored: "+" is CalcType 0 and "*" is 1. For the
    // dimensions the stored value is the position plus one, so "4" at position 3 is stored as 4.
    // Reordering either list would change the meaning of saved values.
    for (const char* op : {"+", "*"}) ComboBox_ShaderSubtrack_CalcType[size_t(k)]->addItem(op);
    for (const char* dim : {"1", "2", "3", "4"}) ComboBox_ShaderSubtrack_nDims[size_t(k)]->addItem(dim);
    // The byte array behind constData() is a temporary that lives to the end of this statement, so
    // the pointer is good for the duration of the call only.
    CheckBox_Selected_ShaderSubtrack[size_t(k)] =
        MakeAllSelectedBox(g, QString("CheckBox_Selected_ShaderSubtrack%1").arg(k).toUtf8().constData());
    auto* dimLabel = new QLabel("Dim", g);
    dimLabel->setToolTip("Number of dimensions (float: 1  Color: 4 ..)");
    r->addWidget(ComboBox_ShaderSubtrack_Type[size_t(k)], 1);
    r->addWidget(new QLabel("Op.", g));
    r->addWidget(ComboBox_ShaderSubtrack_CalcType[size_t(k)]);
    r->addWidget(dimLabel);
    r->addWidget(ComboBox_ShaderSubtrack_nDims[size_t(k)]);
    r->addWidget(CheckBox_Selected_ShaderSubtrack[size_t(k)]);
    rowsLayout->addWidget(g);
    // The three boxes of every row share one handler, which finds the row by comparing pointers.
    // The activated signal comes from a user's choice and not from setCurrentIndex, so a refresh
    // does not get here.
    for (QComboBox* c : {ComboBox_ShaderSubtrack_Type[size_t(k)], ComboBox_ShaderSubtrack_CalcType[size_t(k)],
                         ComboBox_ShaderSubtrack_nDims[size_t(k)]})
      connect(c, &QComboBox::activated, this, [this, c] { ComboBox_ShaderSubtrack_Select(c); });
  }

  TabSheet_AdditionalRendertarget =
      sheet(PageControl_ShaderSettings, "TabSheet_AdditionalRendertarget", "Additional rendertarget");
  GroupBox_ShaderRendertarget0 =
      MakeGroup(TabSheet_AdditionalRendertarget, "GroupBox_ShaderRendertarget0",
                "Rendertarget texture (Enabled by multi-pass shader technique)");
  (new QVBoxLayout(TabSheet_AdditionalRendertarget))->addWidget(GroupBox_ShaderRendertarget0);
  QGroupBox* rt = GroupBox_ShaderRendertarget0;
  auto* rg = new QGridLayout(rt);
  MouseUpDownEdit_ShaderRendertarget0_SizeX = MakeValueEdit(rt, "MouseUpDownEdit_ShaderRendertarget0_SizeX");
  MouseUpDownEdit_ShaderRendertarget0_SizeY = MakeValueEdit(rt, "MouseUpDownEdit_ShaderRendertarget0_SizeY");
  ComboBox_ShaderRendertarget0_Size = new QComboBox(rt);
  ComboBox_ShaderRendertarget0_Size->setObjectName("ComboBox_ShaderRendertarget0_Size");
  // Entry i stands for 2 to the power i, so entry 8 reads 256. The size handler and
  // UpdateShaderRendertarget both compute 1 << i from the position, which ties them to this order.
  for (int32_t i = 0; i < LumaGRIDTextureSizeCount; ++i)
    ComboBox_ShaderRendertarget0_Size->addItem("  " + QString::number(1 << i));
  ComboBox_ShaderRendertarget0_Format = new QComboBox(rt);
  ComboBox_ShaderRendertarget0_Format->setObjectName("ComboBox_ShaderRendertarget0_Format");
  // The item data holds the format's position in LumaGRIDRendertargetFormatValues, not the format
  // code itself. The display order is therefore free to differ from that table, and readers must
  // go through the table to get the code.
  for (int32_t format : kShaderRendertargetFormats)
    ComboBox_ShaderRendertarget0_Format->addItem(QString::fromStdString(GetD3DFormatName(uint32_t(format))),
                                                 int(std::find(LumaGRIDRendertargetFormatValues.begin(),
                                                               LumaGRIDRendertargetFormatValues.end(), format) -
                                                     LumaGRIDRendertargetFormatValues.begin()));
  CheckBox_ShaderRendertarget0_Enable = new QCheckBox("Enabled", rt);
  CheckBox_ShaderRendertarget0_Enable->setObjectName("CheckBox_ShaderRendertarget0_Enable");
  // Display only: the tick follows the pass count of the chosen technique in
  // UpdateShaderRendertarget and cannot be set by hand.
  CheckBox_ShaderRendertarget0_Enable->setEnabled(false);
  Button_FitShaderRendertargetSizeToImageSize = new QPushButton("Size to image..", rt);
  Button_FitShaderRendertargetSizeToImageSize->setObjectName("Button_FitShaderRendertargetSizeToImageSize");
  Button_FitShaderRendertargetSizeToImageSize->setToolTip("Set rendertarget size to image size");
  CheckBox_ShaderRendertarget_SizeOfBackbuffer = new QCheckBox("Size of backbuffer", rt);
  CheckBox_ShaderRendertarget_SizeOfBackbuffer->setObjectName("CheckBox_ShaderRendertarget_SizeOfBackbuffer");
  CheckBox_ShaderRendertarget_SizeOfBackbuffer->setToolTip("Sets the rendertargets size equal to backbuffers size");
  CheckBox_Selected_ShaderRendertarget0 = MakeAllSelectedBox(rt, "CheckBox_Selected_ShaderRendertarget0");
  rg->addWidget(new QLabel("Size X:", rt), 0, 0);
  rg->addWidget(MouseUpDownEdit_ShaderRendertarget0_SizeX, 0, 1);
  rg->addWidget(new QLabel("Y:", rt), 0, 2);
  rg->addWidget(MouseUpDownEdit_ShaderRendertarget0_SizeY, 0, 3);
  rg->addWidget(ComboBox_ShaderRendertarget0_Size, 0, 4);
  rg->addWidget(CheckBox_Selected_ShaderRendertarget0, 0, 5);
  rg->addWidget(new QLabel("Format:", rt), 1, 0);
  rg->addWidget(ComboBox_ShaderRendertarget0_Format, 1, 1, 1, 4);
  rg->addWidget(CheckBox_ShaderRendertarget0_Enable, 2, 0, 1, 2);
  rg->addWidget(Button_FitShaderRendertargetSizeToImageSize, 2, 2, 1, 2);
  rg->addWidget(CheckBox_ShaderRendertarget_SizeOfBackbuffer, 3, 0, 1, 4);
  rg->setRowStretch(4, 1);

  connect(CheckBox_ShaderRendering, &QCheckBox::clicked, this, [this] { CheckBox_ShaderRenderingClick(); });
  connect(Edit_Shaderfile, &QLineEdit::editingFinished, this, [this] { Edit_ShaderfileExit(); });
  connect(Button_ShaderFile, &QPushButton::clicked, this, [this] { Button_ShaderFileClick(); });
  connect(ComboBox_ShaderTechniqueToUse, &QComboBox::activated, this, [this] { ComboBox_ShaderTechniqueToUseExit(); });
  // Unlike clicked and activated, itemChanged also fires when code changes a tick.
  // UpdateCompilerFlagChecks blocks the list's signals for that reason.
  connect(CheckListBox_Shader_CompilerFlags, &QListWidget::itemChanged, this,
          [this] { CheckListBox_Shader_CompilerFlagsClickCheck(); });
  connect(ComboBox_ShaderRendertarget0_Format, &QComboBox::activated, this,
          [this] { ComboBox_ShaderRendertarget0_FormatSelect(); });
  connect(ComboBox_ShaderRendertarget0_Size, &QComboBox::activated, this,
          [this] { ComboBox_ShaderRendertarget0_SizeSelect(); });
  for (TMouseUpDownEdit* edit : {MouseUpDownEdit_ShaderRendertarget0_SizeX, MouseUpDownEdit_ShaderRendertarget0_SizeY})
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { MouseUpDownEdit_ShaderRendertarget0_SizeXYExit(edit); });
  connect(CheckBox_ShaderRendertarget_SizeOfBackbuffer, &QCheckBox::clicked, this,
          [this] { CheckBox_ShaderRendertarget_SizeOfBackbufferClick(); });
  connect(Button_FitShaderRendertargetSizeToImageSize, &QPushButton::clicked, this,
          [this] { Button_FitShaderRendertargetSizeToImageSizeClick(); });
  // First fill of the type boxes. False keeps the stored assignments as they are.
  FillShaderVariableLists(false);
  // The update tick follows the effect while "Update" runs it; otherwise this one does.
  auto* follow = new QTimer(this);
  follow->setObjectName("Timer_FollowShownEffect");
  connect(follow, &QTimer::timeout, this, [this] {
    if (!IsUpdateTimerRunning()) FollowShownEffect();
  });
  follow->start(int(kUpdateIntervalMs));
}

// ---- Routines ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::FillShaderVariableLists(bool autoAssign) {
  // Rebuilds the captions of the type boxes as the variable name plus its description from the
  // effect file. With autoAssign it also rewrites the assignment table from the documented
  // variables. If the effect is switched off or its descriptions cannot be read, the plain names
  // are listed and no assignment is touched.
  QStringList names;
  for (int32_t v = 0; v < LumaGRIDShaderVariableCount; ++v)
    names << QString::fromStdString(LumaGRIDShaderVariableName(v));
  TKEL_ShaderTechniqueParameterDescriptionList descriptions;
  const bool read = Working.ShaderRendering &&
                    ReadShaderTechniqueParameterDescriptions(Working.ShaderFile, Working.ShaderTechniqueToUse, descriptions);
  std::array<bool, LumaGRIDShaderVariableCount> documented{};
  if (read)
    for (int32_t v = 0; v < LumaGRIDShaderVariableCount; ++v) {
      // A variable missing from the file keeps its bare name. One that is listed with an empty
      // description counts as undocumented, so it is passed over by the automatic assignment.
      TKEL_ShaderTechniqueParameterDescription d;
      if (!FindShaderTechniqueParameterDescription(LumaGRIDShaderVariableName(v), descriptions, d)) continue;
      names[v] += " " + QString::fromStdString(d.Description);
      documented[size_t(v)] = !d.Description.empty();
    }
  // Clearing the box and adding items moves its selection, so the index is kept and put back: only
  // the captions change, not the choice. An index of -1 is restored as no selection. Signals stay
  // blocked throughout.
  for (QComboBox* combo : ComboBox_ShaderSubtrack_Type) {
    const QSignalBlocker block(combo);
    const int index = combo->currentIndex();
    combo->clear();
    combo->addItems(names);
    combo->setCurrentIndex(index);
  }
  if (!autoAssign || !read) return;
  // The table has 11 entries: variables documented beyond them stay unassigned.
  size_t entry = 0;
  // Documented variables are packed into the table from entry 0 upwards. If only variables 3 and
  // 31 are documented, entry 0 gets destination 3 with one dimension and entry 1 gets destination
  // 31 with four. Later entries keep their former contents. The page shows the first ten entries,
  // so an eleventh assignment has no row.
  for (int32_t v = 0; v < LumaGRIDShaderVariableCount && entry < Working.ShaderSetParameter.size(); ++v) {
    if (!documented[size_t(v)]) continue;
    TLumaGRIDShaderAssignment& a = Working.ShaderSetParameter[entry++];
    a.Destination = uint8_t(v);
    a.CalcType = 0;
    // Numbers below 30 are the scalar floats and integers. From 30 on they are colours, which take
    // four components; this is the same boundary as the Color page's First.
    a.Dimensions = v < 30 ? 1 : 4;
  }
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ShowShaderVariableDescriptions() {
  // Cleared before the checks, so that an early return leaves empty fields and not the texts of
  // the previous technique.
  for (QLineEdit* edit : ShaderVariableEdits) edit->clear();
  const TLumaGRIDLoadObjectWorkingCopy& w = Working;
  TKEL_ShaderTechniqueParameterDescriptionList descriptions;
  // The tests run from cheap to costly: the effect file is parsed only when shader rendering is
  // on, a technique is named and the file exists or is a URL.
  if (!w.ShaderRendering || w.ShaderTechniqueToUse.empty() || !FileExistsOrURL(w.ShaderFile) ||
      !ReadShaderTechniqueParameterDescriptions(w.ShaderFile, w.ShaderTechniqueToUse, descriptions))
    return;
  for (int32_t v = 0; v < LumaGRIDShaderVariableCount; ++v) {
    TKEL_ShaderTechniqueParameterDescription d;
    if (FindShaderTechniqueParameterDescription(LumaGRIDShaderVariableName(v), descriptions, d))
      ShaderVariableEdits[size_t(v)]->setText(QString::fromStdString(d.Description));
  }
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateCompilerFlagChecks() {
  // Without the blocker each setCheckState would raise itemChanged, whose handler reads the
  // half-updated ticks back into ShaderCompileFlags and then calls this method again.
  const QSignalBlocker block(CheckListBox_Shader_CompilerFlags);
  for (int i = 0; i < CheckListBox_Shader_CompilerFlags->count(); ++i) {
    QListWidgetItem* item = CheckListBox_Shader_CompilerFlags->item(i);
    const bool ticked = LumaGRIDShaderCompilerFlagTicked(item->data(Qt::UserRole).toUInt(), ShaderCompileFlags);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateEffectStatus() {
  // Works in two halves. The first asks the renderer for the effect and shows its techniques,
  // result and messages; it is skipped while no renderer is ready. The second reads the pass count
  // and target format from the file itself, so it works without a renderer. Techniques are
  // appended, so the caller must have cleared the box and blocked its signals, as
  // UpdateShaderControls does.
  TLumaGRIDLoadObjectWorkingCopy& w = Working;
  TKEL_D3D_Renderer* renderer = EditorRenderer();
  if (renderer && renderer->IsReady()) {
    std::string file = w.ShaderFile;
    TKEL_ShaderRendering_Effect_Manager& manager = renderer->EffectManager();
    // An effect obtained here is handed back with ReleaseEffect at the end of the block.
    // Everything shown is copied into the widgets before that, and the pointer is not kept.
    if (TKEL_ShaderRendering_Effect* effect = manager.GetEffect(file, w.ShaderTechniqueToUse, true, 0)) {
      effect->RequestReload(false);
      effect->Load();
      for (int i = 0; i < effect->TechniqueCount(); ++i)
        ComboBox_ShaderTechniqueToUse->addItem(QString::fromStdString(effect->GetTechniqueName(i)));
      // The result follows the HRESULT convention: zero and above is success, negative is failure.
      Label_EffectAction->setStyleSheet(effect->LastResult >= 0 ? "color: green" : "color: red");
      Label_EffectAction->setText(QString::fromStdString(effect->GetStatusText()));
      Memo_EffectErrorMessage->setPlainText(QString::fromStdString(effect->GetCompilerMessages()));
      manager.ReleaseEffect(effect);
    }
  }
  // With no technique chosen there are no passes to count, so the stored pass count, format and
  // size stay as they are.
  if (w.ShaderTechniqueToUse.empty()) return;
  std::string formatName;
  int passes = 0;
  // False only says "fewer than two passes": the count is taken either way.
  ReadShaderRendertargetFormats(w.ShaderFile, w.ShaderTechniqueToUse, formatName, passes);
  w.ShaderRenderTarget.PassCount = passes;
  // The format is replaced only when the file names one and the name is known. An unknown name
  // yields 0 and leaves the stored format in place.
  if (!formatName.empty())
    if (const uint32_t format = GetD3DFormatFromName(formatName); format != 0)
      w.ShaderRenderTarget.Format = int32_t(format);
  // A target below 2 in either direction counts as not yet sized and takes the image's size,
  // unless it follows the backbuffer. The call ends in UpdateControls, so a refresh can start
  // inside the running one; UpdateShaderControls sets its tag and text before coming here for that
  // reason.
  if (!w.ShaderRenderTarget.SizeOfBackbuffer && (w.ShaderRenderTarget.SizeX < 2 || w.ShaderRenderTarget.SizeY < 2))
    Button_FitShaderRendertargetSizeToImageSizeClick();
  // The pass count may have changed, so the block that writes the tab caption has to run again.
  // Only a settled 1 is turned into -1: a pending 2 must survive, as it carries the request for
  // automatic assignment.
  if (CheckBoxShaderRenderingTag == 1) CheckBoxShaderRenderingTag = -1;
}

// Step 7 of the refresh.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateShaderControls() {
  // Compares the working copy with what is shown and updates the differences. The tags drive it: 1
  // means shown, any other value forces the block to run. CheckBoxShaderRenderingTag also knows 2,
  // which adds the automatic assignment. The blocks build on each other: the file block fills the
  // technique list, the next one selects in it, and the variable lists are filled before the rows
  // select from them.
  TLumaGRIDLoadObjectWorkingCopy& w = Working;
  if (EditShaderfileTag != 1 || !SameTextLocked(Edit_Shaderfile->text().toStdString(), w.ShaderFile)) {
    // Tag and text are set before UpdateEffectStatus, which can trigger another refresh. That
    // inner pass then finds both in agreement and does not load the effect again.
    EditShaderfileTag = 1;
    Edit_Shaderfile->setText(QString::fromStdString(w.ShaderFile));
    // Kept by position, because the list is about to be cleared. It is put back only if the new
    // list is long enough; the comparison by name below then corrects it if another technique sits
    // at that place.
    const int remembered = ComboBox_ShaderTechniqueToUse->currentIndex();
    {
      const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
      ComboBox_ShaderTechniqueToUse->clear();
    }
    // The object on screen follows the file the command already names.
    if (auto* c = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(Command);
        c && c->ShaderRendering() && SameTextLocked(c->ShaderFile(), w.ShaderFile))
      c->UpdateImageFiles(false, false);
    if (w.ShaderRendering && !w.ShaderFile.empty()) {
      const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
      UpdateEffectStatus();
      if (remembered < ComboBox_ShaderTechniqueToUse->count()) ComboBox_ShaderTechniqueToUse->setCurrentIndex(remembered);
    }
  }
  // The stored name wins over the remembered position. MatchFixedString ignores case. A name that
  // the list lacks leaves a non-editable box without selection, while Working keeps the name.
  if (!SameTextLocked(ComboBox_ShaderTechniqueToUse->currentText().toStdString(), w.ShaderTechniqueToUse)) {
    const QSignalBlocker block(ComboBox_ShaderTechniqueToUse);
    const int index = ComboBox_ShaderTechniqueToUse->findText(QString::fromStdString(w.ShaderTechniqueToUse),
                                                              Qt::MatchFixedString);
    if (index >= 0)
      ComboBox_ShaderTechniqueToUse->setCurrentIndex(index);
    else if (ComboBox_ShaderTechniqueToUse->isEditable())
      ComboBox_ShaderTechniqueToUse->setEditText(QString::fromStdString(w.ShaderTechniqueToUse));
    else
      ComboBox_ShaderTechniqueToUse->setCurrentIndex(-1);
  }
  if (CompilerFlagsTag != 1) {
    CompilerFlagsTag = 1;
    UpdateCompilerFlagChecks();
  }
  // The tag is needed besides the comparison: after a click the box and Working already agree, yet
  // the enabled states, descriptions and captions still have to follow.
  if (CheckBoxShaderRenderingTag != 1 || CheckBox_ShaderRendering->isChecked() != w.ShaderRendering) {
    SetCheckedQuietly(CheckBox_ShaderRendering, w.ShaderRendering);
    Edit_Shaderfile->setEnabled(w.ShaderRendering);
    Button_ShaderFile->setEnabled(w.ShaderRendering);
    ComboBox_ShaderTechniqueToUse->setEnabled(w.ShaderRendering);
    ShowShaderVariableDescriptions();
    const int index = PageControl_ShaderSettings->indexOf(TabSheet_AdditionalRendertarget);
    // The first pass needs no extra target, so the number shown is passes minus one: three passes
    // give "Additional rendertarget (2)". One pass or none shows "(off)".
    const int32_t passes = ShaderPassCount();
    if (passes < 2) {
      PageControl_ShaderSettings->setTabText(index, "Additional rendertarget (off)");
      CheckBox_ShaderRendertarget0_Enable->setText("Enabled");
    } else {
      PageControl_ShaderSettings->setTabText(index, QString("Additional rendertarget (%1)").arg(passes - 1));
      CheckBox_ShaderRendertarget0_Enable->setText(QString("Enabled (%1)").arg(passes - 1));
    }
    // Reads the tag before the next line resets it, so a 2 triggers the assignment once. The rows
    // below run afterwards and show the new assignments in the same refresh.
    FillShaderVariableLists(CheckBoxShaderRenderingTag == 2);
    CheckBoxShaderRenderingTag = 1;
  }
  // A box with the focus is left alone, so a refresh does not change it under the user's hands.
  // Dimensions 1 to 4 map to positions 0 to 3, and a stored 0 gives -1, which means no selection.
  for (size_t k = 0; k < 10; ++k)
    if (!ComboBox_ShaderSubtrack_nDims[k]->hasFocus())
      SelectQuietly(ComboBox_ShaderSubtrack_nDims[k], int(w.ShaderSetParameter[k].Dimensions) - 1);
  for (size_t k = 0; k < 10; ++k) {
    const TLumaGRIDShaderAssignment& a = w.ShaderSetParameter[k];
    if (!ComboBox_ShaderSubtrack_Type[k]->hasFocus()) SelectQuietly(ComboBox_ShaderSubtrack_Type[k], a.Destination);
    if (!ComboBox_ShaderSubtrack_CalcType[k]->hasFocus())
      SelectQuietly(ComboBox_ShaderSubtrack_CalcType[k], a.CalcType);
  }
}

// The shader part of step 11.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateShaderRendertarget() {
  // Shows the stored target record without changing it. The explicit sizes are disabled while the
  // target follows the backbuffer, but their values stay stored and visible.
  const TLumaGRIDShaderRenderTarget& rt = Working.ShaderRenderTarget;
  SetCheckedQuietly(CheckBox_ShaderRendertarget0_Enable, rt.PassCount >= 2);
  SetCheckedQuietly(CheckBox_ShaderRendertarget_SizeOfBackbuffer, rt.SizeOfBackbuffer != 0);
  for (QWidget* control : std::initializer_list<QWidget*>{MouseUpDownEdit_ShaderRendertarget0_SizeX,
                                                          MouseUpDownEdit_ShaderRendertarget0_SizeY,
                                                          ComboBox_ShaderRendertarget0_Size})
    control->setEnabled(!rt.SizeOfBackbuffer);
  // Copied first: the stored record is packed, so its fields cannot be bound to references.
  const int32_t sizeX = rt.SizeX, sizeY = rt.SizeY;
  // The order X, Y matches ShaderRendertargetSizeTag, whose two places remember the size last
  // written to each field.
  const std::pair<TMouseUpDownEdit*, int32_t> sizes[] = {{MouseUpDownEdit_ShaderRendertarget0_SizeX, sizeX},
                                                         {MouseUpDownEdit_ShaderRendertarget0_SizeY, sizeY}};
  for (size_t i = 0; i < 2; ++i) {
    auto [edit, size] = sizes[i];
    // A field is rewritten only when its stored size has changed since it was last shown. A
    // focused field is skipped without updating its tag, so the new size is still written by a
    // later refresh once the focus has gone.
    if (edit->hasFocus() || ShaderRendertargetSizeTag[i] == size) continue;
    ShaderRendertargetSizeTag[i] = size;
    edit->SetText(QString::number(size));
  }
  // An empty selection has no valid data and forces the search. Otherwise the list is searched
  // only if the shown entry's format differs from the stored one. A format that no entry carries
  // leaves the selection as it was.
  const QVariant shown = ComboBox_ShaderRendertarget0_Format->currentData();
  if (!shown.isValid() || LumaGRIDRendertargetFormatValues[size_t(std::clamp(shown.toInt(), 0, 9))] != rt.Format)
    for (int i = 0; i < ComboBox_ShaderRendertarget0_Format->count(); ++i)
      if (LumaGRIDRendertargetFormatValues[size_t(ComboBox_ShaderRendertarget0_Format->itemData(i).toInt())] ==
          rt.Format)
        SelectQuietly(ComboBox_ShaderRendertarget0_Format, i);
  // The list can express only square powers of two: 256 by 256 selects entry 8. For 640 by 480 or
  // 300 by 300 nothing matches and the former selection stays.
  if (!ComboBox_ShaderRendertarget0_Size->hasFocus() && rt.SizeX == rt.SizeY)
    for (int32_t i = 0; i < LumaGRIDTextureSizeCount; ++i)
      if ((1 << i) == rt.SizeX) SelectQuietly(ComboBox_ShaderRendertarget0_Size, i);
}

// ---- Handlers ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_ShaderRenderingClick() {
  // Takes the click only while the box has the focus. The tag must be set here, since Working then
  // equals the box and the refresh would otherwise see no difference to act on.
  if (!CheckBox_ShaderRendering->hasFocus()) return;
  CheckBoxShaderRenderingTag = -1;
  Working.ShaderRendering = CheckBox_ShaderRendering->isChecked();
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Edit_ShaderfileExit() {
  const std::string text = Edit_Shaderfile->text().toStdString();
  // A rejected name leaves Working untouched; the next refresh finds the text differing from it
  // and writes the stored name back. For an accepted name the text already matches, so both tags
  // are needed to make the refresh load the effect and update the captions.
  if (!IsValidShaderFileName(text, false)) return;
  Working.ShaderFile = text;
  EditShaderfileTag = -1;
  CheckBoxShaderRenderingTag = -1;
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_ShaderFileClick() {
  if (!FormMehrspurEditor || !FormMehrspurEditor->KELOpenDialog_Shaderfile) return;
  std::string name = Working.ShaderFile;
  // The form is marked busy just while the dialog is open, and the mark is taken back before the
  // result is tested, so cancelling does not leave it set. The dialog works on a copy of the name,
  // which reaches Working only when a file was chosen.
  SetBusy(true);
  const bool chosen = FormMehrspurEditor->ExecuteFileDialog(*FormMehrspurEditor->KELOpenDialog_Shaderfile, name);
  SetBusy(false);
  if (!chosen) return;
  Working.ShaderFile = name;
  CheckBoxShaderRenderingTag = -1;
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_ShaderTechniqueToUseExit() {
  Working.ShaderTechniqueToUse = ComboBox_ShaderTechniqueToUse->currentText().toStdString();
  // Choosing a technique asks for the automatic assignment, which overwrites the leading entries
  // of the assignment table with the variables this technique documents.
  CheckBoxShaderRenderingTag = 2;
  UpdateControls(this);
  // Forgetting the serial makes FollowShownEffect treat the effect on screen as changed at its
  // next tick. That tick reloads the status, which this handler does not do itself, because
  // EditShaderfileTag is left alone.
  ShownEffectSerial = -1;
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckListBox_Shader_CompilerFlagsClickCheck() {
  if (IsBusy()) return;
  // The value is rebuilt from all ticks, then the ticks are recomputed from the value, because
  // level entries share bits. Ticking 0x4000 and 0x8000 together gives 0xC000, which is shown as
  // LEVEL2 alone among the levels.
  int32_t flags = 0;
  for (int i = 0; i < CheckListBox_Shader_CompilerFlags->count(); ++i) {
    QListWidgetItem* item = CheckListBox_Shader_CompilerFlags->item(i);
    if (item->checkState() == Qt::Checked) flags |= int32_t(item->data(Qt::UserRole).toUInt());
  }
  ShaderCompileFlags = flags;
  UpdateCompilerFlagChecks();
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_ShaderSubtrack_Select(QComboBox* sender) {
  if (Loading || !sender) return;
  for (size_t k = 0; k < 10; ++k) {
    TLumaGRIDShaderAssignment& a = Working.ShaderSetParameter[k];
    // No selection counts as position 0, so a stored index cannot become negative and wrap round
    // in the uint8_t. No refresh follows, since the box already shows the new value.
    const int index = std::max(sender->currentIndex(), 0);
    if (sender == ComboBox_ShaderSubtrack_Type[k]) a.Destination = uint8_t(index);
    if (sender == ComboBox_ShaderSubtrack_CalcType[k]) a.CalcType = uint8_t(index);
    if (sender == ComboBox_ShaderSubtrack_nDims[k]) a.Dimensions = uint8_t(index + 1);
  }
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_ShaderRendertarget0_FormatSelect() {
  const QVariant entry = ComboBox_ShaderRendertarget0_Format->currentData();
  if (!ComboBox_ShaderRendertarget0_Format->hasFocus() || !entry.isValid()) return;
  // Translates the position stored in the item into the format code. The clamp keeps the index
  // inside the ten-value table.
  Working.ShaderRenderTarget.Format = LumaGRIDRendertargetFormatValues[size_t(std::clamp(entry.toInt(), 0, 9))];
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_ShaderRendertarget0_SizeSelect() {
  const int index = ComboBox_ShaderRendertarget0_Size->currentIndex();
  if (!ComboBox_ShaderRendertarget0_Size->hasFocus() || index < 0) return;
  // Sets both sides at once: entry 9 gives 512 by 512. The refresh then carries the new size into
  // the two edit fields.
  Working.ShaderRenderTarget.SizeX = Working.ShaderRenderTarget.SizeY = 1 << index;
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::MouseUpDownEdit_ShaderRendertarget0_SizeXYExit(QLineEdit* sender) {
  if (Loading) return;
  // Through a copy: the stored record is packed.
  const bool x = sender == MouseUpDownEdit_ShaderRendertarget0_SizeX;
  // The old size is both the preset for the parser and the text to restore. The restoring is done
  // here directly, as UpdateShaderRendertarget would skip the field: its remembered size still
  // equals the stored one.
  const int32_t old = x ? Working.ShaderRenderTarget.SizeX : Working.ShaderRenderTarget.SizeY;
  int32_t size = old;
  if (!ParseInteger(sender->text(), size)) {
    // No integer: the old size stays and shows again.
    sender->setText(QString::number(old));
    return;
  }
  if (x)
    Working.ShaderRenderTarget.SizeX = size;
  else
    Working.ShaderRenderTarget.SizeY = size;
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_ShaderRendertarget_SizeOfBackbufferClick() {
  if (!CheckBox_ShaderRendertarget_SizeOfBackbuffer->hasFocus()) return;
  // The sizes in X and Y are not cleared, so they apply again when the box is unticked. The
  // refresh enables or disables their fields.
  Working.ShaderRenderTarget.SizeOfBackbuffer = CheckBox_ShaderRendertarget_SizeOfBackbuffer->isChecked();
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_FitShaderRendertargetSizeToImageSizeClick() {
  // Takes the size from image slot 0. A render target uses its maximum width and height if
  // non-square, otherwise a power of two: TextureSize 10 gives 1024 by 1024. A picture uses its
  // original size once both sides are known to be positive, and the slot's maximum until then.
  // UpdateEffectStatus also calls this, so there is no test for the button's focus.
  const TLumaGRIDObjectLoadObject_ImageSlot& slot = Working.ImageData[0];
  int32_t x = 0, y = 0;
  if (slot.Rendertarget) {
    if (Working.ImageRendertargetNonSquare) {
      x = slot.Properties.MaxWidth;
      y = slot.Properties.MaxHeight;
    } else {
      // The clamp keeps the exponent within the range of the size list, so a stray stored value
      // cannot shift out of range.
      x = y = 1 << std::clamp(slot.TextureSize, 0, LumaGRIDTextureSizeCount - 1);
    }
  } else if (ImageOriginalWidth > 0 && ImageOriginalHeight > 0) {
    x = ImageOriginalWidth;
    y = ImageOriginalHeight;
  } else {
    x = slot.Properties.MaxWidth;
    y = slot.Properties.MaxHeight;
  }
  Working.ShaderRenderTarget.SizeX = x;
  Working.ShaderRenderTarget.SizeY = y;
  UpdateControls(nullptr);
}

// ---- Activation and the effect tick ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::FormActivate() { EditShaderfileTag = 0; }

void TForm_LumaGRIDObjectLoadObjectCommandEditor::changeEvent(QEvent* event) {
  TForm_CustomCommandEditor::changeEvent(event);
  // Qt sends ActivationChange both when the window gains and when it loses activation, so
  // isActiveWindow() picks out the gain. FormActivate only resets the file tag: the effect is read
  // again at the next refresh, not here.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Timer_UpdateValuesTimer(uint32_t nowMs) {
  // The base class runs its tick first, so the comparison with the effect on screen comes after
  // whatever that tick has updated.
  TForm_CustomCommandEditor::Timer_UpdateValuesTimer(nowMs);
  FollowShownEffect();
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ShowEffectUnloaded() {
  // The empty style sheet removes the green or red that UpdateEffectStatus set; a colour left
  // there would override the palette role chosen next.
  Label_EffectAction->setStyleSheet(QString());
  Label_EffectAction->setForegroundRole(QPalette::WindowText);
  Label_EffectAction->setText("unloaded");
  Memo_EffectErrorMessage->setPlainText("unloaded");
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::FollowShownEffect() {
  // Walks from the edited command through its device to the drawn image; any missing link gives
  // null and counts as not shown. The device must also be running this very command, as another
  // load command can occupy the same device.
  auto* c = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(Command);
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  TLumaGRID_ObjectDevice* device = c && manager ? manager->GetObjectDevice(c->Address()) : nullptr;
  TKEL_D3D_Image* image = device ? device->DrawnImage() : nullptr;
  if (image && image->Loaded.load() && device->CurrentLoadCommand() == c) {
    // A load holds the image's lock to its end: a missed lock waits for the next tick
    // rather than freezing every window meanwhile.
    if (!image->Lock(0)) return;
    // Pointer and generation are read together under the lock, so they belong to the same state.
    // After Unlock the pointer is only compared, not followed, because the image may replace its
    // effect at any time.
    const TKEL_ShaderRendering_Effect* effect = image->Content.Effect;
    const int32_t serial = effect ? effect->LoadGeneration.load() : -1;
    // The pointer is compared as well as the generation, since another effect can carry the same
    // number. An image without an effect is not a change: it returns below and leaves the shown
    // status alone.
    const bool changed = effect && (serial != ShownEffectSerial || effect != ShownEffect);
    image->Unlock();
    if (changed) {
      // As in UpdateEffectStatus, a pending 2 is kept so that the automatic assignment still takes
      // place.
      if (CheckBoxShaderRenderingTag == 1) CheckBoxShaderRenderingTag = -1;
      EditShaderfileTag = -1;
      UpdateControls(nullptr);
      // Stores the number read before the refresh. If the effect is loaded again meanwhile, its
      // generation differs from this one and the next tick picks it up.
      ShownEffectSerial = serial;
      ShownEffect = effect;
    }
    return;
  }
  // The serial -1 means that nothing is being followed, so the unloaded state is written once,
  // when the object leaves the screen, and not on every tick.
  if (ShownEffectSerial == -1) return;
  ShownEffectSerial = -1;
  ShowEffectUnloaded();
  UpdateControls(nullptr);
}
