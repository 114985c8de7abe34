/*
 * Builds the tabbed settings dialog of the wave editor, fills it from the running player, recorder
 * and active control, and writes it back after OK. The constructor creates the pages and fills
 * them once; showEvent fills them again, so the fields show the state at opening time. Until then
 * edits live only in the widgets: Apply is the one place that hands them to the streams and the
 * editor, and Execute calls it only for mrOk. The buffer and device fields are spin boxes, so
 * their ranges limit both what can be typed and what is shown.
 */
#include "audio/forms/WaveEditor_Properties_DLG.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveDatei.h"
#include "audio/forms/FixedDialog.h"
#include "audio/forms/Form_WaveEditor.h"
#include "audio/forms/WaveEditControl.h"
#include "audio/forms/WaveTreiber_DLG.h"
#include "foundation/Globale_Routines.h"
#include "ui/KEL_Components.h"

namespace {

QSpinBox* AddSpin(QWidget* parent, QFormLayout* form, const char* name, const char* label, int min, int max) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(min, max);
  form->addRow(label, spin);
  return spin;
}

QLineEdit* AddMemo(QWidget* parent, QFormLayout* form, const char* name, const char* label) {
  auto* memo = new QLineEdit(parent);
  memo->setObjectName(name);
  memo->setReadOnly(true);
  memo->setMinimumWidth(300);
  form->addRow(label, memo);
  return memo;
}

// A group of three spin edits; the byte size can be typed only while milliseconds are 0.
void AddBufferGroup(QWidget* page, QVBoxLayout* layout, const char* title, QSpinBox*& count, QSpinBox*& size,
                    QSpinBox*& ms, const char* names[3], int maxCount, int maxSize, int maxMs) {
  auto* group = new QGroupBox(title, page);
  auto* form = new QFormLayout(group);
  count = AddSpin(group, form, names[0], "number of buffers:", 3, maxCount);
  size = AddSpin(group, form, names[1], "buffer size (bytes):", 4800, maxSize);
  ms = AddSpin(group, form, names[2], "buffer size (ms):", 0, maxMs);
  // The lambda copies the pointer held in size, so it does not depend on the caller's reference
  // after this function returns. Typing 20 ms greys the byte field, going back to 0 frees it. The
  // byte spin box is also the context object, so the connection ends with it.
  QObject::connect(ms, &QSpinBox::valueChanged, size, [size](int value) { size->setEnabled(value == 0); });
  layout->addWidget(group);
}

// A device number with its chooser behind "Select".
template <typename TChooser>
QSpinBox* AddDeviceRow(QWidget* page, QFormLayout* form, const char* name, const char* label,
                       const char* buttonName, QPushButton*& button, std::unique_ptr<TChooser>& chooser) {
  auto* row = new QWidget(page);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* spin = new QSpinBox(row);
  spin->setObjectName(name);
  // -1 stands for the wave mapper, which leaves the choice of device to the system; 0 and up are
  // real device numbers.
  spin->setRange(-1, 9);
  button = new QPushButton("Select", row);
  button->setObjectName(buttonName);
  h->addWidget(spin);
  h->addWidget(button);
  form->addRow(label, row);
  // chooser is captured by reference and refers to the global pointer itself, so it is looked up
  // at each click. The chooser may be created or released after this dialog was built; while there
  // is none, the click does nothing.
  QObject::connect(button, &QPushButton::clicked, spin, [spin, &chooser] {
    if (!chooser) return;
    // The chooser edits its own DeviceNumber, so it is first given the number now in the spin box.
    // The answer comes back only after OK, and even then only into the spin box; the player or
    // recorder gets it in Apply.
    chooser->DeviceNumber = spin->value();
    if (chooser->Execute()) spin->setValue(chooser->DeviceNumber);
  });
  return spin;
}

}  // namespace

