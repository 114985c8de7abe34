/*
 * Builds the project settings dialog in code, fills it from the settings records and writes it
 * back on OK. Execute runs the sequence: pause a playing show, close the serial ports, fetch the
 * settings, build the form, LoadValues, show it, then StoreValues or Button_CancelClick, and last
 * put ports and transport back. Edits mostly wait in the widgets and in a few working copies until
 * StoreValues. The aspect ratio and view scaling controls act on the renderer at once through
 * Screen(), so a cancelled dialog has to undo them. The Loaded flag keeps those handlers quiet
 * while the fields are being filled.
 */
#include "editor/ProjektSettings_DLG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "devices/RS232_Manager.h"
#include "devices/ZLnk_Manager.h"
#include "editor/Export_CopyProject.h"
#include "editor/MehrSpur_Component.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/KELIniFile.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "foundation/VolumeText.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CopyProject_Files.h"
#include "project/CustomCommand.h"
#include "project/OutputManagerInterfaces.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ReservedResources.h"
#include "renderer/KEL_Renderer_Types.h"
#include "editor/DialogTransparencyControlSlider_Frame.h"
#include "editor/OutputSettingsFrames.h"

// Null until InitUnit_ProjektSettings_DLG has run, again after FinalizeUnit_ProjektSettings_DLG,
// and for good in an instance that is not the first, so users must test it.
TProjektSettingsDialog* ProjektSettingsDialog = nullptr;

namespace {

// The position is the button id in RadioGroup_SampleRatePresets. The loops that build and match
// the buttons count to 5, so they have to change together with this list.
constexpr int32_t kSampleRatePresets[] = {48000, 44100, 32000, 22050, 11025};
// Pairs of minimum and maximum playback rate. The combo box is filled in this order and its index
// is used to read the pair back.
constexpr std::array<std::pair<double, double>, 7> kClockSpeedPresets = {
    {{0.0, 2.0}, {-0.5, 2.0}, {-1.0, 2.0}, {-2.0, 2.0}, {-5.0, 5.0}, {-10.0, 10.0}, {-20.0, 20.0}}};
constexpr const char* kCaption = "Project settings";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The default is put into the variable first, so it is what the caller gets when ReadRecordValue
// leaves the variable alone.
int64_t RecordInt(const TManagerSettingsRecord& r, const std::string& key, int64_t def) {
  int64_t v = def;
  ReadRecordValue(r, key, v);
  return v;
}

// Shared by the preset list, the loaded values and the chosen preset, so a rate reads the same in
// the list and in the edits.
std::string RateText(double rate) { return FormatFloatFixed(true, 3, false, float(rate)); }

// A text that is a number, else the fallback.
double NumberOr(const QString& text, double fallback) {
  // QString reads numbers with a decimal point whatever the system locale: " 1.5 " gives 1.5,
  // while "1,5" or an empty text gives the fallback.
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : fallback;
}

// A whole number and nothing else.
bool WholeNumber(const QString& text, int64_t& value) {
  // "44100" passes, "44100.0" and "44100 Hz" do not. On failure toLongLong returns 0 and value is
  // overwritten with it, so callers must look at the result before they use value.
  bool ok = false;
  value = text.trimmed().toLongLong(&ok);
  return ok;
}

// The image-size edits step in whole texture fields.
class TTextureSizeSpinEdit : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  // Moves the value by one step in place. While it is unset the box steps like a plain QSpinBox.
  std::function<void(bool up, int32_t& value)> Align;
  // Steps are taken one by one because each alignment starts from the value the previous one left:
  // a call with -3 runs Align three times downwards. setValue then holds the result inside the
  // range of the box.
  void stepBy(int steps) override {
    if (!Align) return QSpinBox::stepBy(steps);
    int32_t v = value();
    for (int i = 0; i < std::abs(steps); ++i) Align(steps > 0, v);
    setValue(v);
  }
};

// QSpinBox clamps setValue to this range, so the limits passed here also bound what a loaded
// record can show and what is stored from the box later.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int step = 1) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(min, max);
  spin->setSingleStep(step);
  return spin;
}

// Returns the widget with its own type, so a widget can be created, named and assigned to its
// member in one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// 17 significant digits are enough to read the same double back: 0.1 is written as
// 0.10000000000000001. The longest such text fits the 40 characters.
std::string DoubleText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// A missing key or a text that does not begin with a number gives the default. Trailing text is
// ignored, so "1.5x" reads as 1.5; end stays at the start of the text when nothing was converted.
double RecordDouble(const TManagerSettingsRecord& r, const std::string& key, double def) {
  auto it = r.find(key);
  if (it == r.end()) return def;
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  return end == it->second.c_str() ? def : v;
}

// Seven decimals, two leading zeros.
QString RatioText(double ratio) {
  // The width of 10 counts the point and the decimals: 4/3 becomes 01.3333333, 16/9 becomes
  // 01.7777778, and 12.5 becomes 12.5000000 without padding.
  return QString::asprintf("%010.7f", ratio);
}

// Passes the calls on to the renderer in GRenderer, if there is one. The pointer is loaded once
// per call, so the test and the use see the same object. Without a renderer the setters do nothing
// and the two getters return the caller's fallback.
class TProgramRendererScreen : public IProjectSettingsScreen {
 public:
  void SetExpandView(bool on) override {
    if (auto* r = GRenderer.load()) r->SetExpandView(on);
  }
  void SetAutoCalcAspectRatio(bool on) override {
    if (auto* r = GRenderer.load()) r->SetAutoCalcAspectRatio(on);
  }
  void SetAspectRatioScreen(double ratio) override {
    if (auto* r = GRenderer.load()) r->SetAspectRatioScreen(ratio);
  }
  void SetAspectRatioProject(double ratio) override {
    if (auto* r = GRenderer.load()) r->SetAspectRatioProject(ratio);
  }
  double AspectRatioScreen(double fallback) override {
    auto* r = GRenderer.load();
    return r ? r->GetAspectRatioScreen() : fallback;
  }
  double AspectRatioProject(double fallback) override {
    auto* r = GRenderer.load();
    return r ? r->GetAspectRatioProject() : fallback;
  }
  void ReinitializeIfRunning() override {
    // A renderer that is not yet initialised or not ready is left as it is; this must not be what
    // starts it.
    if (auto* r = GRenderer.load(); r && r->IsInitialized() && r->IsReady()) r->Renderer_Initialize();
  }
  void ForceReInit(const std::string& reason) override {
    if (auto* r = GRenderer.load()) r->ForceReInit(reason);
  }
};

TProgramRendererScreen gProgramScreen;
// A replacement for gProgramScreen, not owned here; null means the program's renderer is used.
IProjectSettingsScreen* gScreen = nullptr;
// The target is chosen again at every call, so a replacement takes effect with the next call, also
// while a form exists.
IProjectSettingsScreen& Screen() { return gScreen ? *gScreen : gProgramScreen; }

// The position in this list is stored in the record as Video_Multibuffer_FrameBlendingTechnique.
// Reordering the names would change the meaning of saved projects.
constexpr const char* kTechniques[] = {"Linear blending", "Linear, synced to Screen-FPS", "Linear, full frame once",
                                       "Sinus blending",  "Sinus, synced to Screen-FPS", "Sinus, full frame once",
                                       "No blending"};

// Null without an engine, and possibly with one, so both uses in StoreValues test the result.
IWaveMixer* Mixer() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->WaveMixer() : nullptr;
}

}  // namespace

// Hands back the previous target so that a caller can restore it. The object must outlive its
// installation; nullptr returns to the program's renderer.
IProjectSettingsScreen* SetProjectSettingsScreen(IProjectSettingsScreen* screen) {
  IProjectSettingsScreen* previous = gScreen;
  gScreen = screen;
  return previous;
}


// ---- TForm_ProjektSettingsDialog ----

std::string TForm_ProjektSettingsDialog::PortLine(int32_t number) {
  // A manager of its own tests the port, with error display switched off, because LoadValues calls
  // this for a whole row of port numbers, many of which may not exist on the machine.
  TRS232Manager probe;
  probe.ShowErrors = false;
  probe.SetCOMNumber(number);
  std::string line = probe.GetPortName();
  // Number 0 is listed by its name without an attempt to open it. Higher numbers are opened for a
  // moment and closed again, and the mark is added when the opening worked.
  if (number > 0) {
    probe.SetOpen(true);
    if (probe.IsOpen()) line += "  --> OK";
    probe.SetOpen(false);
  }
  return line;
}

// Block 1 gives "Block B: (B0 .. B15 .. B31)  -  (Device 16 .. 31)": the letter is 'A' plus the
// block, and the devices run from 16 * 1 to 16 * 1 + 15.
std::string TForm_ProjektSettingsDialog::BlockLine(int32_t block) {
  const std::string letter(1, char('A' + block));
  return "Block " + letter + ": (" + letter + "0 .. " + letter + "15 .. " + letter + "31)" + "  -  (Device " +
         std::to_string(16 * block) + " .. " + std::to_string(16 * block + 15) + ")";
}

// Only creates and connects the widgets. No value is read from the settings here, so a form is not
// usable until LoadValues has filled it.
TForm_ProjektSettingsDialog::TForm_ProjektSettingsDialog(TProjektSettingsClass* settings, QWidget* parent)
    : TFormMOXDialog(parent), Settings(settings) {
  setObjectName("Form_ProjektSettingsDialog");
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);
  Panel_ProjectName = Named(new QLabel(this), "Panel_ProjectName");
  layout->addWidget(Panel_ProjectName);
  PageControl_ProjectSettings = Named(new QTabWidget(this), "PageControl_ProjectSettings");
  layout->addWidget(PageControl_ProjectSettings, 1);
  // Creates an empty page with an object name and a caption. The captions of the main pages also
  // serve as a search key, since Execute selects a page whose caption contains the text it was
  // given.
  const auto page = [](QTabWidget* tabs, const char* name, const char* caption) {
    auto* w = new QWidget(tabs);
    w->setObjectName(name);
    tabs->addTab(w, caption);
    return w;
  };
  QWidget* screen = page(PageControl_ProjectSettings, "TabSheet_lumaGRIDSettings", "Screen");
  PageControl_Screen = Named(new QTabWidget(screen), "PageControl_Screen");
  (new QVBoxLayout(screen))->addWidget(PageControl_Screen);
  QWidget* ratio = page(PageControl_Screen, "TabSheet_Screen_AspectRatio", "Aspect ratio");
  QWidget* video = page(PageControl_Screen, "TabSheet_Screen_Video", "Video");
  QWidget* enhanced = page(PageControl_Screen, "TabSheet_Screen_EnhancedRendering", "Enhanced rendering");
  BuildScreenPages(ratio, video, enhanced, page(PageControl_Screen, "TabSheet_Screen_ReservedResources", "Reserved resources"));
  BuildClockPage(page(PageControl_ProjectSettings, "TabSheet_MainSettings", "Clock"));
  // Must stay the third main page: Button_OKClick turns to index 2 when the samplerate is bad. The
  // page indexes kept in the ini file are positions as well, so moving pages changes what they
  // point to.
  BuildSoundPage(page(PageControl_ProjectSettings, "TabSheet_WaveSettings", "Sound"));
  QWidget* zlnk = page(PageControl_ProjectSettings, "TabSheet_ZLNKSettings", "Z-LNK");
  BuildBusPages(zlnk, page(PageControl_ProjectSettings, "TabSheet_DMXSettings", "DMX"));
  QWidget* defaults = page(PageControl_ProjectSettings, "TabSheet_Defaults", "Defaults");
  PageControl_Defaults = Named(new QTabWidget(defaults), "PageControl_Defaults");
  (new QVBoxLayout(defaults))->addWidget(PageControl_Defaults);
  QWidget* soundDefaults = page(PageControl_Defaults, "TabSheet_Defaults_Sound", "Sound");
  QWidget* lumaDefaults = page(PageControl_Defaults, "TabSheet_Defaults_lumaGRID", "lumaGRID");
  BuildDefaultsPages(soundDefaults, lumaDefaults);
  BuildImageDefaults(lumaDefaults);
  QWidget* info = page(PageControl_ProjectSettings, "TabSheet_Information", "Information");
  PageControl_Information = Named(new QTabWidget(info), "PageControl_Information");
  (new QVBoxLayout(info))->addWidget(PageControl_Information);
  QWidget* files = page(PageControl_Information, "TabSheet_Information_Files", "Files");
  BuildInformationPages(files, page(PageControl_Information, "TabSheet_Information_Commands", "Commands"));

  auto* buttons = new QHBoxLayout;
  Frame_TransparencyControl = new TFrame_TransparencyControl(this);
  buttons->addWidget(Frame_TransparencyControl);
  buttons->addStretch(1);
  Button_OK = Named(new QPushButton("OK", this), "Button_OK");
  Button_Cancel = Named(new QPushButton("Cancel", this), "Button_Cancel");
  Button_OK->setDefault(true);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  layout->addLayout(buttons);
  // OK goes through a check that can keep the dialog open.
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  // Only ends the dialog. Execute then calls Button_CancelClick for every result other than OK,
  // which also covers Escape and the window's close button.
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { reject(); });
  Frame_TransparencyControl->AttachDialog(this);
  resize(640, 520);
}

