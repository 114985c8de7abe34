/*
 * Builds the modeless export dialog and serves as the export run's link to the rest of the
 * program. Stored settings fill the controls in InitializeForm, RunSettings copies the controls
 * into one settings value, and run_ takes that value and calls back into the form for frames,
 * positions, messages and progress. Changes to encoder, rate or source format discard the filter
 * graph held by the run's graph writer, so that the next use builds a fresh one. Messages are
 * pumped while the form works, so several handlers first test Running, sizing_ or initializing_. A
 * global wrapper holds at most one form.
 */
#include "export/forms/TrackbounceToAVI_DLG.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "audio/WaveMixer.h"
#include "media/KEL_FilterCategories.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "platform/ScreenSaver.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"
#include "ui/MOX_WindowServices.h"

// Created by InitUnit and deleted by FinalizeUnit, so it is null outside that span. The form's
// destructor reads it to clear the wrapper's Form pointer, which is what lets Execute open a new
// dialog.
TTrackbounceToAVIDialog* TrackbounceToAVIDialog = nullptr;

namespace {

// The size list shows Name, and AssignVideoSize reads the size back out of that text. Each name
// therefore has to start with the width, followed by the height; digits after those two numbers,
// as in "1280x720 (720p)", are ignored.
struct TPresetVideoSize {
  int32_t Width, Height;
  const char* Name;
};
constexpr TPresetVideoSize kPresetSizes[] = {
    {128, 96, "128x96"},         {256, 192, "256x192"},          {320, 240, "320x240"},
    {512, 384, "512x384"},       {640, 480, "640x480 (480p)"},   {720, 576, "720x576 (576p)"},
    {800, 600, "800x600"},       {1024, 768, "1024x768"},        {1280, 720, "1280x720 (720p)"},
    {1280, 960, "1280x960"},     {1440, 1080, "1440x1080"},      {1920, 1080, "1920x1080 (1080p)"}};

struct TSourceFormat {
  const char* Name;
  uint32_t Format;
};
// The stored setting is the position in this table, not the format value, so a new order would
// change what an existing setting selects. InitializeForm clamps the stored position to 0..3,
// which matches the four entries here; a change in their number has to be made there too.
constexpr TSourceFormat kSourceFormats[] = {
    {"YUY2", D3DFMT_YUY2}, {"R8G8B8", 20}, {"A8R8G8B8", 21}, {"A2R10G10B10", 35}};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A list's own switch, whatever its panel shows: the run disables the panels while it holds
// the dialog, and a list chosen before "GO..." is still the run's choice.
bool ListEnabled(const QWidget* list) { return list->isEnabledTo(list->parentWidget()); }

// The global is read again on each call, so no pointer is kept across a change of renderer. The
// result can be null, and callers test it before use.
TKEL_D3D_Renderer* Renderer() { return GRenderer.load(); }
TGlobalMediaManager* Engine() { return GlobalMediaManager.load(); }
// Null in two cases: there is no engine, or the engine's manager is not a TLumaGRIDManager, where
// the dynamic_cast yields null. Callers treat both alike and skip the step.
TLumaGRIDManager* LumaGRID() {
  TGlobalMediaManager* engine = Engine();
  return engine ? dynamic_cast<TLumaGRIDManager*>(engine->LumaGRIDManager()) : nullptr;
}

// Gives callers a size with both sides positive: without an output window, or while its client
// area is empty or invalid, 640x480 stands in. AssignVideoSize depends on this, because it turns
// here when the typed size cannot be read.
QSize OutputClientSize() {
  IMOXOutputWindow* window = GetMOXOutputWindow();
  const QSize size = window ? window->ClientSize() : QSize();
  return size.isValid() && !size.isEmpty() ? size : QSize(640, 480);
}

QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items = {}) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->addItems(items);
  return combo;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(name);
  return edit;
}

// A preset combo copies its chosen text into its edit.
void PresetInto(QObject* owner, QComboBox* presets, QLineEdit* edit, const bool& initializing) {
  // The activated signal comes from a user's choice and not from filling the list, so adding the
  // presets leaves the edit alone. setText does not emit editingFinished, so the signal is sent by
  // hand; without it a preset frame rate would appear in the edit but FramerateChanged would not
  // run. The flag is captured by reference and read at each choice, so it has to live as long as
  // the connection, which ends with owner.
  QObject::connect(presets, &QComboBox::activated, owner, [presets, edit, &initializing](int index) {
    if (initializing || index < 0 || presets->itemText(index).isEmpty()) return;
    edit->setText(presets->itemText(index));
    emit edit->editingFinished();
  });
}

}  // namespace

// A chooser is put together in steps: the constructor makes the list row, each Spin call appends a
// row, and Finish appends the OK and Cancel buttons. Rows appear in call order, so Finish has to
// come last for the buttons to stand at the bottom.
TExportCodecChooser::TExportCodecChooser(QWidget* parent, const QString& title) : QDialog(parent) {
  setWindowTitle(title);
  setObjectName("Form_ExportChooser");
  layout_ = new QFormLayout(this);
  List = new QComboBox(this);
  List->setObjectName("ComboBox_Choice");
  layout_->addRow("Format:", List);
}

