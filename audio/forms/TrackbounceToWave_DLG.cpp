/*
 * Collects the settings for writing a time area to a wave file and runs the export.
 * TTrackbounceToWaveDialog holds the settings between calls: its constructor reads them, Execute
 * loads them into a new form, and its destructor stores them. The form keeps its method radios in
 * step with the named file through CheckFileName, which asks a TTrackbounceToWave probe what the
 * file allows and then has SetMethod settle on a permitted method. Execute shows the form again
 * until an export succeeds, an error ends it or the user cancels the form.
 */
#include "audio/forms/TrackbounceToWave_DLG.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/WaveMixer.h"
#include "audio/forms/Form_WaveEditor.h"
#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/UserDialogs.h"
#include "project/GlobalMedia_Manager.h"

namespace fs = std::filesystem;

namespace {

// Time limit in milliseconds given to the message boxes here, 20 seconds.
constexpr uint32_t kBoxMs = 20000;

// Null without a media manager or when its mixer is not a TWaveMixer; CheckFileName then offers
// only a new file, and Execute returns false.
TWaveMixer* EngineMixer() {
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TWaveMixer*>(engine->WaveMixer()) : nullptr;
}

}  // namespace

TForm_TrackbounceToWave_Dialog::TForm_TrackbounceToWave_Dialog(int64_t areaStart, int64_t areaEnd, QWidget* parent)
    : TFormMOXDialog(parent), areaStart_(areaStart), areaEnd_(areaEnd) {
  setObjectName("Form_TrackbounceToWave_Dialog");
  setWindowTitle("WAVE-export...");
  auto* layout = new QVBoxLayout(this);
  auto* fileBox = new QGroupBox("Destination wave-file", this);
  auto* fileRow = new QHBoxLayout(fileBox);
  Edit_WaveFile = new QLineEdit(fileBox);
  Edit_WaveFile->setObjectName("Edit_WaveFile");
  auto* browse = new QPushButton("Browse...", fileBox);
  fileRow->addWidget(Edit_WaveFile, 1);
  fileRow->addWidget(browse);
  layout->addWidget(fileBox);
  auto* methodBox = new QGroupBox("Method", this);
  auto* methods = new QVBoxLayout(methodBox);
  Radio_New = new QRadioButton("Create new file / Rewrite file", methodBox);
  Radio_Overwrite = new QRadioButton("Overwrite wave data of existing file from area-start position", methodBox);
  Radio_Append = new QRadioButton("Append to existing file", methodBox);
  for (QRadioButton* radio : {Radio_New, Radio_Overwrite, Radio_Append}) methods->addWidget(radio);
  layout->addWidget(methodBox);
  auto* times = new QGridLayout;
  const auto text = [](int64_t t) { return QString::fromStdString(TGlobalMediaManager::TimeToStr(t)); };
  times->addWidget(new QLabel("From", this), 0, 0);
  times->addWidget(new QLabel(text(areaStart), this), 0, 1);
  times->addWidget(new QLabel("To", this), 1, 0);
  times->addWidget(new QLabel(text(areaEnd), this), 1, 1);
  times->addWidget(new QLabel("= Length", this), 2, 0);
  times->addWidget(new QLabel(text(areaEnd - areaStart), this), 2, 1);
  layout->addLayout(times);
  auto* lbeBox = new QGroupBox("LBE (Z-LNK Last Bit Encoding)", this);
  auto* lbe = new QVBoxLayout(lbeBox);
  Check_LastBit = new QCheckBox("Encode Z-LNK-data to the last bit of the wave-file", lbeBox);
  lbe->addWidget(Check_LastBit);
  layout->addWidget(lbeBox);
  Check_Close = new QCheckBox("Close wave-file after trackbouncing", this);
  layout->addWidget(Check_Close);
  auto* buttons = new QHBoxLayout;
  Button_OK = new QPushButton("OK", this);
  auto* cancel = new QPushButton("CANCEL", this);
  buttons->addStretch(1);
  buttons->addWidget(Button_OK);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // Qt sends editingFinished on Enter or when the field loses focus, so the file is probed per
  // finished name and not per key.
  connect(Edit_WaveFile, &QLineEdit::editingFinished, this, [this] { CheckFileName(true); });
  connect(browse, &QPushButton::clicked, this, [this] {
    // Qt's own overwrite question is turned off because Execute asks one after OK.
    const QString name = QFileDialog::getSaveFileName(this, "WAVE-export...", Edit_WaveFile->text(),
                                                      "Wave files (*.WAV)", nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty()) return;
    // Only a name without an extension gets one: "take" becomes "take.WAV", while "take.mp3" stays
    // and leaves OK disabled. setText does not send editingFinished, hence the direct check after
    // it.
    Edit_WaveFile->setText(fs::path(name.toStdString()).has_extension() ? name : name + ".WAV");
    CheckFileName(true);
  });
}