// The controls of the ratio page reach the renderer while the dialog is open, as soon as Loaded is
// set. Those of the video, enhanced and reserved pages wait for StoreScreenValues.
void TForm_ProjektSettingsDialog::BuildScreenPages(QWidget* ratio, QWidget* video, QWidget* enhanced,
                                                   QWidget* reserved) {
  auto* form = new QFormLayout(ratio);
  MouseUpDownEdit_AspectRatio_Screen = Named(new QLineEdit(ratio), "MouseUpDownEdit_AspectRatio_Screen");
  ComboBox_SetAspectRatio_Screen = Named(new QComboBox(ratio), "ComboBox_SetAspectRatio_Screen");
  MouseUpDownEdit_AspectRatio_Project = Named(new QLineEdit(ratio), "MouseUpDownEdit_AspectRatio_Project");
  ComboBox_SetAspectRatio_Project = Named(new QComboBox(ratio), "ComboBox_SetAspectRatio_Project");
  // Both lists get the presets in array order, so the handlers below can use the combo index as
  // the index into AspectRatioPresets.
  for (const TKEL_AspectRatioPreset& preset : AspectRatioPresets) {
    ComboBox_SetAspectRatio_Screen->addItem(preset.Name);
    ComboBox_SetAspectRatio_Project->addItem(preset.Name);
  }
  CheckBox_AspectRatioAutoCalc = Named(new QCheckBox("Variable ( = Screen window width / height)", ratio),
                                       "CheckBox_AspectRatioAutoCalc");
  CheckBox_Screen_TouchFromInside = Named(new QCheckBox("Touch from inside", ratio), "CheckBox_Screen_TouchFromInside");
  CheckBox_Screen_TouchFromOutside =
      Named(new QCheckBox("Touch from outside", ratio), "CheckBox_Screen_TouchFromOutside");
  form->addRow("Screen aspect ratio: Fixed", MouseUpDownEdit_AspectRatio_Screen);
  form->addRow("Presets:", ComboBox_SetAspectRatio_Screen);
  form->addRow(CheckBox_AspectRatioAutoCalc);
  form->addRow("View scaling", CheckBox_Screen_TouchFromInside);
  form->addRow("", CheckBox_Screen_TouchFromOutside);
  form->addRow("Project aspect ratio", MouseUpDownEdit_AspectRatio_Project);
  form->addRow("Presets:", ComboBox_SetAspectRatio_Project);
  // The typed screen ratio is applied when the edit loses the focus, through eventFilter. The
  // project ratio has no filter because it follows every change of its text.
  MouseUpDownEdit_AspectRatio_Screen->installEventFilter(this);
  // The activated signal comes from a choice by the user and not from setCurrentIndex. As setText
  // moves no focus, the exit method that formats and applies the ratio is called directly.
  connect(ComboBox_SetAspectRatio_Screen, &QComboBox::activated, this, [this](int i) {
    MouseUpDownEdit_AspectRatio_Screen->setText(RatioText(AspectRatioPresets[size_t(i)].Ratio));
    MouseUpDownEdit_AspectRatio_ScreenExit();
  });
  // No further call is needed here: setText raises textChanged, and the handler below passes the
  // ratio to the renderer.
  connect(ComboBox_SetAspectRatio_Project, &QComboBox::activated, this, [this](int i) {
    MouseUpDownEdit_AspectRatio_Project->setText(RatioText(AspectRatioPresets[size_t(i)].Ratio));
  });
  // Also raised by setText in LoadScreenValues, hence the test of Loaded. While the text is not a
  // number, as with "1.7x", the renderer is sent its own current ratio again, or the stored one if
  // no renderer exists.
  connect(MouseUpDownEdit_AspectRatio_Project, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!Loaded) return;
    const double current = RecordDouble(Settings->LumaGRIDSettings.GlobalDeviceSettings, "AspectRatio_Project", 4.0 / 3.0);
    Screen().SetAspectRatioProject(NumberOr(text, Screen().AspectRatioProject(current)));
  });
  // The toggled signal also comes from setChecked, so loading a record with the variable ratio
  // locks the fixed ratio and its presets. The renderer is told only after loading.
  connect(CheckBox_AspectRatioAutoCalc, &QCheckBox::toggled, this, [this](bool on) {
    MouseUpDownEdit_AspectRatio_Screen->setEnabled(!on);
    ComboBox_SetAspectRatio_Screen->setEnabled(!on);
    if (Loaded) Screen().SetAutoCalcAspectRatio(on);
  });
  // The two view-scaling boxes are exclusive.
  connect(CheckBox_Screen_TouchFromInside, &QCheckBox::clicked, this, [this](bool on) {
    // The clicked signal does not come from setChecked, so the two handlers cannot set each other
    // off. Clicking a box that is already checked clears it and checks the other, which leaves
    // exactly one set.
    CheckBox_Screen_TouchFromOutside->setChecked(!on);
    if (Loaded) Screen().SetExpandView(on);
  });
  connect(CheckBox_Screen_TouchFromOutside, &QCheckBox::clicked, this, [this](bool on) {
    CheckBox_Screen_TouchFromInside->setChecked(!on);
    // This box is the opposite of the stored flag: checking it turns ExpandView off.
    if (Loaded) Screen().SetExpandView(!on);
  });

  auto* v = new QFormLayout(video);
  CheckBox_VideoFPSLimiter_Enabled = Named(new QCheckBox("FPS Limiter:", video), "CheckBox_VideoFPSLimiter_Enabled");
  SpinEdit_LumaGRID_RenderFPS_Video = Spin(video, "SpinEdit_LumaGRID_RenderFPS_Video", 0, 100);
  v->addRow(CheckBox_VideoFPSLimiter_Enabled, SpinEdit_LumaGRID_RenderFPS_Video);
  SpinEdit_LumaGRID_NumVideos_AutoSyncToVideo = Spin(video, "SpinEdit_LumaGRID_NumVideos_AutoSyncToVideo", 1, 100);
  SpinEdit_LumaGRID_RenderTime_AutoSyncToVideo = Spin(video, "SpinEdit_LumaGRID_RenderTime_AutoSyncToVideo", 0, 100);
  SpinEdit_lumaGRID_CPUUsagePercent_AutoSyncToVideo =
      Spin(video, "SpinEdit_lumaGRID_CPUUsagePercent_AutoSyncToVideo", 0, 100);
  v->addRow(new QLabel("Automatically sync. Screen to (fastest) video, if:", video));
  v->addRow("or more videos are loaded, or", SpinEdit_LumaGRID_NumVideos_AutoSyncToVideo);
  v->addRow("(ms) Rendering takes longer, or", SpinEdit_LumaGRID_RenderTime_AutoSyncToVideo);
  v->addRow("(%) CPU usage is higher", SpinEdit_lumaGRID_CPUUsagePercent_AutoSyncToVideo);
  CheckBox_WaitForNextFrame_Videos =
      Named(new QCheckBox("Synchronize videos to vertical retrace", video), "CheckBox_WaitForNextFrame_Videos");
  v->addRow(CheckBox_WaitForNextFrame_Videos);
  CheckBox_UseMultibufferEngineByDefault = Named(new QCheckBox("Use multibuffer engine (by default)", video),
                                                 "CheckBox_UseMultibufferEngineByDefault");
  v->addRow(CheckBox_UseMultibufferEngineByDefault);
  // Shown in milliseconds, while the record counts 10000 units for each.
  SpinEdit_VideoMultibufferEngine_BufferTotalLength =
      Spin(video, "SpinEdit_VideoMultibufferEngine_BufferTotalLength", 100, 100000, 100);
  SpinEdit_VideoMultibufferEngine_BufferStepOffset =
      Spin(video, "SpinEdit_VideoMultibufferEngine_BufferStepOffset", 50, 100000);
  // Not visible and not editable, yet still needed: it carries the step offset from the record or
  // a chosen preset to StoreScreenValues.
  SpinEdit_VideoMultibufferEngine_BufferStepOffset->hide();
  SpinEdit_VideoMultibufferEngine_BufferStepOffset->setEnabled(false);
  SpinEdit_Multibuffer_Minimum_RAM = Spin(video, "SpinEdit_Multibuffer_Minimum_RAM", 100, 1000, 100);
  ComboBox_VideoMultibufferEngine_Technique = Named(new QComboBox(video), "ComboBox_VideoMultibufferEngine_Technique");
  for (const char* t : kTechniques) ComboBox_VideoMultibufferEngine_Technique->addItem(t);
  v->addRow("ms Total buffersize", SpinEdit_VideoMultibufferEngine_BufferTotalLength);
  v->addRow("mb to keep free", SpinEdit_Multibuffer_Minimum_RAM);
  v->addRow("frame blending technique", ComboBox_VideoMultibufferEngine_Technique);
  ComboBox_VideoMultibufferEngine_Presets = Named(new QComboBox(video), "ComboBox_VideoMultibufferEngine_Presets");
  std::vector<std::string> presets;
  // The names are added in the order they are listed, and the handler below passes the combo index
  // back to the renderer class to get the values of that preset.
  TKEL_D3D_Renderer::ListVideoMultibufferEnginePresets(presets);
  for (const std::string& name : presets) ComboBox_VideoMultibufferEngine_Presets->addItem(Q(name));
  v->addRow("Presets:", ComboBox_VideoMultibufferEngine_Presets);
  connect(ComboBox_VideoMultibufferEngine_Presets, &QComboBox::activated, this, [this](int i) {
    int64_t total = 0, step = 0;
    TKEL_D3D_Renderer::GetVideoMultibufferEnginePreset(i, total, step);
    // The step field's range raises a step below 50 ms.
    if (SpinEdit_VideoMultibufferEngine_BufferTotalLength->value() == total &&
        SpinEdit_VideoMultibufferEngine_BufferStepOffset->value() == std::max<int64_t>(step, 50))
      return;
    SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(int(total));
    SpinEdit_VideoMultibufferEngine_BufferStepOffset->setValue(int(step));
  });

  auto* e = new QVBoxLayout(enhanced);
  CheckBox_lumaGRID_BackbufferTexture_Enable = Named(
      new QCheckBox("Draw to backbuffer-texture (allows Motion blur...)", enhanced), "CheckBox_lumaGRID_BackbufferTexture_Enable");
  CheckBox_lumaGRID_UseShaders = Named(new QCheckBox("Use shaders for rendering", enhanced), "CheckBox_lumaGRID_UseShaders");
  CheckBox_lumaGRID_CurvilinearProjection =
      Named(new QCheckBox(QString::fromUtf8("Curvilinear projection (for seamless 360\u00B0 multihead projection)"), enhanced),
            "CheckBox_lumaGRID_CurvilinearProjection");
  for (QCheckBox* c : {CheckBox_lumaGRID_BackbufferTexture_Enable, CheckBox_lumaGRID_UseShaders,
                       CheckBox_lumaGRID_CurvilinearProjection})
    e->addWidget(c);
  e->addStretch(1);
  // Null while no frame factory is installed. The page then stays empty, and LoadScreenValues and
  // StoreScreenValues skip the reserved resources.
  Frame_ReservedResources = CreateReservedResourcesFrame(reserved);
  if (Frame_ReservedResources) (new QVBoxLayout(reserved))->addWidget(Frame_ReservedResources);
}

