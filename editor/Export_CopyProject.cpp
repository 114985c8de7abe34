/*
 * Runs the dialog that copies a project together with the files its commands use. The frame's
 * constructor restores the stored choices, lists the files and fills files_ and nodes_, which are
 * paired by index. Check marks pass from the tree through UpdateSelectionTotals into files_, and
 * the typed destination passes through Edit_DestinationExit into resultingLocation_.
 * Execute_CopyFiles hands both to TCopyProjectRun, which is given the progress window and the
 * Escape test. The copy works on the user-interface thread and ends before the call returns.
 */
#include "editor/Export_CopyProject.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/InputState.h"
#include "foundation/KELIniFile.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "ui/Progress_Dlg.h"

namespace fs = std::filesystem;

// Null until InitUnit_Export_CopyProject has run in the first program instance, and in later
// instances throughout, so callers test it.
TExport_CopyProjectDialog* Export_CopyProjectDialog = nullptr;

namespace {

void LogCopy(const std::string& text) { WriteLogLine(text, true, TFrame_Export_CopyProject::kLogSource); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The fixed text stands in while the type table is empty. Users of the result count on a leading
// dot: the browse dialog cuts the first character off.
std::string ProjectExtension() {
  return CurrentProjectFileType.empty() ? std::string(".MOX_Project_ORVEL") : CurrentProjectFileType[0].Extension;
}

// Case-insensitive, as file names are compared.
bool SameExtension(const fs::path& name, const std::string& ext) {
  return QString::compare(Q(name.extension().string()), Q(ext), Qt::CaseInsensitive) == 0;
}

// An empty folder stays empty, because a lone slash would turn a relative name into one at the
// root. "/a" becomes "/a/", and "/a/" is left as it is.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Keeps the order of the names but may return fewer entries than it was given, so a result can't
// be matched to its name by index. Size and time come from the cache when it exists and from the
// disk otherwise; a cache without an entry for a name doesn't fall back to the disk.
std::vector<TCopyProjectFile> ListedProjectFiles(const std::vector<std::string>& files) {
  std::vector<TCopyProjectFile> out;
  out.reserve(files.size());
  for (const std::string& name : files) {
    TCopyProjectFile file;
    file.Source = name;
    if (GlobalThumbnailCache) {
      TCachedFileInfos* entry = GlobalThumbnailCache->GetThumbEntry(name, true);
      if (!entry) continue;
      const TFileInformation info = entry->GetKeyFileInformation();
      file.Size = int64_t(FileInformationSize(info));
      file.LastWrite = info.ftLastWriteTime;
    } else {
      TFileInformation info;
      if (!ReadFileInformation(name, info)) continue;
      file.Size = int64_t(FileInformationSize(info));
      file.LastWrite = info.ftLastWriteTime;
    }
    out.push_back(std::move(file));
  }
  return out;
}

// Texts, range and position are set before BeginProgress, so the progress starts with the values
// of this run and not with those of an earlier one. Without a progress window nothing happens and
// open_ stays false.
void TCopyProjectProgressWindow::Open(const std::string& line1, int64_t maximum) {
  if (!ProgressDialog) return;
  ProgressDialog->SetCaption(line1);
  ProgressDialog->SetText1("");
  ProgressDialog->SetText2("");
  ProgressDialog->SetMax(maximum);
  ProgressDialog->SetPosition(0);
  ProgressDialog->BeginProgress();
  open_ = true;
}

void TCopyProjectProgressWindow::SetLines(const std::string& line1, const std::string& line2,
                                          const std::string& line3) {
  if (!ProgressDialog) return;
  ProgressDialog->SetCaption(line1);
  ProgressDialog->SetText1(line2);
  ProgressDialog->SetText2(line3);
}

void TCopyProjectProgressWindow::SetPosition(int64_t position) {
  if (ProgressDialog) ProgressDialog->SetPosition(position);
}

// May be called twice or without Open: open_ makes sure that only a progress begun here is ended,
// and it is cleared in either case.
void TCopyProjectProgressWindow::Close() {
  if (ProgressDialog && open_) ProgressDialog->EndProgress(false);
  open_ = false;
}

// The copy holds the user-interface thread, so the key is read live.
bool CopyEscapeHeld() { return ApplicationIsActive.load() && IsEscapeHeldLive(); }

// ---- TFrame_Export_CopyProject ----

TFrame_Export_CopyProject::TFrame_Export_CopyProject(const std::string& projectFile, TCommandListmanager* store,
                                                     QWidget* parent)
    : QWidget(parent), projectFile_(projectFile) {
  setObjectName("Frame_Export_CopyProject");
  auto* layout = new QVBoxLayout(this);
  GroupBox_SourceFiles = new QGroupBox("Files to copy", this);
  auto* sourceLayout = new QVBoxLayout(GroupBox_SourceFiles);
  auto* sourceBar = new QHBoxLayout;
  Button_Source_SelectAll = new QPushButton("Select all", GroupBox_SourceFiles);
  Button_Unselect_all = new QPushButton("Unselect all", GroupBox_SourceFiles);
  Panel_TotalBytes = new QLabel("Total: 0 KB", GroupBox_SourceFiles);
  Panel_BytesToCopy = new QLabel("To copy: 0 KB", GroupBox_SourceFiles);
  for (QWidget* w : std::initializer_list<QWidget*>{Button_Source_SelectAll, Button_Unselect_all, Panel_TotalBytes,
                                                    Panel_BytesToCopy})
    sourceBar->addWidget(w);
  sourceLayout->addLayout(sourceBar);
  TVirtualStringTree_FilesToCopy = new QTreeWidget(GroupBox_SourceFiles);
  TVirtualStringTree_FilesToCopy->setObjectName("TVirtualStringTree_FilesToCopy");
  TVirtualStringTree_FilesToCopy->setHeaderLabels({"File", "Type", "Folder", "Cache file", "Name or extension"});
  TVirtualStringTree_FilesToCopy->setRootIsDecorated(false);
  sourceLayout->addWidget(TVirtualStringTree_FilesToCopy);
  layout->addWidget(GroupBox_SourceFiles, 1);

  GroupBox_Destination = new QGroupBox("Destination", this);
  auto* destLayout = new QVBoxLayout(GroupBox_Destination);
  Label_Destination = new QLabel("The resulting location", GroupBox_Destination);
  auto* destBar = new QHBoxLayout;
  Edit_Destination = new QLineEdit(GroupBox_Destination);
  Edit_Destination->setObjectName("Edit_Destination");
  Button_Destination_Browse = new QPushButton("browse...", GroupBox_Destination);
  destBar->addWidget(Edit_Destination, 1);
  destBar->addWidget(Button_Destination_Browse);
  destLayout->addWidget(Label_Destination);
  destLayout->addLayout(destBar);
  layout->addWidget(GroupBox_Destination);

  GroupBox_Options = new QGroupBox("Options", this);
  auto* optionsLayout = new QHBoxLayout(GroupBox_Options);
  Button_Start = new QPushButton("Start", GroupBox_Options);
  CheckBox_OverwriteAll = new QCheckBox("Overwrite all existing files without asking.", GroupBox_Options);
  CheckBox_IgnoreErrors = new QCheckBox("Ignore errors and continue", GroupBox_Options);
  optionsLayout->addWidget(Button_Start);
  optionsLayout->addWidget(CheckBox_OverwriteAll);
  optionsLayout->addWidget(CheckBox_IgnoreErrors);
  layout->addWidget(GroupBox_Options);

  // Building the dialog.
  TCursorScope hourglass;
  LogCopy("Initializing [Export: Copy project] dialog...");
  TKELIniFile* ini = GetGlobalIniFile();
  // Without a settings file the name is empty, fails the test below and gives way to the default
  // name. The same happens to a name without an extension or one whose folder has gone.
  const std::string stored = ini ? ini->ReadString(kSection, "Destination", ProjectsPath.string()) : std::string();
  std::error_code ec;
  const fs::path storedPath(stored);
  if (storedPath.has_extension() && fs::is_directory(storedPath.parent_path(), ec))
    Edit_Destination->setText(Q(stored));
  else
    Edit_Destination->setText(Q(CopyOfName(WithSlash(ProjectsPath.string()))));
  // Runs the check of a finished edit once by hand, so resultingLocation_ and the label are filled
  // before the first copy. If the projects folder is missing, the question about creating it
  // already appears here.
  Edit_DestinationExit();
  CheckBox_OverwriteAll->setChecked(ini ? ini->ReadBool(kSection, "OverwriteAll", true) : true);
  CheckBox_IgnoreErrors->setChecked(ini ? ini->ReadBool(kSection, "IgnoreErrors", true) : true);

  LogCopy("Initializing [Export: Copy project] dialog, reading file infos...");
  std::vector<std::string> names = ProjectFileList(store, projectFile_);
  // The sorted order carries through ListedProjectFiles into files_ and from there into the rows
  // of the tree.
  std::sort(names.begin(), names.end());
  LogCopy("Initializing [Export: Copy project] dialog, analyzing file infos...");
  files_ = ListedProjectFiles(names);
  QFileIconProvider icons;
  QMimeDatabase mime;
  // Adds exactly one node for each entry of files_, in the same order. UpdateSelectionTotals pairs
  // files_[i] with nodes_[i], so an entry skipped here would shift the check marks of those behind
  // it.
  for (const TCopyProjectFile& file : files_) {
    const fs::path local(file.Source);
    auto* node = new QTreeWidgetItem(TVirtualStringTree_FilesToCopy);
    const QFileInfo info(Q(file.Source));
    // A listed file can still be absent from the disk, since its facts may come from the cache.
    // Its type then stays empty and shows as "not found!" below.
    const QString type = info.exists() ? mime.mimeTypeForFile(info).comment() : QString();
    std::string cacheFile, nameOrExt;
    if (GlobalThumbnailCache)
      if (TCachedFileInfosWithThumb* entry = GlobalThumbnailCache->GetThumbEntry(file.Source, true)) {
        cacheFile = entry->GetCachedFilePath();
        nameOrExt = entry->GetNameOrExtension();
      }
    node->setText(0, Q(local.filename().string()));
    node->setText(1, type.isEmpty() ? QString("not found!") : type);
    node->setText(2, Q(local.parent_path().string()));
    node->setText(3, Q(cacheFile));
    node->setText(4, Q(nameOrExt));
    node->setIcon(0, icons.icon(info));
    node->setCheckState(0, Qt::Checked);
    nodes_.push_back(node);
    TotalBytes += file.Size;
  }
  // The division drops the remainder, so 2047 bytes show as 1 KB.
  Panel_TotalBytes->setText(Q("Total: " + std::to_string(files_.size()) + " = " + FormatThousands(TotalBytes / 1024) +
                              " KB"));
  LogCopy("Initializing [Export: Copy project] dialog, analyzing file infos [" + Panel_TotalBytes->text().toStdString() +
          "], READY...");
  Ready = true;
  // No signal is connected yet, so the first totals and Checked flags are set by this direct call.
  UpdateSelectionTotals();

  // Connected only after the tree is filled; otherwise the texts, icons and check marks set above
  // would each start a recount.
  connect(TVirtualStringTree_FilesToCopy, &QTreeWidget::itemChanged, this, [this] {
    if (Ready) UpdateSelectionTotals();
  });
  connect(Button_Source_SelectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
  connect(Button_Unselect_all, &QPushButton::clicked, this, [this] { SelectAll(false); });
  connect(Button_Destination_Browse, &QPushButton::clicked, this, [this] { Button_Destination_BrowseClick(); });
  connect(Button_Start, &QPushButton::clicked, this, [this] { Execute_CopyFiles(); });
  Edit_Destination->installEventFilter(this);
}

// Notices when the destination field loses the focus and checks its text then, not at every
// keystroke. The event is passed on, so the field still handles its own loss of focus.
bool TFrame_Export_CopyProject::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Destination && event->type() == QEvent::FocusOut) Edit_DestinationExit();
  return QWidget::eventFilter(watched, event);
}

// Joins the parts as plain text, so the folder has to be empty or end with a slash. "/p/" and the
// project "/x/Show.abc" give "/p/Copy of Show" with the project extension behind it.
std::string TFrame_Export_CopyProject::CopyOfName(const std::string& folder) const {
  return folder + "Copy of " + fs::path(projectFile_).stem().string() + ProjectExtension();
}

// Turns the typed text into the destination in three steps: a wildcard name gives way to the
// default name, a missing folder is created or replaced, and the extension is made the project's.
// Field, label and resultingLocation_ all receive the result. The copy uses resultingLocation_, so
// a text set by code needs this call before it counts.
void TFrame_Export_CopyProject::Edit_DestinationExit() {
  std::string text = Edit_Destination->text().toStdString();
  std::error_code ec;
  const auto folderOf = [](const std::string& t) { return WithSlash(fs::path(t).parent_path().string()); };
  if (text.find_first_of("*?") != std::string::npos) {
    if (!fs::is_directory(fs::path(text).parent_path(), ec)) text = ExportPath.string();
    text = CopyOfName(folderOf(text));
  }
  bool fixExtension = true;
  const fs::path folder = fs::path(text).parent_path();
  // A bare file name has no folder part and passes without a question.
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "Directory [" + folder.string() + "] doesn\xC2\xB4t exist. Create it?", "Create new directory?",
        TCopyProjectRun::kQuestionTimeOutMs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    // Every answer but Yes, and also a folder that can't be created, moves the copy to the export
    // folder under the default name.
    if (answer != IDYES || !fs::create_directories(folder, ec) || !fs::is_directory(folder, ec)) {
      text = CopyOfName(WithSlash(ExportPath.string()));
      // CopyOfName has already added the project extension.
      fixExtension = false;
    }
  }
  // The comparison ignores case, so an extension typed in other letters is kept. Otherwise the
  // part from the last dot on is replaced: "Show.v2" becomes "Show" with the project extension.
  if (fixExtension && !SameExtension(text, ProjectExtension()))
    text = fs::path(text).replace_extension(ProjectExtension()).string();
  resultingLocation_ = text;
  Edit_Destination->setText(Q(text));
  Label_Destination->setText(Q(text));
}

