/*
 * Asks the user what to do about a file that could not be found and turns the way the window was
 * left into one answer. ShowModal builds a form for each question, hands it the two callbacks,
 * fills it through Setup and then runs it. The buttons that leave the window end in Finish, which
 * stores the answer beside the modal result; ShowModal reads both, along with the text of the
 * edit. OK depends on the edit naming an existing file, tested on every text change and again on
 * the click.
 */
#include "ui/FileNotFound_DLG.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEditMargin = 8;

void Log(const std::string& text) { WriteLogLine(text, true, TFileNotFoundDLG::LogSource); }

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

// An empty name, a URL or network path and a folder all give false. Backslashes become slashes
// before the lookup, so "Media\Clip.avi" is searched as "Media/Clip.avi" with letter case ignored.
// This works on a copy: the edit keeps its spelling. With the error code, a failing file check
// gives false instead of throwing.
bool NamesExistingFile(const std::string& name) {
  if (name.empty()) return false;
  if (IsURLOrNetworkPath(name)) return false;
  std::string local = name;
  std::replace(local.begin(), local.end(), '\\', '/');
  std::error_code ec;
  const auto resolved = ResolvePathCaseInsensitive(local);
  return resolved && fs::is_regular_file(*resolved, ec);
}

}  // namespace

TForm_FileNotFoundDLG::TForm_FileNotFoundDLG(QWidget* parent) : TForm_StandardDLG(parent) {
  setObjectName("Form_FileNotFoundDLG");
  setWindowTitle("File not found");
  // A load's hourglass must not stand over the question.
  setCursor(Qt::ArrowCursor);

  auto* layout = new QVBoxLayout(Panel_All_Settings);
  // The edit keeps the panel's width less twice its left margin.
  layout->setContentsMargins(kEditMargin, kEditMargin, kEditMargin, kEditMargin);
  Label_FileToSearch = new QLabel(Panel_All_Settings);
  Label_FileToSearch->setObjectName("Label_FileToSearch");
  Label_FileToSearch->setWordWrap(true);
  layout->addWidget(Label_FileToSearch);
  Edit_FileName = new QLineEdit(Panel_All_Settings);
  Edit_FileName->setObjectName("Edit_FileName");
  layout->addWidget(Edit_FileName);

  auto* buttons = new QGridLayout;
  Button_SelectAnotherFile = MakeButton(Panel_All_Settings, "Button_SelectAnotherFile", "Select &another file...",
                                        "Select another existing file with a 'Open file' dialog box");
  Button_CreateIt = MakeButton(Panel_All_Settings, "Button_CreateIt", "Create it",
                               "Leave this dialog and create a file with the given name");
  Button_CANCEL_All =
      MakeButton(Panel_All_Settings, "Button_CANCEL_All", "... &All", "CANCEL ALL following unfound filenames");
  Button_Retry = MakeButton(Panel_All_Settings, "Button_Retry", "Retry", "Retry searching (downloading) the file...");
  Button_EditSearchPath =
      MakeButton(Panel_All_Settings, "Button_EditSearchPath", "Edit &Search-path...",
                 "Edit the search-path list and retry searching (Opens the 'Global settings' dialog). ");
  buttons->addWidget(Button_SelectAnotherFile, 0, 0);
  buttons->addWidget(Button_EditSearchPath, 0, 1);
  buttons->addWidget(Button_Retry, 0, 2);
  buttons->addWidget(Button_CreateIt, 1, 0);
  buttons->addWidget(Button_CANCEL_All, 1, 2);
  layout->addLayout(buttons);
  layout->addStretch(1);

  Button_OK->setText("&OK");
  Button_OK->setToolTip("Select this file");
  Button_CANCEL->setText("&CANCEL");
  Button_CANCEL->setToolTip("Continue without correcting this filename");
  // An auto-default push button can become the one that Enter presses; this one would skip all
  // following files.
  Button_CANCEL_All->setAutoDefault(false);
  // OK answers only for an existing file.
  disconnect(Button_OK, nullptr, this, nullptr);
  // These disconnects drop every connection from the button to this form, so they must stay ahead
  // of the connects below, which they would remove too.
  disconnect(Button_CANCEL, nullptr, this, nullptr);
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_CANCEL, &QPushButton::clicked, this, [this] { Finish(TFileNotFoundAnswer::Cancel, mrCancel); });
  connect(Button_SelectAnotherFile, &QPushButton::clicked, this, [this] { Button_SelectAnotherFileClick(); });
  connect(Button_CreateIt, &QPushButton::clicked, this, [this] { Button_CreateItClick(); });
  connect(Button_CANCEL_All, &QPushButton::clicked, this, [this] { Button_CANCEL_AllClick(); });
  connect(Button_Retry, &QPushButton::clicked, this, [this] { Button_RetryClick(); });
  connect(Button_EditSearchPath, &QPushButton::clicked, this, [this] { Button_EditSearchPathClick(); });
  // textChanged also fires when code sets the text, so a name put in by "Select another file" is
  // tested like a typed one.
  connect(Edit_FileName, &QLineEdit::textChanged, this, [this] { CheckEnabledButtons(); });

  resize(520, 170);
  PlaceAtMouse();
}