void TForm_ProjektSettingsDialog::BuildImageDefaults(QWidget* page) {
  // Adds rows to the form layout that BuildDefaultsPages put on this page. The constructor has to
  // call that method first, otherwise the cast gives null and addRow has no layout to work on.
  auto* form = qobject_cast<QFormLayout*>(page->layout());
  CheckBox_lumaGRID_UseCompressedTextures = Named(new QCheckBox("Use compressed textures (if available)", page),
                                                  "CheckBox_lumaGRID_UseCompressedTextures");
  form->addRow(CheckBox_lumaGRID_UseCompressedTextures);
  // Runs over the addresses of the two members so that width and height get the same range and the
  // same stepping. The object names differ and are therefore set after the loop.
  for (QSpinBox** edit : {&SpinEdit_LumaGRID_MAX_ImageX, &SpinEdit_LumaGRID_MAX_ImageY}) {
    auto* spin = new TTextureSizeSpinEdit(page);
    spin->setRange(1, 65535);
    // The field size and the compression box are read at the moment of the step, so changing
    // either affects the next step. Both exist by then, although the field size list is created
    // further down.
    spin->Align = [this](bool up, int32_t& value) {
      AlignTextureSizeValue(ComboBox_lumaGRID_TextureFieldSize->currentIndex(), 0,
                            CheckBox_lumaGRID_UseCompressedTextures->isChecked(), up, 65535, value);
    };
    *edit = spin;
  }
  SpinEdit_LumaGRID_MAX_ImageX->setObjectName("SpinEdit_LumaGRID_MAX_ImageX");
  SpinEdit_LumaGRID_MAX_ImageY->setObjectName("SpinEdit_LumaGRID_MAX_ImageY");
  auto* size = new QHBoxLayout;
  size->addWidget(SpinEdit_LumaGRID_MAX_ImageX);
  size->addWidget(new QLabel("x", page));
  size->addWidget(SpinEdit_LumaGRID_MAX_ImageY);
  form->addRow("Maximum size for new images (width x height)", size);
  ComboBox_MaxImagesizePresets = Named(new QComboBox(page), "ComboBox_MaxImagesizePresets");
  ComboBox_lumaGRID_TextureFieldSize = Named(new QComboBox(page), "ComboBox_lumaGRID_TextureFieldSize");
  // The index is the exponent: entry 0 is 1, entry 8 is 256 and entry 13 is 8192. The index, not
  // the size, is what the record stores.
  for (int i = 0; i < 14; ++i) ComboBox_lumaGRID_TextureFieldSize->addItem(QString::asprintf("%3d", 1 << i));
  form->addRow("", ComboBox_MaxImagesizePresets);
  form->addRow("Texture field size:", ComboBox_lumaGRID_TextureFieldSize);
  connect(ComboBox_lumaGRID_TextureFieldSize, &QComboBox::activated, this, [this] { RebuildImageSizePresets(); });
  connect(ComboBox_MaxImagesizePresets, &QComboBox::activated, this, [this](int i) {
    if (i <= 0) return;  // "Select..."
    // "4096x4096" is split into its two numbers; a text with one number would serve for both.
    // setValue raises a number below the current minimum of the edit.
    const QStringList parts = ComboBox_MaxImagesizePresets->itemText(i).split('x');
    const int width = parts.value(0).toInt();
    SpinEdit_LumaGRID_MAX_ImageX->setValue(width);
    SpinEdit_LumaGRID_MAX_ImageY->setValue(parts.size() > 1 ? parts.value(1).toInt() : width);
  });
  CheckBox_lumaGRID_ScaleNewObjects_BIG =
      Named(new QCheckBox("Touch from outside", page), "CheckBox_lumaGRID_ScaleNewObjects_BIG");
  CheckBox_lumaGRID_ScaleNewObjects_SMALL =
      Named(new QCheckBox("Touch from inside", page), "CheckBox_lumaGRID_ScaleNewObjects_SMALL");
  form->addRow("Scaling for new objects", CheckBox_lumaGRID_ScaleNewObjects_BIG);
  form->addRow("", CheckBox_lumaGRID_ScaleNewObjects_SMALL);
  // The same exclusive pair as the view scaling boxes, but without a call to the renderer: the
  // choice waits for OK.
  connect(CheckBox_lumaGRID_ScaleNewObjects_BIG, &QCheckBox::clicked, this,
          [this](bool on) { CheckBox_lumaGRID_ScaleNewObjects_SMALL->setChecked(!on); });
  connect(CheckBox_lumaGRID_ScaleNewObjects_SMALL, &QCheckBox::clicked, this,
          [this](bool on) { CheckBox_lumaGRID_ScaleNewObjects_BIG->setChecked(!on); });
}

// Called on loading and when the user picks another field size. Selecting index 4 from code does
// not raise activated, so the method does not call itself.
void TForm_ProjektSettingsDialog::RebuildImageSizePresets() {
  // Fields below 16 are raised to 16.
  if (ComboBox_lumaGRID_TextureFieldSize->currentIndex() < 4) ComboBox_lumaGRID_TextureFieldSize->setCurrentIndex(4);
  // The size steps are the field less two pixels: index 8 stands for 256 and gives 254, the
  // smallest index 4 stands for 16 and gives 14.
  const int step = (1 << ComboBox_lumaGRID_TextureFieldSize->currentIndex()) - 2;
  ComboBox_MaxImagesizePresets->clear();
  ComboBox_MaxImagesizePresets->addItem("Select...");
  // The size held right now gets an entry of its own. It is read before the minimums below are
  // set, as these may raise it.
  ComboBox_MaxImagesizePresets->addItem(
      QString("%1x%2").arg(SpinEdit_LumaGRID_MAX_ImageX->value()).arg(SpinEdit_LumaGRID_MAX_ImageY->value()));
  ComboBox_MaxImagesizePresets->addItem("65535x65535");
  ComboBox_MaxImagesizePresets->addItem("4096x4096");
  // Whole multiples of the step below 4096. With 254 that is 254 to 4064, 16 entries; with the
  // 8190 of the largest field the loop adds none.
  for (int k = 1; k * step < 4096; ++k) ComboBox_MaxImagesizePresets->addItem(QString("%1x%1").arg(k * step));
  ComboBox_MaxImagesizePresets->setCurrentIndex(0);
  // Raises a smaller value to one step. StoreScreenValues later reads this minimum back from the
  // width edit as the lower limit for both sizes.
  SpinEdit_LumaGRID_MAX_ImageX->setMinimum(step);
  SpinEdit_LumaGRID_MAX_ImageY->setMinimum(step);
}

// A key that is missing from the record shows its default here. StoreScreenValues writes the same
// keys back, so a key added to one method belongs in the other too.
void TForm_ProjektSettingsDialog::LoadScreenValues() {
  const TManagerSettingsRecord& g = Settings->LumaGRIDSettings.GlobalDeviceSettings;
  // A copy of the record as it was on opening, from which Button_CancelClick puts the renderer
  // back.
  openedDevice_ = g;
  const auto flag = [&g](const char* key, bool def) { return RecordInt(g, key, def ? 1 : 0) != 0; };
  const auto number = [&g](const char* key, int64_t def) { return int(RecordInt(g, key, def)); };
  MouseUpDownEdit_AspectRatio_Screen->setText(RatioText(RecordDouble(g, "AspectRatio_Screen", 4.0 / 3.0)));
  MouseUpDownEdit_AspectRatio_Project->setText(RatioText(RecordDouble(g, "AspectRatio_Project", 4.0 / 3.0)));
  // Raises toggled when it checks the box, which locks the fixed ratio fields. The renderer is not
  // called, because Loaded is still false.
  CheckBox_AspectRatioAutoCalc->setChecked(flag("AutoCalcAspectRatio", false));
  // One stored flag drives both boxes, so they start out as opposites.
  const bool inside = flag("ExpandView", true);
  CheckBox_Screen_TouchFromInside->setChecked(inside);
  CheckBox_Screen_TouchFromOutside->setChecked(!inside);
  CheckBox_VideoFPSLimiter_Enabled->setChecked(flag("Video_FPSLimiter_Enabled", false));
  SpinEdit_LumaGRID_RenderFPS_Video->setValue(number("Video_FPSLimiter_FPS", 30));
  SpinEdit_LumaGRID_NumVideos_AutoSyncToVideo->setValue(number("Video_AutoSyncToVideo_NumVideos", 1));
  SpinEdit_LumaGRID_RenderTime_AutoSyncToVideo->setValue(number("Video_AutoSyncToVideo_RenderTime", 10));
  SpinEdit_lumaGRID_CPUUsagePercent_AutoSyncToVideo->setValue(number("Video_AutoSyncToVideo_CPUUsagePercent", 66));
  CheckBox_WaitForNextFrame_Videos->setChecked(flag("Video_SyncToDisplayHz", true));
  CheckBox_UseMultibufferEngineByDefault->setChecked(flag("Video_Multibuffer_EnabledByDefault", true));
  // Record units to milliseconds: the default 1000000 shows as 100. The division drops a fraction
  // of a millisecond.
  SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(
      int(RecordInt(g, "Video_Multibuffer_TotalLength", 1000000) / 10000));
  // The default of 300000 is 30 ms, which the range of this hidden field raises to 50.
  SpinEdit_VideoMultibufferEngine_BufferStepOffset->setValue(
      int(RecordInt(g, "Video_Multibuffer_PositionOffset", 300000) / 10000));
  SpinEdit_Multibuffer_Minimum_RAM->setValue(number("Video_Multibuffer_KeepRAMFreeMB", 500));
  ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(number("Video_Multibuffer_FrameBlendingTechnique", 1));
  CheckBox_lumaGRID_BackbufferTexture_Enable->setChecked(flag("BackbufferTextureEnabled", false));
  CheckBox_lumaGRID_UseShaders->setChecked(flag("UseShaders", false));
  CheckBox_lumaGRID_CurvilinearProjection->setChecked(flag("CurvilinearProjection", false));
  CheckBox_lumaGRID_UseCompressedTextures->setChecked(flag("NewImageCOMPRESSED", false));
  // Clamped to the 14 entries of the list, since an index outside it would leave nothing selected.
  // The default 8 is a field of 256.
  ComboBox_lumaGRID_TextureFieldSize->setCurrentIndex(std::clamp(number("DEF_ImageTextureSize", 8), 0, 13));
  // Both sizes are set before RebuildImageSizePresets runs, which lists them as an entry and
  // raises them to the minimum of the field size.
  SpinEdit_LumaGRID_MAX_ImageX->setValue(number("NewImageMAX_Width", 1024));
  SpinEdit_LumaGRID_MAX_ImageY->setValue(number("NewImageMAX_Height", 1024));
  RebuildImageSizePresets();
  if (Frame_ReservedResources) {
    // The list is built anew from the record and belongs to the form; the frame is given its
    // address. The record itself stays untouched until StoreScreenValues finds a change.
    ReservedResources = std::make_unique<TKELReservedTextureOrSurfaceList>();
    ReservedResources->LoadFromRecord(Settings->LumaGRIDSettings.ReservedResources);
    Frame_ReservedResources->SetList(ReservedResources.get());
  }
  const bool outside = flag("NewImageTouchFromOutside", false);
  CheckBox_lumaGRID_ScaleNewObjects_BIG->setChecked(outside);
  CheckBox_lumaGRID_ScaleNewObjects_SMALL->setChecked(!outside);
}

