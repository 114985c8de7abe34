#pragma once
// The tool window "Control-track commander": the list of the control commands of the show
// with their actions, comments and IDs, following the play position every 500 ms; a large
// display of the current cue's comment for the operator; a double click jumps to a cue. It
// also shows the pending ID string of the remote inputs with its time-out and the option to
// show it on the output screen. User-interface thread only; the list reads the command store
// under its shared access.
#include <QAbstractTableModel>
#include <QFont>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/Form_MehrspurEditor.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QSpinBox;
class QSplitter;
class QTreeView;
class TCommandListmanager;
class TControlCommand;

// What the commander shows and sets of the remote-commands manager. While no manager is
// installed a fallback keeps the time-out and the hide option (with their defaults, 10000 ms and
// off) and takes the pending ID string from the main window's peers.
class ICommanderRemoteCommands {
 public:
  virtual ~ICommanderRemoteCommands() = default;
  virtual std::string GetIDString() = 0;
  virtual int32_t GetDeleteTimeOutMS() = 0;
  virtual void SetDeleteTimeOutMS(int32_t milliseconds) = 0;
  virtual bool GetHideIDString() = 0;
  virtual void SetHideIDString(bool hide) = 0;
};
// nullptr: back to the stand-in.
void SetCommanderRemoteCommands(ICommanderRemoteCommands* remote);
ICommanderRemoteCommands& CommanderRemoteCommands();

// The rows of the list: one control command each, in list (time) order, known by its
// identity in the store so that a deleted command shows no text.
class TControlCommandListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 8;

  explicit TControlCommandListModel(QObject* parent = nullptr);
  void SetRows(TCommandListmanager* store, std::vector<int32_t> guids);
  void Clear();
  // The control command of a row, nullptr when it has gone or is marked deleted (under the
  // store's shared access).
  TControlCommand* CommandAt(int row) const;
  TCommandListmanager* Store() const { return store_; }
  // The text of a cell as the list shows it.
  std::string CellText(int row, int column) const;
  // A cell's text could not be made: the window empties the list at its next refresh.
  bool TakeFailure();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  TCommandListmanager* store_ = nullptr;
  std::vector<int32_t> guids_;
  mutable bool failed_ = false;
};

class TFormComments : public TFormMOXToolsWindow, public IControlTrackCommander {
  Q_OBJECT

 public:
  static constexpr uint32_t kRefreshIntervalMs = 500;
  static constexpr const char* kSettingsSection = "FormComments";
  static constexpr const char* kLogSource = "Control-track commander";

  explicit TFormComments(QWidget* parent = nullptr);
  ~TFormComments() override;

  void FormCreate();
  // The comment display's height and font; then the list empties.
  void SaveSettings() override;
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void InvalidateCommandList() override { listInvalid_ = true; }
  void RefreshDisplay();
  // "Refresh": one row per control command of the open project.
  void UpdateCommentList();
  // Double click, "Goto position (Double-click)": the play position goes to the focused
  // row's cue; unless Ctrl is held, its on-jump text runs.
  void ListView_GotoPosition();
  bool GetSelectedCommand(TControlCommand*& command);
  void VirtualStringTree_CommentsClick();
  void MI_EditselectedcommentClick();
  void PopupMenu_CommentListPopup();
  // "Print...": the whole list as a table on the printer the print dialog confirms.
  void MI_PrintCommentListClick();
  // The list as the printout shows it: an HTML table of every row's cells.
  QString CommentListDocument() const;
  void SelectAFontForActualCommentDisplay();
  void SpinEdit_DeleteInputStr_TimeoutChange();
  void CheckBox_ShowIDStringClick();
  static void LogMessage(const std::string& text);

  // ---- State ----
  bool ListInvalid() const { return listInvalid_; }
  int32_t CurrentIndex() const { return currentIndex_; }
  int32_t ShownIndex() const { return shownIndex_; }
  uint32_t RefreshGate() const { return refreshGate_; }
  TControlCommandListModel* Model() const { return model_; }

  // ---- Controls ----
  QTreeView* VirtualStringTree_Comments = nullptr;
  QPlainTextEdit* Memo_ActualComment = nullptr;
  QLabel* Label_CurrentInputIDString = nullptr;
  QSpinBox* SpinEdit_DeleteInputStr_Timeout = nullptr;
  QCheckBox* CheckBox_ShowIDString = nullptr;
  QMenu* PopupMenu_CommentList = nullptr;
  QMenu* PopupMenu_ActualComment = nullptr;
  QAction* MI_GotoPosition = nullptr;
  QAction* MI_Editselectedcomment = nullptr;
  QAction* MI_PrintCommentList = nullptr;
  QAction* MI_Refresh = nullptr;
  QSplitter* Splitter = nullptr;

  // Asks for the comment display's font (tests answer it); false on Cancel.
  std::function<bool(QFont& font)> OnSelectFont;
  // Asks for the printer (tests answer it); false on Cancel.
  std::function<bool(QPrinter& printer)> OnConfirmPrint;

 private:
  bool IsShuttingDown() const;
  TMehrSpurControl* ActiveTimeline() const;
  void SelectRow(int32_t row);

  TControlCommandListModel* model_ = nullptr;
  uint32_t refreshGate_ = 0;
  bool listInvalid_ = false;
  int32_t currentIndex_ = -1;
  int32_t shownIndex_ = -2;
};