void TExportCodecChooser::Finish() {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout_->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The range has to be set before the value, because a spin box clamps a value to its current
// range: with the default upper limit of 99, a key frame distance of 300 would become 99. A stored
// value outside min..max is moved to the nearer limit in the same way.
QSpinBox* TExportCodecChooser::Spin(const char* label, int min, int max, int value) {
  auto* spin = new QSpinBox(this);
  spin->setRange(min, max);
  spin->setValue(value);
  layout_->addRow(label, spin);
  return spin;
}

// Each entry carries its FourCC as item data, which ChooseVideoCompression reads back. If no entry
// has the FourCC in options, the first one stays selected, since a combo box selects its first
// entry when it is filled.
std::unique_ptr<TExportCodecChooser> NewVideoCodecChooser(QWidget* parent, const TKEL_AVICompressOptions& options) {
  auto dialog = std::make_unique<TExportCodecChooser>(parent, "Choose a video-codec...");
  for (const TKEL_AVIVideoChoice& c : ExportAVIVideoChoices()) {
    dialog->List->addItem(Q(c.Name), c.FourCC);
    if (c.FourCC == options.fccHandler) dialog->List->setCurrentIndex(dialog->List->count() - 1);
  }
  dialog->KeyFrames = dialog->Spin("Key frame every", 0, 10000, options.KeyFrameEvery);
  // Quality is kept in hundredths of a per cent point and shown in whole points: 7500 shows as 75.
  // A negative value, meaning none chosen yet, also shows 75. The data rate is kept in bytes and
  // shown in units of 1024, so 1536000 shows as 1500. ChooseVideoCompression reverses both, which
  // rounds 7550 down to 7500.
  dialog->Quality = dialog->Spin("Quality", 0, 100, options.Quality < 0 ? 75 : options.Quality / 100);
  dialog->Rate = dialog->Spin("Data rate (KB/s)", 0, 1000000, options.BytesPerSecond / 1024);
  dialog->Finish();
  return dialog;
}

// The entry is preselected by name, because the choices offered depend on the sample rate and a
// position could mean another format at another rate. No spin boxes are added here, so a caller
// may read only List from this chooser.
std::unique_ptr<TExportCodecChooser> NewAudioCodecChooser(QWidget* parent, int32_t sampleRate,
                                                          const std::string& presetName) {
  auto dialog = std::make_unique<TExportCodecChooser>(parent, "Choose an audio-codec...");
  for (const TKEL_AVIAudioChoice& c : ExportAVIAudioChoices(sampleRate)) {
    dialog->List->addItem(Q(c.Name));
    if (c.Name == presetName) dialog->List->setCurrentIndex(dialog->List->count() - 1);
  }
  dialog->Finish();
  return dialog;
}

// The form uses the mixer but does not own it, so the mixer has to outlive the form. The controls
// made here hold only starting texts; the stored settings and most lists come in InitializeForm,
// which Execute calls after the form is shown. Widgets are children of the panels and go with the
// form.
TForm_TrackbounceToAVI_DLG::TForm_TrackbounceToAVI_DLG(TWaveMixer* mixer, QWidget* parent)
    : TForm_StandardDLG(parent), mixer_(mixer) {
  setObjectName("Form_TrackbounceToAVI_DLG");
  setWindowTitle("Audio / Video export...");
  setModal(false);
  Button_OK->setText("GO...");
  Button_CANCEL->setText("EXIT");
  auto* all = new QVBoxLayout(Panel_All_Settings);

  // File and technique.
  auto* fileBox = new QGroupBox("File", Panel_All_Settings);
  auto* fileRow = new QHBoxLayout(fileBox);
  Edit_AVI_Filename = Edit(fileBox, "Edit_AVI_Filename", "initializing...");
  Button_Browse_AVI_Filename = new QPushButton("browse...", fileBox);
  fileRow->addWidget(Edit_AVI_Filename, 1);
  fileRow->addWidget(Button_Browse_AVI_Filename);
  all->addWidget(fileBox);
  auto* techniqueBox = new QGroupBox("Technique", Panel_All_Settings);
  auto* techniques = new QHBoxLayout(techniqueBox);
  // Auto-exclusive buttons under one parent release each other, so at most one technique is
  // checked at a time. The handler hangs on clicked, which setChecked does not emit; code that
  // checks a button itself, as InitializeForm does, has to call Button_Teqnique_Click as well.
  const auto technique = [&](QPushButton*& button, const char* name, const char* caption, const char* hint,
                             TKEL_ExportTechnique t) {
    button = new QPushButton(caption, techniqueBox);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolTip(hint);
    techniques->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, t] { Button_Teqnique_Click(t); });
  };
  technique(Button_Teqnique_DS_AVI, "Button_Teqnique_DS_AVI", "AVI (2.0)",
            "Create an AVI 2.0 file (no size limit, using DirectShow)", TKEL_ExportTechnique::AVI20);
  technique(Button_Teqnique_DS_MPG, "Button_Teqnique_DS_MPG", "MPG", "Create a MPG video file", TKEL_ExportTechnique::MPG);
  technique(Button_Teqnique_DS_WMV, "Button_Teqnique_DS_WMV", "WMV", "Create WMV video file (Windows media video (+audio))",
            TKEL_ExportTechnique::WMV);
  technique(Button_Teqnique_VfW, "Button_Teqnique_VfW", "AVI (1.0)",
            "Create an AVI 1.0 file (2GB size limit, using Video for Windows)", TKEL_ExportTechnique::AVI10);
  technique(Button_Teqnique_DS_MP3, "Button_Teqnique_DS_MP3", "MP3", "Create a MP3 audio file", TKEL_ExportTechnique::MP3);
  technique(Button_Teqnique_DS_WAV, "Button_Teqnique_DS_WAV", "WAV", "Create a WAV audio file", TKEL_ExportTechnique::WAV);
  technique(Button_Teqnique_DS_WMA, "Button_Teqnique_DS_WMA", "WMA", "Create a WMV audio file (Windows media audio)",
            TKEL_ExportTechnique::WMA);
  all->addWidget(techniqueBox);

  // Area.
  auto* areaBox = new QGroupBox("Area", Panel_All_Settings);
  auto* area = new QHBoxLayout(areaBox);
  MouseUpDownEdit_Area_From = Edit(areaBox, "MouseUpDownEdit_Area_From", "");
  MouseUpDownEdit_Area_To = Edit(areaBox, "MouseUpDownEdit_Area_To", "");
  MouseUpDownEdit_Area_Length = Edit(areaBox, "MouseUpDownEdit_Area_Length", "");
  CheckBox_RestoreAreaAfterwards = new QCheckBox("Restore", areaBox);
  CheckBox_RestoreAreaAfterwards->setObjectName("CheckBox_RestoreAreaAfterwards");
  CheckBox_RestoreAreaAfterwards->setToolTip(
      "Checked: Restore original area after closing (Keep \"export\" area if unchecked)...");
  for (auto [label, edit] : {std::pair{"From", MouseUpDownEdit_Area_From}, {"To", MouseUpDownEdit_Area_To},
                             {"Length", MouseUpDownEdit_Area_Length}}) {
    area->addWidget(new QLabel(label, areaBox));
    area->addWidget(edit);
  }
  area->addWidget(CheckBox_RestoreAreaAfterwards);
  all->addWidget(areaBox);

  // Video.
  CheckBox_IncludeVideo = new QCheckBox("Include video", Panel_All_Settings);
  CheckBox_IncludeVideo->setObjectName("CheckBox_IncludeVideo");
  all->addWidget(CheckBox_IncludeVideo);
  Panel_VideoSettings = new QWidget(Panel_All_Settings);
  auto* video = new QGridLayout(Panel_VideoSettings);
  ComboBox_VideoSize = Combo(Panel_VideoSettings, "ComboBox_VideoSize");
  // Makes free sizes possible beside the presets. It also has to come before the connection to
  // lineEdit() further down, because a combo box that is not editable has no line edit and returns
  // null.
  ComboBox_VideoSize->setEditable(true);
  CheckBox_AlignVideoSize = new QCheckBox("Align size", Panel_VideoSettings);
  CheckBox_AlignVideoSize->setObjectName("CheckBox_AlignVideoSize");
  CheckBox_AlignVideoSize->setToolTip(
      "Align size: If checked, the size of the screen is reduced to values which are dividable by the given number "
      "(4 = default and recommended)");
  ComboBox_SizeAlignValue = Combo(Panel_VideoSettings, "ComboBox_SizeAlignValue");
  Button_ActivateSize = new QPushButton("S", Panel_VideoSettings);
  Button_ActivateSize->setToolTip("Set/activate resolution");
  MouseUpDownEdit_Framerate = Edit(Panel_VideoSettings, "MouseUpDownEdit_Framerate", "30.00");
  ComboBox_Video_FPS_Presets = Combo(Panel_VideoSettings, "ComboBox_Video_FPS_Presets");
  ComboBox_SourceFormat = Combo(Panel_VideoSettings, "ComboBox_SourceFormat");
  CheckBox_Preview = new QCheckBox("Preview", Panel_VideoSettings);
  CheckBox_Preview->setObjectName("CheckBox_Preview");
  CheckBox_Preview->setChecked(true);
  CheckBox_StretchToExtents = new QCheckBox("S", Panel_VideoSettings);
  CheckBox_StretchToExtents->setToolTip("Stretch screen content to video size");
  video->addWidget(new QLabel("Size", Panel_VideoSettings), 0, 0);
  video->addWidget(ComboBox_VideoSize, 0, 1);
  video->addWidget(CheckBox_AlignVideoSize, 0, 2);
  video->addWidget(ComboBox_SizeAlignValue, 0, 3);
  video->addWidget(Button_ActivateSize, 0, 4);
  video->addWidget(new QLabel("FPS", Panel_VideoSettings), 1, 0);
  video->addWidget(MouseUpDownEdit_Framerate, 1, 1);
  video->addWidget(ComboBox_Video_FPS_Presets, 1, 2);
  video->addWidget(ComboBox_SourceFormat, 1, 3);
  video->addWidget(CheckBox_Preview, 2, 0);
  video->addWidget(CheckBox_StretchToExtents, 2, 1);
  all->addWidget(Panel_VideoSettings);

  Panel_DS_VideoCodec = new QWidget(Panel_All_Settings);
  auto* vcodec = new QGridLayout(Panel_DS_VideoCodec);
  ComboBox_DS_VideoCodec = Combo(Panel_DS_VideoCodec, "ComboBox_DS_VideoCodec");
  // The encoders have no property pages: "C" stays disabled.
  Button_VideoCodecProperties = new QPushButton("C", Panel_DS_VideoCodec);
  Button_VideoCodecProperties->setEnabled(false);
  MouseUpDownEdit_AMVideoCompression_Quality = Edit(Panel_DS_VideoCodec, "MouseUpDownEdit_AMVideoCompression_Quality", "-1");
  MouseUpDownEdit_AMVideoCompression_KeyframeInterval =
      Edit(Panel_DS_VideoCodec, "MouseUpDownEdit_AMVideoCompression_KeyframeInterval", "-1");
  auto* qualityPresets = Combo(Panel_DS_VideoCodec, "ComboBox_AMVideoCompression_Quality_Presets");
  auto* keyPresets = Combo(Panel_DS_VideoCodec, "ComboBox_AMVideoCompression_Keyframe_Presets");
  Button_DefaultQuality = new QPushButton("D", Panel_DS_VideoCodec);
  Button_DefaultKeyframeInterval = new QPushButton("D", Panel_DS_VideoCodec);
  vcodec->addWidget(new QLabel("Video codec", Panel_DS_VideoCodec), 0, 0);
  vcodec->addWidget(ComboBox_DS_VideoCodec, 0, 1, 1, 2);
  vcodec->addWidget(Button_VideoCodecProperties, 0, 3);
  // Quality and key frames: shown for an encoder with compression settings.
  Panel_AMVideoCompression = new QWidget(Panel_DS_VideoCodec);
  // The edits, preset lists and "D" buttons were created under Panel_DS_VideoCodec. Adding them to
  // this layout makes them children of Panel_AMVideoCompression, so hiding that one panel hides
  // the whole block.
  auto* compression = new QGridLayout(Panel_AMVideoCompression);
  compression->setContentsMargins(0, 0, 0, 0);
  compression->addWidget(new QLabel("Quality", Panel_AMVideoCompression), 0, 0);
  compression->addWidget(MouseUpDownEdit_AMVideoCompression_Quality, 0, 1);
  compression->addWidget(qualityPresets, 0, 2);
  compression->addWidget(Button_DefaultQuality, 0, 3);
  compression->addWidget(new QLabel("Keyframes", Panel_AMVideoCompression), 1, 0);
  compression->addWidget(MouseUpDownEdit_AMVideoCompression_KeyframeInterval, 1, 1);
  compression->addWidget(keyPresets, 1, 2);
  compression->addWidget(Button_DefaultKeyframeInterval, 1, 3);
  vcodec->addWidget(Panel_AMVideoCompression, 1, 0, 1, 4);
  all->addWidget(Panel_DS_VideoCodec);
  Panel_DS_VideoStreamConfig = new QWidget(Panel_All_Settings);
  auto* vconfig = new QHBoxLayout(Panel_DS_VideoStreamConfig);
  ComboBox_DS_VideoStreamConfig = Combo(Panel_DS_VideoStreamConfig, "ComboBox_DS_VideoStreamConfig");
  vconfig->addWidget(new QLabel("Video format", Panel_DS_VideoStreamConfig));
  vconfig->addWidget(ComboBox_DS_VideoStreamConfig, 1);
  all->addWidget(Panel_DS_VideoStreamConfig);

  Panel_ASF_Video = new QWidget(Panel_All_Settings);
  auto* asfv = new QGridLayout(Panel_ASF_Video);
  ComboBox_ASF_Video_Codec = Combo(Panel_ASF_Video, "ComboBox_ASF_Video_Codec");
  MouseUpDownEdit_ASF_Video_Bitrate = Edit(Panel_ASF_Video, "MouseUpDownEdit_ASF_Video_Bitrate", "3000");
  MouseUpDownEdit_ASF_Video_Quality = Edit(Panel_ASF_Video, "MouseUpDownEdit_ASF_Video_Quality", "100");
  auto* bitratePresets = Combo(Panel_ASF_Video, "ComboBox_ASF_Video_Bitrate_Presets");
  auto* asfQualityPresets = Combo(Panel_ASF_Video, "ComboBox_ASF_Video_Quality_Presets");
  asfv->addWidget(new QLabel("WM video", Panel_ASF_Video), 0, 0);
  asfv->addWidget(ComboBox_ASF_Video_Codec, 0, 1, 1, 2);
  asfv->addWidget(new QLabel("kBit/s", Panel_ASF_Video), 1, 0);
  asfv->addWidget(MouseUpDownEdit_ASF_Video_Bitrate, 1, 1);
  asfv->addWidget(bitratePresets, 1, 2);
  asfv->addWidget(new QLabel("Quality", Panel_ASF_Video), 2, 0);
  asfv->addWidget(MouseUpDownEdit_ASF_Video_Quality, 2, 1);
  asfv->addWidget(asfQualityPresets, 2, 2);
  all->addWidget(Panel_ASF_Video);

  // Audio.
  CheckBox_IncludeAudio = new QCheckBox(" Include audio", Panel_All_Settings);
  CheckBox_IncludeAudio->setObjectName("CheckBox_IncludeAudio");
  all->addWidget(CheckBox_IncludeAudio);
  Panel_AudioSettings = new QWidget(Panel_All_Settings);
  auto* audio = new QGridLayout(Panel_AudioSettings);
  MouseUpDownEdit_AudioBufferSize = Edit(Panel_AudioSettings, "MouseUpDownEdit_AudioBufferSize", "96");
  ComboBox_AudioBufferSize_Presets =
      Combo(Panel_AudioSettings, "ComboBox_AudioBufferSize_Presets", {"96", "100", "200", "500", "1000"});
  CheckBox_EnableLastBitEncoding = new QCheckBox("LBE (Z-LNK Last Bit Encoding)", Panel_AudioSettings);
  CheckBox_EnableLastBitEncoding->setObjectName("CheckBox_EnableLastBitEncoding");
  audio->addWidget(new QLabel("Block (ms)", Panel_AudioSettings), 0, 0);
  audio->addWidget(MouseUpDownEdit_AudioBufferSize, 0, 1);
  audio->addWidget(ComboBox_AudioBufferSize_Presets, 0, 2);
  audio->addWidget(CheckBox_EnableLastBitEncoding, 1, 0, 1, 3);
  all->addWidget(Panel_AudioSettings);
  Panel_DS_AudioCodec = new QWidget(Panel_All_Settings);
  auto* acodec = new QHBoxLayout(Panel_DS_AudioCodec);
  ComboBox_DS_AudioCodec = Combo(Panel_DS_AudioCodec, "ComboBox_DS_AudioCodec");
  Button_AudioCodecProperties = new QPushButton("C", Panel_DS_AudioCodec);
  Button_AudioCodecProperties->setEnabled(false);
  acodec->addWidget(new QLabel("Audio codec", Panel_DS_AudioCodec));
  acodec->addWidget(ComboBox_DS_AudioCodec, 1);
  acodec->addWidget(Button_AudioCodecProperties);
  all->addWidget(Panel_DS_AudioCodec);
  Panel_DS_AudioStreamConfig = new QWidget(Panel_All_Settings);
  auto* aconfig = new QHBoxLayout(Panel_DS_AudioStreamConfig);
  ComboBox_DS_AudioStreamConfig = Combo(Panel_DS_AudioStreamConfig, "ComboBox_DS_AudioStreamConfig");
  aconfig->addWidget(new QLabel("Audio format", Panel_DS_AudioStreamConfig));
  aconfig->addWidget(ComboBox_DS_AudioStreamConfig, 1);
  all->addWidget(Panel_DS_AudioStreamConfig);
  Panel_ASF_Audio = new QWidget(Panel_All_Settings);
  auto* asfa = new QHBoxLayout(Panel_ASF_Audio);
  ComboBox_ASF_Audio_Codec = Combo(Panel_ASF_Audio, "ComboBox_ASF_Audio_Codec");
  asfa->addWidget(new QLabel("WM audio", Panel_ASF_Audio));
  asfa->addWidget(ComboBox_ASF_Audio_Codec, 1);
  all->addWidget(Panel_ASF_Audio);

  Group_MuxerAndFileSink = new QGroupBox("Muxer and file sink filter", Panel_All_Settings);
  auto* mux = new QFormLayout(Group_MuxerAndFileSink);
  ComboBox_MuxerList = Combo(Group_MuxerAndFileSink, "ComboBox_MuxerList");
  ComboBox_FileSinkFilterlist = Combo(Group_MuxerAndFileSink, "ComboBox_FileSinkFilterlist");
  mux->addRow("Muxer", ComboBox_MuxerList);
  mux->addRow("File sink", ComboBox_FileSinkFilterlist);
  all->addWidget(Group_MuxerAndFileSink);

  // Progress.
  auto* progress = new QGridLayout;
  ProgressBar_Audio = new QProgressBar(Panel_All_Settings);
  ProgressBar_Video = new QProgressBar(Panel_All_Settings);
  // Both bars run to 1000, so ShowProgress expects thousandths: 500 is half done, while a
  // percentage would fill only a tenth of the bar.
  for (QProgressBar* bar : {ProgressBar_Audio, ProgressBar_Video}) bar->setRange(0, 1000);
  ProgressBar_Audio->setObjectName("ProgressBar_Audio");
  ProgressBar_Video->setObjectName("ProgressBar_Video");
  Label_Audio_Infos = new QLabel(Panel_All_Settings);
  Label_Video_Infos = new QLabel(Panel_All_Settings);
  Label_CurrentAction = new QLabel(Panel_All_Settings);
  Label_EscapeInfo = new QLabel(Panel_All_Settings);
  Label_Audio_Infos->setObjectName("Label_Audio_Infos");
  Label_Video_Infos->setObjectName("Label_Video_Infos");
  Label_CurrentAction->setObjectName("Label_CurrentAction");
  Label_EscapeInfo->setObjectName("Label_EscapeInfo");
  progress->addWidget(ProgressBar_Audio, 0, 0);
  progress->addWidget(ProgressBar_Video, 0, 1);
  progress->addWidget(Label_Audio_Infos, 1, 0);
  progress->addWidget(Label_Video_Infos, 1, 1);
  progress->addWidget(Label_CurrentAction, 2, 0, 1, 2);
  progress->addWidget(Label_EscapeInfo, 3, 0, 1, 2);
  all->addLayout(progress);

  // Twice a second the marked area of the timeline is copied into the edits, since the user can
  // move it in the editor while this modeless dialog is open. InitializeForm starts the timer and
  // closeEvent stops it.
  Timer_EnableControls = new QTimer(this);
  Timer_EnableControls->setInterval(500);
  connect(Timer_EnableControls, &QTimer::timeout, this, [this] { TakeAreaFromTimeline(); });

  // Handlers.
  disconnect(Button_OK, nullptr, this, nullptr);
  // The two disconnects remove any connections already made from these buttons to this form, so
  // that a click reaches only the handlers connected next and is not answered twice.
  disconnect(Button_CANCEL, nullptr, this, nullptr);
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_CANCEL, &QPushButton::clicked, this, [this] { Button_CANCELClick(); });
  connect(Button_Browse_AVI_Filename, &QPushButton::clicked, this, [this] {
    if (run_->Running() || sizing_) return;
    // Indexed by the technique's number, so the order has to match the enumeration: AVI10, AVI20,
    // WMV, WMA, MPG, MP3, WAV. The button array in InitializeForm keeps the same order. Only the
    // part before the bar goes to the file dialog: "WMV-files (*.WMV)|*.wmv" becomes "WMV-files
    // (*.WMV)".
    static const char* const kFilters[] = {"AVI-files (*.AVI)|*.avi", "AVI-files (*.AVI)|*.avi", "WMV-files (*.WMV)|*.wmv",
                                           "WMA-files (*.WMA)|*.wma", "MPG-files (*.MPG)|*.mpg", "MP3-files (*.MP3)|*.mp3",
                                           "WAV-files (*.WAV)|*.wav"};
    const QString filter = QString(kFilters[int(Technique())]).section('|', 0, 0);
    const QString name = QFileDialog::getSaveFileName(this, "Audio / Video export...", Edit_AVI_Filename->text(),
                                                      filter, nullptr, QFileDialog::DontConfirmOverwrite);
    if (!name.isEmpty()) Edit_AVI_Filename->setText(name);
  });
  connect(Edit_AVI_Filename, &QLineEdit::textEdited, this, [this] { run_->GraphWriter().ResetFilterGraph(); });
  // The area edits move the timeline's marked area (a text that is no time is ignored).
  const auto areaEdit = [this](QLineEdit* edit, auto apply) {
    // The timeline is looked up when the edit is finished, not when the handler is connected,
    // because the active project can change while the dialog is open. Nothing happens without a
    // timeline, with a text that cannot be read as a time, or while AssignVideoSize is at work.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, apply] {
      TMehrSpurControl* control = FormMehrspurEditor ? FormMehrspurEditor->ActiveMehrSpurControl() : nullptr;
      bool ok = false;
      const int64_t t = TGlobalMediaManager::StrToTime(edit->text().toStdString(), false, &ok);
      if (!control || !ok || sizing_) return;
      apply(*control, t);
    });
  };
  areaEdit(MouseUpDownEdit_Area_From, [](TMehrSpurControl& c, int64_t t) { c.SetAreaStart(t); });
  // Keeps the start and moves the stop: with a start of 2 s, a length of 3 s puts the stop at 5 s.
  // The "To" text is written here because TakeAreaFromTimeline leaves all three edits alone while
  // one of them has the focus. It is read back from the timeline, so it shows the stop the
  // timeline holds.
  areaEdit(MouseUpDownEdit_Area_Length, [this](TMehrSpurControl& c, int64_t t) {
    c.SetAreaStop(c.GetAreaStart() + t);
    MouseUpDownEdit_Area_To->setText(Q(TGlobalMediaManager::TimeToStr(c.GetAreaStop())));
  });
  areaEdit(MouseUpDownEdit_Area_To, [this](TMehrSpurControl& c, int64_t t) {
    c.SetAreaStop(t);
    MouseUpDownEdit_Area_Length->setText(Q(TGlobalMediaManager::TimeToStr(c.GetAreaStop() - c.GetAreaStart())));
  });
  // The property "Tag" is 1 while the technique allows video. Only then does a change of the box
  // count as the user's wish and go into videoIncluded_; when Button_Teqnique_Click unticks the
  // box for an audio-only technique, the tag is 0 and the wish is kept for the next video
  // technique.
  connect(CheckBox_IncludeVideo, &QCheckBox::toggled, this, [this](bool on) {
    if (CheckBox_IncludeVideo->property("Tag").toInt() == 1) videoIncluded_ = on;
  });
  connect(CheckBox_IncludeVideo, &QCheckBox::clicked, this, [this] { CheckBox_IncludeExcludeVideoAudioClick(); });
  connect(CheckBox_IncludeAudio, &QCheckBox::clicked, this, [this] { CheckBox_IncludeExcludeVideoAudioClick(); });
  // The argument tells AssignVideoSize how far to go. This button, and the align box when ticked,
  // apply the size to the renderer or the output window; a null sender or the align value list
  // only rewrites the text.
  connect(Button_ActivateSize, &QPushButton::clicked, this, [this] { AssignVideoSize(Button_ActivateSize); });
  connect(ComboBox_VideoSize->lineEdit(), &QLineEdit::editingFinished, this, [this] { AssignVideoSize(nullptr); });
  connect(ComboBox_VideoSize, &QComboBox::activated, this, [this] { AssignVideoSize(nullptr); });
  connect(CheckBox_AlignVideoSize, &QCheckBox::clicked, this, [this] {
    if (CheckBox_AlignVideoSize->isChecked()) AssignVideoSize(CheckBox_AlignVideoSize);
  });
  connect(ComboBox_SizeAlignValue, &QComboBox::activated, this, [this] {
    if (CheckBox_AlignVideoSize->isChecked()) AssignVideoSize(ComboBox_SizeAlignValue);
  });
  connect(MouseUpDownEdit_Framerate, &QLineEdit::editingFinished, this, [this] { FramerateChanged(); });
  PresetInto(this, ComboBox_Video_FPS_Presets, MouseUpDownEdit_Framerate, initializing_);
  PresetInto(this, ComboBox_AudioBufferSize_Presets, MouseUpDownEdit_AudioBufferSize, initializing_);
  PresetInto(this, qualityPresets, MouseUpDownEdit_AMVideoCompression_Quality, initializing_);
  PresetInto(this, keyPresets, MouseUpDownEdit_AMVideoCompression_KeyframeInterval, initializing_);
  PresetInto(this, bitratePresets, MouseUpDownEdit_ASF_Video_Bitrate, initializing_);
  PresetInto(this, asfQualityPresets, MouseUpDownEdit_ASF_Video_Quality, initializing_);
  qualityPresets->addItems({"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0", "-1"});
  keyPresets->addItems({"300", "200", "100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0", "-1"});
  bitratePresets->addItems({"100", "200", "500", "1000", "2000", "4000", "5000", "6000", "8000", "10000", "12000",
                            "15000", "20000", "30000", "40000", "50000", "60000"});
  asfQualityPresets->addItems({"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
  // "D": the encoder's own defaults (FFmpeg's: its group of pictures, no quality setting).
  connect(Button_DefaultQuality, &QPushButton::clicked, this,
          [this] { MouseUpDownEdit_AMVideoCompression_Quality->setText("-1"); });
  // The encoder's name is the first word of the list text, so everything after the first space is
  // cut off before the lookup. A context allocated for a codec is filled with that codec's
  // defaults, and gop_size is read from it without opening the encoder. An unknown name gives
  // "-1", and avcodec_free_context accepts the null context left in that case.
  connect(Button_DefaultKeyframeInterval, &QPushButton::clicked, this, [this] {
    const AVCodec* codec = avcodec_find_encoder_by_name(
        ComboBox_DS_VideoCodec->currentText().trimmed().section(' ', 0, 0).toStdString().c_str());
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(c ? QString::number(c->gop_size) : "-1");
    avcodec_free_context(&c);
  });
  connect(ComboBox_SourceFormat, &QComboBox::currentIndexChanged, this, [this] {
    if (!initializing_) run_->GraphWriter().ResetFilterGraph();
  });
  // RememberEncoders stores the choice and discards the graph first, so that the format list is
  // then read from the new encoder and not from the one still connected. FillCombo blocks this
  // signal, so refilling the list for another technique does not come through here.
  connect(ComboBox_DS_VideoCodec, &QComboBox::currentIndexChanged, this, [this] {
    if (!initializing_) RememberEncoders();
    UpdateStreamConfigList(false);
    UpdateVideoCompressionPanel();
  });
  connect(ComboBox_DS_AudioCodec, &QComboBox::currentIndexChanged, this, [this] {
    if (!initializing_) RememberEncoders();
    UpdateStreamConfigList(true);
  });
  for (QComboBox* combo : {ComboBox_MuxerList, ComboBox_FileSinkFilterlist})
    connect(combo, &QComboBox::currentIndexChanged, this, [this] {
      if (!initializing_) MuxerOrFileSinkChanged();
    });
  // Each connection captures its own audio flag, true for the audio list and false for the video
  // list. The activated signal is used so that setting the index from code, as
  // UpdateStreamConfigList and InitializeForm do, neither discards the graph nor loads a
  // configuration.
  for (QComboBox* config : {ComboBox_DS_VideoStreamConfig, ComboBox_DS_AudioStreamConfig})
    connect(config, &QComboBox::activated, this, [this, audio = config == ComboBox_DS_AudioStreamConfig] {
      // An earlier configuration applied stays on its encoder: both go, and the chosen one is
      // read from a new encoder connected to the source.
      RememberStreamConfigs();
      run_->GraphWriter().ResetFilterGraph();
      run_->GraphWriter().LoadStreamConfig(RunSettings().Writer, audio);
    });
  connect(CheckBox_StretchToExtents, &QCheckBox::clicked, this, [this](bool on) {
    if (run_->Running() || initializing_) return;
    if (TKEL_D3D_Renderer* r = Renderer()) r->SetStretchOutputToScreen(on);
  });
  connect(CheckBox_Preview, &QCheckBox::clicked, this, [this](bool on) {
    if (run_->Running()) SetPresentEnabled(on);
  });
  // The file shown in the explorer.
  Edit_AVI_Filename->installEventFilter(this);
  // The form passes itself as the object the run calls back. Several handlers connected above
  // dereference run_, so nothing between their connection and this line may send their signals.
  run_ = std::make_unique<TKEL_ExportRun>(*mixer_, *this);
  // While it is open the program counts as busy (the output window gives up staying on top).
  RaiseMOXBusyCount(true);
  // Taken before the dialog's own edits can move the marked area. The destructor puts these two
  // values back if "Restore" is ticked by then.
  if (TMehrSpurControl* control = FormMehrspurEditor ? FormMehrspurEditor->ActiveMehrSpurControl() : nullptr) {
    savedAreaStart_ = control->GetAreaStart();
    savedAreaStop_ = control->GetAreaStop();
  }
}

// Runs both after closeEvent and when FinalizeUnit deletes an open form, so whatever the
// constructor began is undone here: the busy count is lowered once for the one time it was raised.
// The area bounds are set only where they differ from the saved ones. Clearing the wrapper's Form
// last lets Execute open the dialog again.
TForm_TrackbounceToAVI_DLG::~TForm_TrackbounceToAVI_DLG() {
  run_->GraphWriter().ResetFilterGraph();
  if (CheckBox_RestoreAreaAfterwards->isChecked())
    if (TMehrSpurControl* control = FormMehrspurEditor ? FormMehrspurEditor->ActiveMehrSpurControl() : nullptr) {
      if (control->GetAreaStart() != savedAreaStart_) control->SetAreaStart(savedAreaStart_);
      if (control->GetAreaStop() != savedAreaStop_) control->SetAreaStop(savedAreaStop_);
    }
  RaiseMOXBusyCount(false);
  if (TrackbounceToAVIDialog && TrackbounceToAVIDialog->Form == this) TrackbounceToAVIDialog->Form = nullptr;
}

// ---------------------------------------------------------------------------------------
// Settings and controls

void TForm_TrackbounceToAVI_DLG::FillCombo(QComboBox* combo, const TKEL_ExportList& list, int32_t index) {
  // With signals blocked, clearing and refilling does not run the index handlers, which would
  // store a passing index as the user's choice and discard the graph. A stored index outside the
  // list falls back to the first entry: index 7 with three entries selects 0. An empty list stays
  // without a selection, at -1.
  const QSignalBlocker block(combo);
  combo->clear();
  for (const TKEL_ExportListEntry& e : list) combo->addItem(Q(e.Name), e.Object);
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

// Returns the object number kept as the entry's data, or -1 if nothing is selected or the list
// itself is switched off. MuxerOrFileSinkChanged switches off lists that the chosen muxer or file
// sink makes needless, and through this -1 they drop out of RunSettings without losing their
// selection.
int32_t TForm_TrackbounceToAVI_DLG::SelectedObject(QComboBox* combo) const {
  return ListEnabled(combo) && combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
}

void TForm_TrackbounceToAVI_DLG::InitializeForm() {
  // Stays true until the last line of this method, so that filling the controls does not count as
  // editing. Handlers that test it then neither overwrite the remembered choices nor discard the
  // graph for each list filled.
  initializing_ = true;
  // 1.-5.
  SetStatusText("Initializing elements...");
  run_->GraphWriter().ResetFilterGraph();
  settings_.Read(mixer_->GetBlockSizeMS());
  // Gives the renderer a back buffer whose size is independent of the output window, starting with
  // the window's own size. While this mode is on, AssignVideoSize resizes that buffer and leaves
  // the window as it is. closeEvent turns the mode off.
  if (TKEL_D3D_Renderer* r = Renderer()) {
    const QSize client = OutputClientSize();
    r->SetIndependentBackbufferWidth(client.width());
    r->SetIndependentBackbufferHeight(client.height());
    r->SetIndependentBackbufferMode(true);
    savedStretch_ = r->FStretchOutputToScreen;
    CheckBox_StretchToExtents->setChecked(savedStretch_);
  }
  // The present values are saved before being changed, and closeEvent writes them back. Calling
  // this method a second time on the same form would save the changed values and lose the user's.
  if (TLumaGRIDManager* l = LumaGRID()) {
    savedKeepAspect_ = l->Options().KeepAspectRatioInWindowMode;
    l->SetKeepAspectRatioInWindowMode(false);
    savedScreenEnabled_ = l->ScreenEnabled();
    l->SetScreenEnabled(true);
  }
  // 7.
  ComboBox_SourceFormat->clear();
  for (const TSourceFormat& f : kSourceFormats) ComboBox_SourceFormat->addItem(f.Name, f.Format);
  ComboBox_SourceFormat->setCurrentIndex(std::clamp(settings_.SourceSurfaceFormat, 0, 3));
  // 8.-12.
  // The first opening scans the filters, shown under the status text.
  const TKEL_ExportFilterLists& lists = ExportFilterLists([this](const std::string& scanning) {
    // repaint draws at once. An ordinary update would wait for the event loop, which does not run
    // while this method is busy, so the name being scanned would not be seen.
    Label_EscapeInfo->setText(Q(status_ + "\r" + scanning));
    Label_EscapeInfo->repaint();
  });
  FillCombo(ComboBox_FileSinkFilterlist, lists.FileSinks, settings_.FileSinkIndex);
  FillCombo(ComboBox_MuxerList, lists.Muxers, settings_.MuxerIndex);
  // These two lists start with the AVI encoders. Button_Teqnique_Click, called further down, fills
  // them again with the encoders of the stored technique where it has its own: both for AVI 2.0
  // and MPG, audio alone for WAV and MP3.
  FillCombo(ComboBox_DS_AudioCodec, lists.AVIAudio, settings_.Audio_Used_DS_Codec);
  FillCombo(ComboBox_DS_VideoCodec, lists.AVIVideo, settings_.Video_Used_DS_Codec);
  const TKEL_WaveFormatEx mixerFormat = MixerWaveFormat(uint32_t(mixer_->GetSampleRate()));
  for (bool video : {false, true}) {
    QComboBox* combo = video ? ComboBox_ASF_Video_Codec : ComboBox_ASF_Audio_Codec;
    combo->clear();
    const auto codecs = ListASFCodecFormats(video, mixerFormat);
    for (size_t c = 0; c < codecs.size(); ++c)
      for (size_t f = 0; f < codecs[c].size(); ++f) {
        const TKEL_ASFCodecFormat& format = codecs[c][f];
        std::string name = format.CodecName;
        // Each audio entry shows its own format, the one the run takes.
        if (const TKEL_WaveFormatEx* w = video ? nullptr : WaveFormatOf(format.MediaType)) {
          name += " @ " + FormatInt64DottedPadded(5, w->nSamplesPerSec) + "Hz (" + std::to_string(w->nChannels) + ")";
          if (w->wBitsPerSample) name += ", " + std::to_string(w->wBitsPerSample) + "bit";
          if (w->nAvgBytesPerSec) name += ", " + FormatInt64DottedPadded(5, w->nAvgBytesPerSec) + "bps";
        }
        // Packs both indexes into the entry's number: the codec in the low 16 bits, its format
        // above them. Codec 3 with format 2 gives 3 + 2 × 65536 = 131075. SelectedObject hands
        // this number on, and whoever takes it has to split it the same way.
        combo->addItem(Q(name), int32_t(c | f << 16));
      }
    const int32_t index = video ? settings_.Video_Used_ASF_Codec : settings_.Audio_Used_ASF_Codec;
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
  }
  // 14.-15.
  MouseUpDownEdit_ASF_Video_Quality->setText(Q(settings_.Video_Used_ASF_Quality));
  MouseUpDownEdit_ASF_Video_Bitrate->setText(Q(settings_.Video_Used_ASF_Bitrate));
  MouseUpDownEdit_AMVideoCompression_Quality->setText(Q(settings_.AMVideoCompression_Quality));
  MouseUpDownEdit_AMVideoCompression_KeyframeInterval->setText(Q(settings_.AMVideoCompression_KeyframeInterval));
  CheckBox_EnableLastBitEncoding->setChecked(settings_.Audio_UseLBE);
  CheckBox_EnableLastBitEncoding->setToolTip(
      "Encodes Z-LNK data to the last bit of the audio-stream.\r\nOnly works if you use an uncompressed audio-format, "
      "such as PCM,\r\nwith 16-bit stereo and the same samplerate as the project!!!");
  // 16.
  const QSize client = OutputClientSize();
  ComboBox_VideoSize->clear();
  ComboBox_VideoSize->addItem(QString("%1x%2 (actual)").arg(client.width()).arg(client.height()));
  for (const TPresetVideoSize& p : kPresetSizes) ComboBox_VideoSize->addItem(p.Name);
  ComboBox_VideoSize->setCurrentIndex(0);
  // A stored size without an "x" in either case, such as "720", cannot hold two sides and is
  // replaced by the output window's size. The lower-case copy serves only this test; a usable text
  // is shown as it was stored.
  std::string size = settings_.VideoSize;
  std::string lower = size;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (lower.find('x') == std::string::npos)
    size = std::to_string(client.width()) + "x" + std::to_string(client.height());
  ComboBox_VideoSize->setEditText(Q(size));
  // 17.
  ComboBox_Video_FPS_Presets->clear();
  ComboBox_Video_FPS_Presets->addItems({"10.00", "12.00", "20.00", "24.00", "25.00", "29.97", "30.00", "50.00", "60.00"});
  // 18.-19.
  Edit_AVI_Filename->setText(Q(settings_.FileNameOrDefault()));
  // On a new form the "Tag" property is not yet set and reads as 0, so the box stays unticked here
  // and the toggled handler does not touch videoIncluded_. Button_Teqnique_Click below sets the
  // tag and ticks the box from videoIncluded_, which is why that field has to be loaded before it.
  videoIncluded_ = settings_.Video_Included;
  CheckBox_IncludeVideo->setChecked(videoIncluded_ && CheckBox_IncludeVideo->property("Tag").toInt() == 1);
  CheckBox_AlignVideoSize->setChecked(settings_.VideoAlignSize);
  ComboBox_SizeAlignValue->clear();
  ComboBox_SizeAlignValue->addItems({"2", "4", "8", "16", "32"});
  // An index of -1 is allowed and means no alignment value is selected; AssignVideoSize then
  // divides by 1. The upper limit 4 is the last of the five entries just added.
  ComboBox_SizeAlignValue->setCurrentIndex(std::clamp(settings_.VideoAlignValue_Index, -1, 4));
  // 20.
  fps_ = settings_.FPS;
  MouseUpDownEdit_Framerate->setText(QString::number(fps_, 'f', 2));
  // 23.
  CheckBox_IncludeAudio->setChecked(settings_.Audio_Included);
  MouseUpDownEdit_AudioBufferSize->setText(QString::number(settings_.Audio_BuffersizeMS));
  // 24.-27.
  AssignVideoSize(this);
  const TKEL_ExportTechnique technique = settings_.Technique();
  for (QPushButton* b : {Button_Teqnique_VfW, Button_Teqnique_DS_AVI, Button_Teqnique_DS_WMV, Button_Teqnique_DS_WMA,
                         Button_Teqnique_DS_MPG, Button_Teqnique_DS_MP3, Button_Teqnique_DS_WAV})
    b->setEnabled(true);
  // In the order of the technique's numbers, because the stored technique is used as the index. A
  // new technique has to take the same place here, in the enumeration and in the file filters of
  // the browse button.
  QPushButton* const buttons[] = {Button_Teqnique_VfW, Button_Teqnique_DS_AVI, Button_Teqnique_DS_WMV,
                                  Button_Teqnique_DS_WMA, Button_Teqnique_DS_MPG, Button_Teqnique_DS_MP3,
                                  Button_Teqnique_DS_WAV};
  buttons[int(technique)]->setChecked(true);
  Button_Teqnique_Click(technique);
  // Applied only when within their lists.
  if (settings_.AudioStreamConfigIndex >= 0 && settings_.AudioStreamConfigIndex < ComboBox_DS_AudioStreamConfig->count())
    ComboBox_DS_AudioStreamConfig->setCurrentIndex(settings_.AudioStreamConfigIndex);
  // The stream format lists are filled by Button_Teqnique_Click above, so their lengths are known
  // only now. If the encoder offers fewer formats than last time, the stored index is dropped and
  // the entry chosen by UpdateStreamConfigList stays.
  if (settings_.VideoStreamConfigIndex >= 0 && settings_.VideoStreamConfigIndex < ComboBox_DS_VideoStreamConfig->count())
    ComboBox_DS_VideoStreamConfig->setCurrentIndex(settings_.VideoStreamConfigIndex);
  CheckBox_IncludeExcludeVideoAudioClick();
  SetStatusText("Ready...");
  TakeAreaFromTimeline();
  Timer_EnableControls->start();
  initializing_ = false;
}

// The buttons exclude each other, so the order of the tests does not matter. WAV is not tested: it
// is also the answer when no button is checked.
TKEL_ExportTechnique TForm_TrackbounceToAVI_DLG::Technique() const {
  if (Button_Teqnique_VfW->isChecked()) return TKEL_ExportTechnique::AVI10;
  if (Button_Teqnique_DS_AVI->isChecked()) return TKEL_ExportTechnique::AVI20;
  if (Button_Teqnique_DS_WMV->isChecked()) return TKEL_ExportTechnique::WMV;
  if (Button_Teqnique_DS_WMA->isChecked()) return TKEL_ExportTechnique::WMA;
  if (Button_Teqnique_DS_MPG->isChecked()) return TKEL_ExportTechnique::MPG;
  if (Button_Teqnique_DS_MP3->isChecked()) return TKEL_ExportTechnique::MP3;
  return TKEL_ExportTechnique::WAV;
}

// Each technique keeps its own encoder positions, because the same position means another encoder
// in another technique's list. MP3 and WAV store only audio, having no video list. AVI 1.0, WMV
// and WMA store nothing here, but the graph is discarded for them too.
void TForm_TrackbounceToAVI_DLG::RememberEncoders() {
  const int32_t video = ComboBox_DS_VideoCodec->currentIndex(), audio = ComboBox_DS_AudioCodec->currentIndex();
  switch (Technique()) {
    case TKEL_ExportTechnique::AVI20: settings_.Video_Used_AVI_Codec = video, settings_.Audio_Used_AVI_Codec = audio; break;
    case TKEL_ExportTechnique::MPG: settings_.Video_Used_MPG_Codec = video, settings_.Audio_Used_MPG_Codec = audio; break;
    case TKEL_ExportTechnique::MP3: settings_.Audio_Used_MP3_Codec = audio; break;
    case TKEL_ExportTechnique::WAV: settings_.Audio_Used_WAV_Codec = audio; break;
    default: break;
  }
  run_->GraphWriter().ResetFilterGraph();
}

// The order of the steps matters. Panels are shown or hidden first, since UpdateStreamConfigList
// and UpdateVideoCompressionPanel skip an encoder whose panel is hidden. The encoder lists are
// filled next, then MuxerOrFileSinkChanged decides whether encoders are used at all, and only then
// are the formats read from the selected ones. The file extension comes last.
void TForm_TrackbounceToAVI_DLG::Button_Teqnique_Click(TKEL_ExportTechnique t) {
  run_->GraphWriter().ResetFilterGraph();
  const bool mpg = t == TKEL_ExportTechnique::MPG;
  const bool dsAudio = t == TKEL_ExportTechnique::AVI20 || mpg || t == TKEL_ExportTechnique::MP3 || t == TKEL_ExportTechnique::WAV;
  const bool dsVideo = t == TKEL_ExportTechnique::AVI20 || mpg;
  Group_MuxerAndFileSink->setVisible(mpg);
  Panel_DS_AudioCodec->setVisible(dsAudio);
  Panel_DS_VideoCodec->setVisible(dsVideo);
  Panel_ASF_Video->setVisible(t == TKEL_ExportTechnique::WMV);
  Panel_ASF_Audio->setVisible(t == TKEL_ExportTechnique::WMV || t == TKEL_ExportTechnique::WMA);
  const bool audioOnly = t == TKEL_ExportTechnique::WMA || t == TKEL_ExportTechnique::MP3 || t == TKEL_ExportTechnique::WAV;
  CheckBox_IncludeVideo->setEnabled(!audioOnly);
  // With the tag at 0 the toggled handler ignores the setChecked that follows, so videoIncluded_
  // keeps the user's wish. Going from WMV with video to MP3 unticks the box but leaves
  // videoIncluded_ true, and going back to WMV ticks it again. The tag takes its real value only
  // after the box is set.
  CheckBox_IncludeVideo->setProperty("Tag", 0);
  CheckBox_IncludeVideo->setChecked(!audioOnly && videoIncluded_);
  CheckBox_IncludeVideo->setProperty("Tag", audioOnly ? 0 : 1);
  const TKEL_ExportFilterLists& l = ExportFilterLists();
  // The former value is put back instead of false, because InitializeForm also calls this method
  // while it is still filling the form; clearing the flag here would end its protection early.
  const bool was = initializing_;
  initializing_ = true;
  switch (t) {
    case TKEL_ExportTechnique::AVI20:
      FillCombo(ComboBox_DS_AudioCodec, l.AVIAudio, settings_.Audio_Used_AVI_Codec);
      FillCombo(ComboBox_DS_VideoCodec, l.AVIVideo, settings_.Video_Used_AVI_Codec);
      break;
    case TKEL_ExportTechnique::MPG:
      FillCombo(ComboBox_DS_AudioCodec, l.MPGAudio, settings_.Audio_Used_MPG_Codec);
      FillCombo(ComboBox_DS_VideoCodec, l.MPGVideo, settings_.Video_Used_MPG_Codec);
      break;
    case TKEL_ExportTechnique::WAV: FillCombo(ComboBox_DS_AudioCodec, l.WAVAudio, settings_.Audio_Used_WAV_Codec); break;
    case TKEL_ExportTechnique::MP3: FillCombo(ComboBox_DS_AudioCodec, l.MP3Audio, settings_.Audio_Used_MP3_Codec); break;
    default: break;
  }
  initializing_ = was;
  CheckBox_IncludeExcludeVideoAudioClick();
  MuxerOrFileSinkChanged();
  UpdateStreamConfigList(true);
  UpdateStreamConfigList(false);
  UpdateVideoCompressionPanel();
  ApplyTechniqueFileExtension();
}

// Returns a pointer into settings_, so one lookup serves both reading and storing the chosen
// format. Null means the technique has no such list: video for MP3 and WAV, and both kinds for AVI
// 1.0, WMV and WMA. Callers have to test it.
int32_t* TForm_TrackbounceToAVI_DLG::RememberedStreamConfig(bool audio) {
  TKEL_ExportDialogSettings& s = settings_;
  switch (Technique()) {
    case TKEL_ExportTechnique::AVI20: return audio ? &s.FormatIndex_DSAudioAVIFilters : &s.FormatIndex_DSVideoAVIFilters;
    case TKEL_ExportTechnique::MPG: return audio ? &s.FormatIndex_DSAudioMPGFilters : &s.FormatIndex_DSVideoMPGFilters;
    case TKEL_ExportTechnique::MP3: return audio ? &s.FormatIndex_DSAudioMP3Filters : nullptr;
    case TKEL_ExportTechnique::WAV: return audio ? &s.FormatIndex_DSAudioWAVFilters : nullptr;
    default: return nullptr;
  }
}

void TForm_TrackbounceToAVI_DLG::RememberStreamConfigs() {
  // An empty list stores -1, which UpdateStreamConfigList later turns into the first entry.
  for (bool audio : {true, false})
    if (int32_t* remembered = RememberedStreamConfig(audio))
      *remembered = (audio ? ComboBox_DS_AudioStreamConfig : ComboBox_DS_VideoStreamConfig)->currentIndex();
}

void TForm_TrackbounceToAVI_DLG::UpdateStreamConfigList(bool audio) {
  QComboBox* combo = audio ? ComboBox_DS_AudioStreamConfig : ComboBox_DS_VideoStreamConfig;
  QWidget* panel = audio ? Panel_DS_AudioStreamConfig : Panel_DS_VideoStreamConfig;
  QWidget* encoderPanel = audio ? Panel_DS_AudioCodec : Panel_DS_VideoCodec;
  QComboBox* encoder = audio ? ComboBox_DS_AudioCodec : ComboBox_DS_VideoCodec;
  const QSignalBlocker block(combo);
  combo->clear();
  TKEL_ObjectList list;
  // Read from the encoder connected to the source as the export gives it (its size, its
  // rate), not from the encoder alone.
  TKEL_ExportGraphWriter& graph = run_->GraphWriter();
  // isVisibleTo asks whether the panel would show if the form did, so the test also holds before
  // the form is on screen. If the panel is hidden, the encoder list is off or has no selection, or
  // the encoder cannot be connected, the list stays empty and the panel is hidden below.
  if (encoderPanel->isVisibleTo(this) && ListEnabled(encoder) && SelectedObject(encoder) >= 0 &&
      graph.AddEncoderWithSource(RunSettings().Writer, audio) == S_OK) {
    if (audio)
      ListPinStreamFormats(graph.Encoder(true), TKEL_PinDirection::Output, list);
    else
      ListPinStreamCaps(graph.Encoder(false), TKEL_PinDirection::Output, list);
  }
  for (const auto& [name, object] : list) combo->addItem(Q(name), object);
  // Entries with a negative object are listed but cannot be applied. If there is no other kind,
  // the panel is hidden, and RunSettings then leaves the stream format out, since it reads these
  // lists only while their panel is visible. With a usable entry, the remembered index is taken if
  // it fits, otherwise the first.
  const bool any = std::any_of(list.begin(), list.end(), [](const auto& e) { return e.second >= 0; });
  if (any) {
    const int32_t* remembered = RememberedStreamConfig(audio);
    const int32_t index = remembered ? *remembered : 0;
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
  }
  panel->setVisible(any);
}

// Creates the selected encoder's filter only to ask whether it has compression settings, and drops
// it again at the end of the test. With a hidden or disabled encoder panel no filter is created
// and the quality block is hidden.
void TForm_TrackbounceToAVI_DLG::UpdateVideoCompressionPanel() {
  bool compression = false;
  if (Panel_DS_VideoCodec->isVisibleTo(this) && Panel_DS_VideoCodec->isEnabled())
    if (auto filter = CreateFilterFromListObject(SelectedObject(ComboBox_DS_VideoCodec)))
      compression = VideoCompressionOf(filter.get()) != nullptr;
  Panel_AMVideoCompression->setVisible(compression);
}

// Decides whether separate encoders are needed. A file sink with more than one pin, or a muxer
// with more than one input, takes the streams itself, and the encoder lists and panels are
// switched off; such a sink also switches off the muxer list. For techniques other than MPG both
// objects count as -1, so everything is switched on. It has to be called after anything that
// enables these panels as a whole.
void TForm_TrackbounceToAVI_DLG::MuxerOrFileSinkChanged() {
  const bool mpg = Technique() == TKEL_ExportTechnique::MPG;
  const int32_t muxerObject = mpg ? SelectedObject(ComboBox_MuxerList) : -1;
  const int32_t sinkObject = mpg ? SelectedObject(ComboBox_FileSinkFilterlist) : -1;
  if (muxerObject >= 0 || sinkObject >= 0) run_->GraphWriter().ResetFilterGraph();
  // Creates the filter for a moment to count its pins. With inputsOnly set, a muxer with two
  // inputs and one output counts 2; without it the same filter would count 3. An object from which
  // no filter can be made counts 0 and so takes nothing over.
  const auto pins = [](int32_t object, bool inputsOnly) {
    int32_t n = 0;
    if (auto filter = CreateFilterFromListObject(object))
      for (int32_t i = 0; i < filter->GetPinCount(); ++i)
        n += !inputsOnly || filter->GetPin(i)->Direction == TKEL_PinDirection::Input;
    return n;
  };
  const bool sinkTakesAll = sinkObject >= 0 && pins(sinkObject, false) > 1;
  const bool muxerTakesAll = muxerObject >= 0 && muxerObject != sinkObject && pins(muxerObject, true) > 1;
  const bool encoders = !sinkTakesAll && !muxerTakesAll;
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBox_DS_VideoCodec, ComboBox_DS_AudioCodec, Panel_DS_VideoCodec,
                                                    Panel_DS_AudioCodec, Panel_DS_VideoStreamConfig, Panel_DS_AudioStreamConfig})
    w->setEnabled(encoders);
  ComboBox_MuxerList->setEnabled(!sinkTakesAll);
  if (!initializing_) UpdateVideoCompressionPanel();
}