// Writes into the existing record, so keys without a control in this dialog keep their values.
void TForm_ProjektSettingsDialog::StoreScreenValues() {
  TManagerSettingsRecord& g = Settings->LumaGRIDSettings.GlobalDeviceSettings;
  const auto flag = [&g](const char* key, const QCheckBox* box) { g[key] = box->isChecked() ? "1" : "0"; };
  const auto number = [&g](const char* key, int64_t v) { g[key] = std::to_string(v); };
  // What is stored is the number in the text, and the text has seven decimals: a ratio of 4/3 that
  // was loaded and not touched comes back as 1.3333333. A text that is not a number stores 4/3.
  g["AspectRatio_Screen"] = DoubleText(NumberOr(MouseUpDownEdit_AspectRatio_Screen->text(), 4.0 / 3.0));
  g["AspectRatio_Project"] = DoubleText(NumberOr(MouseUpDownEdit_AspectRatio_Project->text(), 4.0 / 3.0));
  flag("AutoCalcAspectRatio", CheckBox_AspectRatioAutoCalc);
  flag("ExpandView", CheckBox_Screen_TouchFromInside);
  flag("Video_FPSLimiter_Enabled", CheckBox_VideoFPSLimiter_Enabled);
  number("Video_FPSLimiter_FPS", SpinEdit_LumaGRID_RenderFPS_Video->value());
  number("Video_AutoSyncToVideo_NumVideos", SpinEdit_LumaGRID_NumVideos_AutoSyncToVideo->value());
  number("Video_AutoSyncToVideo_RenderTime", SpinEdit_LumaGRID_RenderTime_AutoSyncToVideo->value());
  number("Video_AutoSyncToVideo_CPUUsagePercent", SpinEdit_lumaGRID_CPUUsagePercent_AutoSyncToVideo->value());
  flag("Video_SyncToDisplayHz", CheckBox_WaitForNextFrame_Videos);
  flag("Video_Multibuffer_EnabledByDefault", CheckBox_UseMultibufferEngineByDefault);
  // Milliseconds back to record units: 100 becomes 1000000.
  number("Video_Multibuffer_TotalLength", int64_t(SpinEdit_VideoMultibufferEngine_BufferTotalLength->value()) * 10000);
  number("Video_Multibuffer_PositionOffset", int64_t(SpinEdit_VideoMultibufferEngine_BufferStepOffset->value()) * 10000);
  number("Video_Multibuffer_KeepRAMFreeMB", SpinEdit_Multibuffer_Minimum_RAM->value());
  number("Video_Multibuffer_FrameBlendingTechnique", ComboBox_VideoMultibufferEngine_Technique->currentIndex());
  flag("BackbufferTextureEnabled", CheckBox_lumaGRID_BackbufferTexture_Enable);
  flag("UseShaders", CheckBox_lumaGRID_UseShaders);
  flag("CurvilinearProjection", CheckBox_lumaGRID_CurvilinearProjection);
  flag("NewImageCOMPRESSED", CheckBox_lumaGRID_UseCompressedTextures);
  number("DEF_ImageTextureSize", ComboBox_lumaGRID_TextureFieldSize->currentIndex());
  // The minimum is the step set by RebuildImageSizePresets, for example 254 for a field of 256.
  // Both edits have the same one.
  const int minimum = SpinEdit_LumaGRID_MAX_ImageX->minimum();
  number("NewImageMAX_Width", std::clamp(SpinEdit_LumaGRID_MAX_ImageX->value(), minimum, 65535));
  number("NewImageMAX_Height", std::clamp(SpinEdit_LumaGRID_MAX_ImageY->value(), minimum, 65535));
  flag("NewImageTouchFromOutside", CheckBox_lumaGRID_ScaleNewObjects_BIG);
  if (Frame_ReservedResources) {
    // The order matters: the bound list first takes the edits, then Modified is read, and
    // unbinding comes last, because Modified counts changes since the last SetList.
    Frame_ReservedResources->ApplyChanges();
    const bool changed = Frame_ReservedResources->Modified();
    Frame_ReservedResources->SetList(nullptr);
    // The project's list: applied to the renderer with the settings, saved with the project.
    if (changed && ReservedResources) {
      // An unchanged list is neither written back nor allowed to force the renderer through a new
      // initialisation.
      Settings->LumaGRIDSettings.ReservedResources = ReservedResources->ToRecord();
      Screen().ForceReInit("Update reserved resources");
    }
  }
}

// Runs when the edit loses the focus and after a preset was chosen. A text that is not a number,
// such as "16:9", is replaced by the renderer's current ratio, or by the stored one without a
// renderer. The text is then written again in the fixed format.
void TForm_ProjektSettingsDialog::MouseUpDownEdit_AspectRatio_ScreenExit() {
  const TManagerSettingsRecord& g = Settings->LumaGRIDSettings.GlobalDeviceSettings;
  const double ratio = NumberOr(MouseUpDownEdit_AspectRatio_Screen->text(),
                                Screen().AspectRatioScreen(RecordDouble(g, "AspectRatio_Screen", 4.0 / 3.0)));
  MouseUpDownEdit_AspectRatio_Screen->setText(RatioText(ratio));
  if (Loaded) Screen().SetAspectRatioScreen(ratio);
}

// Puts back the four values that the ratio page sends to the renderer at once, with the same
// defaults as LoadScreenValues. The other controls have not left the dialog at this point, so they
// need no undo.
void TForm_ProjektSettingsDialog::Button_CancelClick() {
  const TManagerSettingsRecord& g = openedDevice_;
  IProjectSettingsScreen& screen = Screen();
  screen.SetAspectRatioProject(RecordDouble(g, "AspectRatio_Project", 4.0 / 3.0));
  screen.SetAspectRatioScreen(RecordDouble(g, "AspectRatio_Screen", 4.0 / 3.0));
  screen.SetExpandView(RecordInt(g, "ExpandView", 1) != 0);
  screen.SetAutoCalcAspectRatio(RecordInt(g, "AutoCalcAspectRatio", 0) != 0);
  // Comes last, so that the renderer initialises with the restored values.
  screen.ReinitializeIfRunning();
}

void TForm_ProjektSettingsDialog::BuildClockPage(QWidget* page) {
  auto* form = new QFormLayout(page);
  RadioButton_SyncToSoundCard =
      Named(new QRadioButton("Sync to soundcard (standard / recommended)", page), "RadioButton_SyncToSoundCard");
  RadioButton_SyncToPCClock =
      Named(new QRadioButton("Sync to PC-clock (if no soundcard is installed)", page), "RadioButton_SyncToPCClock");
  form->addRow(RadioButton_SyncToSoundCard);
  form->addRow(RadioButton_SyncToPCClock);
  MouseUpDownEdit_TotalLength = Named(new QLineEdit(page), "MouseUpDownEdit_TotalLength");
  form->addRow("Length", MouseUpDownEdit_TotalLength);
  MouseUpDownEdit_Clock_Speed_Minimum = Named(new QLineEdit(page), "MouseUpDownEdit_Clock_Speed_Minimum");
  MouseUpDownEdit_Clock_Speed_Maximum = Named(new QLineEdit(page), "MouseUpDownEdit_Clock_Speed_Maximum");
  ComboBox_Clock_Speed_Presets = Named(new QComboBox(page), "ComboBox_Clock_Speed_Presets");
  ComboBox_Clock_Speed_Presets->setToolTip("Select settings from presets-list...");
  // Filled in the order of kClockSpeedPresets, whose index ComboBox_Clock_Speed_PresetsChange gets
  // back.
  for (const auto& [min, max] : kClockSpeedPresets)
    ComboBox_Clock_Speed_Presets->addItem(Q(RateText(min) + " .. " + RateText(max)));
  auto* rates = new QHBoxLayout;
  rates->addWidget(MouseUpDownEdit_Clock_Speed_Minimum);
  rates->addWidget(new QLabel("..Maximum:", page));
  rates->addWidget(MouseUpDownEdit_Clock_Speed_Maximum);
  rates->addWidget(ComboBox_Clock_Speed_Presets);
  form->addRow("playbackrate Minimum:", rates);
  connect(ComboBox_Clock_Speed_Presets, &QComboBox::activated, this,
          [this](int index) { ComboBox_Clock_Speed_PresetsChange(index); });
  // These two edits act when they lose the focus: the length is parsed and formatted, and a
  // minimum below zero may raise the mixer buffer size. The maximum needs no filter, as it is read
  // on OK.
  for (QLineEdit* edit : {MouseUpDownEdit_TotalLength, MouseUpDownEdit_Clock_Speed_Minimum}) edit->installEventFilter(this);
}

