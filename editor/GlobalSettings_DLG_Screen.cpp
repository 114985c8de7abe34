// The "Screen" page of the global settings dialog: the 3D output's adapter, formats,
// timing, on-screen extras and multi-head preset.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "editor/GlobalSettings_DLG.h"
#include "editor/OutputSettingsFrames.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"
#include "ui/KEL_Components.h"

namespace {

// Builds the screen page of the settings dialog and moves its values between the widgets and the
// output. The Build methods create the controls. LoadScreenValues then fills them and stores the
// output's state in a snapshot plus a Working copy. Choices in the format and multisampling lists
// change only Working until ApplyScreenValues hands them over, while adapter and preset choices
// reach the output at once. Multi-head editing runs on workingPreset_, a private copy that is
// passed to the preset manager after each change. Loading has to come before applying, because
// Working and workingPreset_ get their contents there.
constexpr const char* GSkPriorityNames[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "TimeCritical"};
// Object names of the texture lists by format index, 0 to 5. TakeSnapshot, FormatsDiffer,
// Working.TextureFormats and the SetTextureFormat calls use this same order, so an entry moved
// here must be moved in all of them.
constexpr const char* GSkTextureListNames[] = {
    "ComboBox_lumaGRID_TextureFormatWanted_RGB",           "ComboBox_lumaGRID_TextureFormatWanted_ARGB",
    "ComboBox_lumaGRID_TextureFormatWanted_Bump",          "ComboBox_lumaGRID_TextureFormatWanted_BumpLuminance",
    "ComboBox_lumaGRID_TextureFormatWanted_RGB_Compressed", "ComboBox_lumaGRID_TextureFormatWanted_ARGB_Compressed"};
// Captions parallel to the names above; both arrays are read with one index, so they need the same
// length and order.
constexpr const char* GSkTextureListCaptions[] = {"RGB:", "ARGB:", "Bump:", "Bump+Luminance:", "RGB if compressed:",
                                                "ARGB if compressed:"};
// Index of the render targets among the output's texture-format settings.
constexpr int32_t GSkRenderTargetFormat = 6;

QCheckBox* GSMakeCheck(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

QComboBox* GSMakeList(QWidget* parent, const char* name) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  return list;
}

QPushButton* GSMakeDefault(QWidget* parent, const char* name) {
  auto* button = new QPushButton("Def.", parent);
  button->setObjectName(name);
  button->setFixedWidth(40);
  return button;
}

// Sets a check box without its signals. Slots connected to toggled do not run, so a caller whose
// box enables another control has to set that control's enabled state itself, as LoadScreenValues
// does for the refresh rate and the sync offset.
void GSSetChecked(QCheckBox* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// The entries of a list with the renderer's values as item data; the working value selected
// (none when it is not there).
void GSFillList(QComboBox* list, const std::vector<std::pair<QString, qlonglong>>& entries, qlonglong selected) {
  // Blocks the list's signals while it is emptied and refilled, so no listener sees the states in
  // between.
  const QSignalBlocker block(list);
  list->clear();
  for (const auto& [text, value] : entries) list->addItem(text, value);
  // Qt selects the first item added to an empty combo box by itself. findData returns -1 for a
  // value that is not listed, and setting that index removes the automatic selection, so the list
  // does not claim a value that is not in effect.
  list->setCurrentIndex(list->findData(selected));
}

// Turns format codes into name and value pairs for GSFillList. The unsigned 32-bit code is widened
// to 64 bits, so codes with the top bit set stay positive and still match when they are looked up
// or cast back.
std::vector<std::pair<QString, qlonglong>> GSFormatEntries(const std::vector<uint32_t>& formats) {
  std::vector<std::pair<QString, qlonglong>> entries;
  for (uint32_t f : formats) entries.emplace_back(QString::fromStdString(GetD3DFormatName(f)), qlonglong(f));
  return entries;
}

// Default choice for the "Def." buttons: the first candidate in the renderer's order, or 0 when
// there is none.
uint32_t GSFirstFormat(const std::vector<uint32_t>& formats) { return formats.empty() ? 0 : formats.front(); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Building

void TForm_GlobalSettingsDLG::BuildScreenPage() {
  // Sets up the page in two levels: the enable box and a tab control first, then the four sheets.
  // The sheets must exist before the four builders at the end run, since each builder uses its
  // sheet as parent for its controls.
  auto* layout = new QVBoxLayout(TabSheet_LumaGRIDSettings);
  CheckBox_LumaGRID_Enabled = GSMakeCheck(TabSheet_LumaGRIDSettings, "CheckBox_LumaGRID_Enabled", "Enable the screen");
  layout->addWidget(CheckBox_LumaGRID_Enabled);
  PageControl_LumaGRIDSettings = new QTabWidget(TabSheet_LumaGRIDSettings);
  PageControl_LumaGRIDSettings->setObjectName("PageControl_LumaGRIDSettings");
  layout->addWidget(PageControl_LumaGRIDSettings, 1);
  // Creates a named sheet and adds it as a tab; the order of the calls below is the order of the
  // tabs.
  const auto page = [this](const char* name, const char* caption) {
    auto* sheet = new QWidget(PageControl_LumaGRIDSettings);
    sheet->setObjectName(name);
    PageControl_LumaGRIDSettings->addTab(sheet, caption);
    return sheet;
  };
  TabSheet_Device = page("TabSheet_Device", "Device");
  TabSheet_Performance = page("TabSheet_Performance", "Performance");
  TabSheet_View = page("TabSheet_View", "View");
  TabSheet_Multihead = page("TabSheet_Multihead", "Multihead");
  BuildDevicePage();
  BuildPerformancePage();
  BuildViewPage();
  BuildMultiheadPage();
}

// Lays out the device sheet on a grid: single options in rows 0 to 6, the multisampling and buffer
// groups side by side in row 7, the texture group across row 8. Row 9 is empty and takes the spare
// height, which keeps the rest at the top. The controls get no values here; that is left to
// LoadScreenValues.
void TForm_GlobalSettingsDLG::BuildDevicePage() {
  QWidget* p = TabSheet_Device;
  auto* grid = new QGridLayout(p);
  grid->addWidget(new QLabel("Adapter to use", p), 0, 0);
  ComboBox_LumaGRID_BaseAdapter = GSMakeList(p, "ComboBox_LumaGRID_BaseAdapter");
  grid->addWidget(ComboBox_LumaGRID_BaseAdapter, 0, 1, 1, 3);
  QPushButton* deviceDefault = GSMakeDefault(p, "Button_Def_Device");
  grid->addWidget(deviceDefault, 0, 4);
  CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode =
      GSMakeCheck(p, "CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode", "Autoselect adapter");
  CheckBox_EnableVSync =
      GSMakeCheck(p, "CheckBox_EnableVSync", "V-sync (Wait for vertical-refresh before updating the screen)");
  CheckBox_lumaGRID_SetRefreshRate = GSMakeCheck(p, "CheckBox_lumaGRID_SetRefreshRate", "Set fullscreen refresh-rate:");
  SpinEdit_lumaGRID_Fullscreen_RefreshRate = new TSettingsSpinEdit(p, "SpinEdit_lumaGRID_Fullscreen_RefreshRate", 0, 200);
  CheckBox_lumaGRID_ClipOutput = GSMakeCheck(p, "CheckBox_lumaGRID_ClipOutput", "Clip output to device (windowed mode only)");
  CheckBox_lumaGRID_Triplebuffering =
      GSMakeCheck(p, "CheckBox_lumaGRID_Triplebuffering", "Triple buffering (Better performance@V-Sync on)");
  CheckBox_lumaGRID_BigBackbuffer =
      GSMakeCheck(p, "CheckBox_lumaGRID_BigBackbuffer", "Big backbuffer (windowed mode only)");
  CheckBox_lumaGRID_Disable_DriverManagement_Ex =
      GSMakeCheck(p, "CheckBox_lumaGRID_Disable_DriverManagement_Ex", "Disable driver management");
  CheckBox_lumaGRID_UseDirect3DEx_Vista =
      GSMakeCheck(p, "CheckBox_lumaGRID_UseDirect3DEx_Vista", "Use Direct3D9Ex for Vista if available");
  grid->addWidget(CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode, 1, 0, 1, 2);
  grid->addWidget(CheckBox_EnableVSync, 2, 0, 1, 4);
  grid->addWidget(CheckBox_lumaGRID_SetRefreshRate, 3, 0);
  grid->addWidget(SpinEdit_lumaGRID_Fullscreen_RefreshRate, 3, 1);
  grid->addWidget(new QLabel("Hz", p), 3, 2);
  grid->addWidget(CheckBox_lumaGRID_ClipOutput, 4, 0, 1, 2);
  grid->addWidget(CheckBox_lumaGRID_Triplebuffering, 4, 2, 1, 2);
  grid->addWidget(CheckBox_lumaGRID_BigBackbuffer, 5, 0, 1, 2);
  grid->addWidget(CheckBox_lumaGRID_Disable_DriverManagement_Ex, 5, 2, 1, 2);
  grid->addWidget(CheckBox_lumaGRID_UseDirect3DEx_Vista, 6, 0, 1, 2);

  auto* sampling = new QGroupBox("Multisampling", p);
  sampling->setObjectName("GroupBox_Multisampling");
  auto* s = new QGridLayout(sampling);
  ComboBox_lumaGRID_Fullscreen_Multisampling = GSMakeList(sampling, "ComboBox_lumaGRID_Fullscreen_Multisampling");
  ComboBox_lumaGRID_Fullscreen_MultisamplingQuality =
      GSMakeList(sampling, "ComboBox_lumaGRID_Fullscreen_MultisamplingQuality");
  Label_MultisamplingQualityLevels = new QLabel(sampling);
  Label_MultisamplingQualityLevels->setObjectName("Label_MultisamplingQualityLevels");
  QPushButton* samplingDefault = GSMakeDefault(sampling, "Button_Def_Multisampling");
  s->addWidget(new QLabel("Multisampling:", sampling), 0, 0);
  s->addWidget(ComboBox_lumaGRID_Fullscreen_Multisampling, 0, 1);
  s->addWidget(samplingDefault, 0, 2);
  s->addWidget(new QLabel("Multisampling Quality:", sampling), 1, 0);
  s->addWidget(ComboBox_lumaGRID_Fullscreen_MultisamplingQuality, 1, 1);
  s->addWidget(Label_MultisamplingQualityLevels, 1, 2);
  grid->addWidget(sampling, 7, 0, 1, 2);

  auto* buffers = new QGroupBox("Buffers", p);
  buffers->setObjectName("GroupBox_Buffers");
  auto* b = new QGridLayout(buffers);
  ComboBox_lumaGRID_Fullscreen_BackbufferFormat = GSMakeList(buffers, "ComboBox_lumaGRID_Fullscreen_BackbufferFormat");
  ComboBox_lumaGRID_Fullscreen_ZBufferFormat = GSMakeList(buffers, "ComboBox_lumaGRID_Fullscreen_ZBufferFormat");
  ComboBox_lumaGRID_RenderTargetTextureFormat = GSMakeList(buffers, "ComboBox_lumaGRID_RenderTargetTextureFormat");
  QPushButton* buffersDefault = GSMakeDefault(buffers, "Button_Def_Buffers");
  b->addWidget(new QLabel("Backbuffer:", buffers), 0, 0);
  b->addWidget(ComboBox_lumaGRID_Fullscreen_BackbufferFormat, 0, 1);
  b->addWidget(buffersDefault, 0, 2);
  b->addWidget(new QLabel("Depth-Stencil:", buffers), 1, 0);
  b->addWidget(ComboBox_lumaGRID_Fullscreen_ZBufferFormat, 1, 1);
  b->addWidget(new QLabel("Backbuffer-Texture (BT):", buffers), 2, 0);
  b->addWidget(ComboBox_lumaGRID_RenderTargetTextureFormat, 2, 1);
  grid->addWidget(buffers, 7, 2, 1, 3);

  auto* textures = new QGroupBox("Textures", p);
  textures->setObjectName("GroupBox_Textures");
  auto* t = new QGridLayout(textures);
  // Fills two blocks of three rows, each with a label and a list column. Index 4 gives row 4 % 3 =
  // 1 and block 4 / 3 = 1, so its label goes to column 2 and its list to column 3. The loop
  // follows the size of the widget array, so both name arrays must have at least that many
  // entries.
  for (size_t i = 0; i < ComboBox_lumaGRID_TextureFormatWanted.size(); ++i) {
    ComboBox_lumaGRID_TextureFormatWanted[i] = GSMakeList(textures, GSkTextureListNames[i]);
    t->addWidget(new QLabel(GSkTextureListCaptions[i], textures), int(i % 3), int(i / 3) * 2);
    t->addWidget(ComboBox_lumaGRID_TextureFormatWanted[i], int(i % 3), int(i / 3) * 2 + 1);
  }
  QPushButton* texturesDefault = GSMakeDefault(textures, "Button_Def_Textures");
  // Column 4 is the first one free beside the two blocks, which take columns 0 to 3.
  t->addWidget(texturesDefault, 0, 4);
  grid->addWidget(textures, 8, 0, 1, 5);
  grid->setRowStretch(9, 1);

  // These lists share one handler because their choices only go to the working copy. The adapter
  // list is left out on purpose: its choice is passed to the output immediately by its own
  // handler.
  std::vector<QComboBox*> lists = {ComboBox_lumaGRID_Fullscreen_Multisampling,
                                   ComboBox_lumaGRID_Fullscreen_MultisamplingQuality,
                                   ComboBox_lumaGRID_Fullscreen_BackbufferFormat,
                                   ComboBox_lumaGRID_Fullscreen_ZBufferFormat,
                                   ComboBox_lumaGRID_RenderTargetTextureFormat};
  lists.insert(lists.end(), ComboBox_lumaGRID_TextureFormatWanted.begin(), ComboBox_lumaGRID_TextureFormatWanted.end());
  // QComboBox emits activated for a user's choice only, not for setCurrentIndex. The handler
  // refills these same lists, and with currentIndexChanged that would call it again.
  for (QComboBox* list : lists)
    connect(list, &QComboBox::activated, this, [this, list](int) { DeviceListSelect(list); });
  connect(ComboBox_LumaGRID_BaseAdapter, &QComboBox::activated, this, [this](int) { ComboBox_LumaGRID_BaseAdapterClick(); });
  // QCheckBox emits clicked for a user's click but not for setChecked, so loading values or
  // pressing the "Def." button does not re-initialize the renderer.
  connect(CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode, &QCheckBox::clicked, this,
          [this] { CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedModeClick(true); });
  // Uses toggled, which also follows setChecked, so the "Def." button enables the rate field as
  // well. GSSetChecked suppresses it.
  connect(CheckBox_lumaGRID_SetRefreshRate, &QCheckBox::toggled, SpinEdit_lumaGRID_Fullscreen_RefreshRate,
          &QWidget::setEnabled);
  connect(deviceDefault, &QPushButton::clicked, this, [this] { Button_Def_Device(); });
  connect(samplingDefault, &QPushButton::clicked, this, [this] { Button_Def_Multisampling(); });
  connect(buffersDefault, &QPushButton::clicked, this, [this] { Button_Def_Buffers(); });
  connect(texturesDefault, &QPushButton::clicked, this, [this] { Button_Def_Textures(); });
}

// Lays out the timing and priority controls. Rows are counted in a variable: the check box takes
// row 0, the spin edits 1 to 3, the three check boxes 4 to 6 and the priorities 7, which leaves
// row 8 for the stretch. A control added in between moves the later ones down.
void TForm_GlobalSettingsDLG::BuildPerformancePage() {
  QWidget* p = TabSheet_Performance;
  auto* grid = new QGridLayout(p);
  CheckBox_WaitForNextFrame = GSMakeCheck(p, "CheckBox_WaitForNextFrame", "Synchronize to vertical retrace");
  SpinEdit_WaitForNextFrameOffset = new TSettingsSpinEdit(p, "SpinEdit_WaitForNextFrameOffset", -20, 20);
  SpinEdit_LumaGRID_RenderSleepTime_MaxWFG = new TSettingsSpinEdit(p, "SpinEdit_LumaGRID_RenderSleepTime_MaxWFG", -50, 50);
  SpinEdit_LumaGRID_RenderSleepTime_Always =
      new TSettingsSpinEdit(p, "SpinEdit_LumaGRID_RenderSleepTime_Always", -1, 20);
  CheckBox_lumaGRID_ForceSoftwareVertexProcessing =
      GSMakeCheck(p, "CheckBox_lumaGRID_ForceSoftwareVertexProcessing", "Software vertex processing");
  CheckBox_lumaGRID_Multithreading = GSMakeCheck(p, "CheckBox_lumaGRID_Multithreading", "Multithreading");
  CheckBox_lumaGRID_UseTextureCaching = GSMakeCheck(p, "CheckBox_lumaGRID_UseTextureCaching", "Texture caching");
  ComboBox_LumaGRID_RenderPriority = GSMakeList(p, "ComboBox_LumaGRID_RenderPriority");
  ComboBox_LumaGRID_ObjectLoaderPriority = GSMakeList(p, "ComboBox_LumaGRID_ObjectLoaderPriority");
  // The item's position is the priority value: ApplyScreenValues passes the current index to the
  // output, so both lists must keep the array's order, from 0 for "Idle" to 6 for "TimeCritical".
  for (const char* name : GSkPriorityNames) {
    ComboBox_LumaGRID_RenderPriority->addItem(name);
    ComboBox_LumaGRID_ObjectLoaderPriority->addItem(name);
  }
  grid->addWidget(CheckBox_WaitForNextFrame, 0, 0, 1, 2);
  int row = 1;
  // Each pair deduces to a spin edit pointer and a const char*, so the braced list has one element
  // type although the captions differ in length.
  for (auto [edit, caption] : {std::pair{SpinEdit_WaitForNextFrameOffset, "ms   syncing offset"},
                               std::pair{SpinEdit_LumaGRID_RenderSleepTime_MaxWFG, "ms   WFG offset"},
                               std::pair{SpinEdit_LumaGRID_RenderSleepTime_Always, "ms   additional waiting time"}}) {
    auto* label = new QLabel(caption, p);
    // The labels tell what their spin edits' hints tell.
    label->setToolTip(edit->toolTip());
    grid->addWidget(edit, row, 0);
    grid->addWidget(label, row++, 1);
  }
  grid->addWidget(CheckBox_lumaGRID_ForceSoftwareVertexProcessing, row++, 0, 1, 2);
  grid->addWidget(CheckBox_lumaGRID_Multithreading, row++, 0, 1, 2);
  grid->addWidget(CheckBox_lumaGRID_UseTextureCaching, row++, 0, 1, 2);
  auto* priorities = new QGroupBox("Priorities", p);
  auto* pr = new QGridLayout(priorities);
  pr->addWidget(new QLabel("Renderer", priorities), 0, 0);
  pr->addWidget(ComboBox_LumaGRID_RenderPriority, 0, 1);
  pr->addWidget(new QLabel("Object-loader", priorities), 1, 0);
  pr->addWidget(ComboBox_LumaGRID_ObjectLoaderPriority, 1, 1);
  grid->addWidget(priorities, row++, 0, 1, 2);
  QPushButton* def = GSMakeDefault(p, "Button_Def_Performance");
  grid->addWidget(def, 0, 2);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(3, 1);
  // The offset has an effect on the page only together with the sync box, so it is enabled and
  // disabled with it, also when the "Def." button sets the box.
  connect(CheckBox_WaitForNextFrame, &QCheckBox::toggled, SpinEdit_WaitForNextFrameOffset, &QWidget::setEnabled);
  connect(def, &QPushButton::clicked, this, [this] { Button_Def_Performance(); });
}

// Lays out the on-screen options. The eight check boxes take rows 0 to 7, the fade time row 8 and
// the freeze group row 9; the counter then stands at 10, the row that gets the stretch.
void TForm_GlobalSettingsDLG::BuildViewPage() {
  QWidget* p = TabSheet_View;
  auto* grid = new QGridLayout(p);
  CheckBox_HideMouseInFullscreen = GSMakeCheck(p, "CheckBox_HideMouseInFullscreen", "Hide mouse in fullscreen");
  CheckBox_lumaGRID_Display_PlayStatus = GSMakeCheck(p, "CheckBox_lumaGRID_Display_PlayStatus",
                                                   "Display state infos on screen (PAUSED, STOPPED, volume...)");
  CheckBox_ShowMultiheadBorders = GSMakeCheck(p, "CheckBox_ShowMultiheadBorders", "Windowed multihead border rectangles");
  CheckBox_ShowIDString = GSMakeCheck(p, "CheckBox_ShowIDString", "Show ID input string on screen");
  CheckBox_DoDrawBackBufferRect_UntilTime =
      GSMakeCheck(p, "CheckBox_DoDrawBackBufferRect_UntilTime", "Draw backbuffer rectangle for 3s after initialize");
  CheckBox_KeepAspectRatioInWindowMode =
      GSMakeCheck(p, "CheckBox_KeepAspectRatioInWindowMode", "Fit Screen to project aspectratio");
  CheckBox_Screen_StretchOutputToScreen = GSMakeCheck(p, "CheckBox_Screen_StretchOutputToScreen",
                                                    "Stretch output to screen, ignoring aspectratio (No black borders)");
  CheckBox_Screen_FullDesktop = GSMakeCheck(p, "CheckBox_Screen_FullDesktop", "Full desktop (windowed mode only)");
  int row = 0;
  for (QCheckBox* box : {CheckBox_HideMouseInFullscreen, CheckBox_lumaGRID_Display_PlayStatus,
                         CheckBox_ShowMultiheadBorders, CheckBox_ShowIDString, CheckBox_DoDrawBackBufferRect_UntilTime,
                         CheckBox_KeepAspectRatioInWindowMode, CheckBox_Screen_StretchOutputToScreen,
                         CheckBox_Screen_FullDesktop})
    grid->addWidget(box, row++, 0, 1, 3);
  SpinEdit_BlendOutDurationDefault = new TSettingsSpinEdit(p, "SpinEdit_BlendOutDurationDefault", 1, 60000, 500);
  grid->addWidget(new QLabel("Black screen fade time (CTRL-B)", p), row, 0);
  grid->addWidget(SpinEdit_BlendOutDurationDefault, row, 1);
  grid->addWidget(new QLabel("ms (1..60000)", p), row++, 2);

  auto* freeze = new QGroupBox("Freeze screen", p);
  freeze->setObjectName("GroupBox_FreezeScreen");
  auto* f = new QGridLayout(freeze);
  CheckBox_GlobalFreezeScreen_Enabled =
      GSMakeCheck(freeze, "CheckBox_GlobalFreezeScreen_Enabled", "Freeze on position-change commands");
  CheckBox_GlobalFreezeScreen_EnabledForMouseMoving =
      GSMakeCheck(freeze, "CheckBox_GlobalFreezeScreen_EnabledForMouseMoving", "Freeze on mouse-moving locator in editor");
  SpinEdit_GlobalFreezeScreen_StandTime =
      new TSettingsSpinEdit(freeze, "SpinEdit_GlobalFreezeScreen_StandTime", 0, 60000, 500);
  SpinEdit_GlobalFreezeScreen_FadeTime = new TSettingsSpinEdit(freeze, "SpinEdit_GlobalFreezeScreen_FadeTime", 0, 60000, 500);
  ComboBox_GlobalFreezeScreen_Mode = GSMakeList(freeze, "ComboBox_GlobalFreezeScreen_Mode");
  // The index of an entry is the freeze mode handed to the output, from 0 for "Wait while busy" to
  // 2 for "Manually". LoadScreenValues clamps to this range, so a new mode needs a change there
  // too.
  ComboBox_GlobalFreezeScreen_Mode->addItems({"Wait while busy", "Immediate", "Manually"});
  f->addWidget(CheckBox_GlobalFreezeScreen_Enabled, 0, 0, 1, 2);
  f->addWidget(CheckBox_GlobalFreezeScreen_EnabledForMouseMoving, 1, 0, 1, 2);
  f->addWidget(SpinEdit_GlobalFreezeScreen_StandTime, 2, 0);
  f->addWidget(new QLabel("ms stand time", freeze), 2, 1);
  f->addWidget(SpinEdit_GlobalFreezeScreen_FadeTime, 3, 0);
  f->addWidget(new QLabel("ms fade time", freeze), 3, 1);
  f->addWidget(new QLabel("Mode", freeze), 4, 1);
  f->addWidget(ComboBox_GlobalFreezeScreen_Mode, 4, 0);
  grid->addWidget(freeze, row++, 0, 1, 3);
  QPushButton* def = GSMakeDefault(p, "Button_Def_View");
  // The check boxes span columns 0 to 2, so the button in column 3 does not overlap them.
  grid->addWidget(def, 0, 3);
  grid->setRowStretch(row, 1);
  connect(def, &QPushButton::clicked, this, [this] { Button_Def_View(); });
}

// Builds the preset row and below it either two editor frames or a plain text label. Which of the
// two exists is decided once here, and the other multi-head methods find out by testing the frame
// pointers.
void TForm_GlobalSettingsDLG::BuildMultiheadPage() {
  QWidget* p = TabSheet_Multihead;
  auto* layout = new QVBoxLayout(p);
  CheckBox_MultiheadMode = GSMakeCheck(p, "CheckBox_MultiheadMode", "Enable Multihead mode (Multimonitor fullscreen)");
  layout->addWidget(CheckBox_MultiheadMode);
  auto* row = new QHBoxLayout();
  ComboBox_Multihead_PresetSelector = GSMakeList(p, "ComboBox_Multihead_PresetSelector");
  Button_MultiheadPreset_Save = new QPushButton("Save", p);
  Button_MultiheadPreset_Save->setObjectName("Button_MultiheadPreset_Save");
  Button_MultiheadPreset_Save->setToolTip("Updates and activates this preset, then saves it to disk");
  Button_MultiheadPreset_Delete = new QPushButton("Delete", p);
  Button_MultiheadPreset_Delete->setObjectName("Button_MultiheadPreset_Delete");
  Button_MultiheadPreset_SaveAs = new QPushButton("Save as...", p);
  Button_MultiheadPreset_SaveAs->setObjectName("Button_MultiheadPreset_SaveAs");
  Button_MultiheadPreset_SaveAs->setToolTip("Save active preset to another file (creates new preset)...");
  row->addWidget(ComboBox_Multihead_PresetSelector, 1);
  row->addWidget(Button_MultiheadPreset_Save);
  row->addWidget(Button_MultiheadPreset_Delete);
  row->addWidget(Button_MultiheadPreset_SaveAs);
  layout->addLayout(row);
  PageControl_Multihead = new QTabWidget(p);
  PageControl_Multihead->setObjectName("PageControl_Multihead");
  TabSheet_MultiheadSettings = new QWidget(PageControl_Multihead);
  TabSheet_MultiheadSettings->setObjectName("TabSheet_MultiheadSettings");
  TabSheet_MultiheadHeads = new QWidget(PageControl_Multihead);
  TabSheet_MultiheadHeads->setObjectName("TabSheet_MultiheadHeads");
  PageControl_Multihead->addTab(TabSheet_MultiheadSettings, "Settings");
  PageControl_Multihead->addTab(TabSheet_MultiheadHeads, "Heads");
  layout->addWidget(PageControl_Multihead, 1);
  auto* settings = new QVBoxLayout(TabSheet_MultiheadSettings);
  auto* heads = new QVBoxLayout(TabSheet_MultiheadHeads);
  Frame_Multihead_MainConfigurator_Editor = CreatePresetSettingsFrame(TabSheet_MultiheadSettings);
  Frame_Multihead_HeadList_Editor = CreateHeadListFrame(TabSheet_MultiheadHeads);
  // The frames are used as a pair or not at all. If only one factory delivers a frame, the branch
  // below deletes it and falls back to the label.
  if (Frame_Multihead_MainConfigurator_Editor && Frame_Multihead_HeadList_Editor) {
    Frame_Multihead_MainConfigurator_Editor->setObjectName("Frame_Multihead_MainConfigurator_Editor");
    Frame_Multihead_HeadList_Editor->setObjectName("Frame_Multihead_HeadList_Editor");
    settings->addWidget(Frame_Multihead_MainConfigurator_Editor);
    heads->addWidget(Frame_Multihead_HeadList_Editor);
  } else {
    // Without the output's frames the page shows what the working preset lays out.
    delete Frame_Multihead_MainConfigurator_Editor;
    // Deleting a null pointer does nothing, so neither delete needs a test of its own.
    delete Frame_Multihead_HeadList_Editor;
    // The pointers must be null after the delete, because later methods test them to choose
    // between the frames and the label.
    Frame_Multihead_MainConfigurator_Editor = nullptr;
    Frame_Multihead_HeadList_Editor = nullptr;
    Label_MultiheadPreset = new QLabel(TabSheet_MultiheadSettings);
    Label_MultiheadPreset->setObjectName("Label_MultiheadPreset");
    Label_MultiheadPreset->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    settings->addWidget(Label_MultiheadPreset);
  }
  // Passes the list itself as sender. The handler takes a non-null sender as a choice to apply and
  // a null one as a request to go back to the current preset.
  connect(ComboBox_Multihead_PresetSelector, &QComboBox::activated, this,
          [this](int) { ComboBox_Multihead_PresetSelectorSelect(ComboBox_Multihead_PresetSelector); });
  connect(Button_MultiheadPreset_Save, &QPushButton::clicked, this, [this] { Button_MultiheadPreset_SaveClick(); });
  connect(Button_MultiheadPreset_SaveAs, &QPushButton::clicked, this, [this] { Button_MultiheadPreset_SaveAsClick(); });
  connect(Button_MultiheadPreset_Delete, &QPushButton::clicked, this, [this] { Button_MultiheadPreset_DeleteClick(); });
}

// ---------------------------------------------------------------------------------------
// The owners

TLumaGRIDManager* TGlobalSettingsDLG::Output() {
  // Reads the global pointer once into a local, so the test and the use see the same engine. The
  // result is null without an engine, and also when its output manager is missing or of another
  // type, which callers have to expect.
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TLumaGRIDManager*>(engine->LumaGRIDManager()) : nullptr;
}

TKEL_D3D_Renderer* TGlobalSettingsDLG::Renderer() {
  // Null in the same cases as Output; the pointer refers to an object held by the output, so the
  // caller does not own it.
  TLumaGRIDManager* output = Output();
  return output ? &output->Renderer() : nullptr;
}

TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* TGlobalSettingsDLG::PresetManager() {
  // Passes a missing renderer on as null, which is why one test of the preset manager is enough in
  // the multi-head methods.
  TKEL_D3D_Renderer* renderer = Renderer();
  return renderer ? &renderer->FPresetManager : nullptr;
}

// Copies the output's current values into snapshot_ and starts Working as an equal copy. Later
// choices change Working alone, so snapshot_ keeps the state from the time of loading for
// RestoreSnapshot. Output and renderer are used without a test: the caller must have checked that
// an output exists.
void TGlobalSettingsDLG::TakeSnapshot() {
  TKEL_D3D_Renderer& r = *Renderer();
  TLumaGRIDManager& o = *Output();
  TScreenSnapshot& s = snapshot_;
  s.Enabled = o.ScreenEnabled();
  s.AdapterIndex = r.FRequestedAdapterIndex;
  s.RefreshRate = r.FFullscreenRefreshRate;
  s.FullscreenFormat = r.FFullscreenFormat;
  s.RenderTargetFormat = r.FTexFmtRenderTargets;
  s.DepthStencilFormat = r.FDepthFormat;
  s.MultisamplingType = r.FMultisampleType;
  s.MultisamplingQuality = r.FMultisampleQuality;
  // The position in this array is the texture format index used with SetTextureFormat: RGB is 0,
  // ARGB 1, up to ARGB compressed at 5.
  s.TextureFormats = {r.FTexFmtRGB, r.FTexFmtARGB, r.FTexFmtBump, r.FTexFmtBumpLuminance, r.FTexFmtRGBCompressed,
                      r.FTexFmtARGBCompressed};
  s.VSync = o.GetVSync();
  s.StretchOutputToScreen = o.Options().StretchOutputToScreen;
  s.KeepAspectRatioInWindowMode = o.Options().KeepAspectRatioInWindowMode;
  s.AutoSelectAdapter = r.FAutoSelectAdapterInWindowedMode;
  // Has to stay last, after each field of the snapshot has been set.
  Working = s;
}

// Writes the stored values back through the output's setters. It needs an existing output and an
// earlier TakeSnapshot. The stored Enabled flag is not applied here, so the screen is off when the
// method returns.
void TGlobalSettingsDLG::RestoreSnapshot() {
  TLumaGRIDManager& o = *Output();
  const TScreenSnapshot& s = snapshot_;
  // Switches the screen off before the device, formats and multisampling are changed one after the
  // other, so the output is not running with a mixture of old and stored values.
  o.SetScreenEnabled(false);
  o.SetVSync(s.VSync);
  o.SetStretchOutputToScreen(s.StretchOutputToScreen);
  o.SetKeepAspectRatioInWindowMode(s.KeepAspectRatioInWindowMode);
  o.SetAutoSelectAdapterInWindowedMode(s.AutoSelectAdapter);
  o.SetDirect3DDeviceIndex(s.AdapterIndex);
  o.SetFullscreenModeRefreshRate(s.RefreshRate);
  o.SetFullscreenModeFormat(s.FullscreenFormat);
  o.SetTextureFormat(GSkRenderTargetFormat, s.RenderTargetFormat);
  o.SetZBufferFormat(s.DepthStencilFormat);
  o.SetMultisampling(s.MultisamplingType, s.MultisamplingQuality);
  for (size_t i = 0; i < s.TextureFormats.size(); ++i) o.SetTextureFormat(int32_t(i), s.TextureFormats[i]);
}

// Tells ApplyScreenValues whether the costly path with unloading and re-initializing is needed. It
// compares Working with the renderer's present values, not with the snapshot, so a second Apply
// without further changes finds no difference. Adapter and refresh rate are not part of the test.
bool TGlobalSettingsDLG::FormatsDiffer() const {
  TKEL_D3D_Renderer& r = *Renderer();
  const TScreenSnapshot& w = Working;
  // Built in the order of Working.TextureFormats, because the arrays are compared element by
  // element.
  const std::array<uint32_t, 6> now = {r.FTexFmtRGB, r.FTexFmtARGB, r.FTexFmtBump, r.FTexFmtBumpLuminance,
                                       r.FTexFmtRGBCompressed, r.FTexFmtARGBCompressed};
  // V-sync is taken from the check box rather than from Working: no handler writes the box's state
  // to Working.VSync, which still holds the value from loading.
  return r.FFullscreenFormat != w.FullscreenFormat || r.FDepthFormat != w.DepthStencilFormat ||
         r.FMultisampleType != w.MultisamplingType || r.FMultisampleQuality != w.MultisamplingQuality ||
         now != w.TextureFormats || r.FTexFmtRenderTargets != w.RenderTargetFormat ||
         form_->CheckBox_EnableVSync->isChecked() != Output()->GetVSync();
}

// ---------------------------------------------------------------------------------------
// Loading

void TGlobalSettingsDLG::LoadScreenValues() {
  TForm_GlobalSettingsDLG& f = *form_;
  TLumaGRIDManager* output = Output();
  // Without an output the whole page is greyed out and the controls keep their contents. The
  // return below also leaves the snapshot and the working preset untouched.
  f.TabSheet_LumaGRIDSettings->setEnabled(output != nullptr);
  if (!output) return;
  TKEL_D3D_Renderer& r = output->Renderer();
  const TLumaGRIDOutputOptions& o = output->Options();
  // 1.
  if (!output->ScreenEnabled()) output->QueryDeviceProperties(false);
  // 2.
  TakeSnapshot();
  // GSSetChecked keeps the toggled signals quiet here, so filling the page does not trigger any of
  // its connections.
  GSSetChecked(f.CheckBox_LumaGRID_Enabled, snapshot_.Enabled);
  GSSetChecked(f.CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode, r.FAutoSelectAdapterInWindowedMode);
  GSSetChecked(f.CheckBox_EnableVSync, output->GetVSync());
  GSSetChecked(f.CheckBox_lumaGRID_SetRefreshRate, r.FChangeFullscreenRefreshRate);
  f.SpinEdit_lumaGRID_Fullscreen_RefreshRate->setValue(r.FFullscreenRefreshRate);
  // Set directly, because the blocked toggled signal of the check box does not reach the field.
  f.SpinEdit_lumaGRID_Fullscreen_RefreshRate->setEnabled(r.FChangeFullscreenRefreshRate);
  GSSetChecked(f.CheckBox_lumaGRID_ClipOutput, r.FClipOutputToDevice);
  GSSetChecked(f.CheckBox_lumaGRID_Triplebuffering, r.FTripleBuffering);
  GSSetChecked(f.CheckBox_lumaGRID_BigBackbuffer, r.FBigBackbuffer);
  GSSetChecked(f.CheckBox_lumaGRID_Disable_DriverManagement_Ex, r.FDisableDriverManagementEx);
  GSSetChecked(f.CheckBox_lumaGRID_UseDirect3DEx_Vista, r.FUseDirect3DEx);

  GSSetChecked(f.CheckBox_WaitForNextFrame, o.SyncToRasterStatus);
  f.SpinEdit_WaitForNextFrameOffset->setValue(o.SyncToRasterStatusOffset);
  // The same applies to the sync offset: its enabled state has to be set by hand after a silent
  // change of the box.
  f.SpinEdit_WaitForNextFrameOffset->setEnabled(o.SyncToRasterStatus);
  f.SpinEdit_LumaGRID_RenderSleepTime_MaxWFG->setValue(o.RenderSleepTimeMaxWFG);
  f.SpinEdit_LumaGRID_RenderSleepTime_Always->setValue(o.RenderSleepTimeAlways);
  GSSetChecked(f.CheckBox_lumaGRID_ForceSoftwareVertexProcessing, r.FForceSoftwareVertexProcessing);
  const int32_t processors = TLumaGRIDManager::GetProcessorCount();
  // The text is replaced on each load and tells the user why the option may bring little: a count
  // of 1 or less reads as a single core, 8 reads as "8 cores found".
  f.CheckBox_lumaGRID_Multithreading->setText(processors <= 1 ? "Multithreading  (Singlecore CPU found)"
                                                              : QString("Multithreading  (%1 cores found)").arg(processors));
  GSSetChecked(f.CheckBox_lumaGRID_Multithreading, o.UseMultithreading);
  GSSetChecked(f.CheckBox_lumaGRID_UseTextureCaching, r.FUseTextureCaching.load());
  // Keeps an unexpected value inside the seven entries: 9 would select index 6 and -1 index 0.
  // Without the clamp the list could end up with no selection, and Apply would pass -1 on.
  f.ComboBox_LumaGRID_RenderPriority->setCurrentIndex(std::clamp(output->GetRenderPriority(), 0, 6));
  f.ComboBox_LumaGRID_ObjectLoaderPriority->setCurrentIndex(std::clamp(output->GetObjectLoaderPriority(), 0, 6));

  GSSetChecked(f.CheckBox_HideMouseInFullscreen, o.HideMouseInFullscreen);
  GSSetChecked(f.CheckBox_lumaGRID_Display_PlayStatus, output->DisplayPlayStatus());
  GSSetChecked(f.CheckBox_ShowMultiheadBorders, o.ShowMultiheadBordersInWindowedMode);
  // The box says "show" while the manager stores "hide", so the value is inverted here and again
  // when applying. Without a manager the box is unchecked.
  GSSetChecked(f.CheckBox_ShowIDString, RemoteCommandsManager && !RemoteCommandsManager->HideIDString());
  GSSetChecked(f.CheckBox_DoDrawBackBufferRect_UntilTime, o.DoDrawBackBufferRectUntilTime);
  GSSetChecked(f.CheckBox_KeepAspectRatioInWindowMode, o.KeepAspectRatioInWindowMode);
  GSSetChecked(f.CheckBox_Screen_StretchOutputToScreen, o.StretchOutputToScreen);
  // The getter is optional and is tested before the call; without it the box is unchecked.
  GSSetChecked(f.CheckBox_Screen_FullDesktop, GetMaximizeToDesktop && GetMaximizeToDesktop());
  f.SpinEdit_BlendOutDurationDefault->setValue(output->GetBlendOutDurationDefault());
  GSSetChecked(f.CheckBox_GlobalFreezeScreen_Enabled, o.GlobalFreezeScreenEnabled);
  GSSetChecked(f.CheckBox_GlobalFreezeScreen_EnabledForMouseMoving, o.GlobalFreezeScreenEnabledForMouseMove);
  f.SpinEdit_GlobalFreezeScreen_StandTime->setValue(o.GlobalFreezeScreenTimeOutMS);
  f.SpinEdit_GlobalFreezeScreen_FadeTime->setValue(o.GlobalFreezeScreenFadeDurationMS);
  // Limits the mode to the three entries of the list.
  f.ComboBox_GlobalFreezeScreen_Mode->setCurrentIndex(std::clamp(o.GlobalFreezeScreenMode, 0, 2));
  GSSetChecked(f.CheckBox_MultiheadMode, r.FD3DMultihead);
  // 3.
  f.FillScreenLists();
  f.ComboBox_LumaGRID_BaseAdapter->setEnabled(true);
  // 4.
  // The copy belongs to the renderer's preset manager: through it the head frames reach the
  // warps and masks their "Edit" buttons open.
  if (!workingPreset_ || workingPreset_->Manager() != PresetManager())
    workingPreset_ = std::make_unique<TKEL_MultiAdapterPresentationConfiguration_Preset>(PresetManager());
  // Must come after the working preset has been created, because it assigns the renderer's current
  // preset to it without testing the pointer.
  f.FillPresetSelector(true);
  // Forces the frames to show the preset even if they report no change, as the object behind them
  // may be new.
  f.BindMultiheadFrames(true);
}

// Rebuilds the adapter, multisampling and format lists from what the renderer offers and selects
// the entries of Working. It runs after loading, after each choice and after a "Def." button, so
// Working must be updated first: the lists are a view of it, and a selection that was not stored
// there is lost.
void TForm_GlobalSettingsDLG::FillScreenLists() {
  // Guards against a nested call, for instance through something the device query sets off. The
  // flag is shared by all dialogs, and the inner call simply returns.
  static bool running = false;  // program-wide: one fill at a time
  if (running || !Launcher) return;
  TLumaGRIDManager* output = TGlobalSettingsDLG::Output();
  if (!output) return;
  // Set only after the tests above, so that none of the early returns can leave the flag on and
  // block later fills.
  running = true;
  TKEL_D3D_Renderer& r = output->Renderer();
  // Queries the device only while the screen is off; a running output is not asked again, and the
  // lists use what the renderer already holds.
  if (!output->ScreenEnabled()) output->QueryDeviceProperties(true);
  TGlobalSettingsDLG::TScreenSnapshot& w = Launcher->Working;

  std::vector<std::pair<QString, qlonglong>> adapters;
  for (int32_t i = 0; i < int32_t(r.FAdapters.size()); ++i)
    adapters.emplace_back(QString::fromStdString(r.GetAdapterText(i)), i);
  // Selects the renderer's requested adapter, not a working value, since adapter choices go to the
  // output immediately. The item data is the index in FAdapters.
  GSFillList(ComboBox_LumaGRID_BaseAdapter, adapters, r.FRequestedAdapterIndex);
  ComboBox_LumaGRID_BaseAdapter->setToolTip(
      "Select the adapter (Monitor) you want to use for rendering\r\nCurrent:\r\n  " +
      QString::fromStdString(r.GetAdapterText(r.FRequestedAdapterIndex)));

  std::vector<std::pair<QString, qlonglong>> types;
  // Highest quality for the chosen multisampling type. It stays 0 when the type is not among the
  // renderer's types, so the quality list then has the single entry 0.
  int32_t levels = 0;
  for (const auto& [type, maxQuality] : r.FMultisampleTypes) {
    types.emplace_back(QString::fromStdString(GetMultisampleTypeName(type, false)), type);
    if (type == w.MultisamplingType) levels = maxQuality;
  }
  GSFillList(ComboBox_lumaGRID_Fullscreen_Multisampling, types, w.MultisamplingType);
  std::vector<std::pair<QString, qlonglong>> qualities;
  // The upper bound is included: a maximum of 3 gives the four entries 0, 1, 2 and 3.
  for (int32_t q = 0; q <= levels; ++q) qualities.emplace_back(QString::number(q), q);
  GSFillList(ComboBox_lumaGRID_Fullscreen_MultisamplingQuality, qualities, w.MultisamplingQuality);
  Label_MultisamplingQualityLevels->setText("(" + QString::number(r.FMultisampleMaxQuality) + " Levels)");

  GSFillList(ComboBox_lumaGRID_Fullscreen_BackbufferFormat, GSFormatEntries(r.FFullscreenFormats), w.FullscreenFormat);
  GSFillList(ComboBox_lumaGRID_Fullscreen_ZBufferFormat, GSFormatEntries(r.FDepthFormats), w.DepthStencilFormat);
  GSFillList(ComboBox_lumaGRID_RenderTargetTextureFormat,
           GSFormatEntries(r.GetTextureFormatCandidates(GSkRenderTargetFormat)), w.RenderTargetFormat);
  for (size_t i = 0; i < ComboBox_lumaGRID_TextureFormatWanted.size(); ++i)
    GSFillList(ComboBox_lumaGRID_TextureFormatWanted[i], GSFormatEntries(r.GetTextureFormatCandidates(int32_t(i))),
             w.TextureFormats[i]);
  running = false;
}

// Stores the chosen entry in the Working field that belongs to the list and touches nothing else;
// the output is not changed. An index outside the list, such as -1 for no selection, is ignored,
// as is a call without a form.
void TGlobalSettingsDLG::ChooseWorkingEntry(QComboBox* list, int index) {
  if (!form_ || index < 0 || index >= list->count()) return;
  TForm_GlobalSettingsDLG& f = *form_;
  // Reads the value from the item data. The index alone would not do, since the positions depend
  // on what the current device offers.
  const qlonglong value = list->itemData(index).toLongLong();
  if (list == f.ComboBox_lumaGRID_Fullscreen_Multisampling) {
    Working.MultisamplingType = int32_t(value);
  } else if (list == f.ComboBox_lumaGRID_Fullscreen_MultisamplingQuality) {
    Working.MultisamplingQuality = int32_t(value);
  } else if (list == f.ComboBox_lumaGRID_Fullscreen_BackbufferFormat) {
    Working.FullscreenFormat = uint32_t(value);
  } else if (list == f.ComboBox_lumaGRID_Fullscreen_ZBufferFormat) {
    Working.DepthStencilFormat = uint32_t(value);
  } else if (list == f.ComboBox_lumaGRID_RenderTargetTextureFormat) {
    Working.RenderTargetFormat = uint32_t(value);
  } else {
    // The remaining lists are the texture formats, found by comparing pointers; a list that is not
    // among them changes nothing.
    for (size_t i = 0; i < f.ComboBox_lumaGRID_TextureFormatWanted.size(); ++i)
      if (list == f.ComboBox_lumaGRID_TextureFormatWanted[i]) Working.TextureFormats[i] = uint32_t(value);
  }
}

// Stores first, then refills. The order matters because the refill selects from Working, and
// because a new multisampling type changes which qualities are offered.
void TForm_GlobalSettingsDLG::DeviceListSelect(QComboBox* list) {
  if (!Launcher) return;
  Launcher->ChooseWorkingEntry(list, list->currentIndex());
  FillScreenLists();
}

// Applies the adapter choice directly, unlike the other lists of the sheet, because the formats
// and multisampling types offered depend on the device. The lists are refilled afterwards to
// match.
void TForm_GlobalSettingsDLG::ComboBox_LumaGRID_BaseAdapterClick() {
  TLumaGRIDManager* output = TGlobalSettingsDLG::Output();
  if (!output) return;
  TKEL_D3D_Renderer& r = output->Renderer();
  if (CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode->isChecked()) {
    // The renderer chooses the adapter itself.
    if (output->ScreenEnabled() && output->OutputStarted()) r.Renderer_Initialize();
  } else if (ComboBox_LumaGRID_BaseAdapter->currentIndex() >= 0) {
    // Reached only with automatic selection off and an entry selected; the item data holds the
    // adapter index.
    output->SetDirect3DDeviceIndex(int32_t(ComboBox_LumaGRID_BaseAdapter->currentData().toLongLong()));
  }
  FillScreenLists();
}

// Hands the box's state to the output and, after a click that switched it on, makes the renderer
// choose again. Called with byUser false it only passes the setting on.
void TForm_GlobalSettingsDLG::CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedModeClick(bool byUser) {
  TLumaGRIDManager* output = TGlobalSettingsDLG::Output();
  if (!output) return;
  const bool on = CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode->isChecked();
  // Has to precede the re-initialization, so that the renderer already works with the new setting.
  output->SetAutoSelectAdapterInWindowedMode(on);
  if (byUser && on) {
    output->Renderer().ForceReInit("Update autoselect adapter");
    // The box is checked at this point, so the call takes the automatic branch and then refills
    // the lists for the adapter in use.
    ComboBox_LumaGRID_BaseAdapterClick();
  }
}

// ---- "Def." buttons: the controls of their group only ----

void TForm_GlobalSettingsDLG::Button_Def_Device() {
  // Changes only controls; the output gets the values with the next Apply. The renderer pointer
  // may be null and is needed only to suggest a refresh rate.
  TKEL_D3D_Renderer* r = TGlobalSettingsDLG::Renderer();
  // setChecked does not emit clicked, so this does not make the renderer re-initialize.
  CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode->setChecked(true);
  CheckBox_EnableVSync->setChecked(true);
  CheckBox_lumaGRID_SetRefreshRate->setChecked(true);
  // The rate is searched in three steps: the current mode of the requested adapter, then the
  // renderer's fullscreen rate, then 75. An adapter reporting 60 gives 60; if both sources hold 0,
  // or there is no renderer, the field shows 75.
  int32_t rate = 0;
  // The index is checked against both ends of the adapter list, as the requested adapter may not
  // be among those present.
  if (r && r->FRequestedAdapterIndex >= 0 && r->FRequestedAdapterIndex < int32_t(r->FAdapters.size()))
    rate = r->FAdapters[size_t(r->FRequestedAdapterIndex)].CurrentMode.RefreshRate;
  if (rate == 0 && r) rate = r->FFullscreenRefreshRate;
  SpinEdit_lumaGRID_Fullscreen_RefreshRate->setValue(rate == 0 ? 75 : rate);
  CheckBox_lumaGRID_ClipOutput->setChecked(false);
  CheckBox_lumaGRID_Triplebuffering->setChecked(true);
  CheckBox_lumaGRID_BigBackbuffer->setChecked(true);
  CheckBox_lumaGRID_Disable_DriverManagement_Ex->setChecked(true);
  CheckBox_lumaGRID_UseDirect3DEx_Vista->setChecked(true);
}

// Changes Working and refills the lists, so the default shows at once but reaches the output only
// with Apply.
void TForm_GlobalSettingsDLG::Button_Def_Multisampling() {
  TKEL_D3D_Renderer* r = TGlobalSettingsDLG::Renderer();
  if (!Launcher || !r) return;
  // Takes the first type the renderer lists, or 0 when it lists none. Quality 0 goes with it
  // because it is offered for each type.
  Launcher->Working.MultisamplingType = r->FMultisampleTypes.empty() ? 0 : r->FMultisampleTypes.front().first;
  Launcher->Working.MultisamplingQuality = 0;
  FillScreenLists();
}

// Sets the three buffer formats to the first candidate the device offers, rather than to fixed
// codes that a device might not support. An empty candidate list gives 0.
void TForm_GlobalSettingsDLG::Button_Def_Buffers() {
  TKEL_D3D_Renderer* r = TGlobalSettingsDLG::Renderer();
  if (!Launcher || !r) return;
  Launcher->Working.FullscreenFormat = GSFirstFormat(r->FFullscreenFormats);
  Launcher->Working.DepthStencilFormat = GSFirstFormat(r->FDepthFormats);
  Launcher->Working.RenderTargetFormat = GSFirstFormat(r->GetTextureFormatCandidates(GSkRenderTargetFormat));
  FillScreenLists();
}

// Takes the first candidate for each texture kind; the loop index is at once the position in
// Working and the renderer's format index.
void TForm_GlobalSettingsDLG::Button_Def_Textures() {
  TKEL_D3D_Renderer* r = TGlobalSettingsDLG::Renderer();
  if (!Launcher || !r) return;
  for (size_t i = 0; i < Launcher->Working.TextureFormats.size(); ++i)
    Launcher->Working.TextureFormats[i] = GSFirstFormat(r->GetTextureFormatCandidates(int32_t(i)));
  FillScreenLists();
}

void TForm_GlobalSettingsDLG::Button_Def_Performance() {
  // The toggled signal is not blocked here, so a change of the box also enables the offset field.
  CheckBox_WaitForNextFrame->setChecked(true);
  SpinEdit_WaitForNextFrameOffset->setValue(0);
  SpinEdit_LumaGRID_RenderSleepTime_MaxWFG->setValue(0);
  SpinEdit_LumaGRID_RenderSleepTime_Always->setValue(GetDefaultRenderSleepTimeAlways());
  CheckBox_lumaGRID_ForceSoftwareVertexProcessing->setChecked(false);
  // Multithreading is the default only with more than one processor.
  CheckBox_lumaGRID_Multithreading->setChecked(TLumaGRIDManager::GetProcessorCount() > 1);
  CheckBox_lumaGRID_UseTextureCaching->setChecked(true);
  // Index 6 is "TimeCritical" for the renderer, and index 3 below is "Normal" for the object
  // loader.
  ComboBox_LumaGRID_RenderPriority->setCurrentIndex(6);
  ComboBox_LumaGRID_ObjectLoaderPriority->setCurrentIndex(3);
}

// Sets the sheet's controls to their defaults in two groups, those switched on and those switched
// off. A new check box on this sheet has to be added to one of them, or the button leaves it as it
// is.
void TForm_GlobalSettingsDLG::Button_Def_View() {
  for (QCheckBox* on : {CheckBox_HideMouseInFullscreen, CheckBox_lumaGRID_Display_PlayStatus,
                        CheckBox_ShowMultiheadBorders, CheckBox_DoDrawBackBufferRect_UntilTime,
                        CheckBox_KeepAspectRatioInWindowMode, CheckBox_GlobalFreezeScreen_Enabled})
    on->setChecked(true);
  for (QCheckBox* off : {CheckBox_ShowIDString, CheckBox_Screen_StretchOutputToScreen, CheckBox_Screen_FullDesktop,
                         CheckBox_GlobalFreezeScreen_EnabledForMouseMoving})
    off->setChecked(false);
  SpinEdit_BlendOutDurationDefault->setValue(1000);
  SpinEdit_GlobalFreezeScreen_StandTime->setValue(1000);
  SpinEdit_GlobalFreezeScreen_FadeTime->setValue(1000);
  ComboBox_GlobalFreezeScreen_Mode->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------
// Applying

void TGlobalSettingsDLG::PauseOnMasterTick(uint32_t ms) {
  // The event loop runs on (the output keeps drawing); the operator's input waits outside.
  struct TInputBlocker : QObject {
    // Returning true swallows the event, so it reaches no widget. Mouse, wheel, key and shortcut
    // events are held back this way; timers, paint events and queued calls pass.
    bool eventFilter(QObject*, QEvent* event) override {
      switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride: return true;
        default: return false;
      }
    }
  } blocker;
  // A filter on the application object sees the events of objects in the main thread before their
  // receivers do, so one filter covers all windows.
  qApp->installEventFilter(&blocker);
  const uint32_t start = GetMasterTickMS();
  // The unsigned difference stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
  // present value of 0x10 give 0x20, which is 32 ms. With ms at 0 the loop is not entered.
  while (GetMasterTickMS() - start < ms) {
    // Works off pending events for up to about 5 ms per round. Timers and queued slots therefore
    // run in the middle of the caller, which must not rely on everything standing still during the
    // pause.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::yieldCurrentThread();
  }
  // Taken off before the local filter object goes out of scope, which ends the blocking of input.
  qApp->removeEventFilter(&blocker);
}

// Passes the page to the output in a fixed order: adapter and multi-head mode, freeze settings,
// preset, formats, remaining options, and the screen's on or off state last. The formats are the
// only part that unloads objects, and that happens only if FormatsDiffer reports a change.
void TGlobalSettingsDLG::ApplyScreenValues() {
  TLumaGRIDManager* output = Output();
  if (!output || !form_) return;
  TForm_GlobalSettingsDLG& f = *form_;
  auto* presets = PresetManager();
  // Makes each spin edit take over text that was typed but not yet confirmed; otherwise value()
  // could still return the number from before.
  for (TSettingsSpinEdit* edit : f.findChildren<TSettingsSpinEdit*>()) edit->interpretText();
  // 1.
  output->SetBlendOutDurationDefault(f.SpinEdit_BlendOutDurationDefault->value());
  // Skipped without a selection, where the item data would be empty and would convert to adapter
  // 0.
  if (f.ComboBox_LumaGRID_BaseAdapter->currentIndex() >= 0)
    output->SetDirect3DDeviceIndex(int32_t(f.ComboBox_LumaGRID_BaseAdapter->currentData().toLongLong()));
  output->SetUseMultihead(f.CheckBox_MultiheadMode->isChecked());
  // 2. Through the preset manager: the render thread draws from the current preset.
  if (presets) presets->ClearCurrentPresetMarks();
  // 3.
  output->SetGlobalFreezeScreenEnabled(f.CheckBox_GlobalFreezeScreen_Enabled->isChecked());
  output->SetGlobalFreezeScreenEnabledForMouseMove(f.CheckBox_GlobalFreezeScreen_EnabledForMouseMoving->isChecked());
  output->SetGlobalFreezeScreenTimeOut(f.SpinEdit_GlobalFreezeScreen_StandTime->value());
  output->SetGlobalFreezeScreenFadeDuration(f.SpinEdit_GlobalFreezeScreen_FadeTime->value());
  output->SetGlobalFreezeScreenMode(f.ComboBox_GlobalFreezeScreen_Mode->currentIndex());
  // 4.
  f.BindMultiheadFrames(false);
  // 5. A copy of the working preset, also for the server's preview: the manager copies it
  // under the device lock.
  if (presets && workingPreset_) {
    presets->SelectPreset(workingPreset_.get());
    // Writes to disk only when the dialog closes with OK, the preset was changed and the output is
    // not a server preview. An Apply with the dialog left open activates the preset without saving
    // it.
    if (!output->IsServerPreview() && closingWithOK_ && presetChanged_) presets->SaveCurrentPreset(false, true, true);
  }
  // 6.
  bool reinitialize = false;
  // Evaluated before any format or V-sync setter runs, because it compares with the output's
  // present values and would find no difference afterwards.
  if (FormatsDiffer()) {
    // Objects are unloaded before the formats change, since their textures were made for the old
    // ones; step 8 loads them again.
    output->UnloadAllObjects();
    // Gives the unloading time to take effect while the output goes on drawing, and keeps the
    // operator from changing anything meanwhile.
    PauseOnMasterTick(kFormatChangePauseMs);
    output->SetFullscreenModeFormat(Working.FullscreenFormat);
    output->SetZBufferFormat(Working.DepthStencilFormat);
    output->SetMultisampling(Working.MultisamplingType, Working.MultisamplingQuality);
    // In the order of the setters: ARGB, RGB, the compressed two, bump, bump with luminance.
    for (int32_t i : {1, 0, 5, 4, 2, 3}) output->SetTextureFormat(i, Working.TextureFormats[size_t(i)]);
    output->SetTextureFormat(GSkRenderTargetFormat, Working.RenderTargetFormat);
    // V-sync is part of FormatsDiffer, so a changed box leads into this branch and needs no setter
    // in step 7.
    output->SetVSync(f.CheckBox_EnableVSync->isChecked());
    // Remembers the change for step 8, so that the re-initialization happens once, after the
    // options below have been set as well.
    reinitialize = true;
  }
  // 7.
  output->SetAutoSelectAdapterInWindowedMode(f.CheckBox_lumaGRID_Autoselect_Adapter_in_WindowedMode->isChecked());
  output->SetChangeFullscreenRefreshRate(f.CheckBox_lumaGRID_SetRefreshRate->isChecked());
  output->SetFullscreenModeRefreshRate(f.SpinEdit_lumaGRID_Fullscreen_RefreshRate->value());
  output->SetHideMouseInFullscreen(f.CheckBox_HideMouseInFullscreen->isChecked());
  output->SetDisplayPlayStatus(f.CheckBox_lumaGRID_Display_PlayStatus->isChecked());
  output->SetShowMultiheadBordersInWindowedMode(f.CheckBox_ShowMultiheadBorders->isChecked());
  // Inverted again: a checked "show" box clears the manager's hide flag.
  if (RemoteCommandsManager) RemoteCommandsManager->SetHideIDString(!f.CheckBox_ShowIDString->isChecked());
  output->SetDoDrawBackBufferRectUntilTime(f.CheckBox_DoDrawBackBufferRect_UntilTime->isChecked());
  output->SetUseDirect3DEx(f.CheckBox_lumaGRID_UseDirect3DEx_Vista->isChecked());
  output->SetClipOutputToDevice(f.CheckBox_lumaGRID_ClipOutput->isChecked());
  output->SetTripleBuffering(f.CheckBox_lumaGRID_Triplebuffering->isChecked());
  output->SetDisableDriverManagementEx(f.CheckBox_lumaGRID_Disable_DriverManagement_Ex->isChecked());
  output->SetBigBackbuffer(f.CheckBox_lumaGRID_BigBackbuffer->isChecked());
  output->SetStretchOutputToScreen(f.CheckBox_Screen_StretchOutputToScreen->isChecked());
  output->SetKeepAspectRatioInWindowMode(f.CheckBox_KeepAspectRatioInWindowMode->isChecked());
  output->SetRenderSleepTimeAlways(f.SpinEdit_LumaGRID_RenderSleepTime_Always->value());
  output->SetRenderSleepTimeMaxWFG(f.SpinEdit_LumaGRID_RenderSleepTime_MaxWFG->value());
  // The frame limit has no control on this page; each Apply switches it off and sets its value to
  // 30.
  output->SetRenderFPSLimitEnabled(false);
  output->SetRenderFPSLimit(30);
  output->SetSyncToRasterStatus(f.CheckBox_WaitForNextFrame->isChecked());
  output->SetSyncToRasterStatusOffset(f.SpinEdit_WaitForNextFrameOffset->value());
  output->SetForceSoftwareVertexProcessing(f.CheckBox_lumaGRID_ForceSoftwareVertexProcessing->isChecked());
  output->SetUseTextureCaching(f.CheckBox_lumaGRID_UseTextureCaching->isChecked());
  output->SetUseMultithreading(f.CheckBox_lumaGRID_Multithreading->isChecked());
  output->SetRenderPriority(f.ComboBox_LumaGRID_RenderPriority->currentIndex());
  output->SetObjectLoaderPriority(f.ComboBox_LumaGRID_ObjectLoaderPriority->currentIndex());
  if (SetMaximizeToDesktop) SetMaximizeToDesktop(f.CheckBox_Screen_FullDesktop->isChecked());
  // 8.
  if (reinitialize && f.CheckBox_LumaGRID_Enabled->isChecked()) {
    output->SetScreenEnabled(true);
    output->ReInitialize();
    output->ReloadAllObjects();
  } else {
    output->SetScreenEnabled(f.CheckBox_LumaGRID_Enabled->isChecked());
  }
}

// ---------------------------------------------------------------------------------------
// Multi-head presets

void TForm_GlobalSettingsDLG::FillPresetSelector(bool clearSelection) {
  // Refills the preset list and loads the working preset from the renderer's current one, so edits
  // not yet passed to the manager are lost. The working preset must already exist.
  auto* presets = TGlobalSettingsDLG::PresetManager();
  if (!Launcher || !presets) return;
  {
    // Limited to this block, so that the refill is silent while the selection afterwards works
    // normally.
    const QSignalBlocker block(ComboBox_Multihead_PresetSelector);
    ComboBox_Multihead_PresetSelector->clear();
    // Called before the list is read, so that the default presets appear in it.
    presets->CreateDefaultPresets();
    // A copy of the renderer's current preset, with its name (the copy takes both locks).
    Launcher->workingPreset_->Assign(&presets->CurrentPreset(), true, false);
    // Stores the manager's index with each entry, because a null preset is skipped and rows can
    // then differ from indices: with preset 1 missing, row 1 holds index 2.
    for (int32_t i = 0; i < presets->GetPresetCount(); ++i)
      if (auto* preset = presets->GetPreset(i))
        ComboBox_Multihead_PresetSelector->addItem(QString::fromStdString(preset->GetName()), i);
  }
  // With true, the null sender leads to the branch that copies the current preset and selects its
  // name. With false, the selected row counts as a choice by the user and is applied.
  if (clearSelection) {
    ComboBox_Multihead_PresetSelector->setCurrentIndex(-1);
    ComboBox_Multihead_PresetSelectorSelect(nullptr);
  } else {
    ComboBox_Multihead_PresetSelectorSelect(ComboBox_Multihead_PresetSelector);
  }
}

// Selects the first entry with the given name, ignoring case, without treating it as a choice. A
// name that is not listed leaves the list without a selection.
void TForm_GlobalSettingsDLG::SelectPresetByName(const std::string& name) {
  // While this is set the selection handler returns at once, so a call arriving during the change
  // cannot apply a preset.
  selectingPresetByName_ = true;
  const QSignalBlocker block(ComboBox_Multihead_PresetSelector);
  int found = -1;
  for (int i = 0; i < ComboBox_Multihead_PresetSelector->count() && found < 0; ++i)
    if (ComboBox_Multihead_PresetSelector->itemText(i).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
      found = i;
  ComboBox_Multihead_PresetSelector->setCurrentIndex(found);
  selectingPresetByName_ = false;
}

// Does two jobs, depending on the sender. With a sender and a valid entry it loads that preset and
// applies it; otherwise it returns to the renderer's current preset and lets the list follow. The
// second path neither saves nor applies anything.
void TForm_GlobalSettingsDLG::ComboBox_Multihead_PresetSelectorSelect(QObject* sender) {
  auto* presets = TGlobalSettingsDLG::PresetManager();
  if (selectingPresetByName_ || !Launcher || !presets || !Launcher->workingPreset_) return;
  TKEL_MultiAdapterPresentationConfiguration_Preset& working = *Launcher->workingPreset_;
  const int index = ComboBox_Multihead_PresetSelector->currentIndex();
  // Goes through the item data, as the row need not equal the manager's index. No selection gives
  // null and leads to the second path.
  auto* chosen = index >= 0 ? presets->GetPreset(int32_t(ComboBox_Multihead_PresetSelector->itemData(index).toInt()))
                            : nullptr;
  if (sender && chosen) {
    working.Locked = false;
    working.ServerClientPreview = false;
    // Pending edits are written to the old preset's file first, because the Assign below
    // overwrites the working copy. Clearing the flag keeps them from being counted as edits of the
    // new preset.
    if (Launcher->presetChanged_) {
      working.SaveToFile();
      Launcher->presetChanged_ = false;
    }
    working.Assign(chosen, true, false);
    // Activates the new copy and rebinds the frames before Apply runs, so that Apply works with
    // the chosen preset.
    MultiheadPresetChanged(sender);
    Launcher->Apply();
  } else {
    // Takes the name over too, which the next line needs to find the matching entry.
    working.Assign(&presets->CurrentPreset(), true, false);
    SelectPresetByName(working.GetName());
    BindMultiheadFrames(false);
  }
}

// Runs after an edit in a frame and after a choice in the list. It records whether the preset was
// changed, recalculates the working copy and gives it to the manager, so edits show on the output
// without Apply; saving is a separate step.
void TForm_GlobalSettingsDLG::MultiheadPresetChanged(QObject* sender) {
  auto* presets = TGlobalSettingsDLG::PresetManager();
  if (!Launcher || !presets || !Launcher->workingPreset_) return;
  TKEL_MultiAdapterPresentationConfiguration_Preset& working = *Launcher->workingPreset_;
  // The frames' flags must be read before BindMultiheadFrames at the end clears them. Without
  // frames, any sender other than the list counts as an edit.
  if (Frame_Multihead_MainConfigurator_Editor && Frame_Multihead_HeadList_Editor)
    Launcher->presetChanged_ =
        Frame_Multihead_MainConfigurator_Editor->IsChanged() || Frame_Multihead_HeadList_Editor->IsAnyHeadChanged();
  else if (sender != ComboBox_Multihead_PresetSelector)
    Launcher->presetChanged_ = true;
  working.Locked = false;
  working.ServerClientPreview = false;
  // Comes before SelectPreset, since the manager copies the preset and would otherwise take over
  // values from before the edit.
  working.Recalculate();
  // The manager copies it under the device lock; it tells the renderer of the change.
  presets->SelectPreset(&working);
  TLumaGRIDManager* output = TGlobalSettingsDLG::Output();
  // In server preview the frames are not bound again, so their changed flags stay as they are.
  if (output && output->IsServerPreview()) return;
  // The argument is true for a null sender or the preset list, where the frames must show other
  // contents. It is false when a frame itself reported the edit, which avoids a forced redisplay
  // under the user's hands.
  BindMultiheadFrames(!(sender && sender != ComboBox_Multihead_PresetSelector));
}

// Connects the frames with the working preset, shows it where needed and clears their changed
// flags. Without frames it writes the preset's name and one line per head into the label.
void TForm_GlobalSettingsDLG::BindMultiheadFrames(bool force) {
  if (!Launcher || !Launcher->workingPreset_) return;
  // The frames receive the address of this member, not the preset itself, so it is refreshed here
  // in case the working preset was created anew. The launcher has to outlive what the frames do
  // with it.
  Launcher->workingPresetRef_ = Launcher->workingPreset_.get();
  if (Frame_Multihead_MainConfigurator_Editor && Frame_Multihead_HeadList_Editor) {
    const auto changed = [this](QWidget* sender) { MultiheadPresetChanged(sender); };
    Frame_Multihead_MainConfigurator_Editor->SetOnChange(changed);
    Frame_Multihead_HeadList_Editor->SetOnChange(changed);
    // Shows the preset again when forced or when the settings frame was changed; the head list is
    // then refreshed along with it, since both display the same preset.
    if (force || Frame_Multihead_MainConfigurator_Editor->IsChanged()) {
      Frame_Multihead_MainConfigurator_Editor->ShowPreset(&Launcher->workingPresetRef_);
      Frame_Multihead_HeadList_Editor->ShowPreset(&Launcher->workingPresetRef_);
    }
    // Cleared after showing, so that the frames' flags from here on stand for new edits only.
    Frame_Multihead_MainConfigurator_Editor->SetChanged(false);
    Frame_Multihead_HeadList_Editor->ClearHeadsChanged();
    return;
  }
  const TKEL_MultiAdapterPresentationConfiguration_Preset& working = *Launcher->workingPreset_;
  QString text = QString::fromStdString(working.GetName()) + "\n";
  for (int32_t h = 0; h < working.AdaptersCount(); ++h)
    text += QString::fromStdString(working.GetHeadDescription(h)) + "\n";
  Label_MultiheadPreset->setText(text);
}

// Passes the idle tick on to the frames after the base class has had it. A hidden dialog skips
// them, and either frame may be missing.
void TForm_GlobalSettingsDLG::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TForm_StandardDLG::IdleUpdate(sender, nowMs);
  if (!isVisible()) return;
  if (Frame_Multihead_MainConfigurator_Editor) Frame_Multihead_MainConfigurator_Editor->PeriodicUpdate(nowMs);
  if (Frame_Multihead_HeadList_Editor) Frame_Multihead_HeadList_Editor->PeriodicUpdate(nowMs);
}

// Saves the working preset to its file, lets the manager save its current preset, then refills the
// list. The refill copies the manager's current preset back into the working one.
void TForm_GlobalSettingsDLG::Button_MultiheadPreset_SaveClick() {
  auto* presets = TGlobalSettingsDLG::PresetManager();
  if (!Launcher || !presets || !Launcher->workingPreset_) return;
  // Taking the focus away lets an edit field finish its input, so a value still being typed gets
  // into the preset before it is saved.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  TKEL_MultiAdapterPresentationConfiguration_Preset& working = *Launcher->workingPreset_;
  // Both flags are cleared before saving, so they do not end up set in the file.
  working.Locked = false;
  working.ServerClientPreview = false;
  working.SaveToFile();
  presets->SaveCurrentPreset(false, true, true);
  FillPresetSelector(true);
}

// Saves the working preset under a new name taken from the chosen file and makes it the current
// one. Cancelling changes nothing, and a failed save restores the old name.
void TForm_GlobalSettingsDLG::Button_MultiheadPreset_SaveAsClick() {
  auto* presets = TGlobalSettingsDLG::PresetManager();
  if (!Launcher || !presets || !Launcher->workingPreset_) return;
  TKEL_MultiAdapterPresentationConfiguration_Preset& working = *Launcher->workingPreset_;
  // The present file name is the suggestion in the dialog and is replaced by the user's choice.
  std::string fileName = working.GetFileName().string();
  bool chosen = false;
  // A callback, when set, takes the place of the dialog. It gets the file name by reference, can
  // change it, and returns whether the user confirmed.
  if (Launcher->ExecuteSaveDialog) {
    chosen = Launcher->ExecuteSaveDialog(fileName);
  } else {
    const TFileTypeDescr& type = MultiHeadPresetFileType;
    TKELSaveDialog dialog(this);
    dialog.setNameFilter(QString::fromStdString(type.Description + " (*" + type.Extension + ")"));
    // Qt expects the suffix without its dot, so the first character is cut off; the extension must
    // therefore not be empty.
    dialog.setDefaultSuffix(QString::fromStdString(type.Extension.substr(1)));
    dialog.SetFileName(fileName);
    chosen = dialog.Execute();
    fileName = dialog.GetFileName();
  }
  if (!chosen) return;
  // Kept for the way back, because the name is changed before it is known whether saving works.
  const std::string oldName = working.Name;
  // The name is the file's without its extension (which holds a space in older names).
  std::string name = std::filesystem::path(fileName).filename().string();
  // Cuts off exactly the known extension when something is left in front of it. Any other ending
  // goes to stem(), which removes the part after the last dot: "wall.txt" becomes "wall".
  if (name.size() > std::strlen(kMultiHeadPresetExt) && name.ends_with(kMultiHeadPresetExt))
    name.resize(name.size() - std::strlen(kMultiHeadPresetExt));
  else
    name = std::filesystem::path(fileName).stem().string();
  working.SetName(name);
  // The preset is saved under its new name; an empty name is not saved at all. In both failing
  // cases the old name returns and the manager has not been touched yet.
  if (name.empty() || !working.SaveToFile()) {
    working.SetName(oldName);
    return;
  }
  // Must happen before the refill, which copies the manager's current preset into the working one
  // and would otherwise bring the old preset back.
  presets->SelectPreset(&working);
  FillPresetSelector(true);
  BindMultiheadFrames(true);
}

void TForm_GlobalSettingsDLG::Button_MultiheadPreset_DeleteClick() {
  auto* presets = TGlobalSettingsDLG::PresetManager();
  if (!Launcher || !presets || !Launcher->workingPreset_) return;
  // Copied before deleting, because the refill assigns another preset to the working copy and its
  // name would no longer be the deleted one.
  const std::string name = Launcher->workingPreset_->GetName();
  presets->DeletePreset(name);
  // Lists the remaining presets. If the current preset's name is no longer among them, the list
  // stays without a selection.
  FillPresetSelector(true);
  int32_t index = -1;
  // Finding the name again means that a preset of this name still exists, for example one of the
  // defaults, which the refill creates. The pages then keep showing it.
  if (presets->FindPreset(name, index)) return;
  // The deleted preset is no longer one to edit: no preset is selected, so the pages show
  // none until one is chosen (the output keeps what it shows).
  if (Frame_Multihead_MainConfigurator_Editor && Frame_Multihead_HeadList_Editor) {
    // A null preset empties the frames, which until now show the copy bound before the deletion.
    Frame_Multihead_MainConfigurator_Editor->ShowPreset(nullptr);
    Frame_Multihead_HeadList_Editor->ShowPreset(nullptr);
  } else if (Label_MultiheadPreset) {
    Label_MultiheadPreset->clear();
  }
}