TTrackbounceMethod TForm_TrackbounceToWave_Dialog::Method() const {
  if (Radio_Append->isChecked()) return TTrackbounceMethod::Append;
  if (Radio_Overwrite->isChecked()) return TTrackbounceMethod::Overwrite;
  return TTrackbounceMethod::NewFile;
}

// Goes by the enabled state of the radios, so CheckFileName sets that first. Radio_New is not
// disabled anywhere here and ends the chain: Append with the other two greyed becomes NewFile.
void TForm_TrackbounceToWave_Dialog::SetMethod(TTrackbounceMethod method) {
  // A method no longer offered falls back: append through overwrite to the new file.
  if (method == TTrackbounceMethod::Append && !Radio_Append->isEnabled()) method = TTrackbounceMethod::Overwrite;
  if (method == TTrackbounceMethod::Overwrite && !Radio_Overwrite->isEnabled()) method = TTrackbounceMethod::NewFile;
  // In an exclusive Qt group the checked button ignores setChecked(false); the one call with true
  // moves the mark, whatever the order.
  Radio_New->setChecked(method == TTrackbounceMethod::NewFile);
  Radio_Overwrite->setChecked(method == TTrackbounceMethod::Overwrite);
  Radio_Append->setChecked(method == TTrackbounceMethod::Append);
}

// The extension alone decides about OK, in upper or lower case, so an empty name disables it.
// Append and Overwrite also need an existing file and a mixer.
void TForm_TrackbounceToWave_Dialog::CheckFileName(bool tellWrongFormat) {
  const fs::path file = Edit_WaveFile->text().toStdString();
  std::string ext = file.extension().string();
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  Button_OK->setEnabled(ext == ".WAV");
  // Read before the radios change and put through SetMethod at the end. A fallback sticks: once
  // Append has dropped to NewFile, a later file that allows Append still finds NewFile as the
  // wanted method.
  const TTrackbounceMethod wanted = Method();
  bool append = false, overwrite = false;
  std::error_code ec;
  if (TWaveMixer* mixer = EngineMixer(); mixer && fs::exists(file, ec)) {
    TTrackbounceToWave probe(*mixer, nullptr);
    append = probe.OffersMethod(file, TTrackbounceMethod::Append, areaStart_);
    overwrite = probe.OffersMethod(file, TTrackbounceMethod::Overwrite, areaStart_);
    // The box depends on Append alone; a refused Overwrite just greys its radio. Execute passes
    // false for the first check, so opening the dialog on a remembered file shows no box.
    if (!append && tellWrongFormat)
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(TTrackbounceToWave::ResultText(TTrackbounceResult::WrongFormat),
                                                   "Wrong fileformat", kBoxMs, 0);
  }
  Radio_Append->setEnabled(append);
  Radio_Overwrite->setEnabled(overwrite);
  SetMethod(wanted);
}

// ---------------------------------------------------------------------------------------