void TForm_ProjektSettingsDialog::BuildSoundPage(QWidget* page) {
  auto* form = new QFormLayout(page);
  MouseUpDownEdit_Samplerate = Named(new QLineEdit(page), "MouseUpDownEdit_Samplerate");
  MouseUpDownEdit_Samplerate->installEventFilter(this);
  auto* presets = new QGroupBox("Presets", page);
  auto* presetRow = new QHBoxLayout(presets);
  RadioGroup_SampleRatePresets = new QButtonGroup(this);
  // The button id is the index into kSampleRatePresets, which both the click handler and
  // SelectSampleRatePreset rely on.
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(QString::number(kSampleRatePresets[i]), presets);
    presetRow->addWidget(b);
    RadioGroup_SampleRatePresets->addButton(b, i);
  }
  // The idClicked signal comes from a click and not from setChecked, so SelectSampleRatePreset can
  // mark a button without changing the text. The totals are updated by hand because the edit has
  // no handler for text changes.
  connect(RadioGroup_SampleRatePresets, &QButtonGroup::idClicked, this, [this](int id) {
    MouseUpDownEdit_Samplerate->setText(QString::number(kSampleRatePresets[id]));
    AdjustAllTotalBufferDisplays();
  });
  auto* rate = new QHBoxLayout;
  rate->addWidget(MouseUpDownEdit_Samplerate);
  rate->addWidget(new QLabel("Hz", page));
  form->addRow("Samplerate", rate);
  form->addRow(presets);
  SpinEdit_NumOutputBuffers = Spin(page, "SpinEdit_NumOutputBuffers", 3, 20);
  SpinEdit_OutputBufferSize = Spin(page, "SpinEdit_OutputBufferSize", 4800, 3840000);
  // 0 means that the size in bytes counts. From 1 ms on this field decides, and
  // AdjustAllTotalBufferDisplays locks the byte field and shows the size it works out.
  SpinEdit_OutputBufferSizeMS = Spin(page, "SpinEdit_OutputBufferSizeMS", 0, 5000);
  Edit_TotalBufferSize_WaveMixer = Named(new QLineEdit(page), "Edit_TotalBufferSize_WaveMixer");
  Edit_TotalBufferSize_WaveMixer->setReadOnly(true);
  form->addRow("Mixer-buffers number:", SpinEdit_NumOutputBuffers);
  form->addRow("size (bytes):", SpinEdit_OutputBufferSize);
  form->addRow("size (ms):", SpinEdit_OutputBufferSizeMS);
  form->addRow("= total (ms):", Edit_TotalBufferSize_WaveMixer);
  // Also fires while LoadValues fills the fields one after another. LoadValues ends with a call of
  // its own, so the totals finally shown come from the complete set.
  for (QSpinBox* s : {SpinEdit_NumOutputBuffers, SpinEdit_OutputBufferSize, SpinEdit_OutputBufferSizeMS})
    connect(s, &QSpinBox::valueChanged, this, [this] { AdjustAllTotalBufferDisplays(); });

  ComboBox_WavePlayerList = Named(new QComboBox(page), "ComboBox_WavePlayerList");
  for (const char* p : {"A", "B", "C", "D"}) ComboBox_WavePlayerList->addItem(p);
  ComboBox_WaveDevices = Named(new QComboBox(page), "ComboBox_WaveDevices");
  auto* devices = new QHBoxLayout;
  devices->addWidget(ComboBox_WavePlayerList);
  devices->addWidget(ComboBox_WaveDevices, 1);
  form->addRow("Waveplayer  --> Assigned audio-device", devices);
  connect(ComboBox_WavePlayerList, &QComboBox::activated, this, [this] { ShowPlayerDevice(); });
  connect(ComboBox_WaveDevices, &QComboBox::activated, this, [this](int line) {
    const int player = std::max(0, ComboBox_WavePlayerList->currentIndex());
    PlayerDevices[size_t(player)] = line - 1;  // line 0 is "-1: unused/OFF"
  });
  ComboBox_WavePlayerForAllTracks = Named(new QComboBox(page), "ComboBox_WavePlayerForAllTracks");
  ComboBox_WavePlayerForAllTracks->addItems(
      {"- no changes -", "ALL Waveplayers (A...D)", "Waveplayer A", "Waveplayer B", "Waveplayer C", "Waveplayer D"});
  form->addRow("Assign waveplayer to all wave-tracks", ComboBox_WavePlayerForAllTracks);
  CheckBox_EnableLastBitEncoding = Named(new QCheckBox("Enable", page), "CheckBox_EnableLastBitEncoding");
  auto* memo = new QPlainTextEdit(page);
  memo->setReadOnly(true);
  memo->setPlainText(
      "Important:\nRealtime Last-Bit-Encoding ony works if the Z-LNK-manager buffersize \nis larger than the "
      "wavemixer-buffersize.");
  memo->setMaximumHeight(60);
  form->addRow("Realtime Last-Bit-Encoding (LBE)", CheckBox_EnableLastBitEncoding);
  form->addRow(memo);
  // The device information dialog is the wave editor's; without one the button stays off.
  Button_WaveDevInfo = Named(new QPushButton("Wave-device information...", page), "Button_WaveDevInfo");
  Button_WaveDevInfo->setEnabled(MehrspurEditorPeers().HasWaveDeviceInformation());
  // The line less one is the device number. With "unused/OFF" or nothing selected the result would
  // be negative, so device 0 is shown instead.
  connect(Button_WaveDevInfo, &QPushButton::clicked, this,
          [this] { MehrspurEditorPeers().ShowWaveDeviceInformation(std::max(0, ComboBox_WaveDevices->currentIndex() - 1)); });
  form->addRow(Button_WaveDevInfo);
}

// The handlers write into ZLNKSettings and DMXSettings, copies made by LoadValues. StoreValues
// hands them to the project settings, so a cancelled dialog leaves the originals as they were.
void TForm_ProjektSettingsDialog::BuildBusPages(QWidget* zlnk, QWidget* dmx) {
  auto* form = new QFormLayout(zlnk);
  ComboBox_ZLNK_Addresses = Named(new QComboBox(zlnk), "ComboBox_ZLNK_Addresses");
  ComboBox_AssignedCOMDevice = Named(new QComboBox(zlnk), "ComboBox_AssignedCOMDevice");
  form->addRow("COM-device for Z-LNK addresses", ComboBox_ZLNK_Addresses);
  form->addRow("", ComboBox_AssignedCOMDevice);
  SpinEdit_ZLNK_NumberOfBuffers = Spin(zlnk, "SpinEdit_ZLNK_NumberOfBuffers", 2, 100);
  Edit_ZLNK_TotalBuffer = Named(new QLineEdit(zlnk), "Edit_ZLNK_TotalBuffer");
  Edit_ZLNK_TotalBuffer->setReadOnly(true);
  auto* buffers = new QHBoxLayout;
  buffers->addWidget(SpinEdit_ZLNK_NumberOfBuffers);
  buffers->addWidget(Edit_ZLNK_TotalBuffer);
  form->addRow("Buffers", buffers);
  connect(SpinEdit_ZLNK_NumberOfBuffers, &QSpinBox::valueChanged, this, [this] { AdjustAllTotalBufferDisplays(); });
  // Shows the port of the newly chosen address block. A block without an entry in the record shows
  // port 0.
  connect(ComboBox_ZLNK_Addresses, &QComboBox::activated, this, [this](int block) {
    ComboBox_AssignedCOMDevice->setCurrentIndex(int(RecordInt(ZLNKSettings, RecordKey("COMNumber", block), 0)));
  });
  // The combo index is the port number, because LoadValues adds the lines from port 0 upwards
  // without gaps. It is stored under the key of the block selected at that moment.
  connect(ComboBox_AssignedCOMDevice, &QComboBox::activated, this, [this](int port) {
    ZLNKSettings[RecordKey("COMNumber", std::max(0, ComboBox_ZLNK_Addresses->currentIndex()))] = std::to_string(port);
  });
  auto* dmxForm = new QFormLayout(dmx);
  ComboBox_COMNrForDMX = Named(new QComboBox(dmx), "ComboBox_COMNrForDMX");
  dmxForm->addRow("COM-device for DMX-output", ComboBox_COMNrForDMX);
  connect(ComboBox_COMNrForDMX, &QComboBox::activated, this,
          [this](int port) { DMXSettings["COMNr"] = std::to_string(port); });
}

void TForm_ProjektSettingsDialog::BuildDefaultsPages(QWidget* sound, QWidget* lumaGRID) {
  auto* form = new QFormLayout(sound);
  TrackBar_AutoFadeVolume = Named(new QSlider(Qt::Horizontal, sound), "TrackBar_AutoFadeVolume");
  // The bar covers the same 0 to 1024 as the level but runs the other way: a level of 1024 puts it
  // at 0.
  TrackBar_AutoFadeVolume->setRange(0, 1024);
  TrackBar_AutoFadeVolume->setTickInterval(102);
  TrackBar_AutoFadeVolume->setTickPosition(QSlider::TicksBelow);
  Edit_AutoVolumeLevelAnzeige = Named(new QLineEdit(sound), "Edit_AutoVolumeLevelAnzeige");
  Edit_AutoVolumeLevelAnzeige->installEventFilter(this);
  form->addRow("Automatic volume reduction: Volume level", TrackBar_AutoFadeVolume);
  // The spin buttons step the level by one.
  auto* level = new QHBoxLayout;
  level->addWidget(Edit_AutoVolumeLevelAnzeige, 1);
  for (const auto& [arrow, step] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
    auto* b = new QToolButton(sound);
    b->setObjectName(step > 0 ? "SpinButton_AFDVolume_Up" : "SpinButton_AFDVolume_Down");
    b->setArrowType(arrow);
    level->addWidget(b);
    // The step is captured with an initialiser because a lambda cannot capture the name of a
    // structured binding directly before C++20.
    connect(b, &QToolButton::clicked, this, [this, step = step] {
      volumeLevel_ = std::clamp(volumeLevel_ + step, 0, 1024);
      ShowVolumeLevel();
    });
  }
  form->addRow("", level);
  connect(TrackBar_AutoFadeVolume, &QSlider::valueChanged, this, [this](int bar) {
    // ShowVolumeLevel moves the bar itself, and that raises this signal too. The flag drops the
    // echo, so the level changes here only when the user moves the bar.
    if (inVolume_) return;
    volumeLevel_ = 1024 - bar;  // the bar shows the reduction
    ShowVolumeLevel();
  });
  // The ranges keep both down positions at or below zero and both up positions at or above it;
  // FadePairExit takes care of the order inside a pair.
  SpinEdit_AutoFadeDownStart = Spin(sound, "SpinEdit_AutoFadeDownStart", -30000, 0);
  SpinEdit_AutoFadeDownEnd = Spin(sound, "SpinEdit_AutoFadeDownEnd", -30000, 0);
  SpinEdit_AutoFadeUpStart = Spin(sound, "SpinEdit_AutoFadeUpStart", 0, 30000);
  SpinEdit_AutoFadeUpEnd = Spin(sound, "SpinEdit_AutoFadeUpEnd", 0, 30000);
  form->addRow("Down start pos. (ms)", SpinEdit_AutoFadeDownStart);
  form->addRow("Down end pos. (ms)", SpinEdit_AutoFadeDownEnd);
  form->addRow("Up start pos. (ms)", SpinEdit_AutoFadeUpStart);
  form->addRow("Up end pos. (ms)", SpinEdit_AutoFadeUpEnd);
  // The pair is checked when the user has finished editing, not at each digit, as a half-typed
  // number could be corrected too early. Values set from code do not raise this signal. The box is
  // captured so that FadePairExit knows which side to correct.
  for (QSpinBox* s : {SpinEdit_AutoFadeDownStart, SpinEdit_AutoFadeDownEnd, SpinEdit_AutoFadeUpStart,
                      SpinEdit_AutoFadeUpEnd})
    connect(s, &QSpinBox::editingFinished, this, [this, s] { FadePairExit(s); });
  auto* def = Named(new QPushButton("Def.", sound), "Button_AutoVolumeDefaults");
  form->addRow(def);
  connect(def, &QPushButton::clicked, this, [this] { Button_AutoVolumeDefaultsClick(); });

  auto* luma = new QFormLayout(lumaGRID);
  SpinEdit_lumaGRID_ACC_FadeTime = Spin(lumaGRID, "SpinEdit_lumaGRID_ACC_FadeTime", 0, 30000, 100);
  SpinEdit_lumaGRID_ACC_StandTime = Spin(lumaGRID, "SpinEdit_lumaGRID_ACC_StandTime", 50, 30000, 100);
  Edit_lumaGRID_ACC_TimeTotal = Named(new QLineEdit(lumaGRID), "Edit_lumaGRID_ACC_TimeTotal");
  Edit_lumaGRID_ACC_TimeTotal->setReadOnly(true);
  luma->addRow("Times for new images and videos: Fade", SpinEdit_lumaGRID_ACC_FadeTime);
  luma->addRow("Stand", SpinEdit_lumaGRID_ACC_StandTime);
  luma->addRow("= Total (= (2 * Fade) + Show)", Edit_lumaGRID_ACC_TimeTotal);
  // A fade at both ends plus the standing time: 1000 ms of fade and 5000 ms of stand give 7000 ms.
  // Both edits share this handler.
  const auto total = [this] {
    Edit_lumaGRID_ACC_TimeTotal->setText(Q(TGlobalMediaManager::MSToStr(
        true, 2 * int64_t(SpinEdit_lumaGRID_ACC_FadeTime->value()) + SpinEdit_lumaGRID_ACC_StandTime->value())));
  };
  connect(SpinEdit_lumaGRID_ACC_FadeTime, &QSpinBox::valueChanged, this, total);
  connect(SpinEdit_lumaGRID_ACC_StandTime, &QSpinBox::valueChanged, this, total);
  auto* times = Named(new QPushButton("Def.", lumaGRID), "Button_ImageTimesDefaults");
  luma->addRow(times);
  connect(times, &QPushButton::clicked, this, [this] { Button_ImageTimesDefaultsClick(); });
  CheckBox_lumaGRID_ACC_FitCommandLengthToVideo = Named(
      new QCheckBox("Fit command-length to video-duration", lumaGRID), "CheckBox_lumaGRID_ACC_FitCommandLengthToVideo");
  // Entered in minutes, while the engine block holds milliseconds.
  SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength =
      Spin(lumaGRID, "SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength", 1, 1000);
  luma->addRow(CheckBox_lumaGRID_ACC_FitCommandLengthToVideo);
  luma->addRow("Max. length (min)", SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength);
  auto* video = Named(new QPushButton("Def.", lumaGRID), "Button_VideoLengthDefaults");
  luma->addRow(video);
  connect(video, &QPushButton::clicked, this, [this] { Button_VideoLengthDefaultsClick(); });
}