void TForm_TrackbounceToAVI_DLG::ApplyTechniqueFileExtension() {
  Edit_AVI_Filename->setText(
      Q(TKEL_ExportRun::ApplyTechniqueFileExtension(Edit_AVI_Filename->text().toStdString(), Technique())));
}

// The video box counts only while its tag is 1, so an audio-only technique hides the video
// settings. "GO..." needs at least one of the two streams and no run in progress, which makes this
// the method to call when a run has ended.
void TForm_TrackbounceToAVI_DLG::CheckBox_IncludeExcludeVideoAudioClick() {
  const bool video = CheckBox_IncludeVideo->isChecked() && CheckBox_IncludeVideo->property("Tag").toInt() == 1;
  const bool audio = CheckBox_IncludeAudio->isChecked();
  Panel_VideoSettings->setVisible(video);
  CheckBox_Preview->setVisible(video);
  CheckBox_StretchToExtents->setVisible(video);
  Panel_AudioSettings->setVisible(audio);
  Button_OK->setEnabled(!run_->Running() && (video || audio));
}

// Switches the panels, not the lists inside them, so ListEnabled still sees each list's own state
// and the run can read the choices. EXIT is left out because it has to stay usable for breaking
// off a run. Enabling also turns on what MuxerOrFileSinkChanged had switched off, so that method
// has to follow.
void TForm_TrackbounceToAVI_DLG::EnableSettingControls(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{Edit_AVI_Filename, Button_Browse_AVI_Filename, Button_Teqnique_VfW,
                                                    Button_Teqnique_DS_AVI, Button_Teqnique_DS_WMV, Button_Teqnique_DS_WMA,
                                                    Button_Teqnique_DS_MPG, Button_Teqnique_DS_MP3, Button_Teqnique_DS_WAV,
                                                    Group_MuxerAndFileSink, CheckBox_StretchToExtents, Panel_VideoSettings,
                                                    Panel_DS_VideoCodec, Panel_DS_VideoStreamConfig, Panel_ASF_Video,
                                                    CheckBox_IncludeAudio, Panel_DS_AudioStreamConfig,
                                                    Panel_AudioSettings, Panel_DS_AudioCodec, Panel_ASF_Audio})
    w->setEnabled(enabled);
  // Tied to the tag, so that enabling the controls after an audio-only export does not offer the
  // video box.
  CheckBox_IncludeVideo->setEnabled(enabled && CheckBox_IncludeVideo->property("Tag").toInt() == 1);
}

