#pragma once
// The base of the windows that edit files, one tab sheet per open file (the multi-track main
// window, the wave editor, the curve editor). The sheets are kept sorted by caption, found by
// file name without regard to case, asked before they close, and the active file is shown in
// the page control's hint and its tab caption. User-interface thread only.
#include <QWidget>
#include <functional>
#include <string>

#include "ui/Form_MOX.h"

class QTabWidget;
class QMouseEvent;

// The tab sheet of one open file.
class TDateiSheet : public QWidget {
  Q_OBJECT

 public:
  explicit TDateiSheet(QWidget* parent = nullptr);
  // Runs OnFreeing while the sheet's controls still exist.
  ~TDateiSheet() override;

  const std::string& DateiName() const { return dateiName_; }
  // When it differs: stored, and the caption becomes the name part of it.
  void SetDateiName(const std::string& value);
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // Asked before the sheet closes; may clear canClose.
  std::function<void(QObject* sender, bool& canClose)> OnCloseQuery;
  void DoCloseQuery(QObject* sender, bool& canClose);

  // The sheet goes: what belongs to it lets its controls go (they still exist).
  std::function<void()> OnFreeing;

  // -1 keeps the sheet's caption and hint as they are.
  int32_t Tag = 0;

 signals:
  void CaptionChanged(TDateiSheet* sheet);

 private:
  std::string dateiName_;
  std::string caption_;
};

class TForm_Editor : public TFormMOX {
  Q_OBJECT

 public:
  explicit TForm_Editor(QWidget* parent = nullptr, const std::string& name = {});
  ~TForm_Editor() override;

  // ---- Virtual operations ----
  // nullptr when a sheet of that file exists (that sheet becomes active) or when making it
  // failed; otherwise a new sheet, in its sorted place, active, hint updated.
  virtual TDateiSheet* OpenFileSheet(const std::string& fileName);
  virtual void CloseFileSheet(const std::string& fileName);
  // Asks the active sheet and frees it; true when it closed.
  virtual bool CloseActiveSheet();
  // CloseActiveSheet while it succeeds and a page is active; its last result.
  virtual bool CloseAllSheets();
  // After the active sheet changed (empty here).
  virtual void ActiveSheetChanged();

  // ---- Sheets ----
  // False for nullptr or a refusing close query; otherwise the sheet is removed and freed,
  // the last page whose tab is visible becomes active and (unless the shut-down has begun)
  // the hint is updated.
  bool CloseSheet(TDateiSheet* sheet);
  bool ActivateSheetByFileName(const std::string& fileName);
  // Searched from the last page to the first, names compared without case.
  TDateiSheet* FindSheetByFileName(const std::string& fileName) const;
  bool IsFileOpen(const std::string& fileName) const { return FindSheetByFileName(fileName) != nullptr; }
  bool RenameFileSheet(const std::string& oldName, const std::string& newName);
  void SortSheetByCaption(TDateiSheet* sheet);
  // "Active: [" + file name + "] " + extra text as the page control's hint, and the file's
  // name part + " " + extra text as the tab caption.
  void UpdateActiveSheetHint();
  int32_t GetSheetCount() const;
  // nullptr for another kind of page and for an index out of range.
  TDateiSheet* GetDateiSheet(int32_t index) const;
  // The page that is shown and whose tab is visible; nullptr when none.
  QWidget* ActivePage() const;
  TDateiSheet* ActiveDateiSheet() const;
  void SetActivePage(QWidget* page);
  // The last direct child of the active sheet that is a T.
  template <class T>
  T* FindControlOnActiveSheet() const {
    QWidget* page = ActivePage();
    if (!page) return nullptr;
    T* found = nullptr;
    for (QObject* child : page->children()) {
      if (auto* control = qobject_cast<T*>(child)) found = control;
    }
    return found;
  }

  // Extra text for the hint and tab caption of the active sheet (sender is the form).
  std::function<void(QObject* sender, std::string& extraText)> OnSheetHint;
  const std::string& BaseCaption() const { return baseCaption_; }

  // ---- Events ----
  void FormCreate();
  // The inherited query; when it lets the window close, every sheet is asked in page order
  // while the answer stays yes.
  void FormCloseQuery(QObject* sender, bool& canClose) override;
  void FormClose(TCloseAction& action) override;
  // Closes the sheets one by one while pages exist and each close succeeds.
  void FormDestroy();
  // With the right button, once the program has started: the form's popup menu at the
  // cursor, with the program marked busy.
  void FormMouseUp(Qt::MouseButton button);
  void PageControl_DateienChange();
  // Sheets close only at the program's exit: saving the window's settings during the run
  // (a window arrangement) leaves the open files open.
  void SaveSettings() override;

  QWidget* Panel_BaseContent = nullptr;
  QWidget* Panel_EditorBase = nullptr;
  QTabWidget* PageControl_Dateien = nullptr;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The placeholder pages of a descendant are no file sheets; while the window goes this
  // flag lets CloseActiveSheet remove them.
  bool destroying_ = false;

 private:
  void ActivateLastVisiblePage();
  std::string baseCaption_;
  bool inChange_ = false;
};
