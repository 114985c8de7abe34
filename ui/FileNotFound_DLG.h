#pragma once
// The "File not found" window of the missing-file dialog. The dialog's logic (the search,
// the declined names, cancel for all) lives with the search paths and asks this window
// through IFileNotFoundDialog; the window offers another file, an edit of the search
// folders, a retry, creating the file, or skipping one or all missing files.
#include <functional>
#include <string>

#include "project/SearchPath_Manager.h"  // IFileNotFoundDialog, TFileNotFoundAnswer
#include "ui/Form_StandardDLG.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The open-file dialog started in folder with name; the chosen file, empty when cancelled.
using TSelectFileDialog = std::function<std::string(const std::string& folder, const std::string& name)>;
// The global settings dialog on its search-path page; true on OK.
using TEditSearchPathDialog = std::function<bool()>;

class TForm_FileNotFoundDLG : public TForm_StandardDLG {
  Q_OBJECT

 public:
  explicit TForm_FileNotFoundDLG(QWidget* parent = nullptr);

  // The missing name in the label and the edit; "Create it" only with allowCreate.
  void Setup(const std::string& requested, const std::string& editName, bool allowCreate);
  // How the window was left (after ShowModal).
  TFileNotFoundAnswer Answer() const { return answer_; }
  std::string EditText() const;

  // "&OK" is enabled (and focused) only while the edit names an existing file.
  void CheckEnabledButtons();
  void Button_OKClick();
  void Button_SelectAnotherFileClick();
  void Button_CreateItClick();
  void Button_CANCEL_AllClick();
  void Button_RetryClick();
  void Button_EditSearchPathClick();

  TSelectFileDialog SelectFile;         // unset: "Select another file" does nothing
  TEditSearchPathDialog EditSearchPath;  // unset: "Edit Search-path" is disabled

  QLabel* Label_FileToSearch = nullptr;
  QLineEdit* Edit_FileName = nullptr;
  QPushButton* Button_SelectAnotherFile = nullptr;
  QPushButton* Button_CreateIt = nullptr;
  QPushButton* Button_CANCEL_All = nullptr;
  QPushButton* Button_Retry = nullptr;
  QPushButton* Button_EditSearchPath = nullptr;

 private:
  void Finish(TFileNotFoundAnswer answer, int modalResult);

  TFileNotFoundAnswer answer_ = TFileNotFoundAnswer::Cancel;
};

// The window as the dialog's logic sees it: one form per question.
class TFileNotFoundDialogWindow : public IFileNotFoundDialog {
 public:
  TFileNotFoundAnswer ShowModal(const std::string& requested, std::string& editName, bool allowCreate) override;

  TSelectFileDialog SelectFile;  // unset: the standard open-file dialog
  TEditSearchPathDialog EditSearchPath;
  // Called with the set-up form right before it shows (tests drive it from here).
  std::function<void(TForm_FileNotFoundDLG& form)> OnShowing;
};