void TForm_TrackbounceToAVI_DLG::FramerateChanged() {
  if (initializing_) return;
  bool ok = false;
  // Only a decimal point is understood here, so "30,5" is not a number and the former rate stays.
  // The text is written again at the end in any case, which replaces unreadable input by the rate
  // in force.
  double fps = MouseUpDownEdit_Framerate->text().toDouble(&ok);
  if (!ok) fps = fps_;
  // The edit's floor is 0.1, as the dialog always had it (the stored rate's is 0.01).
  if (fps < TKEL_ExportDialogSettings::MinFPS) fps = 0.1;
  fps = std::min(fps, TKEL_ExportDialogSettings::MaxFPS);
  // editingFinished also arrives when the focus merely leaves the edit. The graph was connected
  // with the old rate, so it is discarded on a real change, and kept otherwise.
  if (fps != fps_) {
    fps_ = fps;
    run_->GraphWriter().ResetFilterGraph();
  }
  MouseUpDownEdit_Framerate->setText(QString::number(fps_, 'f', 2));
}

// Called by the timer and before each sizing. While the user types in one of the three edits
// nothing is taken over, since the text would change under the cursor.
void TForm_TrackbounceToAVI_DLG::TakeAreaFromTimeline() {
  for (QLineEdit* e : {MouseUpDownEdit_Area_From, MouseUpDownEdit_Area_To, MouseUpDownEdit_Area_Length})
    if (e->hasFocus()) return;
  int64_t from = 0, to = 0;
  if (TMehrSpurControl* control = FormMehrspurEditor ? FormMehrspurEditor->ActiveMehrSpurControl() : nullptr) {
    from = control->GetAreaStart();
    to = control->GetAreaStop();
  }
  // An empty or reversed area means the whole project: a start and stop both at 5 s give 0 to the
  // project's length. Without a project both ends are 0.
  if (from >= to) {
    from = 0;
    TMehrSpurProjekt* project = FormMehrspurEditor ? FormMehrspurEditor->ActiveProject() : nullptr;
    to = project ? project->GetLength() : 0;
  }
  if (from == areaFrom_ && to == areaTo_) return;
  areaFrom_ = from;
  areaTo_ = to;
  MouseUpDownEdit_Area_From->setText(Q(TGlobalMediaManager::TimeToStr(from)));
  MouseUpDownEdit_Area_To->setText(Q(TGlobalMediaManager::TimeToStr(to)));
  MouseUpDownEdit_Area_Length->setText(Q(TGlobalMediaManager::TimeToStr(to - from)));
}