void TForm_ProjektSettingsDialog::BuildInformationPages(QWidget* files, QWidget* commands) {
  auto* fileLayout = new QVBoxLayout(files);
  ListBox_InformationFiles = Named(new QListWidget(files), "ListBox_InformationFiles");
  MI_InformationFiles_CopyProject = Named(new QPushButton("Copy project...", files), "MI_InformationFiles_CopyProject");
  fileLayout->addWidget(ListBox_InformationFiles, 1);
  fileLayout->addWidget(MI_InformationFiles_CopyProject);
  connect(MI_InformationFiles_CopyProject, &QPushButton::clicked, this, [this] {
    // A file dialog serves to pick a directory: the file name entered is dropped and its parent is
    // the destination, so "/data/copy/x" copies to "/data/copy". An empty result means the user
    // cancelled.
    const QString picked = QFileDialog::getSaveFileName(this, "Select a destination directory");
    if (!picked.isEmpty())
      MI_InformationFiles_CopyProjectClick(std::filesystem::path(picked.toStdString()).parent_path().string());
  });
  auto* commandLayout = new QVBoxLayout(commands);
  // Starts without rows. The four columns match the cell numbers 0 to 3 that FillInformation
  // writes.
  StringGrid_InformationCommands = Named(new QTableWidget(0, 4, commands), "StringGrid_InformationCommands");
  StringGrid_InformationCommands->setHorizontalHeaderLabels(
      {"Number of commands", "Command-type", "Track-type", "Address"});
  StringGrid_InformationCommands->verticalHeader()->hide();
  commandLayout->addWidget(StringGrid_InformationCommands);
}

// Stands in for an exit event of the line edits: when one loses the focus, its exit method parses
// the text, corrects it and shows it again. Before LoadValues is done the edits hold no usable
// values, so nothing is processed.
bool TForm_ProjektSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && Loaded) {
    if (watched == MouseUpDownEdit_Samplerate) MouseUpDownEdit_SamplerateExit();
    if (watched == MouseUpDownEdit_Clock_Speed_Minimum) MouseUpDownEdit_Clock_Speed_MinimumExit();
    if (watched == MouseUpDownEdit_TotalLength) MouseUpDownEdit_TotalLengthExit();
    if (watched == MouseUpDownEdit_AspectRatio_Screen) MouseUpDownEdit_AspectRatio_ScreenExit();
    if (watched == Edit_AutoVolumeLevelAnzeige) Edit_AutoVolumeLevelAnzeigeExit();
  }
  // The length is also read and rewritten when the mouse moves on its edit, which is why its exit
  // method has to keep the caret where it was.
  if (event->type() == QEvent::MouseMove && watched == MouseUpDownEdit_TotalLength && Loaded)
    MouseUpDownEdit_TotalLengthExit();
  // The event goes on to the base class, so the edit still does its own focus and mouse handling.
  return TFormMOXDialog::eventFilter(watched, event);
}

// Fills every page from the settings, which Execute has just fetched from the engine. Loaded is
// cleared first and set last, so signals raised by the filling do not reach the renderer.
void TForm_ProjektSettingsDialog::LoadValues(bool portsWereOpen) {
  Loaded = false;
  // Kept for StoreValues, since the ports are closed while the dialog is open and their present
  // state says nothing about the one to save.
  PortsWereOpen = portsWereOpen;
  TProjektSettingsClass& s = *Settings;
  const TEngineProjectBlock& b = s.EngineBlock;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  IEngineProject* project = engine ? engine->ActiveProject() : nullptr;
  (void)project;
  // This number, not the text, is what StoreValues saves. The text only shows it, and
  // MouseUpDownEdit_TotalLengthExit carries an edit back into it.
  EditedLength = s.Length;
  MouseUpDownEdit_TotalLength->setText(Q(TGlobalMediaManager::TimeToStr(EditedLength)));
  (b.Syncmode == 1 ? RadioButton_SyncToPCClock : RadioButton_SyncToSoundCard)->setChecked(true);
  MouseUpDownEdit_Clock_Speed_Minimum->setText(Q(RateText(b.Playbackrate_Min)));
  MouseUpDownEdit_Clock_Speed_Maximum->setText(Q(RateText(b.Playbackrate_Max)));

  const TManagerSettingsRecord& m = s.WaveMixerSettings;
  MouseUpDownEdit_Samplerate->setText(QString::number(RecordInt(m, "SampleRate", 44100)));
  // Needs the text set just before, as it looks for the button whose rate equals that text.
  SelectSampleRatePreset();
  SpinEdit_NumOutputBuffers->setValue(int(RecordInt(m, "BlockNumber", 4)));
  // Clamped while still 64 bits wide, so an extreme number in the record cannot wrap when it is
  // narrowed to int.
  SpinEdit_OutputBufferSize->setValue(int(std::clamp<int64_t>(RecordInt(m, "BlockSize", 44100), 4800, 3840000)));
  // With a value above 0 the change handler replaces the byte size set in the line before by the
  // size derived from the milliseconds. The byte size is therefore set first.
  SpinEdit_OutputBufferSizeMS->setValue(int(std::clamp<int64_t>(RecordInt(m, "BlockSizeMS", 0), 0, 5000)));
  // The devices of the sound cards there are.
  ComboBox_WaveDevices->clear();
  ComboBox_WaveDevices->addItem("-1: unused/OFF");
  int32_t deviceCount = 0;
  // Without an engine, or with a manager of another type, the count stays 0 and "unused/OFF" is
  // the one choice.
  if (auto* sound = engine ? dynamic_cast<TDirectSoundManager*>(engine->DirectSoundManager()) : nullptr) {
    deviceCount = sound->DeviceCount();
    for (int32_t n = 0; n < deviceCount; ++n) {
      TDirectSoundDeviceDescr descr;
      sound->GetDeviceDescr(n, descr);
      ComboBox_WaveDevices->addItem(Q(" " + std::to_string(n) + ": " + descr.Description));
    }
  }
  for (int p = 0; p < 4; ++p) {
    int32_t device = int32_t(RecordInt(m, "DevIDForWavePlayerNr" + std::to_string(p), -1));
    // A device that is no longer there becomes -2, which shows as no selection: with two devices a
    // stored 5 turns into -2, while 1 and -1 stay. StoreValues writes the -2 unless the user picks
    // a device.
    if (device < -2 || device >= deviceCount) device = -2;
    PlayerDevices[size_t(p)] = device;
  }
  ComboBox_WavePlayerList->setCurrentIndex(0);
  ShowPlayerDevice();
  // Reset to "no changes" on loading, so OK leaves the players of the tracks alone unless the user
  // asks for a change.
  ComboBox_WavePlayerForAllTracks->setCurrentIndex(0);
  CheckBox_EnableLastBitEncoding->setChecked(RecordInt(m, "EncodeToLastBitEnabled", 0) != 0);

  ZLNKSettings = s.ZLNKManagerSettings;
  DMXSettings = s.DMXManagerSettings;
  std::vector<std::string> ports;
  // Each port is tested once and its line is used in both lists. The ports must be closed by now,
  // because the test opens them itself.
  for (int32_t n = 0; n < kPortCount; ++n) ports.push_back(PortLine(n));
  ComboBox_ZLNK_Addresses->clear();
  ComboBox_AssignedCOMDevice->clear();
  ComboBox_COMNrForDMX->clear();
  // One block is offered when there is no Z-LNK manager to ask.
  int32_t blocks = 1;
  if (auto* zlnk = engine ? dynamic_cast<TZLnkManager*>(engine->ZLnkManager()) : nullptr)
    blocks = zlnk->GetAddressBlockCount();
  for (int32_t block = 0; block < blocks; ++block) ComboBox_ZLNK_Addresses->addItem(Q(BlockLine(block)));
  for (const std::string& line : ports) {
    ComboBox_AssignedCOMDevice->addItem(Q(line));
    ComboBox_COMNrForDMX->addItem(Q(line));
  }
  ComboBox_ZLNK_Addresses->setCurrentIndex(0);
  // Belongs to block 0, which the line before has selected; setCurrentIndex does not raise the
  // handler that would show the port.
  ComboBox_AssignedCOMDevice->setCurrentIndex(int(RecordInt(ZLNKSettings, "COMNumber0", 0)));
  ComboBox_COMNrForDMX->setCurrentIndex(int(RecordInt(DMXSettings, "COMNr", 0)));
  SpinEdit_ZLNK_NumberOfBuffers->setValue(int(RecordInt(ZLNKSettings, "NumBuffers", 2)));

  // Kept within the range of the bar. The level is held in a member because the text shows it in
  // decibels and the bar shows it reversed.
  volumeLevel_ = std::clamp(b.AutoFadeDown_VolumeLevel, 0, 1024);
  ShowVolumeLevel();
  SpinEdit_AutoFadeDownStart->setValue(b.AutoFadeDown_FadeDownStart);
  SpinEdit_AutoFadeDownEnd->setValue(b.AutoFadeDown_FadeDownEnd);
  SpinEdit_AutoFadeUpStart->setValue(b.AutoFadeDown_FadeUpStart);
  SpinEdit_AutoFadeUpEnd->setValue(b.AutoFadeDown_FadeUpEnd);
  SpinEdit_lumaGRID_ACC_FadeTime->setValue(b.ACC_ImageFadeTime);
  SpinEdit_lumaGRID_ACC_StandTime->setValue(b.ACC_ImageShowTime);
  CheckBox_lumaGRID_ACC_FitCommandLengthToVideo->setChecked(b.ACC_FitCommandLengthToVideo);
  // Milliseconds to whole minutes: 600000 shows as 10, and 90000 as 1. Less than a minute gives 0,
  // which the range of the field raises to 1.
  SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength->setValue(
      int(b.ACC_FitCommandLengthToVideo_MaxLength / 60000));
  // Still runs with Loaded false, so showing the stored ratios does not send them to the renderer.
  LoadScreenValues();
  FillInformation();
  AdjustAllTotalBufferDisplays();
  Loaded = true;
}

