// The load-object editor's "streamingMEDIA" pages: the media file, playback window, rate,
// volume, clock and loop, the stream lists and the video multi-buffer engine, all on the
// dialog's working media object.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Routines.h"
#include "media/KEL_MediaTypeTexts.h"
#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "presentation/forms/LumaGRIDObjectLoadObjectEditor_DLG.h"
#include "project/GlobalMedia_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "ui/KEL_Components.h"

namespace {

// The row order is data: a row number is stored as the media's VMBE_FrameBlendingTechnique and
// used again to select the row, so 0 is "Linear blending" and 6 is "No blending". Inserting or
// moving a name changes the meaning of values already stored; a new name belongs at the end.
const char* const kFrameBlendingNames[] = {"Linear blending",        "Def: Linear, synced to Screen-FPS",
                                           "Linear, full frame once", "Sinus blending",
                                           "Sinus, synced to Screen-FPS", "Sinus, full frame once",
                                           "No blending"};
// Ten minutes. In the media's units that is 600,000 * 10,000 = 6,000,000,000, more than 32 bits
// can hold, so the factor below is 64-bit and makes the products 64-bit too.
constexpr int kMaxBufferMs = 600000;
constexpr int64_t kHundredNsPerMs = 10000;

// Shows a value without triggering valueChanged, which would otherwise call
// SpinEdit_VideoMultibufferEngine_Change and write the rounded milliseconds back into the media.
// The early return also leaves a field alone that already holds the value.
void ShowSpin(QSpinBox* spin, int value) {
  if (spin->value() == value) return;
  const QSignalBlocker block(spin);
  spin->setValue(value);
}

bool ParseNumber(const QString& text, double& value) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (ok) value = v;
  return ok;
}

// The bit count of a video type's bitmap header; 0 when it has none.
int32_t BitmapBitCount(TKEL_MediaStreamInfos& stream) {
  // A VIDEOINFOHEADER has 48 bytes before its bitmap header: two rectangles of 16, two 4-byte
  // rates and an 8-byte frame time. In the bitmap header the bit count follows three 4-byte fields
  // and one 2-byte field, which makes 14.
  constexpr size_t kBitmapHeader = 48, kBitCount = 14;
  const TKEL_MediaType& type = stream.MediaType;
  // ParseFormat has to come first, since the type and its bytes are looked at after it. The size
  // test asks for 48 + 16 = 64 bytes, which is just where the two bytes read below end (48 + 14 +
  // 2). Other format types place the bitmap header elsewhere and therefore count as having none.
  if (!stream.ParseFormat() || type.Formattype != FORMAT_VideoInfo || type.Format.size() < kBitmapHeader + 16)
    return 0;
  // Copied bytewise because the format block is a plain byte array, in which a 16-bit value need
  // not be aligned.
  uint16_t bits = 0;
  std::memcpy(&bits, type.Format.data() + kBitmapHeader + kBitCount, sizeof bits);
  return bits;
}

std::string SubtypeLongName(TKEL_MediaStreamInfos& stream) {
  // The lookup fills the string by reference and its result is ignored, so a name that stays empty
  // just leaves the end of the list line blank.
  std::string name;
  GetMediaSubtypeName(stream.GetSubtype(), false, name);
  return name;
}

}  // namespace

// ---- Building ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildStreamingMediaPages() {
  // The page is given its parent and its tab before its content is built. Each inner builder gets
  // a finished page to lay out, and the widgets it creates are deleted together with that page.
  TabSheet_StreamingMediaSettings = new QWidget(PageControl_Editor);
  TabSheet_StreamingMediaSettings->setObjectName("TabSheet_StreamingMediaSettings");
  PageControl_Editor->addTab(TabSheet_StreamingMediaSettings, "streamingMEDIA");
  PageControl_streamingMEDIA_Settings = new QTabWidget(TabSheet_StreamingMediaSettings);
  PageControl_streamingMEDIA_Settings->setObjectName("PageControl_streamingMEDIA_Settings");
  (new QVBoxLayout(TabSheet_StreamingMediaSettings))->addWidget(PageControl_streamingMEDIA_Settings);
  // No member is kept for this page, as no other code here needs it; the object name is the way to
  // find it again.
  auto* source = new QWidget(PageControl_streamingMEDIA_Settings);
  source->setObjectName("TabSheet_streaminMEDIA_Source");
  PageControl_streamingMEDIA_Settings->addTab(source, "Source");
  BuildMediaSourcePages(source);
  TabSheet_streamingMEDIA_Playback = new QWidget(PageControl_streamingMEDIA_Settings);
  TabSheet_streamingMEDIA_Playback->setObjectName("TabSheet_streamingMEDIA_Playback");
  PageControl_streamingMEDIA_Settings->addTab(TabSheet_streamingMEDIA_Playback, "Engine");
  BuildMediaEnginePage(TabSheet_streamingMEDIA_Playback);
}