void TForm_TrackbounceToAVI_DLG::AssignVideoSize(QObject* sender) {
  // The wait further down pumps messages, so the timer, the edits and the buttons can call in
  // again while a size is being set. The flag turns such a nested call back, and "GO...", browse
  // and the area edits test it as well.
  if (sizing_) return;
  sizing_ = true;
  // 1.
  TakeAreaFromTimeline();
  // Playback is stopped and the position set to the start of the area before the size is applied,
  // so that the renderer loads and draws what the export begins with.
  if (TGlobalMediaManager* engine = Engine()) {
    if (engine->TransportState() == TransportPlay) engine->SetTransportState(TransportStop);
    engine->SetPosition(std::max<int64_t>(0, areaFrom_));
  }
  // 2. Digits, then the next digits; nothing readable: the output window's size.
  const std::string text = ComboBox_VideoSize->currentText().toStdString();
  // Takes the first two runs of digits whatever stands between them: "1280x720 (720p)" gives 1280,
  // then 720, where atoi stops at the space. A text with one number, such as "1280", leaves the
  // height at 0, and then both sides come from the output window.
  size_t i = text.find_first_of("0123456789");
  int32_t w = 0, h = 0;
  if (i != std::string::npos) {
    size_t end = text.find_first_not_of("0123456789", i);
    w = std::atoi(text.substr(i, end - i).c_str());
    i = end == std::string::npos ? end : text.find_first_of("0123456789", end);
    if (i != std::string::npos) h = std::atoi(text.substr(i).c_str());
  }
  if (w <= 0 || h <= 0) {
    const QSize client = OutputClientSize();
    w = client.width();
    h = client.height();
  }
  // 3.
  if (CheckBox_AlignVideoSize->isChecked()) {
    const int32_t index = ComboBox_SizeAlignValue->currentIndex();
    // The entries 2, 4, 8, 16 and 32 are powers of two, so the divisor follows from the index:
    // index 1 gives 1 << 2 = 4. Sizes are only ever rounded down: 1366x768 with divisor 4 becomes
    // 1364x768. With no entry selected the divisor is 1 and nothing changes.
    const int32_t divisor = index < 0 ? 1 : 1 << (index + 1);
    w -= w % divisor;
    h -= h % divisor;
  }
  // Rounding down can reach 0, for example a width of 1 with divisor 2, so each side is held at 1
  // or more.
  width_ = std::max(1, w);
  height_ = std::max(1, h);
  // 5.
  const bool video = CheckBox_IncludeVideo->isChecked() && CheckBox_IncludeVideo->property("Tag").toInt() != 0;
  if (video || initializing_) {
    // Three cases. During initialisation, after typing a size or choosing an align value, only the
    // text is rewritten, and not while the user is still in it. Otherwise the independent back
    // buffer is resized, if that mode is on. Failing that, the output window is resized and the
    // text shows the size it really took, which can differ from the one asked for.
    if (initializing_ || !sender || sender == ComboBox_SizeAlignValue) {
      if (!ComboBox_VideoSize->hasFocus()) ComboBox_VideoSize->setEditText(QString("%1x%2").arg(width_).arg(height_));
    } else if (TKEL_D3D_Renderer* r = Renderer(); r && r->FIndependentBackbuffer) {
      if (r->FIndependentBackbufferWidth != width_ || r->FIndependentBackbufferHeight != height_) {
        r->SetIndependentBackbufferWidth(width_);
        r->SetIndependentBackbufferHeight(height_);
      }
      ComboBox_VideoSize->setEditText(QString("%1x%2").arg(width_).arg(height_));
    } else if (IMOXOutputWindow* window = GetMOXOutputWindow()) {
      window->SetClientSize(width_, height_);
      const QSize client = window->ClientSize();
      ComboBox_VideoSize->setEditText(QString("%1x%2").arg(client.width()).arg(client.height()));
    }
    if (TKEL_D3D_Renderer* r = Renderer(); r && !initializing_ && LumaGRID() && LumaGRID()->ScreenEnabled()) {
      bool waited = false;
      // Waits for the renderer to be ready and its objects loaded, in at most 600 steps of 100 ms,
      // so for about a minute plus the time the calls take; Escape ends it earlier. The renderer's
      // idle work and the messages are handled in each step, because this thread does not return
      // to its event loop meanwhile. If there was any wait, the graph is discarded.
      for (int guard = 0; guard < 600 && (!r->IsInitialized() || r->IsLoadingObjects(0)) && !IsKeyDown(Qt::Key_Escape);
           ++guard) {
        SetStatusText(r->IsInitialized() ? "Screen: loading objects..." : "Screen: inititializing...");
        QThread::msleep(100);
        ProcessMessagesAndIdle();
        r->IdleAction(this);
        waited = true;
      }
      SetStatusText("Screen: ready...");
      if (waited) run_->GraphWriter().ResetFilterGraph();
    }
  }
  sizing_ = false;
}