// The form keeps a reference to the editor, which therefore has to outlive it. The widgets have Qt
// parents inside the form and are freed with it.
TForm_WaveEditor_PropertiesDialog::TForm_WaveEditor_PropertiesDialog(TFormWaveEditor& editor, QWidget* parent)
    : TFormMOXDialog(parent), editor_(editor) {
  setObjectName("Form_WaveEditor_PropertiesDialog");
  setWindowTitle("Wave-Editor properties");
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  TabSheet_ActualWavefile = new QWidget(PageControl);
  TabSheet_ActualWavefile->setObjectName("TabSheet_ActualWavefile");
  auto* facts = new QFormLayout(TabSheet_ActualWavefile);
  Memo_FileName = AddMemo(TabSheet_ActualWavefile, facts, "Memo_FileName", "File:");
  Memo_CacheFileName = AddMemo(TabSheet_ActualWavefile, facts, "Memo_CacheFileName", "Waveform cache:");
  Memo_Channels = AddMemo(TabSheet_ActualWavefile, facts, "Memo_Channels", "Channels:");
  Memo_LengthBytes = AddMemo(TabSheet_ActualWavefile, facts, "Memo_LengthBytes", "Length (bytes):");
  Memo_LengthSamples = AddMemo(TabSheet_ActualWavefile, facts, "Memo_LengthSamples", "Length (samples):");
  Memo_LengthTime = AddMemo(TabSheet_ActualWavefile, facts, "Memo_LengthTime", "Length (time):");
  Memo_SampleRate = AddMemo(TabSheet_ActualWavefile, facts, "Memo_SampleRate", "Samplerate:");
  PageControl->addTab(TabSheet_ActualWavefile, "Actual Wavefile");

  TabSheet_Buffers = new QWidget(PageControl);
  TabSheet_Buffers->setObjectName("TabSheet_Buffers");
  auto* buffers = new QVBoxLayout(TabSheet_Buffers);
  // The name arrays may be locals: AddBufferGroup hands each name to setObjectName before it
  // returns and keeps no pointer to them.
  const char* inputNames[3] = {"SpinEdit_NumInputBuffers", "SpinEdit_InputBufferSize", "SpinEdit_InputBufferSizeMS"};
  AddBufferGroup(TabSheet_Buffers, buffers, "Input-Buffers", SpinEdit_NumInputBuffers, SpinEdit_InputBufferSize,
                 SpinEdit_InputBufferSizeMS, inputNames, 30, 192000, 500);
  const char* outputNames[3] = {"SpinEdit_NumOutputBuffers", "SpinEdit_OutputBufferSize",
                                "SpinEdit_OutputBufferSizeMS"};
  AddBufferGroup(TabSheet_Buffers, buffers, "Output-Buffers", SpinEdit_NumOutputBuffers, SpinEdit_OutputBufferSize,
                 SpinEdit_OutputBufferSizeMS, outputNames, 20, 3840000, 5000);
  PageControl->addTab(TabSheet_Buffers, "Buffers");

  TabSheet_Devices = new QWidget(PageControl);
  TabSheet_Devices->setObjectName("TabSheet_Devices");
  auto* devices = new QFormLayout(TabSheet_Devices);
  SpinEdit_WavePlayerDevID = AddDeviceRow(TabSheet_Devices, devices, "SpinEdit_WavePlayerDevID", "Playback device",
                                          "Button_SelectWavePlayer", Button_SelectWavePlayer, WaveOutTreiberDialog);
  SpinEdit_WaveRecorderDevID =
      AddDeviceRow(TabSheet_Devices, devices, "SpinEdit_WaveRecorderDevID", "Recording device",
                   "Button_SelectWaveRecorder", Button_SelectWaveRecorder, WaveInTreiberDialog);
  PageControl->addTab(TabSheet_Devices, "Devices");

  TabSheet_Editor = new QWidget(PageControl);
  TabSheet_Editor->setObjectName("TabSheet_Editor");
  auto* editorPage = new QVBoxLayout(TabSheet_Editor);
  auto* clipboard = new QGroupBox("Clipboard-file", TabSheet_Editor);
  auto* clipRow = new QHBoxLayout(clipboard);
  Edit_ClipboardFile = new QLineEdit(clipboard);
  Edit_ClipboardFile->setObjectName("Edit_ClipboardFile");
  Edit_ClipboardFile->setMinimumWidth(300);
  Button_BrowseClipboardFile = new QPushButton("browse...", clipboard);
  Button_BrowseClipboardFile->setObjectName("Button_BrowseClipboardFile");
  clipRow->addWidget(Edit_ClipboardFile, 1);
  clipRow->addWidget(Button_BrowseClipboardFile);
  editorPage->addWidget(clipboard);
  CheckBox_Show_VerticalZoom = new QCheckBox("Vertical zoombar", TabSheet_Editor);
  CheckBox_Show_VerticalZoom->setObjectName("CheckBox_Show_VerticalZoom");
  editorPage->addWidget(CheckBox_Show_VerticalZoom);
  editorPage->addStretch(1);
  PageControl->addTab(TabSheet_Editor, "Editor");
  connect(Button_BrowseClipboardFile, &QPushButton::clicked, this, [this] { BrowseClipboardFile(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_Cancel = new QPushButton("Cancel", this);
  Button_Cancel->setObjectName("Button_Cancel");
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  layout->addLayout(buttons);
  // Both buttons only set the modal result. The settings are written by Execute, after the dialog
  // has ended.
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // Has to come before the page is chosen, because it decides whether the file's tab is visible.
  FormShow();
  // The file's page first (the next one when it is hidden).
  PageControl->setCurrentIndex(0);
  PlaceFixedDialogCentred(*this);
}

// Refills every page before the base class handles the event. Values typed but not applied are
// replaced by the editor's current ones.
void TForm_WaveEditor_PropertiesDialog::showEvent(QShowEvent* event) {
  FormShow();
  TFormMOXDialog::showEvent(event);
}

void TForm_WaveEditor_PropertiesDialog::FormShow() {
  TWaveEditControl* c = editor_.ActiveControl();
  // The tab is looked up by its widget, so the code does not depend on the order in which the
  // pages were added. Without an active control the page is hidden and its fields keep their old
  // text, which nobody sees.
  const int filePage = PageControl->indexOf(TabSheet_ActualWavefile);
  PageControl->setTabVisible(filePage, c != nullptr);
  if (c) {
    TWaveDatei* file = c->WaveDatei();
    const int64_t samples = file->GetSampleCount();
    Memo_FileName->setText(QString::fromStdString(c->GetDateiName()));
    Memo_CacheFileName->setText(QString::fromStdString(file->GetCacheFileName()));
    Memo_Channels->setText(file->IsStereo() ? "STEREO" : "MONO");
    Memo_LengthBytes->setText(QString::fromStdString(FormatInt64Dotted8(file->GetFileSize())));
    Memo_LengthSamples->setText(QString::fromStdString(FormatInt64Dotted8(samples)));
    // The sample count is formatted as a position at the file's own rate: 441000 samples at 44100
    // per second are ten seconds.
    Memo_LengthTime->setText(
        QString::fromStdString(FormatSamplePosition(int32_t(file->GetSampleRate()), 1, false, samples)));
    Memo_SampleRate->setText(QString::fromStdString(FormatInt64Dotted8(file->GetSampleRate())));
  }
  const TWaveRecorder& recorder = editor_.Stream().Recorder();
  const TWaveplayer& player = editor_.Stream().Player();
  // setValue clamps to the range given in the constructor. A recorder with 40 buffers would show
  // as 30, and OK would then write 30.
  SpinEdit_NumInputBuffers->setValue(recorder.GetBlockAnzahl());
  SpinEdit_InputBufferSize->setValue(recorder.GetBlockSize());
  SpinEdit_InputBufferSizeMS->setValue(recorder.GetBlockSizeMS());
  // The same rule as in the valueChanged handler, which stays silent when the number set is
  // already the one shown.
  SpinEdit_InputBufferSize->setEnabled(recorder.GetBlockSizeMS() == 0);
  SpinEdit_NumOutputBuffers->setValue(player.GetBlockAnzahl());
  SpinEdit_OutputBufferSize->setValue(player.GetBlockSize());
  SpinEdit_OutputBufferSizeMS->setValue(player.GetBlockSizeMS());
  SpinEdit_OutputBufferSize->setEnabled(player.GetBlockSizeMS() == 0);
  // The cast turns the unsigned id 0xFFFFFFFF of the wave mapper into -1, the lowest value of the
  // spin box. Apply casts it back.
  SpinEdit_WavePlayerDevID->setValue(int32_t(player.GetDevID()));
  SpinEdit_WaveRecorderDevID->setValue(int32_t(recorder.GetDevID()));
  Edit_ClipboardFile->setText(QString::fromStdString(GetWaveClipboardFileName()));
  CheckBox_Show_VerticalZoom->setChecked(editor_.VerticalZoomVisible());
}

// Takes all values from the widgets, so the form must still exist. Both streams are closed on the
// way and not reopened here, even when no value was changed.
void TForm_WaveEditor_PropertiesDialog::Apply() {
  // The block settings take only while closed.
  TWaveRecorder& recorder = editor_.Stream().Recorder();
  recorder.SetStatus(msClosed);
  recorder.SetBlockAnzahl(SpinEdit_NumInputBuffers->value());
  // value() also works on a disabled field, so the byte size is handed over even while the
  // milliseconds are above 0. The milliseconds follow after it.
  recorder.SetBlockSize(SpinEdit_InputBufferSize->value());
  recorder.SetBlockSizeMS(SpinEdit_InputBufferSizeMS->value());
  recorder.SetDevID(uint32_t(SpinEdit_WaveRecorderDevID->value()));
  TWaveplayer& player = editor_.Stream().Player();
  player.SetStatus(msClosed);
  player.SetBlockAnzahl(SpinEdit_NumOutputBuffers->value());
  player.SetBlockSize(SpinEdit_OutputBufferSize->value());
  player.SetBlockSizeMS(SpinEdit_OutputBufferSizeMS->value());
  player.SetDevID(uint32_t(SpinEdit_WavePlayerDevID->value()));
  editor_.SetVerticalZoomVisible(CheckBox_Show_VerticalZoom->isChecked());
  // The path is taken over as typed, an empty text included.
  SetWaveClipboardFileName(Edit_ClipboardFile->text().toStdString());
}

void TForm_WaveEditor_PropertiesDialog::BrowseClipboardFile() {
  // This is the editor's own open dialog, not a private one. Its folder and name are saved here
  // and put back at the end, after a cancel too; otherwise the next use of the dialog would start
  // at the clipboard file.
  TKELOpenDialog& dialog = editor_.OpenDialog();
  const std::string savedDir = dialog.GetInitialDir();
  const std::string savedName = dialog.GetFileName();
  const std::filesystem::path edited = Edit_ClipboardFile->text().toStdString();
  // For "/tmp/work/clip.wav" the folder is "/tmp/work"; a bare "clip.wav" has no parent path and
  // gives an empty folder.
  dialog.SetInitialDir(edited.parent_path().string());
  dialog.SetFileName(edited.string());
  // The chosen name must be read before the two calls below overwrite it.
  if (editor_.ExecuteOpenDialog()) Edit_ClipboardFile->setText(QString::fromStdString(dialog.GetFileName()));
  dialog.SetInitialDir(savedDir);
  dialog.SetFileName(savedName);
}

bool TWaveEditor_PropertiesDialog::Execute() {
  TFormWaveEditor* editor = WaveEditor;
  // The pointer serves one call only. It is cleared before the dialog opens, so another Execute
  // returns false until WaveEditor is set again.
  WaveEditor = nullptr;
  if (!editor) return false;
  TForm_WaveEditor_PropertiesDialog form(*editor);
  if (form.ShowModal() != mrOk) return false;
  // Runs while form is still alive, since the settings exist only in its widgets.
  form.Apply();
  return true;
}