// SelectFile and EditSearchPath must be assigned before this call, since the check at its end
// enables their buttons from them.
void TForm_FileNotFoundDLG::Setup(const std::string& requested, const std::string& editName, bool allowCreate) {
  Label_FileToSearch->setText(QString::fromStdString(requested));
  Edit_FileName->setText(QString::fromStdString(editName));
  Button_CreateIt->setEnabled(allowCreate);
  answer_ = TFileNotFoundAnswer::Cancel;
  // Needed even after setText: an empty editName leaves the new edit's text unchanged, so no
  // textChanged would arrive.
  CheckEnabledButtons();
}

std::string TForm_FileNotFoundDLG::EditText() const { return Edit_FileName->text().toStdString(); }

void TForm_FileNotFoundDLG::CheckEnabledButtons() {
  const bool exists = NamesExistingFile(EditText());
  Button_OK->setEnabled(exists);
  if (exists) Button_OK->setFocus();
  Button_EditSearchPath->setEnabled(bool(EditSearchPath));
  Button_SelectAnotherFile->setEnabled(bool(SelectFile));
}

// Different answers share a modal result (OK and CreateIt both use mrOk), so the answer has to be
// stored with it.
void TForm_FileNotFoundDLG::Finish(TFileNotFoundAnswer answer, int modalResult) {
  answer_ = answer;
  SetModalResult(modalResult);
}

void TForm_FileNotFoundDLG::Button_OKClick() {
  // Tested again because Button_SelectAnotherFileClick calls this directly, and the file can
  // vanish after the button was enabled.
  if (NamesExistingFile(EditText())) Finish(TFileNotFoundAnswer::OK, mrOk);
}

void TForm_FileNotFoundDLG::Button_SelectAnotherFileClick() {
  if (!SelectFile) return;
  std::string chosen;
  {
    TProgramBusyScope busy;
    std::string local = EditText();
    // Where the backslash is no path separator, "Media\Clip.avi" would otherwise be one file name
    // with an empty folder; now it splits into "Media" and "Clip.avi".
    std::replace(local.begin(), local.end(), '\\', '/');
    const fs::path current(local);
    chosen = SelectFile(current.parent_path().string(), current.filename().string());
  }
  if (chosen.empty()) return;
  Log("Select another file: " + chosen);
  Edit_FileName->setText(QString::fromStdString(chosen));
  // An existing choice closes the window at once; otherwise it stays open with the chosen name in
  // the edit.
  Button_OKClick();
}

void TForm_FileNotFoundDLG::Button_CreateItClick() {
  // Setup's allowCreate decides this state and text changes leave it alone, so the check also
  // holds for a direct call.
  if (Button_CreateIt->isEnabled()) Finish(TFileNotFoundAnswer::CreateIt, mrOk);
}

void TForm_FileNotFoundDLG::Button_CANCEL_AllClick() { Finish(TFileNotFoundAnswer::CancelAll, mrCancel); }

void TForm_FileNotFoundDLG::Button_RetryClick() { Finish(TFileNotFoundAnswer::Retry, mrRetry); }

void TForm_FileNotFoundDLG::Button_EditSearchPathClick() {
  if (!EditSearchPath) return;
  bool ok = false;
  {
    TProgramBusyScope busy;
    ok = EditSearchPath();
  }
  // Without OK in the settings the question stays open.
  if (!ok) return;
  Log("Edited search path -> retry...");
  Finish(TFileNotFoundAnswer::Retry, mrRetry);
}

TFileNotFoundAnswer TFileNotFoundDialogWindow::ShowModal(const std::string& requested, std::string& editName,
                                                         bool allowCreate) {
  TForm_FileNotFoundDLG form;
  // The fallback refers to the local form, which is sound because the form itself holds the
  // function and calls it only while it lives.
  form.SelectFile = SelectFile ? SelectFile : [&form](const std::string& folder, const std::string& name) {
    return QFileDialog::getOpenFileName(&form, QString(), QString::fromStdString((fs::path(folder) / name).string()))
        .toStdString();
  };
  form.EditSearchPath = EditSearchPath;
  form.Setup(requested, editName, allowCreate);
  if (OnShowing) OnShowing(form);
  const int result = form.ShowModal();
  // The text is handed back for every outcome, so after a cancel editName can also differ from
  // what the caller passed.
  editName = form.EditText();
  if (result == mrOk || result == mrRetry) return form.Answer();
  // "... All" ends with Cancel too; Esc and the window's frame cancel this one request.
  return form.Answer() == TFileNotFoundAnswer::CancelAll ? TFileNotFoundAnswer::CancelAll
                                                         : TFileNotFoundAnswer::Cancel;
}