// Takes a copy of the controls, so later edits do not reach a run already started. It serves the
// reading of stream formats as well as the run. Lists that the technique does not use are given as
// -1, and stream formats are filled in only while their panel is shown.
TKEL_ExportRunSettings TForm_TrackbounceToAVI_DLG::RunSettings() const {
  TKEL_ExportRunSettings s;
  TKEL_ExportSettings& w = s.Writer;
  w.Technique = Technique();
  w.FileName = Edit_AVI_Filename->text().toStdString();
  w.IncludeVideo = CheckBox_IncludeVideo->isChecked();
  w.VideoAllowed = CheckBox_IncludeVideo->property("Tag").toInt() == 1;
  w.IncludeAudio = CheckBox_IncludeAudio->isChecked();
  const bool dsVideo = w.Technique == TKEL_ExportTechnique::AVI20 || w.Technique == TKEL_ExportTechnique::MPG;
  const bool dsAudio = dsVideo || w.Technique == TKEL_ExportTechnique::MP3 || w.Technique == TKEL_ExportTechnique::WAV;
  w.VideoEncoderObject = dsVideo ? SelectedObject(ComboBox_DS_VideoCodec) : -1;
  w.AudioEncoderObject = dsAudio ? SelectedObject(ComboBox_DS_AudioCodec) : -1;
  w.VideoEncoderName = ComboBox_DS_VideoCodec->currentText().trimmed().toStdString();
  w.AudioEncoderName = ComboBox_DS_AudioCodec->currentText().trimmed().toStdString();
  if (w.Technique == TKEL_ExportTechnique::MPG) {
    w.MuxerObject = SelectedObject(ComboBox_MuxerList);
    w.FileSinkObject = SelectedObject(ComboBox_FileSinkFilterlist);
  }
  if (Panel_DS_AudioStreamConfig->isVisibleTo(this)) {
    w.AudioStreamConfigCount = ComboBox_DS_AudioStreamConfig->count();
    w.AudioStreamConfigObject = SelectedObject(ComboBox_DS_AudioStreamConfig);
  }
  if (Panel_DS_VideoStreamConfig->isVisibleTo(this)) {
    w.VideoStreamConfigCount = ComboBox_DS_VideoStreamConfig->count();
    w.VideoStreamConfigObject = SelectedObject(ComboBox_DS_VideoStreamConfig);
  }
  w.WMAudioFormatObject = SelectedObject(ComboBox_ASF_Audio_Codec);
  w.WMVideoFormatObject = SelectedObject(ComboBox_ASF_Video_Codec);
  w.BitRateText = MouseUpDownEdit_ASF_Video_Bitrate->text().toStdString();
  w.QualityText = MouseUpDownEdit_AMVideoCompression_Quality->text().toStdString();
  w.KeyFrameText = MouseUpDownEdit_AMVideoCompression_KeyframeInterval->text().toStdString();
  w.BlockLengthText = MouseUpDownEdit_AudioBufferSize->text().toStdString();
  w.SourceFormat = ComboBox_SourceFormat->currentData().toUInt();
  // The size comes from AssignVideoSize or GetFrameSize and not from the text in the list, so a
  // newly typed size counts only after AssignVideoSize has read it. Button_OKClick calls it for
  // this reason before it takes the settings.
  w.Width = width_;
  w.Height = height_;
  w.FramesPerSecond = fps_;
  w.MixerFormat = MixerWaveFormat(uint32_t(mixer_->GetSampleRate()));
  w.CompressOptions = settings_.VideoCompressOptions;
  s.AreaFrom = std::max<int64_t>(0, areaFrom_);
  s.AreaTo = std::max<int64_t>(0, areaTo_);
  // toInt gives 0 for a text that is no whole number. The text itself travels beside it in
  // BlockLengthText.
  s.BlockSizeMS = MouseUpDownEdit_AudioBufferSize->text().toInt();
  s.LastBitEncoding = CheckBox_EnableLastBitEncoding->isChecked();
  s.Preview = CheckBox_Preview->isChecked();
  return s;
}