// Builds both sources in one pass: the file page with its playback, stream and codec tabs, then
// the capture page. The connections follow at the end.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildMediaSourcePages(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  auto* type = new QWidget(page);
  type->setObjectName("Panel_StreamingMediaType");
  type->setToolTip(
      "Select the type of media to use by selecting the tab (Clear filename / capture-device filter before "
      "changing)");
  auto* typeRow = new QHBoxLayout(type);
  typeRow->setContentsMargins(0, 0, 0, 0);
  CheckBox_Selected_streamingMediaType = MakeAllSelectedBox(type, "CheckBox_Selected_streamingMediaType");
  typeRow->addWidget(new QLabel("Type:", type));
  typeRow->addStretch(1);
  typeRow->addWidget(CheckBox_Selected_streamingMediaType);
  layout->addWidget(type);
  PageControl_StreamingMediaSource = new QTabWidget(page);
  PageControl_StreamingMediaSource->setObjectName("PageControl_StreamingMediaSource");
  layout->addWidget(PageControl_StreamingMediaSource, 1);

  // The tab order matters. The page-change handler below compares the tab index with
  // StreamingMediaSourceTag and uses that tag as an index to go back, so the file page has to be
  // tab 0 and the capture page tab 1, like the source types 0 and 1.
  TabSheet_StreamingMediaSource_File = new QWidget(PageControl_StreamingMediaSource);
  TabSheet_StreamingMediaSource_File->setObjectName("TabSheet_StreamingMediaSource_File");
  PageControl_StreamingMediaSource->addTab(TabSheet_StreamingMediaSource_File, "Media file:");
  QWidget* filePage = TabSheet_StreamingMediaSource_File;
  auto* fileLayout = new QVBoxLayout(filePage);
  QGroupBox* name = MakeGroup(filePage, "GroupBox_StreamingMediaSource_File", "Filename");
  auto* nameRow = new QHBoxLayout(name);
  Edit_StreamingMediaSource_File = new QLineEdit(name);
  Edit_StreamingMediaSource_File->setObjectName("Edit_StreamingMediaSource_File");
  BindFileNameEdit(Edit_StreamingMediaSource_File);
  Button_StreamingMediaSource_File_Browse = new QPushButton("...", name);
  Button_StreamingMediaSource_File_Browse->setObjectName("Button_StreamingMediaSource_File_Browse");
  CheckBox_Selected_StreamingMedia_Source_File = MakeAllSelectedBox(name, "CheckBox_Selected_StreamingMedia_Source_File");
  nameRow->addWidget(Edit_StreamingMediaSource_File, 1);
  nameRow->addWidget(Button_StreamingMediaSource_File_Browse);
  nameRow->addWidget(CheckBox_Selected_StreamingMedia_Source_File);
  fileLayout->addWidget(name);
  PageControl_StreamingMediaFile_Settings = new QTabWidget(filePage);
  PageControl_StreamingMediaFile_Settings->setObjectName("PageControl_StreamingMediaFile_Settings");
  fileLayout->addWidget(PageControl_StreamingMediaFile_Settings, 1);
  auto* playback = new QWidget(PageControl_StreamingMediaFile_Settings);
  playback->setObjectName("TabSheet_streamingMEDIA_PLaybackSettings");
  PageControl_StreamingMediaFile_Settings->addTab(playback, "Playback");
  BuildMediaPlaybackPage(playback);

  auto* streams = new QWidget(PageControl_StreamingMediaFile_Settings);
  streams->setObjectName("TabSheet_StreamingMediaFile_StreamSettings");
  PageControl_StreamingMediaFile_Settings->addTab(streams, "Streams");
  auto* streamsLayout = new QVBoxLayout(streams);
  // Creates one group with its list and its box, and fills the three members through references,
  // so the video and audio groups cannot drift apart. Each call adds its group below the previous
  // one.
  auto streamGroup = [&](QGroupBox*& group, const char* groupName, const char* caption, QListWidget*& list,
                         const char* listName, QCheckBox*& box, const char* boxName) {
    group = MakeGroup(streams, groupName, caption);
    auto* row = new QHBoxLayout(group);
    list = new QListWidget(group);
    list->setObjectName(listName);
    box = MakeAllSelectedBox(group, boxName);
    row->addWidget(list, 1);
    row->addWidget(box, 0, Qt::AlignTop);
    streamsLayout->addWidget(group);
  };
  streamGroup(GroupBox_VideoStreams, "GroupBox_VideoStreams", "Video streams", ListBox_VideoStreamID,
              "ListBox_VideoStreamID", CheckBox_Selected_VideoStreamID, "CheckBox_Selected_VideoStreamID");
  streamGroup(GroupBox_AudioStreams, "GroupBox_AudioStreams", "Audio streams", ListBox_AudioStreamID,
              "ListBox_AudioStreamID", CheckBox_Selected_AudioStreamID, "CheckBox_Selected_AudioStreamID");

  auto* codecs = new QWidget(PageControl_StreamingMediaFile_Settings);
  codecs->setObjectName("PageControl_StreamingMediaFile_FilterSettings");
  PageControl_StreamingMediaFile_Settings->addTab(codecs, "Codecs");
  Frame_KEL_DSFilterConfiguration_FileSource = new TFrame_KEL_DSFilterConfiguration_FileSource(codecs);
  (new QVBoxLayout(codecs))->addWidget(Frame_KEL_DSFilterConfiguration_FileSource);

  TabSheet_StreamingMediaSource_CaptureDevice = new QWidget(PageControl_StreamingMediaSource);
  TabSheet_StreamingMediaSource_CaptureDevice->setObjectName("TabSheet_StreamingMediaSource_CaptureDevice");
  PageControl_StreamingMediaSource->addTab(TabSheet_StreamingMediaSource_CaptureDevice, "Live capture device:");
  BuildCapturePage(TabSheet_StreamingMediaSource_CaptureDevice);

  // Connected after both tabs were added, because a tab widget reports a page change when it gets
  // its first tab and that must not look like a choice of the operator. For the same reason
  // changes during loading, or to the page already shown for the media, are ignored.
  connect(PageControl_StreamingMediaSource, &QTabWidget::currentChanged, this, [this](int index) {
    if (Loading || index == StreamingMediaSourceTag) return;
    // The source page changes only while no file or capture filter is set.
    if (!PageControl_StreamingMediaSourceChanging()) {
      // Qt reports the change when the new page is already in front, so refusing it means
      // switching back. The blocker keeps that switch from entering this handler again.
      const QSignalBlocker block(PageControl_StreamingMediaSource);
      PageControl_StreamingMediaSource->setCurrentIndex(StreamingMediaSourceTag);
      return;
    }
    // Reached when neither a file name nor a capture filter is set, so resetting the filter
    // choices in this call cannot throw away a source that was picked.
    PageControl_StreamingMediaSourceChange();
  });
  connect(Button_StreamingMediaSource_File_Browse, &QPushButton::clicked, this,
          [this] { Button_StreamingMedia_Source_File_BrowseClick(); });
  // editingFinished comes with the Return key and also when the edit loses the focus, so a name
  // typed by hand is taken over without a separate button.
  connect(Edit_StreamingMediaSource_File, &QLineEdit::editingFinished, this,
          [this] { Edit_StreamingMediaSource_FileExit(); });
  // itemClicked comes from the mouse and not from setCurrentRow, so the selection that
  // UpdateStreamLists restores does not come back here as a choice.
  connect(ListBox_VideoStreamID, &QListWidget::itemClicked, this, [this] { ListBox_StreamIDClick(true); });
  connect(ListBox_AudioStreamID, &QListWidget::itemClicked, this, [this] { ListBox_StreamIDClick(false); });
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildCapturePage(QWidget* page) {
  PageControl_LiveCaptureDeviceSettings = new QTabWidget(page);
  PageControl_LiveCaptureDeviceSettings->setObjectName("PageControl_LiveCaptureDeviceSettings");
  (new QVBoxLayout(page))->addWidget(PageControl_LiveCaptureDeviceSettings);
  const char* const hint = "Display Decoder configuration dialog (To change PC-GLOBAL codec settings)";
  // Builds one tab with a filter frame and stores the frame in the member passed by reference. The
  // button is optional: a null pointer, as for the crossbar, ends the work after the frame, and
  // buttonName is then not used.
  auto sheet = [&](const char* caption, const char* frameName, TFrame_KEL_DSFilterConfiguration*& frame,
                   QPushButton** button, const char* buttonName) {
    auto* w = new QWidget(PageControl_LiveCaptureDeviceSettings);
    PageControl_LiveCaptureDeviceSettings->addTab(w, caption);
    auto* layout = new QVBoxLayout(w);
    frame = new TFrame_KEL_DSFilterConfiguration(w);
    // The three frames are of one class, so the object name is what tells them apart when they are
    // looked up by name.
    frame->setObjectName(frameName);
    layout->addWidget(frame);
    if (!button) return;
    // Components offer no property pages: the button stays disabled, as for such a filter.
    *button = new QPushButton("S", w);
    (*button)->setObjectName(buttonName);
    (*button)->setToolTip(hint);
    (*button)->setEnabled(false);
    layout->addWidget(*button, 0, Qt::AlignLeft);
  };
  sheet("Capture device", "Frame_KEL_DSFilterConfiguration_CaptureDevice", Frame_KEL_DSFilterConfiguration_CaptureDevice,
        &Button_CodecConfigDialog_Capture, "Button_CodecConfigDialog_Capture");
  sheet("Crossbar (optional)", "Frame_KEL_DSFilterConfiguration_Crossbar", Frame_KEL_DSFilterConfiguration_Crossbar,
        nullptr, nullptr);
  sheet("Additional filter (optinal)", "Frame_KEL_DSFilterConfiguration_AdditionalVideoFilter",
        Frame_KEL_DSFilterConfiguration_AdditionalVideoFilter, &Button_ConfigDialog_AdditionalVideoFilter,
        "Button_ConfigDialog_AdditionalVideoFilter");
}

