/*
 * Shows a dialog with two folder fields and passes the chosen folders to the curve import.
 * ImportMD1Curves drives the flow: it needs the launcher that the unit's start creates and the
 * global curve manager, fills in a missing destination, runs Execute and imports only when that
 * returns true. Execute builds a new form for each call, so the folders survive between imports in
 * the launcher, not in the form. Text taken from the fields goes through FolderOf, which gives
 * either an empty string or a folder ending in a slash.
 */
#include "project/forms/MD1_CurveImport_DLG.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Global_StartupManager.h"
#include "project/Curve.h"
#include "project/MD1_CurveImport.h"
#include "ui/KEL_Components.h"

TMD1_CurveImport_DLG* MD1_CurveImport_DLG = nullptr;

namespace {

std::unique_ptr<TMD1_CurveImport_DLG> gLauncher;

// The folder part of a name, with its trailing separator; empty for none.
std::string FolderOf(const std::string& name) {
  // A trailing slash marks a name that is a folder already, returned unchanged; otherwise the last
  // part is dropped, so "/a/b/MOX.BLE" gives "/a/b/".
  if (name.empty()) return {};
  if (name.back() == '/') return name;
  const std::string folder = std::filesystem::path(name).parent_path().string();
  // A bare file name has no parent; it must stay empty here, since adding the slash would turn it
  // into the root folder.
  return folder.empty() ? std::string() : folder + "/";
}

}  // namespace

TForm_MD1_CurveImport_DLG::TForm_MD1_CurveImport_DLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_MD1_CurveImport_DLG");
  setWindowTitle("Import Meridon1 fade and blink curves");
  auto* layout = new QVBoxLayout(this);
  // The pointers are taken by reference so that one helper can fill the form's own fields; the
  // order of the calls is the order on screen.
  const auto group = [&](const char* name, const char* caption, QGroupBox*& box, QLineEdit*& edit,
                         const char* editName, QPushButton*& button, const char* buttonName) {
    box = new QGroupBox(caption, this);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    edit = new QLineEdit(box);
    edit->setObjectName(editName);
    edit->setMinimumWidth(360);
    button = new QPushButton("browse...", box);
    button->setObjectName(buttonName);
    row->addWidget(edit, 1);
    row->addWidget(button);
    layout->addWidget(box);
  };
  group("GroupBox_SourcePath", "Meridon1 Curves source-path (where are MOX.BLE and MOX.BLI files)",
        GroupBox_SourcePath, Edit_SourcePath, "Edit_SourcePath", Button_BrowseSourcePath, "Button_BrowseSourcePath");
  group("GroupBox_DestPath", "Meridon2 Curves destination-path", GroupBox_DestPath, Edit_DestPath, "Edit_DestPath",
        Button_BrowseDestinationPath, "Button_BrowseDestinationPath");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  Button_CANCEL = new QPushButton("CANCEL", this);
  Button_CANCEL->setObjectName("Button_CANCEL");
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_CANCEL);
  layout->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button_CANCEL, &QPushButton::clicked, this, [this] { reject(); });
  connect(Button_BrowseSourcePath, &QPushButton::clicked, this, [this] { Button_BrowseSourcePathClick(); });
  connect(Button_BrowseDestinationPath, &QPushButton::clicked, this, [this] { Button_BrowseDestinationPathClick(); });
}

// The variable name carries the start folder in and the chosen file out; of that file only the
// folder reaches the edit.
void TForm_MD1_CurveImport_DLG::Browse(QLineEdit* edit, const std::string& caption, const std::string& filter) {
  std::string name = FolderOf(edit->text().toStdString());
  bool chosen = false;
  if (RunOpenDialog) {
    chosen = RunOpenDialog(caption, filter, name);
  } else {
    TKELOpenDialog dialog(this);
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setNameFilter(QString::fromStdString(filter));
    dialog.SetInitialDir(name);
    dialog.SetFileName({});
    chosen = dialog.Execute();
    name = dialog.GetFileName();
  }
  // Cancelling or an empty name leaves the edit as it was.
  if (chosen && !name.empty()) edit->setText(QString::fromStdString(FolderOf(name)));
}

void TForm_MD1_CurveImport_DLG::Button_BrowseSourcePathClick() {
  Browse(Edit_SourcePath, "Select source path where is MOX.BLE and MOX.BLI", "Meridon1 Curves (MOX.BLE MOX.BLI)");
}

void TForm_MD1_CurveImport_DLG::Button_BrowseDestinationPathClick() {
  Browse(Edit_DestPath, "Select destination path for imported curves", "Meridon2 Curves (*.CRV *.crv)");
}

bool TMD1_CurveImport_DLG::Execute() {
  TForm_MD1_CurveImport_DLG form;
  form.Edit_SourcePath->setText(QString::fromStdString(SourcePath));
  form.Edit_DestPath->setText(QString::fromStdString(DestinationPath));
  // The zero timer fires once ShowModal runs its event loop, so the callback meets an open form.
  // With the form as context, the timer dies with it and the captured reference cannot dangle.
  if (OnShown) QTimer::singleShot(0, &form, [this, &form] { OnShown(form); });
  // Anything but OK leaves both stored folders untouched.
  if (form.ShowModal() != mrOk) return false;
  SourcePath = FolderOf(form.Edit_SourcePath->text().toStdString());
  DestinationPath = FolderOf(form.Edit_DestPath->text().toStdString());
  return true;
}

void ImportMD1Curves() {
  if (!MD1_CurveImport_DLG || !GlobalCurveManager) return;
  // Done before Execute so that the form shows the default; it stays stored even when the dialog
  // is cancelled.
  if (MD1_CurveImport_DLG->DestinationPath.empty() && FormMehrspurEditor && FormMehrspurEditor->OpenDialog_Project_Files)
    MD1_CurveImport_DLG->DestinationPath = FolderOf(FormMehrspurEditor->OpenDialog_Project_Files->GetFileName());
  if (!MD1_CurveImport_DLG->Execute()) return;
  // Constructing the object is the import; nothing more is called on it.
  const TImportMD1Curves import(*GlobalCurveManager, MD1_CurveImport_DLG->SourcePath, MD1_CurveImport_DLG->DestinationPath);
}

void InitUnit_MD1_CurveImport_DLG() {
  if (!StartupManager_InitUnit("MD1_CurveImport_DLG")) return;
  gLauncher = std::make_unique<TMD1_CurveImport_DLG>();
  MD1_CurveImport_DLG = gLauncher.get();
}

void FinalizeUnit_MD1_CurveImport_DLG() {
  if (IsFirstApplicationInstance()) {
    // The plain pointer is cleared before its owner deletes the launcher, so it never points to a
    // destroyed object.
    MD1_CurveImport_DLG = nullptr;
    gLauncher.reset();
  }
  StartupManager_FinalizeUnit("MD1_CurveImport_DLG");
}