TTrackbounceToWaveDialog::TTrackbounceToWaveDialog()
    : Settle([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {
  FileName = ReadGlobalString(Section, "FileName", (ConfigurationPath / "unnamed.wav").string());
  // Execute casts this number to TTrackbounceMethod, so it is held to the three methods: a stored
  // 7 becomes 2.
  MergeDataMethod = std::clamp(ReadGlobalInteger(Section, "MergeDataMethod", 0), 0, 2);
  EnableLastBitEncoding = ReadGlobalBool(Section, "EnableLastBitEncoding", false);
  CloseWaveFileAfterwards = ReadGlobalBool(Section, "CloseWaveFileAfterwards", false);
}

// Stores what the last OK left in the fields, even when that export failed or was not confirmed,
// since Execute copies the form before either is known.
TTrackbounceToWaveDialog::~TTrackbounceToWaveDialog() {
  WriteGlobalString(Section, "FileName", FileName);
  WriteGlobalString(Section, "MergeDataMethod", std::to_string(MergeDataMethod));
  WriteGlobalBool(Section, "EnableLastBitEncoding", EnableLastBitEncoding);
  WriteGlobalBool(Section, "CloseWaveFileAfterwards", CloseWaveFileAfterwards);
}

bool TTrackbounceToWaveDialog::Execute(int64_t areaStart, int64_t areaEnd, int64_t projectLength) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TWaveMixer* mixer = EngineMixer();
  if (!engine || !mixer || engine->TransportState() != TransportStop) return false;
  // Equal bounds become 0 to projectLength. Reversed bounds are swapped below, 5000 to 2000 into
  // 2000 to 5000, so the form does not show a negative length.
  if (areaStart == areaEnd) {
    areaStart = 0;
    areaEnd = projectLength;
  }
  if (areaEnd < areaStart) std::swap(areaStart, areaEnd);
  TForm_TrackbounceToWave_Dialog form(areaStart, areaEnd);
  // Points at a local object, so it is cleared once the loop is left, whether by success, cancel
  // or error.
  Form = &form;
  form.Edit_WaveFile->setText(QString::fromStdString(FileName));
  // The radios of a new form are all enabled, so the stored method goes in unchanged;
  // CheckFileName then lowers it to what the file permits.
  form.SetMethod(TTrackbounceMethod(MergeDataMethod));
  form.CheckFileName(false);
  form.SetMethod(TTrackbounceMethod(MergeDataMethod));
  form.Check_LastBit->setChecked(EnableLastBitEncoding);
  form.Check_Close->setChecked(CloseWaveFileAfterwards);
  bool done = false;
  while (!done && form.ShowModal() == mrOk) {
    FileName = form.Edit_WaveFile->text().toStdString();
    MergeDataMethod = int32_t(form.Method());
    EnableLastBitEncoding = form.Check_LastBit->isChecked();
    CloseWaveFileAfterwards = form.Check_Close->isChecked();
    std::error_code ec;
    // Asked for all three methods, Append included. An answer other than Yes leads back to
    // ShowModal with the entries kept.
    if (fs::exists(FileName, ec) &&
        TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Do you really want to trackbounce to this file?",
                                                     "The selected file already exists", kBoxMs, MB_YESNO) != IDYES)
      continue;
    // The editor's streams must not read the file while it is replaced.
    auto* editor = dynamic_cast<TFormWaveEditor*>(GetProgramWindow(TProgramWindowRole::WaveEditor));
    if (editor) editor->StopAll();
    TTrackbounceToWave bounce(*mixer, engine);
    // With an empty Settle the bounce keeps the one it was constructed with.
    if (Settle) bounce.Settle = Settle;
    const TTrackbounceResult result =
        bounce.Run({FileName, form.Method(), areaStart, areaEnd, EnableLastBitEncoding});
    if (result == TTrackbounceResult::Done) {
      done = true;
      if (editor) editor->FileRewritten(FileName, CloseWaveFileAfterwards);
    } else if (result != TTrackbounceResult::Cancelled) {
      // An error leaves the loop and makes Execute return false; Cancelled does not, so the form
      // opens again for another try.
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut(TTrackbounceToWave::ResultText(result), "Trackbouncing Error",
                                                   kBoxMs, 0);
      break;
    }
  }
  Form = nullptr;
  return done;
}