void TForm_ProjektSettingsDialog::FillInformation() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TCommandListmanager* store = engine ? engine->ActiveStore() : nullptr;
  // Stays empty without an owner, a timeline or a project; the caption is then empty too.
  std::string projectFile;
  if (Settings->Owner)
    if (auto* timeline = dynamic_cast<TMehrSpurControl*>(Settings->Owner->SettingsControl()))
      if (TMehrSpurProjekt* project = timeline->GetMehrSpurProjekt()) projectFile = project->GetFileName();
  Panel_ProjectName->setText(Q(std::filesystem::path(projectFile).filename().string()));
  // The list is kept in a member because the copy function works on the same files that are shown
  // here.
  files_ = ProjectFileList(store, projectFile);
  ListBox_InformationFiles->clear();
  for (const std::string& f : files_) ListBox_InformationFiles->addItem(Q(f));
  // Cleared before the store is asked, so a refused access leaves an empty grid and not the rows
  // of an earlier call.
  StringGrid_InformationCommands->setRowCount(0);
  // A successful BeginAccess is matched by the EndAccess after the loop. An early return added
  // inside the loop would leave the store in use.
  if (!store || !store->BeginAccess(false)) return;
  TCommandListIterator it;
  for (TCommandList* list = store->FirstCommandList(it); list; list = store->NextCommandList(it)) {
    // Lists without commands get no row, which also makes sure that there is an element 0 to read
    // below.
    if (list->Size() == 0) continue;
    const int row = StringGrid_InformationCommands->rowCount();
    StringGrid_InformationCommands->insertRow(row);
    // The first command stands for its whole list: command type and track type are taken from it.
    // If it is null, those two cells stay empty and the count and address are still shown.
    TCustomCommand* first = list->At(0);
    const auto cell = [&](int column, const std::string& text) {
      StringGrid_InformationCommands->setItem(row, column, new QTableWidgetItem(Q(text)));
    };
    cell(0, std::to_string(list->Size()));
    cell(1, first ? first->GetCommandName() : std::string());
    // A control class may have no entry, so the track is tested before its name is used.
    const TSpurControlClass* track = first ? SpurControlClassOf(first->GetSpurControlClass()) : nullptr;
    cell(2, track ? "on " + track->GetTrackTypeName() : std::string());
    cell(3, std::to_string(list->Address()));
  }
  store->EndAccess(false);
}

void TForm_ProjektSettingsDialog::SelectSampleRatePreset() {
  const int64_t rate = MouseUpDownEdit_Samplerate->text().trimmed().toLongLong();
  // An exclusive group does not let its checked button be cleared, so this is switched off while
  // the marks are removed. A rate outside the presets, such as 96000, or a text that is no number
  // then leaves all buttons clear.
  RadioGroup_SampleRatePresets->setExclusive(false);
  for (QAbstractButton* b : RadioGroup_SampleRatePresets->buttons()) b->setChecked(false);
  RadioGroup_SampleRatePresets->setExclusive(true);
  for (int i = 0; i < 5; ++i)
    if (kSampleRatePresets[i] == rate) RadioGroup_SampleRatePresets->button(i)->setChecked(true);
}

void TForm_ProjektSettingsDialog::ShowPlayerDevice() {
  const int player = std::max(0, ComboBox_WavePlayerList->currentIndex());
  const int32_t device = PlayerDevices[size_t(player)];
  ComboBox_WaveDevices->setCurrentIndex(device >= -1 ? device + 1 : -1);
}

void TForm_ProjektSettingsDialog::Edit_AutoVolumeLevelAnzeigeExit() {
  // Starts from the present level. If the text cannot be read the level stays, and ShowVolumeLevel
  // replaces the text with the valid one.
  int32_t level = volumeLevel_;
  if (ParseDBText(Edit_AutoVolumeLevelAnzeige->text().toStdString(), level)) volumeLevel_ = std::clamp(level, 0, 1024);
  ShowVolumeLevel();
}

// Brings bar and text in line with volumeLevel_, so a handler changes that member first and then
// calls this.
void TForm_ProjektSettingsDialog::ShowVolumeLevel() {
  inVolume_ = true;
  // The bar shows the reduction: a level of 256 puts it at 768. The slider handler reverses this
  // with the same formula.
  TrackBar_AutoFadeVolume->setValue(1024 - volumeLevel_);
  Edit_AutoVolumeLevelAnzeige->setText(Q(VolumeToDBText(volumeLevel_)));
  inVolume_ = false;
}

// For the buffer calculation, which needs a usable rate at any moment. An unfinished text counts
// as the minimum, and a number is clamped in 64 bits before it is narrowed.
int32_t TForm_ProjektSettingsDialog::SampleRateOrMin() const {
  int64_t rate = 0;
  if (!WholeNumber(MouseUpDownEdit_Samplerate->text(), rate)) return kMinSampleRate;
  return int32_t(std::clamp<int64_t>(rate, kMinSampleRate, kMaxSampleRate));
}

void TForm_ProjektSettingsDialog::AdjustAllTotalBufferDisplays() {
  // Each bus buffer counts 50, so the smallest number, 2, shows 100.
  Edit_ZLNK_TotalBuffer->setText(QString::number(SpinEdit_ZLNK_NumberOfBuffers->value() * 50));
  // The players' range keeps the divisor above zero while a rate is being typed.
  const int64_t rate = SampleRateOrMin();
  const int64_t number = SpinEdit_NumOutputBuffers->value();
  const int64_t ms = SpinEdit_OutputBufferSizeMS->value();
  // Below 1 ms the size in bytes rules. Four bytes make one frame: 44100 bytes at 44100 Hz are
  // 11025 frames, divided by 44.1 per millisecond that is 250 ms, and four buffers show 1000.
  if (ms < 1) {
    SpinEdit_OutputBufferSize->setEnabled(true);
    const double perMs = double(rate) / 1000.0;
    Edit_TotalBufferSize_WaveMixer->setText(
        QString::number(number * int64_t(std::llround(double(SpinEdit_OutputBufferSize->value()) / 4.0 / perMs))));
  } else {
    Edit_TotalBufferSize_WaveMixer->setText(QString::number(number * ms));
    SpinEdit_OutputBufferSize->setEnabled(false);
    // Without the blocker the new value would raise valueChanged and run this method again from
    // inside itself.
    const QSignalBlocker block(SpinEdit_OutputBufferSize);
    // 100 ms at 44100 Hz are 4410 frames or 17640 bytes. Dividing before the multiplication by 4
    // keeps the result at whole frames. A size below the field's minimum shows as 4800, for
    // example the 3528 bytes of 20 ms.
    SpinEdit_OutputBufferSize->setValue(int(rate * ms / 1000 * 4));
  }
}

void TForm_ProjektSettingsDialog::MouseUpDownEdit_SamplerateExit() {
  int64_t rate = 0;
  // A text that is no whole number is named on OK; a number is brought into the players' range.
  if (WholeNumber(MouseUpDownEdit_Samplerate->text(), rate))
    MouseUpDownEdit_Samplerate->setText(
        QString::number(std::clamp<int64_t>(rate, kMinSampleRate, kMaxSampleRate)));
  // The marks of the presets and the totals both depend on the text, so they follow after it has
  // been corrected.
  SelectSampleRatePreset();
  AdjustAllTotalBufferDisplays();
}

// A rate below zero needs a mixer buffer of at least 2000 ms: entering -0.5 while the field shows
// 100 raises it to 2000. StoreValues applies the same limit from the other side and drops the
// negative rate if the buffer is smaller.
void TForm_ProjektSettingsDialog::MouseUpDownEdit_Clock_Speed_MinimumExit() {
  if (NumberOr(MouseUpDownEdit_Clock_Speed_Minimum->text(), 0.0) < 0.0 && SpinEdit_OutputBufferSizeMS->value() < 2000)
    SpinEdit_OutputBufferSizeMS->setValue(2000);
}

void TForm_ProjektSettingsDialog::MouseUpDownEdit_TotalLengthExit() {
  int64_t length = EditedLength;
  // Starts from the present length and uses 10000000 positions per second, the same rate that the
  // formatting below is given; the two must agree or the length would change with each pass.
  ParseSamplePosition(length, 10000000, MouseUpDownEdit_TotalLength->text().toStdString(), false);
  EditedLength = std::clamp(length, kMinLength, kMaxLength);
  // setText moves the caret to the end, so its place is remembered and set again.
  const int caret = MouseUpDownEdit_TotalLength->cursorPosition();
  MouseUpDownEdit_TotalLength->setText(Q(FormatSamplePosition(10000000, 1, false, EditedLength)));
  MouseUpDownEdit_TotalLength->setCursorPosition(caret);
}

// Keeps start at or before end in both pairs by correcting the field just edited and leaving its
// partner alone. With a down start of -1000, an end typed as -2000 becomes -1000; with an up end
// of 1000, a start typed as 1500 becomes 1000.
void TForm_ProjektSettingsDialog::FadePairExit(QSpinBox* changed) {
  if (changed == SpinEdit_AutoFadeDownEnd && SpinEdit_AutoFadeDownEnd->value() < SpinEdit_AutoFadeDownStart->value())
    SpinEdit_AutoFadeDownEnd->setValue(SpinEdit_AutoFadeDownStart->value());
  if (changed == SpinEdit_AutoFadeDownStart && SpinEdit_AutoFadeDownStart->value() > SpinEdit_AutoFadeDownEnd->value())
    SpinEdit_AutoFadeDownStart->setValue(SpinEdit_AutoFadeDownEnd->value());
  if (changed == SpinEdit_AutoFadeUpEnd && SpinEdit_AutoFadeUpEnd->value() < SpinEdit_AutoFadeUpStart->value())
    SpinEdit_AutoFadeUpEnd->setValue(SpinEdit_AutoFadeUpStart->value());
  if (changed == SpinEdit_AutoFadeUpStart && SpinEdit_AutoFadeUpStart->value() > SpinEdit_AutoFadeUpEnd->value())
    SpinEdit_AutoFadeUpStart->setValue(SpinEdit_AutoFadeUpEnd->value());
}

void TForm_ProjektSettingsDialog::ComboBox_Clock_Speed_PresetsChange(int index) {
  // Guards the array access against an index of -1, which a combo box uses for no selection.
  if (index < 0 || index >= int(kClockSpeedPresets.size())) return;
  MouseUpDownEdit_Clock_Speed_Minimum->setText(Q(RateText(kClockSpeedPresets[size_t(index)].first)));
  MouseUpDownEdit_Clock_Speed_Maximum->setText(Q(RateText(kClockSpeedPresets[size_t(index)].second)));
}

void TForm_ProjektSettingsDialog::Button_AutoVolumeDefaultsClick() {
  // The level is given in decibels and converted to the 0 to 1024 scale. The positions below form
  // a fade down over the last second before zero and a fade up over the second after it.
  volumeLevel_ = DBToVolume1024(-12);
  ShowVolumeLevel();
  SpinEdit_AutoFadeDownStart->setValue(-1000);
  SpinEdit_AutoFadeDownEnd->setValue(0);
  SpinEdit_AutoFadeUpStart->setValue(0);
  SpinEdit_AutoFadeUpEnd->setValue(1000);
}

void TForm_ProjektSettingsDialog::Button_ImageTimesDefaultsClick() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // The defaults come from the engine's global block. Without an engine a freshly constructed
  // block supplies them.
  const TEngineGlobalBlock global = engine ? engine->GlobalBlock : TEngineGlobalBlock{};
  SpinEdit_lumaGRID_ACC_FadeTime->setValue(global.ACC_ImageFadeTime);
  SpinEdit_lumaGRID_ACC_StandTime->setValue(global.ACC_ImageShowTime);
}

void TForm_ProjektSettingsDialog::Button_VideoLengthDefaultsClick() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  const TEngineGlobalBlock global = engine ? engine->GlobalBlock : TEngineGlobalBlock{};
  CheckBox_lumaGRID_ACC_FitCommandLengthToVideo->setChecked(global.ACC_FitCommandLengthToVideo);
  // Converted from milliseconds to whole minutes as in LoadValues.
  SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength->setValue(
      int(global.ACC_FitCommandLengthToVideo_MaxLength / 60000));
}

void TForm_ProjektSettingsDialog::MI_InformationFiles_CopyProjectClick(const std::string& destination) {
  // A bare file name has no parent directory and arrives here as an empty text; nothing is copied
  // then.
  if (destination.empty()) return;
  TCopyProjectOptions options;
  options.Rules = TCopyProjectRules::Settings;
  options.DestFolder = destination;
  options.LogSource = "Copy project function";
  TCopyProjectRun run(options);
  // Copies the files found by FillInformation when the dialog was loaded, not a list gathered
  // anew.
  run.Run(ListedProjectFiles(files_));
}

