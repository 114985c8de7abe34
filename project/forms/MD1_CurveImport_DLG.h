#pragma once
// "Import Meridon1 fade and blink curves": the dialog asking for the folder of the earlier
// product's tables and the folder of the new curve files, and its launcher, which keeps the
// two folders between imports. User-interface thread only.
#include <functional>
#include <string>

#include "ui/Form_MOX.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

class TForm_MD1_CurveImport_DLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_MD1_CurveImport_DLG(QWidget* parent = nullptr);

  void Button_BrowseSourcePathClick();
  void Button_BrowseDestinationPathClick();

  QGroupBox* GroupBox_SourcePath = nullptr;
  QLineEdit* Edit_SourcePath = nullptr;
  QPushButton* Button_BrowseSourcePath = nullptr;
  QGroupBox* GroupBox_DestPath = nullptr;
  QLineEdit* Edit_DestPath = nullptr;
  QPushButton* Button_BrowseDestinationPath = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_CANCEL = nullptr;
  // Runs an open dialog (caption, filter) starting in the folder of fileName; true with the
  // chosen name. Tests install a stand-in.
  std::function<bool(const std::string& caption, const std::string& filter, std::string& fileName)> RunOpenDialog;

 private:
  void Browse(QLineEdit* edit, const std::string& caption, const std::string& filter);
};

class TMD1_CurveImport_DLG {
 public:
  std::string SourcePath;
  std::string DestinationPath;
  // On OK both folders are taken from the edits (their folder parts) and the result is true.
  bool Execute();
  // Tests reach the open form.
  std::function<void(TForm_MD1_CurveImport_DLG&)> OnShown;
};
// Made at the unit's start in the first instance; nullptr before.
extern TMD1_CurveImport_DLG* MD1_CurveImport_DLG;

// The curve editor's "Import Meridon1 curves": an empty destination becomes the folder of
// the main window's project file; after OK the import runs.
void ImportMD1Curves();

// Unit start and end ("MD1_CurveImport_DLG").
void InitUnit_MD1_CurveImport_DLG();
void FinalizeUnit_MD1_CurveImport_DLG();
