#pragma once
// "Export: Copy project...": lists the project file and every file its commands use with
// their sizes, and copies the checked ones with the project into a destination folder.
// User-interface thread only.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "project/CopyProject_Files.h"
#include "ui/Form_StandardDLG.h"

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCommandListmanager;

// The listed files of a project with the facts of their file-information entries (the
// thumbnail cache's when there is one); files without facts are left out.
std::vector<TCopyProjectFile> ListedProjectFiles(const std::vector<std::string>& files);

// The run's progress in the program's progress window.
class TCopyProjectProgressWindow : public ICopyProjectProgress {
 public:
  void Open(const std::string& line1, int64_t maximum) override;
  void SetLines(const std::string& line1, const std::string& line2, const std::string& line3) override;
  void SetPosition(int64_t position) override;
  void Close() override;

 private:
  bool open_ = false;
};

// Escape held while the program is the active one.
bool CopyEscapeHeld();

class TFrame_Export_CopyProject : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kSection = "Export_CopyProject";
  static constexpr const char* kLogSource = "MOX Copy project dialog";

  TFrame_Export_CopyProject(const std::string& projectFile, TCommandListmanager* store, QWidget* parent = nullptr);

  int64_t TotalBytes = 0;
  int64_t SelectedBytes = 0;
  int64_t CopiedBytes = 0;
  std::string CurrentSource, CurrentDest;
  int64_t CurrentSize = 0;
  bool Cancelled = false;
  bool Ready = false;

  QGroupBox* GroupBox_SourceFiles = nullptr;
  QPushButton* Button_Source_SelectAll = nullptr;
  QPushButton* Button_Unselect_all = nullptr;
  QLabel* Panel_TotalBytes = nullptr;
  QLabel* Panel_BytesToCopy = nullptr;
  QTreeWidget* TVirtualStringTree_FilesToCopy = nullptr;
  QGroupBox* GroupBox_Destination = nullptr;
  QLabel* Label_Destination = nullptr;
  QLineEdit* Edit_Destination = nullptr;
  QPushButton* Button_Destination_Browse = nullptr;
  QGroupBox* GroupBox_Options = nullptr;
  QPushButton* Button_Start = nullptr;
  QCheckBox* CheckBox_OverwriteAll = nullptr;
  QCheckBox* CheckBox_IgnoreErrors = nullptr;

  // The destination check of a left edit or a browsed name.
  void Edit_DestinationExit();
  void UpdateSelectionTotals();
  void SelectAll(bool checked);
  // Copies the checked files; false when nothing was run.
  bool Execute_CopyFiles();
  const std::vector<TCopyProjectFile>& Files() const { return files_; }
  // The file the project is copied under.
  std::string ResultingLocation() const { return resultingLocation_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string CopyOfName(const std::string& folder) const;
  void Button_Destination_BrowseClick();

  std::string projectFile_;
  std::string resultingLocation_;
  std::vector<TCopyProjectFile> files_;
  std::vector<QTreeWidgetItem*> nodes_;
};

class TForm_Export_CopyProject : public TForm_StandardDLG {
  Q_OBJECT

 public:
  TForm_Export_CopyProject(const std::string& projectFile, TCommandListmanager* store, QWidget* parent = nullptr);
  TFrame_Export_CopyProject* Frame = nullptr;
  // "Copy files...": copies and stays open.
  void Button_OKClick();
};

class TExport_CopyProjectDialog {
 public:
  // True when the dialog closed with OK.
  bool Execute(const std::string& projectFile, TCommandListmanager* store);
};

extern TExport_CopyProjectDialog* Export_CopyProjectDialog;
void InitUnit_Export_CopyProject();
void FinalizeUnit_Export_CopyProject();