// Counts afresh from the check marks on each call and stores them in files_, where the copy run
// finds them. Execute_CopyFiles therefore calls it once more just before the run.
void TFrame_Export_CopyProject::UpdateSelectionTotals() {
  SelectedBytes = 0;
  int32_t checked = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    files_[i].Checked = nodes_[i]->checkState(0) == Qt::Checked;
    if (files_[i].Checked) {
      SelectedBytes += files_[i].Size;
      ++checked;
    }
  }
  Panel_BytesToCopy->setText(
      Q("To copy: " + std::to_string(checked) + " = " + FormatThousands(SelectedBytes / 1024) + " KB"));
}

// Each changed check mark fires itemChanged, so Ready is lowered during the loop and the totals
// are counted once at the end instead of once per row. The former value is restored, not simply
// true, so a call made before the frame is ready leaves it unready.
void TFrame_Export_CopyProject::SelectAll(bool checked) {
  const bool ready = Ready;
  Ready = false;
  for (QTreeWidgetItem* node : nodes_) node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  Ready = ready;
  UpdateSelectionTotals();
}

void TFrame_Export_CopyProject::Button_Destination_BrowseClick() {
  const std::string ext = ProjectExtension();
  QFileDialog dialog(this, "Select a destination directory", Edit_Destination->text());
  dialog.setObjectName("OpenDialog_CopyFilesToDestination");
  // The suffix is passed without its dot. The test for an empty extension matters because
  // substr(1) on an empty string throws.
  dialog.setDefaultSuffix(Q(ext.substr(ext.empty() ? 0 : 1)));
  const std::string description = CurrentProjectFileType.empty() ? ext : CurrentProjectFileType[0].Description;
  dialog.setNameFilter(Q(description + " (*" + ext + ")"));
  // AnyFile also accepts a name that doesn't exist yet, which is the usual case for a new copy.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Edit_Destination->setText(dialog.selectedFiles().front());
  // Setting the text from code makes the field lose no focus, so the check is called directly.
  Edit_DestinationExit();
}