// The samplerate is the one field checked here. The other number fields have a fixed range or a
// fallback, so they cannot stop the storing.
void TForm_ProjektSettingsDialog::Button_OKClick() {
  int64_t rate = 0;
  // Every field is read before anything is applied: a bad one leaves all as it was.
  if (!WholeNumber(MouseUpDownEdit_Samplerate->text(), rate)) {
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "The samplerate [" + MouseUpDownEdit_Samplerate->text().toStdString() + "] is not a whole number.", kCaption,
        20000, MB_OK | MB_ICONERROR);
    // Index 2 is the "Sound" page. The page has to be in front before its edit can take the focus.
    PageControl_ProjectSettings->setCurrentIndex(2);
    MouseUpDownEdit_Samplerate->setFocus();
    return;
  }
  // Nothing is stored here: Execute calls StoreValues after the form has returned mrOk.
  accept();
}

// Runs after the form has closed with OK. The steps depend on their order: the records are
// completed first, then sent to the engine, and fetched again so that the settings hold what the
// engine took over. The last-bit encoding is decided after that, because it asks the managers for
// the buffer sizes now in force.
void TForm_ProjektSettingsDialog::StoreValues() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TProjektSettingsClass& s = *Settings;
  TEngineProjectBlock& b = s.EngineBlock;
  // 1. The mixer stops.
  if (IWaveMixer* mixer = Mixer()) mixer->SetTransportState(1);
  // 2. Clock.
  s.Length = EditedLength;
  // A sync mode other than 0 or 1 does not survive: without the PC clock it is stored as 0.
  b.Syncmode = RadioButton_SyncToPCClock->isChecked() ? 1 : 0;
  b.Playbackrate_Min = NumberOr(MouseUpDownEdit_Clock_Speed_Minimum->text(), 0.0);
  b.Playbackrate_Max = NumberOr(MouseUpDownEdit_Clock_Speed_Maximum->text(), 2.0);
  // The stored range covers at least 0 to 1: a minimum of 0.5 becomes 0 and a maximum of 0.8
  // becomes 1. Texts that are not numbers have already given 0 and 2.
  if (b.Playbackrate_Min > 0.0) b.Playbackrate_Min = 0.0;
  if (b.Playbackrate_Max < 1.0) b.Playbackrate_Max = 1.0;
  // 3. Mixer.
  TManagerSettingsRecord& m = s.WaveMixerSettings;
  // Button_OKClick has made sure of a whole number but not of its range, so the clamp is still
  // needed here.
  m["SampleRate"] = std::to_string(std::clamp<int64_t>(MouseUpDownEdit_Samplerate->text().trimmed().toLongLong(),
                                                       kMinSampleRate, kMaxSampleRate));
  m["BlockNumber"] = std::to_string(SpinEdit_NumOutputBuffers->value());
  // With a size in milliseconds this is the derived size that the locked field shows; both are
  // stored.
  m["BlockSize"] = std::to_string(SpinEdit_OutputBufferSize->value());
  m["BlockSizeMS"] = std::to_string(SpinEdit_OutputBufferSizeMS->value());
  // The counterpart to MouseUpDownEdit_Clock_Speed_MinimumExit: whatever way the values were
  // entered, a negative rate is not stored together with a buffer below 2000 ms.
  if (SpinEdit_OutputBufferSizeMS->value() < 2000 && b.Playbackrate_Min < 0.0) b.Playbackrate_Min = 0.0;
  for (int p = 0; p < 4; ++p) m["DevIDForWavePlayerNr" + std::to_string(p)] = std::to_string(PlayerDevices[size_t(p)]);
  // Entry 0 leaves the tracks as they are. Entry 1 writes -1, which stands for all players, and
  // entries 2 to 5 write 0 to 3 for the players A to D, to every mixer address.
  if (const int all = ComboBox_WavePlayerForAllTracks->currentIndex(); all > 0)
    for (int a = 0; a < WaveMixerAddressCount; ++a)
      m["Address" + std::to_string(a) + "_WavePlayerNr"] = std::to_string(all == 1 ? -1 : all - 2);
  // 4. Buses.
  ZLNKSettings["NumBuffers"] = std::to_string(SpinEdit_ZLNK_NumberOfBuffers->value());
  // The state from before Execute closed the ports for the dialog, not the present one.
  ZLNKSettings["PortsOpen"] = PortsWereOpen ? "1" : "0";
  s.ZLNKManagerSettings = ZLNKSettings;
  s.DMXManagerSettings = DMXSettings;
  // 5. The 3D output's global device settings.
  StoreScreenValues();
  // 6. Automatic commands.
  b.AutoFadeDown_VolumeLevel = volumeLevel_;
  b.AutoFadeDown_FadeDownStart = SpinEdit_AutoFadeDownStart->value();
  b.AutoFadeDown_FadeDownEnd = SpinEdit_AutoFadeDownEnd->value();
  b.AutoFadeDown_FadeUpStart = SpinEdit_AutoFadeUpStart->value();
  b.AutoFadeDown_FadeUpEnd = SpinEdit_AutoFadeUpEnd->value();
  b.ACC_ImageFadeTime = SpinEdit_lumaGRID_ACC_FadeTime->value();
  b.ACC_ImageShowTime = SpinEdit_lumaGRID_ACC_StandTime->value();
  b.ACC_FitCommandLengthToVideo = CheckBox_lumaGRID_ACC_FitCommandLengthToVideo->isChecked();
  // Minutes back to milliseconds: 10 becomes 600000.
  b.ACC_FitCommandLengthToVideo_MaxLength =
      int64_t(SpinEdit_lumaGRID_ACC_FitCommandLengthToVideo_MaxLength->value()) * 60000;
  // 7. To the engine and back.
  s.ApplyToEngine();
  s.FetchFromEngine();
  // OK marks the project as modified even when no value was changed.
  if (engine && engine->ActiveProject()) engine->ActiveProject()->SetModified();
  if (s.Owner)
    if (auto* timeline = dynamic_cast<TMehrSpurControl*>(s.Owner->SettingsControl())) timeline->RefreshTrackHeaders();
  // 8. Last-bit encoding needs the bus buffers to outlast the mixer's.
  if (IWaveMixer* mixer = Mixer()) {
    IZLnkManager* zlnk = engine ? engine->ZLnkManager() : nullptr;
    // 0 without a Z-LNK manager, so the comparison below fails and the encoding stays off.
    const int64_t busBytes = zlnk ? int64_t(zlnk->GetNumBuffers()) * zlnk->GetTickOutputLength() : 0;
    // Four bytes are one frame: 4 blocks of 44100 bytes give 44100 frames. The bus needs more than
    // that many bytes for the encoding to be allowed.
    const int64_t mixerFrames = int64_t(mixer->GetBlockNumber()) * (mixer->GetBlockSize() / 4);
    // The checkbox is a request; it takes effect only if the bus buffers are large enough. The
    // call is made in both cases, so an encoding that was on is switched off.
    mixer->SetEncodeToLastBit(busBytes > mixerFrames && CheckBox_EnableLastBitEncoding->isChecked());
  }
  // 9. The store's indexes.
  if (TCommandListmanager* store = engine ? engine->ActiveStore() : nullptr) store->RebuildIndexes(true, false);
}

// ---- TProjektSettingsDialog ----

TProjektSettingsDialog::TProjektSettingsDialog() {
  // The pages last shown are remembered between program runs. Without a global ini file the
  // members keep the values they were created with.
  if (TKELIniFile* ini = GetGlobalIniFile()) {
    Index_SettingsPage = ini->ReadInteger(kSection, "Index_SettingsPage", 0);
    Index_DefaultsPage = ini->ReadInteger(kSection, "Index_DefaultsPage", 0);
    Index_InformationPage = ini->ReadInteger(kSection, "Index_InformationPage", 0);
    Index_ScreenPage = ini->ReadInteger(kSection, "Index_ScreenPage", 0);
  }
}

// Returns true once StoreValues has completed; null settings, a cancelled dialog or an exception
// before that give false. The work on ports and transport lies outside the try block, so a failure
// in the form cannot leave the ports closed or the show paused.
bool TProjektSettingsDialog::Execute(TProjektSettingsClass* settings, const std::string& pageCaption) {
  if (!settings) return false;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // 1. A playing show pauses; the bus ports are closed while the dialog is open.
  const uint8_t transport = engine ? engine->TransportState() : 0;
  if (engine && transport == TransportPlay) engine->SetTransportState(TransportPause);
  settings->FetchFromEngine();
  // Read before the next line closes the ports, as it is needed both for the record in StoreValues
  // and for restoring them.
  const bool portsOpen = engine && engine->SerialPortsOpen();
  if (engine) engine->SetSerialPortsOpen(false);
  bool ok = false;
  try {
    TForm_ProjektSettingsDialog form(settings);
    form.PageControl_ProjectSettings->setCurrentIndex(Index_SettingsPage);
    // A named page takes precedence over the remembered one. The caption needs only to contain the
    // text, in matching case, and with several matches the last one wins.
    if (!pageCaption.empty())
      for (int i = 0; i < form.PageControl_ProjectSettings->count(); ++i)
        if (form.PageControl_ProjectSettings->tabText(i).contains(Q(pageCaption)))
          form.PageControl_ProjectSettings->setCurrentIndex(i);
    form.PageControl_Defaults->setCurrentIndex(Index_DefaultsPage);
    form.PageControl_Information->setCurrentIndex(Index_InformationPage);
    form.PageControl_Screen->setCurrentIndex(Index_ScreenPage);
    // Has to follow the closing of the ports, since it opens each port for a test to build the
    // lists.
    form.LoadValues(portsOpen);
    // RunForm, when set, takes the place of the modal loop. It gets the filled form and decides
    // with its result whether the values are stored.
    const int result = RunForm ? RunForm(form) : form.ShowModal();
    if (result == mrOk) {
      form.StoreValues();
      ok = true;
    } else {
      // Cancel, Escape or the window's close: what acted at once is put back.
      form.Button_CancelClick();
    }
    // Remembered after OK and after Cancel alike, for the next call and for the ini file.
    Index_SettingsPage = form.PageControl_ProjectSettings->currentIndex();
    Index_DefaultsPage = form.PageControl_Defaults->currentIndex();
    Index_InformationPage = form.PageControl_Information->currentIndex();
    Index_ScreenPage = form.PageControl_Screen->currentIndex();
    if (TKELIniFile* ini = GetGlobalIniFile()) {
      ini->WriteInteger(kSection, "Index_SettingsPage", Index_SettingsPage);
      ini->WriteInteger(kSection, "Index_DefaultsPage", Index_DefaultsPage);
      ini->WriteInteger(kSection, "Index_InformationPage", Index_InformationPage);
      ini->WriteInteger(kSection, "Index_ScreenPage", Index_ScreenPage);
    }
  } catch (const std::exception& e) {
    // The exception ends here: it is logged and the method goes on to restore ports and transport.
    WriteLogLine(std::string("Project settings failed: ") + e.what(), true, "MOX Project settings");
  }
  // 5. Ports and transport as they were.
  if (engine) {
    // Ports come back before the show resumes. Transport is touched only if it was playing,
    // because in the other cases it was not changed above.
    engine->SetSerialPortsOpen(portsOpen);
    if (transport == TransportPlay) engine->SetTransportState(transport);
  }
  return ok;
}

// A second call keeps the existing object, and further instances of the program do not create one.
void InitUnit_ProjektSettings_DLG() {
  if (IsFirstApplicationInstance() && !ProjektSettingsDialog) ProjektSettingsDialog = new TProjektSettingsDialog;
}

void FinalizeUnit_ProjektSettings_DLG() {
  delete ProjektSettingsDialog;
  // Cleared so that a later user sees null instead of a deleted object, and
  // InitUnit_ProjektSettings_DLG could create a new one.
  ProjektSettingsDialog = nullptr;
}