void TForm_TrackbounceToAVI_DLG::StoreSettings() {
  // A reference to the form's own settings, so Write also saves what other methods put there
  // during the session: the encoder and format indexes kept for each technique, the compression
  // options and the audio preset name.
  TKEL_ExportDialogSettings& s = settings_;
  s.FileName = Edit_AVI_Filename->text().toStdString();
  s.Teqnique = int32_t(Technique());
  s.SourceSurfaceFormat = ComboBox_SourceFormat->currentIndex();
  s.Audio_Used_DS_Codec = ComboBox_DS_AudioCodec->currentIndex();
  s.Video_Used_DS_Codec = ComboBox_DS_VideoCodec->currentIndex();
  s.Audio_Used_ASF_Codec = ComboBox_ASF_Audio_Codec->currentIndex();
  s.Video_Used_ASF_Codec = ComboBox_ASF_Video_Codec->currentIndex();
  s.Video_Used_ASF_Quality = MouseUpDownEdit_ASF_Video_Quality->text().toStdString();
  s.Video_Used_ASF_Bitrate = MouseUpDownEdit_ASF_Video_Bitrate->text().toStdString();
  s.AMVideoCompression_Quality = MouseUpDownEdit_AMVideoCompression_Quality->text().toStdString();
  s.AMVideoCompression_KeyframeInterval = MouseUpDownEdit_AMVideoCompression_KeyframeInterval->text().toStdString();
  s.FileSinkIndex = ComboBox_FileSinkFilterlist->currentIndex();
  s.MuxerIndex = ComboBox_MuxerList->currentIndex();
  s.AudioStreamConfigIndex = ComboBox_DS_AudioStreamConfig->currentIndex();
  s.VideoStreamConfigIndex = ComboBox_DS_VideoStreamConfig->currentIndex();
  // The remembered wish is saved and not the state of the box, which an audio-only technique
  // unticks. Otherwise closing the dialog on MP3 would switch video off for the next WMV export.
  s.Video_Included = videoIncluded_;
  s.VideoSize = ComboBox_VideoSize->currentText().toStdString();
  s.VideoAlignSize = CheckBox_AlignVideoSize->isChecked();
  s.VideoAlignValue_Index = ComboBox_SizeAlignValue->currentIndex();
  s.FPS = fps_;
  s.Audio_Included = CheckBox_IncludeAudio->isChecked();
  s.Audio_BuffersizeMS = MouseUpDownEdit_AudioBufferSize->text().toInt();
  s.Audio_UseLBE = CheckBox_EnableLastBitEncoding->isChecked();
  s.Write();
}

// ---------------------------------------------------------------------------------------
// The run

void TForm_TrackbounceToAVI_DLG::Button_OKClick() {
  TGlobalMediaManager* engine = Engine();
  // Nothing is started while a run is going on or a size is being set, both of which pump messages
  // and so can deliver another click. An engine with an active store is needed as well.
  if (run_->Running() || sizing_ || !engine || !engine->ActiveStore()) return;
  EnableSettingControls(false);
  Button_OK->setEnabled(false);
  // Passing the form as sender applies the size to the renderer or window, where a null sender
  // would only rewrite the text. It has to come before RunSettings, which takes the resulting
  // width and height.
  AssignVideoSize(this);
  const TKEL_ExportRunSettings settings = RunSettings();
  run_->Run(settings);
  settings_.VideoCompressOptions = settings.Writer.CompressOptions;
  EnableSettingControls(true);
  // EnableSettingControls has just switched on every panel it handles, so the muxer and sink rule
  // has to be applied again here. The call after it brings back "GO..." if a stream is still
  // included.
  MuxerOrFileSinkChanged();
  CheckBox_IncludeExcludeVideoAudioClick();
}

void TForm_TrackbounceToAVI_DLG::Button_CANCELClick() {
  if (!run_->Running()) {
    close();
    return;
  }
  // The message box runs while the export is in progress. Any answer other than "No" asks the run
  // to stop; the request is only noted, and the run ends by itself.
  if (TMOXDialogWithTimeOut::MessageBoxWithTimeOut(TKEL_ExportRun::BreakQuestion, "You pressed the Cancel button",
                                                   TKEL_ExportRun::QuestionTimeOutMs, MB_YESNO) != IDNO)
    run_->RequestBreak();
}

void TForm_TrackbounceToAVI_DLG::reject() {
  // Escape during a run asks as ESC does in the loop; otherwise it closes.
  if (!run_->Running()) {
    close();
    return;
  }
  // Without the first test, a second Escape would ask again although the stop has already been
  // requested.
  if (!run_->UserBreakRequested() &&
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(TKEL_ExportRun::BreakQuestion, "ESC pressed",
                                                   TKEL_ExportRun::QuestionTimeOutMs, MB_YESNO) != IDNO)
    run_->RequestBreak();
  // The press just answered is not the run's to ask about again.
  GetAsyncKeyStateIfActive(Qt::Key_Escape);
}

// During a run the window does not close: the request is passed on as a break without a question,
// and closing has to be repeated after the run has ended. The base class version is not called,
// because QDialog's calls reject, which here calls close again.
void TForm_TrackbounceToAVI_DLG::closeEvent(QCloseEvent* event) {
  if (run_->Running()) {
    run_->RequestBreak();
    event->ignore();
    return;
  }
  StoreSettings();
  Timer_EnableControls->stop();
  if (TKEL_D3D_Renderer* r = Renderer()) r->SetIndependentBackbufferMode(false);
  // Puts back the two values that InitializeForm saved before it changed them.
  if (TLumaGRIDManager* l = LumaGRID()) {
    l->SetKeepAspectRatioInWindowMode(savedKeepAspect_);
    l->SetScreenEnabled(savedScreenEnabled_);
  }
  // Going to 0 and back gives the engine a change of position although it ends where it was, now
  // that the screen settings are restored.
  if (TGlobalMediaManager* engine = Engine()) {
    const int64_t position = engine->GetPosition();
    engine->SetPosition(0);
    engine->SetPosition(position);
  }
  event->accept();
  // The form is deleted only after this event has been handled, since it is still in use here. The
  // destructor then restores the area and clears the wrapper's Form; until that happens Execute
  // still refuses to open another dialog.
  deleteLater();
}

bool TForm_TrackbounceToAVI_DLG::eventFilter(QObject* watched, QEvent* event) {
  // A double click on the file name shows the file in the explorer. Returning true keeps the event
  // from the line edit, which would otherwise select a word.
  if (watched == Edit_AVI_Filename && event->type() == QEvent::MouseButtonDblClick && FormMehrspurEditor) {
    FormMehrspurEditor->ShowFileInExplorer(Edit_AVI_Filename->text().toStdString());
    return true;
  }
  return TForm_StandardDLG::eventFilter(watched, event);
}

// ---- The run's neighbours ----