// Returns true once a run has taken place, even one that was cancelled or met errors; Cancelled
// and CopiedBytes tell how it went. The choices are stored first, so they are kept even if the
// overwrite question is declined.
bool TFrame_Export_CopyProject::Execute_CopyFiles() {
  if (TKELIniFile* ini = GetGlobalIniFile()) {
    ini->WriteString(kSection, "Destination", Edit_Destination->text().toStdString());
    ini->WriteBool(kSection, "OverwriteAll", CheckBox_OverwriteAll->isChecked());
    ini->WriteBool(kSection, "IgnoreErrors", CheckBox_IgnoreErrors->isChecked());
  }
  if (resultingLocation_.empty()) return false;
  std::error_code ec;
  // Unanswered, the question keeps the existing project.
  if (fs::exists(resultingLocation_, ec) &&
      TMOXDialogWithTimeOut::MessageBoxWithTimeOut("Destination project already exists", "Overwrite and proceed?",
                                                   TCopyProjectRun::kQuestionTimeOutMs,
                                                   MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
    return false;
  UpdateSelectionTotals();
  // The options hold a bare pointer to this object, so it is declared before the run and outlives
  // it.
  TCopyProjectProgressWindow progress;
  TCopyProjectOptions options;
  options.Rules = TCopyProjectRules::Export;
  options.DestFolder = fs::path(resultingLocation_).parent_path();
  options.ResultingLocation = resultingLocation_;
  options.OverwriteAll = CheckBox_OverwriteAll->isChecked();
  options.IgnoreErrors = CheckBox_IgnoreErrors->isChecked();
  options.LogSource = kLogSource;
  options.EscapeHeld = CopyEscapeHeld;
  options.Progress = &progress;
  TCopyProjectRun run(options);
  CopiedBytes = 0;
  Cancelled = false;
  const TCopyProjectResult result = run.Run(files_);
  CopiedBytes = run.CopiedBytes();
  Cancelled = result.Cancelled;
  return true;
}

// ---- TForm_Export_CopyProject ----

TForm_Export_CopyProject::TForm_Export_CopyProject(const std::string& projectFile, TCommandListmanager* store,
                                                   QWidget* parent)
    : TForm_StandardDLG(parent) {
  setObjectName("Form_Export_CopyProject");
  setWindowTitle("Export: Copy project...");
  Button_OK->setText("Copy files...");
  Button_CANCEL->setText("EXIT");
  Frame = new TFrame_Export_CopyProject(projectFile, store, Panel_All_Settings);
  auto* layout = new QVBoxLayout(Panel_All_Settings);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Frame);
  resize(760, 520);
  // Cuts every connection made to the button so far, those of the base class included, so a click
  // copies and leaves the dialog open for another run.
  Button_OK->disconnect();
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
}

void TForm_Export_CopyProject::Button_OKClick() { Frame->Execute_CopyFiles(); }

// The form lives for this one call. Its constructor reads the file list, so each opening shows the
// project as it is at that moment.
bool TExport_CopyProjectDialog::Execute(const std::string& projectFile, TCommandListmanager* store) {
  TForm_Export_CopyProject form(projectFile, store);
  return form.ShowModal() == mrOk;
}

// A repeated call keeps the object that is already there.
void InitUnit_Export_CopyProject() {
  if (IsFirstApplicationInstance() && !Export_CopyProjectDialog) Export_CopyProjectDialog = new TExport_CopyProjectDialog;
}

// Deleting null does nothing, so this may also run where no dialog was created. The cleared
// pointer lets a later InitUnit create a new one.
void FinalizeUnit_Export_CopyProject() {
  delete Export_CopyProjectDialog;
  Export_CopyProjectDialog = nullptr;
}