// The clock group fills the left column over four rows, and the four value groups stand beside it
// in the right column, one to a row. The readability tests and connections come after that, when
// the edits exist.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildMediaPlaybackPage(QWidget* page) {
  auto* grid = new QGridLayout(page);
  QGroupBox* clock = MakeGroup(page, "GroupBox_streamingMEDIA_Clock", "Clock");
  auto* clockGrid = new QGridLayout(clock);
  auto* liveNumber = new QSpinBox(clock);  // a live-stream number nothing reads
  liveNumber->setObjectName("SpinEdit_streamingMEDIA_LiveStreamNumber");
  CheckBox_streaminMEDIA_Synctype_ToProject = new QCheckBox("Sync to project (default)", clock);
  CheckBox_streaminMEDIA_Synctype_ToProject->setObjectName("CheckBox_streaminMEDIA_Synctype_ToProject");
  CheckBox_streaminMEDIA_Synctype_Live = new QCheckBox("Live (use own clock)", clock);
  CheckBox_streaminMEDIA_Synctype_Live->setObjectName("CheckBox_streaminMEDIA_Synctype_Live");
  GroupBox_streamingMEDIA_Loop = MakeGroup(clock, "GroupBox_streamingMEDIA_Loop", "Loop");
  auto* loop = new QGridLayout(GroupBox_streamingMEDIA_Loop);
  CheckBox_streaminMEDIA_Loop_ON = new QCheckBox("Loop media", GroupBox_streamingMEDIA_Loop);
  CheckBox_streaminMEDIA_Loop_ON->setObjectName("CheckBox_streaminMEDIA_Loop_ON");
  MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime =
      MakeValueEdit(GroupBox_streamingMEDIA_Loop, "MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime");
  loop->addWidget(CheckBox_streaminMEDIA_Loop_ON, 0, 0, 1, 2);
  loop->addWidget(new QLabel("Crossfade time:", GroupBox_streamingMEDIA_Loop), 1, 0);
  loop->addWidget(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, 1, 1);
  CheckBox_Selected_streamingMEDIA_Clock = MakeAllSelectedBox(clock, "CheckBox_Selected_streamingMEDIA_Clock");
  clockGrid->addWidget(new QLabel("Live-stream number:", clock), 0, 0);
  clockGrid->addWidget(liveNumber, 0, 1);
  clockGrid->addWidget(CheckBox_Selected_streamingMEDIA_Clock, 0, 2);
  clockGrid->addWidget(CheckBox_streaminMEDIA_Synctype_ToProject, 1, 0, 1, 2);
  clockGrid->addWidget(CheckBox_streaminMEDIA_Synctype_Live, 2, 0, 1, 2);
  clockGrid->addWidget(GroupBox_streamingMEDIA_Loop, 3, 0, 1, 3);
  grid->addWidget(clock, 0, 0, 4, 1);

  // Returns the edit and hands the "all selected" box back by reference, as one call has two
  // members to fill. The row number has to stay in 0 to 3 to line up with the clock group.
  auto valueGroup = [&](const char* groupName, const char* caption, const char* range, const char* editName,
                        QCheckBox*& box, const char* boxName, int row) {
    QGroupBox* g = MakeGroup(page, groupName, caption);
    auto* r = new QHBoxLayout(g);
    TMouseUpDownEdit* edit = MakeValueEdit(g, editName);
    box = MakeAllSelectedBox(g, boxName);
    r->addWidget(edit, 1);
    r->addWidget(new QLabel(range, g));
    r->addWidget(box);
    grid->addWidget(g, row, 1);
    return edit;
  };
  MouseUpDownEdit_StreamingMedia_PlayfromPosition =
      valueGroup("GroupBox_StreamingMedia_PlayfromPosition", "START at (Play file from)", "(Max)",
                 "MouseUpDownEdit_StreamingMedia_PlayfromPosition", CheckBox_Selected_StreamingMedia_PlayfromPosition,
                 "CheckBox_Selected_StreamingMedia_PlayfromPosition", 0);
  MouseUpDownEdit_StreamingMedia_PlayToPosition =
      valueGroup("GroupBox_StreamingMedia_PlayToPosition", "STOP playback at", "(Max)",
                 "MouseUpDownEdit_StreamingMedia_PlayToPosition", CheckBox_Selected_StreamingMedia_PlayToPosition,
                 "CheckBox_Selected_StreamingMedia_PlayToPosition", 1);
  MouseUpDownEdit_StreamingMedia_PlaybackRate =
      valueGroup("GroupBox_StreamingMedia_PlaybackRate", "Playback rate", "(0.1 to 10)",
                 "MouseUpDownEdit_StreamingMedia_PlaybackRate", CheckBox_Selected_StreamingMedia_PlaybackRate,
                 "CheckBox_Selected_StreamingMedia_PlaybackRate", 2);
  MouseUpDownEdit_StreamingMedia_AudioMasterVolume =
      valueGroup("GroupBox_StreamingMedia_AudioMasterVolume", "Master volume", "(0 to 100)",
                 "MouseUpDownEdit_StreamingMedia_AudioMasterVolume",
                 CheckBox_Selected_StreamingMedia_AudioMasterVolume,
                 "CheckBoxCheckBox_Selected_StreamingMedia_AudioMasterVolume", 3);
  // The empty fifth row takes up the spare height, so the groups keep their natural size at the
  // top of the page.
  grid->setRowStretch(4, 1);

  // The time fields read times, not numbers.
  MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->IsReadable = [this](const QString& text) {
    // The parsed time is thrown away; what counts is whether the text could be read. The edit can
    // ask this about any text without a value being stored.
    int64_t time = 0;
    return ParseTime(text.toStdString(), time);
  };
  for (TMouseUpDownEdit* edit : {MouseUpDownEdit_StreamingMedia_PlayfromPosition,
                                 MouseUpDownEdit_StreamingMedia_PlayToPosition})
    edit->IsReadable = [this](const QString& text) {
      // The positions are read in milliseconds by ParseTimeMs, whereas the crossfade time uses
      // ParseTime; the handlers use the same pair, so a text found readable here can be read there
      // too.
      int64_t ms = 0;
      return ParseTimeMs(text.toStdString(), ms);
    };
  for (TMouseUpDownEdit* edit : {MouseUpDownEdit_StreamingMedia_PlayfromPosition,
                                 MouseUpDownEdit_StreamingMedia_PlayToPosition}) {
    // textEdited follows each keystroke and puts the position into the media while it is typed.
    // QLineEdit does not send it for text set by code, so a refresh that rewrites the field does
    // not look like typing.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { MouseUpDownEdit_StreamingMedia_PositionExit(edit); });
    connect(edit, &QLineEdit::editingFinished, this,
            [this, edit] { MouseUpDownEdit_StreamingMedia_PositionExit(edit); });
  }
  // Rate and volume follow the same scheme as the positions: stored while typing, and taken once
  // more at the end of editing.
  connect(MouseUpDownEdit_StreamingMedia_PlaybackRate, &QLineEdit::textEdited, this,
          [this] { MouseUpDownEdit_StreamingMedia_PlaybackRateExit(); });
  connect(MouseUpDownEdit_StreamingMedia_PlaybackRate, &QLineEdit::editingFinished, this,
          [this] { MouseUpDownEdit_StreamingMedia_PlaybackRateExit(); });
  connect(MouseUpDownEdit_StreamingMedia_AudioMasterVolume, &QLineEdit::textEdited, this,
          [this] { MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit(); });
  connect(MouseUpDownEdit_StreamingMedia_AudioMasterVolume, &QLineEdit::editingFinished, this,
          [this] { MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit(); });
  // No connection to textEdited here. The handler does not test the focus, which lets it also take
  // the value when the operator leaves the field by clicking elsewhere.
  connect(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime, &QLineEdit::editingFinished, this,
          [this] { MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit(); });
  connect(CheckBox_streaminMEDIA_Loop_ON, &QCheckBox::clicked, this, [this] { CheckBox_streaminMEDIA_Loop_ONClick(); });
  // Both boxes go to one handler, and each connection captures its own box, so the handler can
  // tell which of the opposite meanings was clicked.
  for (QCheckBox* box : {CheckBox_streaminMEDIA_Synctype_ToProject, CheckBox_streaminMEDIA_Synctype_Live})
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox_streaminMEDIA_Synctype_Click(box); });
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildMediaEnginePage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  QGroupBox* video = MakeGroup(page, "GroupBox_streamingMEDIA_Engine_Video", "Video engine");
  layout->addWidget(video);
  layout->addStretch(1);
  auto* grid = new QGridLayout(video);
  CheckBox_streamingMEDIA_Multibuffer_Enable = new QCheckBox("Use multibuffer engine", video);
  CheckBox_streamingMEDIA_Multibuffer_Enable->setObjectName("CheckBox_streamingMEDIA_Multibuffer_Enable");
  // The two escapes are the UTF-8 bytes of an acute accent. A hex escape in C++ takes in all hex
  // digits that follow it; the "s" is none, so it ends in time. A letter from a to f in that place
  // would be read as part of the code.
  CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings = new QCheckBox("Use project\xc2\xb4s settings", video);
  CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings->setObjectName(
      "CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings");
  ComboBox_VideoMultibufferEngine_Presets = new QComboBox(video);
  ComboBox_VideoMultibufferEngine_Presets->setObjectName("ComboBox_VideoMultibufferEngine_Presets");
  auto spin = [video](const char* name, const char* hint) {
    auto* s = new QSpinBox(video);
    s->setObjectName(name);
    // The upper limit also applies to values set by code: a preset or a stored length above 600000
    // ms is shown as 600000.
    s->setRange(0, kMaxBufferMs);
    s->setToolTip(hint);
    return s;
  };
  SpinEdit_VideoMultibufferEngine_BufferTotalLength =
      spin("SpinEdit_VideoMultibufferEngine_BufferTotalLength",
           "The overall maximum size of the buffer (may cost lots!! of RAM)");
  SpinEdit_VideoMultibufferEngine_BufferStepOffset =
      spin("SpinEdit_VideoMultibufferEngine_BufferStepOffset", "The step-length for backwards-playing");
  ComboBox_VideoMultibufferEngine_Technique = new QComboBox(video);
  ComboBox_VideoMultibufferEngine_Technique->setObjectName("ComboBox_VideoMultibufferEngine_Technique");
  // Adds the names in array order, on which both storing and showing the technique depend.
  for (const char* name : kFrameBlendingNames) ComboBox_VideoMultibufferEngine_Technique->addItem(name);
  CheckBox_Selected_streamingMEDIA_Engine_Video =
      MakeAllSelectedBox(video, "CheckBox_Selected_streamingMEDIA_Engine_Video");
  auto* technique = new QLabel("technique", video);
  technique->setToolTip("technique to use for frame blending");
  grid->addWidget(CheckBox_streamingMEDIA_Multibuffer_Enable, 0, 0, 1, 2);
  grid->addWidget(CheckBox_Selected_streamingMEDIA_Engine_Video, 0, 2);
  grid->addWidget(CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Presets:", video), 2, 0);
  grid->addWidget(ComboBox_VideoMultibufferEngine_Presets, 2, 1, 1, 2);
  grid->addWidget(SpinEdit_VideoMultibufferEngine_BufferTotalLength, 3, 0);
  grid->addWidget(new QLabel("ms Total buffersize", video), 3, 1);
  grid->addWidget(SpinEdit_VideoMultibufferEngine_BufferStepOffset, 4, 0);
  grid->addWidget(new QLabel("ms Step length", video), 4, 1);
  grid->addWidget(technique, 5, 0);
  grid->addWidget(ComboBox_VideoMultibufferEngine_Technique, 5, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  connect(CheckBox_streamingMEDIA_Multibuffer_Enable, &QCheckBox::clicked, this,
          [this] { CheckBox_streamingMEDIA_Multibuffer_EnableClick(); });
  connect(CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings, &QCheckBox::clicked, this,
          [this] { CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettingsClick(); });
  // activated comes from a choice by the operator, also when the same row is chosen again. That
  // allows a preset to be applied a second time after the numbers were changed by hand.
  connect(ComboBox_VideoMultibufferEngine_Presets, &QComboBox::activated, this,
          [this] { ComboBox_VideoMultibufferEngine_PresetsClick(); });
  // Connected after the range was set. valueChanged also fires for values set by code, which the
  // presets handler makes use of.
  for (QSpinBox* s : {SpinEdit_VideoMultibufferEngine_BufferTotalLength, SpinEdit_VideoMultibufferEngine_BufferStepOffset})
    connect(s, &QSpinBox::valueChanged, this, [this, s] { SpinEdit_VideoMultibufferEngine_Change(s); });
  connect(ComboBox_VideoMultibufferEngine_Technique, &QComboBox::activated, this,
          [this] { ComboBox_VideoMultibufferEngine_TechniqueSelect(); });
}

// ---- Step 12 of the refresh ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateMediaControls() {
  // Shows the media object in the controls, in numbered parts. Nothing here may count as input, so
  // changes to the page, the lists, the spins and the boxes are made without their signals.
  TKEL_StreamingMediaDataObject* m = MediaData;
  if (!m) return;
  // 1: the source.
  if (m->GetSourceType() != StreamingMediaSourceTag) {
    // The tag is stored before the pages are filled, so the next refresh skips this part as long
    // as the type stays the same. Code that sets another file or other filter categories resets
    // the tag to -1 to get in here again.
    StreamingMediaSourceTag = m->GetSourceType();
    // Without the blocker the page switch below would run the page-change handler, which could
    // refuse it and switch back.
    const QSignalBlocker block(PageControl_StreamingMediaSource);
    if (StreamingMediaSourceTag == 0) {
      PageControl_StreamingMediaSource->setCurrentWidget(TabSheet_StreamingMediaSource_File);
      // The source index is dropped only when the name in the edit really differs from the media's
      // name; a refresh with an unchanged name leaves the index alone.
      if (!SameTextLocked(Edit_StreamingMediaSource_File->text().toStdString(), m->GetSourceName())) {
        Edit_StreamingMediaSource_File->setText(QString::fromStdString(m->GetSourceName()));
        m->SetSourceIndex(-1);
      }
      Frame_KEL_DSFilterConfiguration_FileSource->SetMediaDataObject(m);
    } else if (StreamingMediaSourceTag == 1) {
      PageControl_StreamingMediaSource->setCurrentWidget(TabSheet_StreamingMediaSource_CaptureDevice);
      // The three frames are handed the media's own configurations, so they have to be set again
      // whenever the source part is refreshed; a frame keeps nothing valid for another media
      // object.
      Frame_KEL_DSFilterConfiguration_CaptureDevice->SetConfiguration(m->GetSourceFilterConfig());
      Frame_KEL_DSFilterConfiguration_Crossbar->SetConfiguration(m->GetSplitterFilterConfig());
      Frame_KEL_DSFilterConfiguration_AdditionalVideoFilter->SetConfiguration(m->GetAdditionalVideoFilterConfig());
    }
  }
  // 2: positions, rate, volume.
  auto show = [](TMouseUpDownEdit* edit, const std::string& text) {
    if (!SameTextLocked(edit->text().toStdString(), text)) edit->SetText(QString::fromStdString(text));
  };
  show(MouseUpDownEdit_StreamingMedia_PlayfromPosition, FormatMs(m->GetPlayFromPosMS()));
  show(MouseUpDownEdit_StreamingMedia_PlayToPosition, FormatMs(m->GetPlayToPosMS()));
  show(MouseUpDownEdit_StreamingMedia_PlaybackRate, FormatFloatFixed(false, 7, false, float(m->GetPlaybackRate())));
  show(MouseUpDownEdit_StreamingMedia_AudioMasterVolume,
       FormatFloatFixed(false, 7, false, float(m->GetAudioMasterVolumeFactor())));
  // 3: the streams.
  UpdateStreamLists();
  // 4: the engine.
  {
    // The presets are read anew at each refresh. Clearing and filling a combo box changes its
    // current row, first to none and then to the first entry, so the old row is remembered and set
    // again. A remembered -1 shows no preset, and so does a row past the end of a list that has
    // become shorter.
    const QSignalBlocker block(ComboBox_VideoMultibufferEngine_Presets);
    const int index = ComboBox_VideoMultibufferEngine_Presets->currentIndex();
    std::vector<std::string> names;
    TKEL_D3D_Renderer::ListVideoMultibufferEnginePresets(names);
    ComboBox_VideoMultibufferEngine_Presets->clear();
    for (const std::string& name : names) ComboBox_VideoMultibufferEngine_Presets->addItem(QString::fromStdString(name));
    ComboBox_VideoMultibufferEngine_Presets->setCurrentIndex(index);
  }
  SetCheckedQuietly(CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings, m->VMBE_UseGlobalSettings);
  SetCheckedQuietly(CheckBox_streamingMEDIA_Multibuffer_Enable, m->VMBE_ON);
  // The division drops what is less than a millisecond: 15,000 units are shown as 1. The media
  // keeps its exact value, because ShowSpin sends no change.
  ShowSpin(SpinEdit_VideoMultibufferEngine_BufferTotalLength, int(m->VMBE_BufferLengthTotal / kHundredNsPerMs));
  ShowSpin(SpinEdit_VideoMultibufferEngine_BufferStepOffset, int(m->VMBE_BufferStepOffset / kHundredNsPerMs));
  if (ComboBox_VideoMultibufferEngine_Technique->currentIndex() != m->VMBE_FrameBlendingTechnique) {
    const QSignalBlocker block(ComboBox_VideoMultibufferEngine_Technique);
    ComboBox_VideoMultibufferEngine_Technique->setCurrentIndex(m->VMBE_FrameBlendingTechnique);
  }
  // With the project's settings in use the object's own engine values have no say, so their
  // controls are greyed. The box for the global settings is left out of the list; greyed as well,
  // it could never be unticked again.
  const bool own = !m->VMBE_UseGlobalSettings;
  for (QWidget* w : std::initializer_list<QWidget*>{
           CheckBox_streamingMEDIA_Multibuffer_Enable, SpinEdit_VideoMultibufferEngine_BufferTotalLength,
           SpinEdit_VideoMultibufferEngine_BufferStepOffset, ComboBox_VideoMultibufferEngine_Presets,
           ComboBox_VideoMultibufferEngine_Technique})
    w->setEnabled(own);
  // 5: the clock.
  GroupBox_streamingMEDIA_Loop->setEnabled(true);
  // One flag, two boxes: with UseOwnClock set, "Live" is ticked and "Sync to project" is not.
  // Setting both at each refresh corrects the box that was not clicked.
  SetCheckedQuietly(CheckBox_streaminMEDIA_Synctype_ToProject, !m->UseOwnClock);
  SetCheckedQuietly(CheckBox_streaminMEDIA_Synctype_Live, m->UseOwnClock);
  SetCheckedQuietly(CheckBox_streaminMEDIA_Loop_ON, m->Loop);
  // Compares times and not texts, unlike the fields above. A time typed in another notation but of
  // the same length stays as typed; a text that cannot be read is replaced by the stored time.
  int64_t shown = 0;
  if (!ParseTime(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->text().toStdString(), shown) ||
      shown != m->Loop_CrossfadeTime)
    MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->SetText(QString::fromStdString(FormatTime(m->Loop_CrossfadeTime)));
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateStreamLists() {
  // Rebuilds both lists from the media's stream information. They are cleared before the
  // information is asked for, so a medium without it, or one that cannot be read at the moment,
  // shows empty lists and not the streams of the previous one.
  TKEL_StreamingMediaDataObject* m = MediaData;
  const QSignalBlocker blockVideo(ListBox_VideoStreamID);
  const QSignalBlocker blockAudio(ListBox_AudioStreamID);
  ListBox_VideoStreamID->clear();
  ListBox_AudioStreamID->clear();
  TKEL_MediaInformator* info = m->GetInformator();
  // BeginRead has to be matched by the EndRead below. When it fails there is nothing to end, hence
  // the return here; between the two no path leaves the method.
  if (!info || !info->BeginRead()) return;
  // Streams are added in index order, so a row number is the stream's index within its kind.
  // ListBox_StreamIDClick depends on that. The number in the text is one higher: index 0 is shown
  // as "1.".
  for (int32_t i = 0; i < info->GetVideoStreamCount(); ++i) {
    TKEL_MediaStreamInfos& s = info->GetVideoStreamInfos(i);
    // The size is the difference of the rectangle's edges: left 0, right 1920, top 0 and bottom
    // 1080 give "1920x1080".
    const TRect rect = s.GetVideoRect();
    std::string line = std::to_string(i + 1) + ".  :  " + TGlobalMediaManager::MSToStr(true, s.DurationMS) + "  " +
                       FormatFloatFixed(true, 2, true, float(s.GetFramerateFPS())) + "fps  (" +
                       std::to_string(rect.Right - rect.Left) + "x" + std::to_string(rect.Bottom - rect.Top);
    // Added inside the brackets, as in "(1920x1080, 24bit)", and left out when the format has no
    // usable bitmap header. The closing bracket therefore comes after this step.
    if (const int32_t bits = BitmapBitCount(s); bits > 0) line += ", " + std::to_string(bits) + "bit";
    line += ")  " + SubtypeLongName(s);
    ListBox_VideoStreamID->addItem(QString::fromStdString(line));
  }
  for (int32_t i = 0; i < info->GetAudioStreamCount(); ++i) {
    TKEL_MediaStreamInfos& s = info->GetAudioStreamInfos(i);
    // Dividing by 1000.0 keeps the fraction, so 44100 becomes 44.1 kHz before it is formatted.
    const std::string line = std::to_string(i + 1) + ".    " + TGlobalMediaManager::MSToStr(true, s.DurationMS) + "  " +
                             FormatFloatFixed(true, 2, true, float(s.GetSampleOrFrameRate() / 1000.0)) + "kHz  " +
                             SubtypeLongName(s);
    ListBox_AudioStreamID->addItem(QString::fromStdString(line));
  }
  info->EndRead();
  // Selected last, since clearing the lists dropped the old selection and a row has to exist
  // before it can be current.
  ListBox_VideoStreamID->setCurrentRow(m->GetVideoStreamIndex());
  ListBox_AudioStreamID->setCurrentRow(m->GetAudioStreamIndex());
}

// ---- Handlers ----

bool TForm_LumaGRIDObjectLoadObjectCommandEditor::PageControl_StreamingMediaSourceChanging() const {
  // No media object means no change of source, and the page-change handler switches back.
  if (!MediaData) return false;
  // A missing configuration counts as "no filter chosen". With an empty file name and a
  // FilterIndex of -1 the change is allowed; a file name, or a filter index of 0 or more, refuses
  // it until the operator clears the choice.
  TKEL_DShowFilterConfiguration* source = MediaData->GetSourceFilterConfig();
  return MediaData->GetSourceName().empty() && (!source || source->FilterIndex < 0);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::PageControl_StreamingMediaSourceChange() {
  if (!MediaData) return;
  // The type, the reset and the categories are written within one BeginRead/EndRead pair.
  // SetCaptureCategories comes after the reset, so the categories are the last thing written to
  // the configurations.
  if (MediaData->BeginRead()) {
    const bool capture = PageControl_StreamingMediaSource->currentWidget() == TabSheet_StreamingMediaSource_CaptureDevice;
    MediaData->SetSourceType(capture ? 1 : 0);
    MediaData->ResetFilterChoices(false);
    if (capture) SetCaptureCategories();
    MediaData->EndRead();
  }
  // Called after EndRead, so the refresh, which asks the media object for its state again, does
  // not run inside this access.
  UpdateControls(nullptr);
}

// The capture page's three configurations in their categories: the device, its inputs
// (the crossbar) and the video filters.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::SetCaptureCategories() {
  TKEL_SystemDeviceEnumerator enumerator;
  // Pairs each configuration with the category it has to list, so the three are treated alike in
  // the loop. Only addresses are kept, and the configurations still belong to the media object.
  const std::pair<TKEL_DShowFilterConfiguration*, const TGUID*> configs[] = {
      {MediaData->GetSourceFilterConfig(), &CLSID_VideoInputDeviceCategory},
      {MediaData->GetSplitterFilterConfig(), &AM_KSCATEGORY_CROSSBAR},
      {MediaData->GetAdditionalVideoFilterConfig(), &CLSID_LegacyAmFilterCategory}};
  for (const auto& [config, category] : configs) {
    const int32_t index = enumerator.IndexOfCategory(*category);
    // A category this system does not offer, or a configuration the media does not have, is
    // skipped, and the remaining ones are still set.
    if (!config || index < 0) continue;
    config->SetCategoryIndex(index);
    config->SetCategoryName(enumerator.CategoryName(index));
    config->SetCategoryCLSID(*category);
  }
  // The type may be the one already shown, and then the refresh would not hand the changed
  // configurations to the frames.
  StreamingMediaSourceTag = -1;
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_StreamingMedia_Source_File_BrowseClick() {
  if (!MediaData || !FormMehrspurEditor || !FormMehrspurEditor->OpenDialog_StreamingMediaFiles) return;
  // Passed to the file dialog as the starting name and filled with the chosen one. It is a copy,
  // so a cancelled dialog leaves the media as it was.
  std::string name = MediaData->GetSourceName();
  SetBusy(true);
  // The busy state is taken back before the result is looked at, so cancelling does not leave the
  // form busy.
  const bool chosen = FormMehrspurEditor->ExecuteFileDialog(*FormMehrspurEditor->OpenDialog_StreamingMediaFiles, name);
  SetBusy(false);
  if (!chosen) return;
  MediaData->SetSourceName(name);
  // Another file has the same source type, so without this the refresh would skip the source part
  // and the edit would go on showing the old name.
  StreamingMediaSourceTag = -1;
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Edit_StreamingMediaSource_FileExit() {
  const std::string text = Edit_StreamingMediaSource_File->text().toStdString();
  // A name that is not accepted leaves the media and the text in the edit alone, so the operator
  // can go on correcting it.
  if (!MediaData || !IsValidStreamingMediaFileName(text, false)) return;
  MediaData->SetSourceName(text);
  StreamingMediaSourceTag = -1;
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PositionExit(QLineEdit* sender) {
  int64_t ms = 0;
  // The focus test lets through input from the field the operator is in. A half-typed time that
  // cannot be read ends the call before anything is stored or redrawn, so typing is not disturbed.
  if (!MediaData || !sender->hasFocus() || !ParseTimeMs(sender->text().toStdString(), ms)) return;
  if (sender == MouseUpDownEdit_StreamingMedia_PlayfromPosition)
    MediaData->SetPlayFromPosMS(ms);
  else
    MediaData->SetPlayToPosMS(ms);
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_PlaybackRateExit() {
  if (!MediaData || !MouseUpDownEdit_StreamingMedia_PlaybackRate->hasFocus()) return;
  // Starts from the current rate, so a text that is no number writes the same rate again. The
  // refresh then shows the rate that the media object reports.
  double rate = MediaData->GetPlaybackRate();
  ParseNumber(MouseUpDownEdit_StreamingMedia_PlaybackRate->text(), rate);
  MediaData->SetPlaybackRate(rate);
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit() {
  if (!MediaData || !MouseUpDownEdit_StreamingMedia_AudioMasterVolume->hasFocus()) return;
  // Works as for the rate: the current factor stands in when the text cannot be read.
  double factor = MediaData->GetAudioMasterVolumeFactor();
  ParseNumber(MouseUpDownEdit_StreamingMedia_AudioMasterVolume->text(), factor);
  MediaData->SetAudioMasterVolumeFactor(factor);
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit() {
  if (!MediaData) return;
  // Parsed straight into the media's field, with no setter in between. The refresh afterwards
  // compares the text with that field and rewrites a text that cannot be read.
  ParseTime(MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime->text().toStdString(), MediaData->Loop_CrossfadeTime);
  UpdateControls(this);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_streaminMEDIA_Loop_ONClick() {
  // The box is also set by refreshes; the focus test makes sure that a click on it is what changes
  // the media.
  if (!MediaData || !CheckBox_streaminMEDIA_Loop_ON->hasFocus()) return;
  MediaData->Loop = CheckBox_streaminMEDIA_Loop_ON->isChecked();
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_streaminMEDIA_Synctype_Click(QCheckBox* sender) {
  if (!MediaData || !sender->hasFocus()) return;
  // "Live" gives its own state and "Sync to project" the reverse. Unticking "Sync to project"
  // gives !false, so the media uses its own clock and the refresh ticks "Live".
  MediaData->UseOwnClock = sender == CheckBox_streaminMEDIA_Synctype_Live ? sender->isChecked() : !sender->isChecked();
  // Looping follows the clock: choosing the own clock switches it on, and returning to the
  // project's clock switches it off. The loop box can change it again afterwards, so the order of
  // the operator's clicks matters.
  MediaData->Loop = MediaData->UseOwnClock;
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ListBox_StreamIDClick(bool video) {
  QListWidget* list = video ? ListBox_VideoStreamID : ListBox_AudioStreamID;
  TKEL_MediaInformator* info = MediaData ? MediaData->GetInformator() : nullptr;
  const int index = list->currentRow();
  // currentRow is -1 when nothing is selected, and without stream information there is nothing to
  // choose from. In both cases the stream index stays as it was.
  if (!info || index < 0 || index >= info->GetStreamCount()) return;
  if (video)
    MediaData->SetVideoStreamIndex(index);
  else
    MediaData->SetAudioStreamIndex(index);
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_streamingMEDIA_Multibuffer_EnableClick() {
  // No refresh is needed, as UpdateMediaControls uses VMBE_ON for nothing but this box.
  if (MediaData && CheckBox_streamingMEDIA_Multibuffer_Enable->hasFocus())
    MediaData->VMBE_ON = CheckBox_streamingMEDIA_Multibuffer_Enable->isChecked();
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettingsClick() {
  if (!MediaData || !CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings->hasFocus()) return;
  MediaData->VMBE_UseGlobalSettings = CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings->isChecked();
  // Here a refresh is needed, since this flag decides whether the five engine controls are
  // enabled.
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_VideoMultibufferEngine_PresetsClick() {
  if (!MediaData || !ComboBox_VideoMultibufferEngine_Presets->hasFocus()) return;
  // Both start from the values shown and are passed by reference, in milliseconds. The conversion
  // to the media's units is left to the spin edits' handler.
  int64_t total = SpinEdit_VideoMultibufferEngine_BufferTotalLength->value();
  int64_t step = SpinEdit_VideoMultibufferEngine_BufferStepOffset->value();
  TKEL_D3D_Renderer::GetVideoMultibufferEnginePreset(ComboBox_VideoMultibufferEngine_Presets->currentIndex(), total,
                                                     step);
  // setValue sends no signal when the value stays the same, so a preset that matches both fields
  // has nothing to store.
  if (total == SpinEdit_VideoMultibufferEngine_BufferTotalLength->value() &&
      step == SpinEdit_VideoMultibufferEngine_BufferStepOffset->value())
    return;
  // The spin edits' change handlers write the media: they act while the presets list has the focus.
  SpinEdit_VideoMultibufferEngine_BufferTotalLength->setValue(int(total));
  // Works like the line above: for a preset with a step of 500 ms the change handler stores
  // 5,000,000 in the media. Wrapping these calls in a signal blocker would show the preset but not
  // store it.
  SpinEdit_VideoMultibufferEngine_BufferStepOffset->setValue(int(step));
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::SpinEdit_VideoMultibufferEngine_Change(QSpinBox* sender) {
  // Two cases count as input: typing in the spin itself, and a preset just chosen, when the focus
  // is on the presets list and not on the spin.
  if (!MediaData || !(sender->hasFocus() || ComboBox_VideoMultibufferEngine_Presets->hasFocus())) return;
  const int64_t value = int64_t(sender->value()) * kHundredNsPerMs;
  if (sender == SpinEdit_VideoMultibufferEngine_BufferTotalLength)
    MediaData->VMBE_BufferLengthTotal = value;
  else
    MediaData->VMBE_BufferStepOffset = value;
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_VideoMultibufferEngine_TechniqueSelect() {
  // A combo box with no current row gives -1, which would become 255 in the 8-bit field; the lower
  // limit turns it into 0, the first technique.
  if (MediaData && ComboBox_VideoMultibufferEngine_Technique->hasFocus())
    MediaData->VMBE_FrameBlendingTechnique = uint8_t(std::max(ComboBox_VideoMultibufferEngine_Technique->currentIndex(), 0));
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_UndoClick() {
  // The pages are set back when the form is working for this editor; the test for null comes first
  // because the lookup can give no editor.
  if (TLumaGRIDObjectLoadObjectCommandEditor* editor = LoadObjectCommandEditor(); editor && Editor == editor) {
    // Unblocked, the switch would count as a change of source by the operator, and the handler
    // would either refuse it or reset the media's filter choices just before the undo.
    const QSignalBlocker block(PageControl_StreamingMediaSource);
    PageControl_StreamingMediaSource->setCurrentIndex(editor->MediaSourcePageIndex);
  }
  // Comes last, so the base class undoes with the source page already in the position it had when
  // it was recorded.
  TForm_CustomCommandEditor::Button_UndoClick();
}