void TForm_TrackbounceToAVI_DLG::SetFrameExactMode(bool on) {
  if (TKEL_D3D_Renderer* r = Renderer()) r->SetFrameExactMode(on);
}
void TForm_TrackbounceToAVI_DLG::SetPresentEnabled(bool on) {
  if (TKEL_D3D_Renderer* r = Renderer()) r->SetPresentEnabled(on);
}
void TForm_TrackbounceToAVI_DLG::SetRenderLoopIdleWait(bool) {}
// Returns -1 without a renderer, which cannot be mistaken for a count of 0 frames drawn so far.
int64_t TForm_TrackbounceToAVI_DLG::RenderedFrameCount() {
  TKEL_D3D_Renderer* r = Renderer();
  return r ? int64_t(r->FFrameCount.load()) : -1;
}
int64_t TForm_TrackbounceToAVI_DLG::RenderedFrameTime() {
  TKEL_D3D_Renderer* r = Renderer();
  return r ? r->FShowTime.load() : -1;
}
// False means either that the time ran out or that there is no renderer, so a caller cannot tell
// the two apart from this value alone.
bool TForm_TrackbounceToAVI_DLG::WaitForRenderedFrame(uint32_t ms) {
  TKEL_D3D_Renderer* r = Renderer();
  return r && r->WaitForRenderedFrame(ms, false);
}
void TForm_TrackbounceToAVI_DLG::ResetFrameDoneEvent() {
  if (TKEL_D3D_Renderer* r = Renderer()) r->ResetFrameDoneEvent();
}
void TForm_TrackbounceToAVI_DLG::TriggerNextFrame() {
  if (TKEL_D3D_Renderer* r = Renderer()) r->TriggerNextFrame();
}
// Without a renderer the answer is false: nothing is being initialised, so there is nothing to
// wait for.
bool TForm_TrackbounceToAVI_DLG::RendererInitializing() {
  TKEL_D3D_Renderer* r = Renderer();
  return r && (!r->IsInitialized() || r->NeedsInit());
}
void TForm_TrackbounceToAVI_DLG::RendererIdleAction(uint32_t) {
  if (TKEL_D3D_Renderer* r = Renderer()) r->IdleAction(this);
}
// Besides returning the size, this stores it in width_ and height_, which CaptureFrame uses as the
// size of its result. If either side is not positive, both are replaced by the last good pair, so
// that a width is not combined with a height from another source.
void TForm_TrackbounceToAVI_DLG::GetFrameSize(int32_t& width, int32_t& height) {
  TKEL_D3D_Renderer* r = Renderer();
  if (r && r->FIndependentBackbuffer) {
    width = r->FIndependentBackbufferWidth;
    height = r->FIndependentBackbufferHeight;
  } else {
    const QSize client = OutputClientSize();
    width = client.width();
    height = client.height();
  }
  if (width <= 0 || height <= 0) width = width_, height = height_;
  width_ = width;
  height_ = height;
}
// Reads the drawn frame in its own size w × h, then converts it to the requested format at width_
// × height_, so a frame of another size is brought to the export's size. The member drawn_ is used
// again for each frame, which saves a new allocation each time. If no frame can be read, bits and
// pitch are left untouched.
bool TForm_TrackbounceToAVI_DLG::CaptureFrame(uint32_t format, std::vector<uint8_t>& bits, int32_t& pitch) {
  TKEL_D3D_Renderer* r = Renderer();
  int32_t w = 0, h = 0;
  if (!r || !r->ReadDrawnFrame(drawn_, w, h)) return false;
  return converter_.Convert(drawn_.data(), w, h, format, width_, height_, bits, pitch);
}
void TForm_TrackbounceToAVI_DLG::SetScreenEnabled(bool on) {
  if (TLumaGRIDManager* l = LumaGRID()) l->SetScreenEnabled(on);
}
void TForm_TrackbounceToAVI_DLG::SetPlayStatus(uint8_t state) {
  if (TLumaGRIDManager* l = LumaGRID()) l->SetPlayStatus(state);
}
// Takes the state from the transport itself, which ends whatever state the run had shown through
// SetPlayStatus.
void TForm_TrackbounceToAVI_DLG::RestorePlayStatus() {
  TGlobalMediaManager* engine = Engine();
  if (TLumaGRIDManager* l = LumaGRID(); l && engine) l->SetPlayStatus(engine->TransportState());
}
void TForm_TrackbounceToAVI_DLG::SetShowPosition(int64_t position) {
  if (TGlobalMediaManager* engine = Engine()) engine->SetPosition(position);
}
void TForm_TrackbounceToAVI_DLG::SetAudioOutputEnabled(bool on) {
  if (TGlobalMediaManager* engine = Engine()) engine->SetAudioOutputEnabled(on);
}
void TForm_TrackbounceToAVI_DLG::SetScreenSaverInhibited(bool on) {
  platform::SetScreenSaverInhibited(on, [](const std::string& line) { WriteLogLine(line, true, TKEL_ExportRun::LogSource); });
}
// Handling events here can call any of this form's handlers in the middle of a run or a sizing,
// which is what the tests of Running and sizing_ are for. The editor's idle update is called
// directly, so it takes place in every pass.
void TForm_TrackbounceToAVI_DLG::ProcessMessagesAndIdle() {
  QCoreApplication::processEvents();
  if (FormMehrspurEditor) FormMehrspurEditor->Timer_IdleUpdateTimer();
}
void TForm_TrackbounceToAVI_DLG::SetStatusText(const std::string& text) {
  status_ = text;
  Label_EscapeInfo->setText(Q(text));
  WriteLogLine(text, true, TKEL_ExportRun::LogSource);
}
// status_ keeps the whole text for the label, while the log receives just the new piece. Line
// breaks are removed from that piece, so that "\rdone" is logged as "done" and each call makes one
// log line.
void TForm_TrackbounceToAVI_DLG::AppendStatusText(const std::string& text) {
  status_ += text;
  Label_EscapeInfo->setText(Q(status_));
  std::string line = text;
  line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }), line.end());
  WriteLogLine(line, true, TKEL_ExportRun::LogSource);
}
// Drawn at once by repaint, since the caller may keep this thread busy for a while before messages
// are handled again.
void TForm_TrackbounceToAVI_DLG::ShowCurrentAction(const std::string& text) {
  Label_CurrentAction->setText(Q(text));
  Label_CurrentAction->repaint();
}
void TForm_TrackbounceToAVI_DLG::ShowInfo(int32_t kind, const std::string& text) {
  (kind == 1 ? Label_Audio_Infos : Label_Video_Infos)->setText(Q(text));
}
void TForm_TrackbounceToAVI_DLG::ShowProgress(int32_t kind, int32_t value) {
  (kind == 1 ? ProgressBar_Audio : ProgressBar_Video)->setValue(value);
}
// Kind 1 marks the audio text, kind 2 the video text, and any other number clears both. ShowInfo
// and ShowProgress differ here: they take every number but 1 as video.
void TForm_TrackbounceToAVI_DLG::HighlightInfoLabel(int32_t kind) {
  const QString hot = "color: palette(highlight);";
  Label_Audio_Infos->setStyleSheet(kind == 1 ? hot : QString());
  Label_Video_Infos->setStyleSheet(kind == 2 ? hot : QString());
}
void TForm_TrackbounceToAVI_DLG::ShowCancelCaption(const std::string& text) { Button_CANCEL->setText(Q(text)); }
void TForm_TrackbounceToAVI_DLG::ShowBlockLength(int32_t ms) { MouseUpDownEdit_AudioBufferSize->setText(QString::number(ms)); }
void TForm_TrackbounceToAVI_DLG::UpdateTimeDisplay() {
  if (FormMehrspurEditor) FormMehrspurEditor->UpdateTimeDisplay();
}
void TForm_TrackbounceToAVI_DLG::SetStatusBarText(const std::string& text) {
  if (FormMehrspurEditor) FormMehrspurEditor->SetStatusBarText(text);
}

bool TForm_TrackbounceToAVI_DLG::ChooseVideoCompression(TKEL_AVICompressOptions& options) {
  std::unique_ptr<TExportCodecChooser> dialog = NewVideoCodecChooser(this, options);
  // OpenChooser points at the dialog while exec runs its own event loop, so that other code can
  // reach it. It is cleared before the unique_ptr deletes the dialog at the end of this method. On
  // Cancel, options stays as it was.
  OpenChooser = dialog.get();
  const bool ok = dialog->exec() == QDialog::Accepted;
  OpenChooser = nullptr;
  if (!ok) return false;
  options.fccHandler = dialog->List->currentData().toUInt();
  options.KeyFrameEvery = dialog->KeyFrames->value();
  // Turns the shown units back into the stored ones: 75 becomes 7500, and 1500 KB/s becomes
  // 1536000 bytes. The largest rate the box allows, 1000000 × 1024, still fits in 32 bits.
  options.Quality = dialog->Quality->value() * 100;
  options.BytesPerSecond = dialog->Rate->value() * 1024;
  return true;
}

bool TForm_TrackbounceToAVI_DLG::ChooseAudioFormat(const TKEL_WaveFormatEx& source, TKEL_WaveFormatEx& chosen) {
  std::unique_ptr<TExportCodecChooser> dialog =
      NewAudioCodecChooser(this, int32_t(source.nSamplesPerSec), settings_.AudioCompressor_PresetName);
  OpenChooser = dialog.get();
  const bool ok = dialog->exec() == QDialog::Accepted;
  OpenChooser = nullptr;
  if (!ok || dialog->List->currentIndex() < 0) return false;
  // The choices are asked for again with the same sample rate as in the chooser, so the list index
  // finds the same entry. An index below 0, from an empty list, has been turned away above. The
  // name is remembered for preselecting it next time and is saved with the other settings on
  // closing.
  const auto choices = ExportAVIAudioChoices(int32_t(source.nSamplesPerSec));
  const TKEL_AVIAudioChoice& c = choices[size_t(dialog->List->currentIndex())];
  settings_.AudioCompressor_PresetName = c.Name;
  chosen = source;
  // The result starts as a copy of the source format. A choice with tag 1 leaves it that way; any
  // other tag replaces the tag and byte rate and sets the block size to 1 and the sample bits to
  // 0. Sample rate and channels stay the source's in both cases.
  if (c.FormatTag != 1) {
    chosen.wFormatTag = c.FormatTag;
    chosen.nAvgBytesPerSec = c.BytesPerSecond;
    chosen.nBlockAlign = 1;
    chosen.wBitsPerSample = 0;
  }
  return true;
}

// ---------------------------------------------------------------------------------------

bool TTrackbounceToAVIDialog::Execute() {
  // At most one dialog is open at a time. The pointer is cleared by the form's destructor, so a
  // form that is closed but not yet deleted still counts as open.
  if (Form) return false;
  TGlobalMediaManager* engine = Engine();
  auto* mixer = engine ? dynamic_cast<TWaveMixer*>(engine->WaveMixer()) : nullptr;
  if (!mixer) return false;
  // The form has no parent that would delete it: it goes through closeEvent's deleteLater, or
  // through FinalizeUnit if it is still open. Qt's delete-on-close is switched off, since
  // closeEvent arranges the deletion itself. It is shown before it is initialised, so the status
  // texts of the first filter scan can be seen.
  Form = new TForm_TrackbounceToAVI_DLG(mixer, nullptr);
  Form->setAttribute(Qt::WA_DeleteOnClose, false);
  Form->show();
  Form->InitializeForm();
  return true;
}

void InitUnit_TrackbounceToAVI_DLG() {
  if (!StartupManager_InitUnit("TrackbounceToAVI_DLG") || TrackbounceToAVIDialog) return;
  TrackbounceToAVIDialog = new TTrackbounceToAVIDialog;
  // Temporaries of runs the last process did not end, in the export folder and beside the
  // last file exported.
  TKEL_ExportRun::RemoveStrayTemporaries(ExportPath.string());
  // The last exported file can lie outside the export folder, so its own folder is cleared too. If
  // both are the same, the second pass is left out.
  const std::string last = ReadGlobalString(TKEL_ExportDialogSettings::Section, "FileName", "");
  if (!last.empty() && std::filesystem::path(last).parent_path() != ExportPath)
    TKEL_ExportRun::RemoveStrayTemporaries(std::filesystem::path(last).parent_path().string());
}

void FinalizeUnit_TrackbounceToAVI_DLG() {
  if (!TrackbounceToAVIDialog) return;
  // The form has to go before the wrapper, because its destructor still reads the global pointer
  // and writes to the wrapper's Form. With no dialog open, Form is null and the delete does
  // nothing.
  delete TrackbounceToAVIDialog->Form;
  delete TrackbounceToAVIDialog;
  TrackbounceToAVIDialog = nullptr;
}
