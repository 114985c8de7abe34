/*
 * Builds and runs a tool window that lists the control cues in a table, shows the comment of the
 * cue at the engine's position, and offers jump, edit, print and the settings for the ID input.
 * The table model keeps GUIDs instead of pointers and looks each cue up again for every cell,
 * under the store's access. IdleUpdate paces RefreshDisplay, which refills the rows through
 * UpdateCommentList when the store changed or a cell failed, then moves the selection and the
 * memo. Clicks, jumps and refreshes work together through shownIndex_, refreshGate_ and
 * listInvalid_, so a handler that wants a redraw sets these fields instead of drawing itself.
 */
#include "control/forms/Form_Comments.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/Control_SpurControl.h"
#include "editor/MehrspurEditor_Peers.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

namespace {

// Also part of the stored settings' keys: the font is kept under this name and the height under
// "Memo_ActualComment_Height", so another name would no longer find the saved values.
constexpr const char* kMemoName = "Memo_ActualComment";
constexpr int kDefaultMemoHeight = 80;

// While no remote-commands manager is installed: its defaults, and the ID string of the peers.
class TCommanderRemoteStandIn : public ICommanderRemoteCommands {
 public:
  std::string GetIDString() override { return MehrspurEditorPeers().GetIDString(); }
  int32_t GetDeleteTimeOutMS() override { return timeOut_; }
  void SetDeleteTimeOutMS(int32_t milliseconds) override { timeOut_ = milliseconds; }
  bool GetHideIDString() override { return hide_; }
  void SetHideIDString(bool hide) override { hide_ = hide; }

 private:
  // In milliseconds; the spin box shows it as 10 seconds.
  int32_t timeOut_ = 10000;
  bool hide_ = false;
};

TCommanderRemoteStandIn gRemoteStandIn;
ICommanderRemoteCommands* gRemote = nullptr;

// Loaded anew at each call and null when there is no engine, so callers test the result.
TGlobalMediaManager* Engine() { return GlobalMediaManager.load(); }

// A size of 0 or less leaves the point size of the default font in place.
QFont FontOf(const TFontDescr& descr) {
  QFont font(QString::fromStdString(descr.Name));
  if (descr.Size() > 0) font.setPointSize(descr.Size());
  const TFontStyles styles = IntegerToFontStyles(descr.Styles);
  font.setBold(styles.Bold);
  font.setItalic(styles.Italic);
  font.setUnderline(styles.Underline);
  font.setStrikeOut(styles.StrikeOut);
  return font;
}

// The reverse of FontOf. A font sized in pixels reports a point size of -1, so the descriptor then
// keeps its default size.
TFontDescr DescrOf(const QFont& font) {
  TFontDescr descr;
  descr.Name = font.family().toStdString();
  if (font.pointSize() > 0) descr.SetSize(font.pointSize());
  descr.Styles = uint8_t(FontStylesToInteger({font.bold(), font.italic(), font.underline(), font.strikeOut()}));
  return descr;
}

}  // namespace

// Only the pointer is kept: the object must stay alive until another one, or nullptr, is set,
// because each refresh calls through it.
void SetCommanderRemoteCommands(ICommanderRemoteCommands* remote) { gRemote = remote; }

// Gives an object in either case, so callers need no null test. They fetch it for each use, which
// lets a newly installed manager take effect at once.
ICommanderRemoteCommands& CommanderRemoteCommands() { return gRemote ? *gRemote : gRemoteStandIn; }

// ---------------------------------------------------------------------------------------
// The list's rows

TControlCommandListModel::TControlCommandListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Store and GUIDs change together inside the model reset, so the view never pairs old rows with a
// new store. The reset also drops the view's selection and current index.
void TControlCommandListModel::SetRows(TCommandListmanager* store, std::vector<int32_t> guids) {
  beginResetModel();
  store_ = store;
  guids_ = std::move(guids);
  endResetModel();
}

// The null store differs from any open one, so the next RefreshDisplay that gets access fills the
// list again.
void TControlCommandListModel::Clear() { SetRows(nullptr, {}); }

// The caller holds the store's access. The kept store is compared with the present control store
// before it is used, so the store of a closed project is not touched. Null comes back for a row
// out of range, a GUID no longer found, a command of another type and a deleted cue.
TControlCommand* TControlCommandListModel::CommandAt(int row) const {
  if (!store_ || row < 0 || row >= int(guids_.size()) || store_ != TControlManager::ControlStore()) return nullptr;
  auto* command = dynamic_cast<TControlCommand*>(store_->FindByGUID(guids_[size_t(row)]));
  return command && !command->IsDeleted() ? command : nullptr;
}

// Takes the access itself, so painting and printing can both call it. Without access, or once the
// cue is gone, the cell is empty: an outdated row goes blank until the list is rebuilt.
std::string TControlCommandListModel::CellText(int row, int column) const {
  TCommandStoreAccess access(store_, false);
  if (!access) return {};
  const TControlCommand* command = CommandAt(row);
  if (!command) return {};
  switch (column) {
    case 0: return TGlobalMediaManager::TimeToStr(command->StartTime()) + " #" + std::to_string(command->ListIndex());
    // The view gives all rows one height, so a comment of several lines is put on a single line.
    case 1: return RemoveLineBreaks(command->GetComment(), false);
    case 2: return command->GetID();
    case 3: return FormatControlActionText(command->GetAction(), command->GetGotoID());
    case 4: return command->GetOnJumpHereExecuteCommand();
    case 5: return command->GetOnContinue_SyncToVideoEnd() ? "Sync to looping-videos end" : "";
    case 6: return command->GetOnGotoFrom_SyncToVideoEnd() ? "Sync to looping-videos end" : "";
    case 7: {
      const std::string freeze = FreezeScreenText(*command);
      return freeze.empty() ? "OFF" : freeze;
    }
    default: return {};
  }
}

// Reads and resets the flag in one step, so a failure noted by data() causes one refill and not
// one at every refresh.
bool TControlCommandListModel::TakeFailure() {
  const bool failed = failed_;
  failed_ = false;
  return failed;
}

// Rows have no children: a valid parent gives 0, which keeps the tree view a flat table.
int TControlCommandListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(guids_.size());
}

int TControlCommandListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// Called by Qt while it paints, where an exception must not pass through; any failure ends here as
// an empty cell.
QVariant TControlCommandListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  try {
    if (role == Qt::DisplayRole) return QString::fromStdString(CellText(index.row(), index.column()));
    if (role == Qt::DecorationRole && index.column() == 0) {
      TCommandStoreAccess access(store_, false);
      if (const TControlCommand* command = access ? CommandAt(index.row()) : nullptr)
        return ControlActionImage(command->GetAction());
    }
  } catch (...) {
    // Only noted: the model must not be reset in the middle of a view's call. RefreshDisplay
    // clears it later.
    failed_ = true;
  }
  return {};
}

// A new column needs an entry in both tables here, in the widths of the window's constructor and a
// case in CellText. A shorter table would still compile, with null or 0 for the missing entries.
QVariant TControlCommandListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  static const char* const kCaptions[kColumnCount] = {"Action",        "Comment",           "ID",
                                                      "On passing",    "On goto here",      "On start from here",
                                                      "On jump from here", "Freeze screen"};
  static const char* const kHints[kColumnCount] = {
      "Action (Start/Pause/Stop/Goto...) and position",
      nullptr,
      "Command\u00b4s ID",
      "Destination ID or command to execute if locator passes this command (while playback)",
      "Command to execute if locator jumps to this command (Hold CTRL: Do not execute if jumping by double-clicking "
      "the list item below)",
      nullptr,
      nullptr,
      nullptr};
  if (section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString(kCaptions[section]);
  if (role == Qt::ToolTipRole && kHints[section]) return QString::fromUtf8(kHints[section]);
  return {};
}

// ---------------------------------------------------------------------------------------
// The window

TFormComments::TFormComments(QWidget* parent) : TFormMOXToolsWindow(parent, kSettingsSection) {
  SetCaption("Control-track commander");
  resize(640, 360);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);

  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName("Splitter");
  Memo_ActualComment = new QPlainTextEdit(Splitter);
  Memo_ActualComment->setObjectName(kMemoName);
  Memo_ActualComment->setReadOnly(true);
  // Taken only by a click: while it has the focus it keeps its text.
  Memo_ActualComment->setFocusPolicy(Qt::ClickFocus);
  Memo_ActualComment->setPlainText("Welcome...");
  Memo_ActualComment->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu_ActualComment = new QMenu(this);
  PopupMenu_ActualComment->addAction("Font...", this, [this] { SelectAFontForActualCommentDisplay(); });
  connect(Memo_ActualComment, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu_ActualComment->popup(Memo_ActualComment->mapToGlobal(pos)); });

  VirtualStringTree_Comments = new QTreeView(Splitter);
  VirtualStringTree_Comments->setObjectName("VirtualStringTree_Comments");
  VirtualStringTree_Comments->setToolTip("Action and comments of control-track commands (double-click to goto selected)");
  VirtualStringTree_Comments->setRootIsDecorated(false);
  VirtualStringTree_Comments->setSelectionBehavior(QAbstractItemView::SelectRows);
  VirtualStringTree_Comments->setSelectionMode(QAbstractItemView::SingleSelection);
  VirtualStringTree_Comments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VirtualStringTree_Comments->setUniformRowHeights(true);
  VirtualStringTree_Comments->setAllColumnsShowFocus(true);
  VirtualStringTree_Comments->setIconSize(QSize(16, 16));
  // Grid lines; an item rule of its own would otherwise drop the selection's colours.
  VirtualStringTree_Comments->setStyleSheet(
      "QTreeView::item { border-right: 1px solid palette(midlight); border-bottom: 1px solid palette(midlight); }"
      "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
  model_ = new TControlCommandListModel(this);
  VirtualStringTree_Comments->setModel(model_);
  VirtualStringTree_Comments->header()->setStretchLastSection(true);
  const int widths[TControlCommandListModel::kColumnCount] = {150, 220, 50, 160, 120, 150, 150, 120};
  for (int c = 0; c < TControlCommandListModel::kColumnCount; ++c) VirtualStringTree_Comments->setColumnWidth(c, widths[c]);
  VirtualStringTree_Comments->setContextMenuPolicy(Qt::CustomContextMenu);
  Splitter->addWidget(Memo_ActualComment);
  Splitter->addWidget(VirtualStringTree_Comments);
  // Only the list stretches, so the memo keeps its height when the window is resized.
  Splitter->setStretchFactor(1, 1);
  layout->addWidget(Splitter, 1);

  auto* idRow = new QHBoxLayout;
  idRow->addWidget(new QLabel("ID input:", this));
  Label_CurrentInputIDString = new QLabel("Welcome :)", this);
  Label_CurrentInputIDString->setObjectName("Label_CurrentInputIDString");
  Label_CurrentInputIDString->setToolTip("Current input ID string...");
  Label_CurrentInputIDString->setMinimumWidth(80);
  QFont bold = Label_CurrentInputIDString->font();
  bold.setBold(true);
  Label_CurrentInputIDString->setFont(bold);
  idRow->addWidget(Label_CurrentInputIDString, 1);
  idRow->addWidget(new QLabel("timeout", this));
  SpinEdit_DeleteInputStr_Timeout = new QSpinBox(this);
  SpinEdit_DeleteInputStr_Timeout->setObjectName("SpinEdit_DeleteInputStr_Timeout");
  // Seconds, while the remote commands count in milliseconds. A longer timeout, such as 90000 ms,
  // is displayed as 60.
  SpinEdit_DeleteInputStr_Timeout->setRange(0, 60);
  SpinEdit_DeleteInputStr_Timeout->setToolTip("Timeout (in seconds) for reset input string (0 = never delete input string)");
  idRow->addWidget(SpinEdit_DeleteInputStr_Timeout);
  CheckBox_ShowIDString = new QCheckBox("Show IDs on screen", this);
  CheckBox_ShowIDString->setObjectName("CheckBox_ShowIDString");
  CheckBox_ShowIDString->setToolTip("Show 'ID: 0815' on the screen during input");
  idRow->addWidget(CheckBox_ShowIDString);
  layout->addLayout(idRow);

  PopupMenu_CommentList = new QMenu(this);
  PopupMenu_CommentList->setObjectName("PopupMenu_CommentList");
  PopupMenu_CommentList->setToolTipsVisible(true);
  MI_GotoPosition = PopupMenu_CommentList->addAction("Goto position (Double-click)", this, [this] { ListView_GotoPosition(); });
  MI_Editselectedcomment = PopupMenu_CommentList->addAction("Edit...", this, [this] { MI_EditselectedcommentClick(); });
  MI_Editselectedcomment->setToolTip("Edit the selected comment");
  MI_PrintCommentList = PopupMenu_CommentList->addAction("Print...", this, [this] { MI_PrintCommentListClick(); });
  MI_PrintCommentList->setToolTip("Prints the entire comment-list");
  MI_Refresh = PopupMenu_CommentList->addAction("Refresh", this, [this] { UpdateCommentList(); });
  MI_Refresh->setToolTip("Rebuild the list");
  connect(PopupMenu_CommentList, &QMenu::aboutToShow, this, [this] { PopupMenu_CommentListPopup(); });
  connect(VirtualStringTree_Comments, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A scroll area reports this position relative to its viewport, not to the whole widget with
    // its header, so the viewport does the mapping.
    PopupMenu_CommentList->popup(VirtualStringTree_Comments->viewport()->mapToGlobal(pos));
  });
  // The first click of a double-click also arrives as clicked, so VirtualStringTree_CommentsClick
  // has run before the jump.
  connect(VirtualStringTree_Comments, &QAbstractItemView::doubleClicked, this, [this] { ListView_GotoPosition(); });
  connect(VirtualStringTree_Comments, &QAbstractItemView::clicked, this, [this] { VirtualStringTree_CommentsClick(); });
  // valueChanged also fires when code sets the value; the handler therefore checks the focus, and
  // RefreshDisplay blocks the signal.
  connect(SpinEdit_DeleteInputStr_Timeout, &QSpinBox::valueChanged, this,
          [this] { SpinEdit_DeleteInputStr_TimeoutChange(); });
  // clicked comes only from the user, so the setChecked in RefreshDisplay is not written back.
  connect(CheckBox_ShowIDString, &QCheckBox::clicked, this, [this] { CheckBox_ShowIDStringClick(); });
  // Last, as it sizes the splitter and sets the memo's font, which must exist by then.
  FormCreate();
}

TFormComments::~TFormComments() = default;

void TFormComments::LogMessage(const std::string& text) { WriteLogLine(text, true, kLogSource); }

void TFormComments::FormCreate() {
  LogMessage("Creating Control-track commander window");
  const int32_t height = ReadGlobalInteger(kSettingsSection, std::string(kMemoName) + "_Height", kDefaultMemoHeight);
  // The rest of the height goes to the list: a window 360 high with the default of 80 gives 80 and
  // 280. The minimums keep a bad stored value from hiding either part.
  Splitter->setSizes({std::max(16, height), std::max(40, this->height() - height)});
  TFontDescr font = DescrOf(Memo_ActualComment->font());
  // The memo's own font at 14 points is the starting value passed to the read of the stored font.
  font.SetSize(14);
  ReadGlobalFont(kSettingsSection, kMemoName, font);
  Memo_ActualComment->setFont(FontOf(font));
  refreshGate_ = 0;
  listInvalid_ = false;
  currentIndex_ = -1;
  // -1 means that no cue is at the position; -2 equals neither that nor any row, so the next
  // refresh is sure to update the selection and the memo.
  shownIndex_ = -2;
  LogMessage("Creating Control-track commander window OK");
}

// The rows are dropped once the height and font are stored; a later refresh of the visible window
// would fill them again.
void TFormComments::SaveSettings() {
  WriteGlobalInteger(kSettingsSection, std::string(kMemoName) + "_Height", Memo_ActualComment->height());
  WriteGlobalFont(kSettingsSection, kMemoName, DescrOf(Memo_ActualComment->font()));
  model_->Clear();
  TFormMOXToolsWindow::SaveSettings();
}

bool TFormComments::IsShuttingDown() const { return ShutdownBegun.load() || ProgramClosing.load(); }

// The editor window's timeline goes first; without that window the engine's active control is used
// if it is a timeline. The result can be null.
TMehrSpurControl* TFormComments::ActiveTimeline() const {
  if (FormMehrspurEditor) return FormMehrspurEditor->ActiveMehrSpurControl();
  TGlobalMediaManager* engine = Engine();
  return engine ? dynamic_cast<TMehrSpurControl*>(engine->ActiveControl()) : nullptr;
}

void TFormComments::IdleUpdate(QObject* sender, uint32_t nowMs) {
  if (IsShuttingDown()) return;
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  // The signed difference keeps the comparison right when the tick counter wraps. With the gate at
  // 16 and nowMs at 4294967280, just before the wrap, it is -32, so the refresh is not yet due; a
  // plain comparison would run it at once.
  if (int32_t(nowMs - refreshGate_) >= 0 && isVisible() && PendingWindowArrangement.load() == 0) {
    refreshGate_ = nowMs + kRefreshIntervalMs;
    RefreshDisplay();
  }
}

// The remote settings come first, so they stay up to date without an open project. Then the list
// is brought in line with the store, and last the selection and the memo follow the cue.
void TFormComments::RefreshDisplay() {
  if (IsShuttingDown() || !isVisible()) return;
  ICommanderRemoteCommands& remote = CommanderRemoteCommands();
  // With the focus the user may be typing, so the value is left alone. The division drops part
  // seconds: 2500 ms shows as 2, and the blocked signal keeps that rounding from going back to the
  // setting.
  if (!SpinEdit_DeleteInputStr_Timeout->hasFocus()) {
    const QSignalBlocker block(SpinEdit_DeleteInputStr_Timeout);
    SpinEdit_DeleteInputStr_Timeout->setValue(remote.GetDeleteTimeOutMS() / 1000);
  }
  if (!CheckBox_ShowIDString->hasFocus()) CheckBox_ShowIDString->setChecked(!remote.GetHideIDString());
  const std::string id = remote.GetIDString();
  if (!SameTextLocked(Label_CurrentInputIDString->text().toStdString(), id))
    Label_CurrentInputIDString->setText(QString::fromStdString(id));

  // Clearing makes the model's store differ from the open one, so the rows are rebuilt further
  // down in the same pass.
  if (model_->TakeFailure()) model_->Clear();
  // The cells are never edited in place and the rows not dragged: only a held button on the
  // focused list holds the refresh back.
  const bool heldOnList = VirtualStringTree_Comments->hasFocus() &&
                          (IsMouseButtonDownIfActive(PrimaryMouseButtonKey) ||
                           IsMouseButtonDownIfActive(SecondaryMouseButtonKey));
  TCommandListmanager* store = TControlManager::ControlStore();
  TControlManager* manager = GetControlManager();
  if (!store) {
    // No open project: nothing of a closed one stays listed or shown.
    if (model_->rowCount() > 0 || model_->Store()) model_->Clear();
    if (!Memo_ActualComment->toPlainText().isEmpty()) Memo_ActualComment->clear();
    currentIndex_ = shownIndex_ = -1;
    listInvalid_ = true;
    return;
  }
  // Comes after the test for the store, so a closed project is cleared from the window even while
  // a button is held.
  if (heldOnList) return;
  TCommandStoreAccess access(store, false);
  // Nothing is lost when the access is refused: listInvalid_ is still set, and the next refresh
  // tries again. When granted, it covers the rebuild and the reading of the current cue below.
  if (!access) return;
  if (listInvalid_ || model_->Store() != store) {
    listInvalid_ = false;
    UpdateCommentList();
  }
  TGlobalMediaManager* engine = Engine();
  // A look-up that records no target: a jump still waiting to complete keeps its own.
  TControlCommand* current = manager && engine ? manager->ControlCommandAtOrBefore(engine->GetPosition()) : nullptr;
  currentIndex_ = current ? current->ListIndex() : -1;
  // Nothing to select and nothing to deselect: the memo keeps its text, such as the welcome line.
  if (!current && model_->rowCount() == 0) return;
  // The same cue as last time ends the pass. Clicks, jumps and rebuilds set shownIndex_ to -2 to
  // get past this line.
  if (currentIndex_ == shownIndex_) return;
  shownIndex_ = currentIndex_;
  // Clearing and setting the selection would otherwise be painted as two steps.
  VirtualStringTree_Comments->setUpdatesEnabled(false);
  SelectRow(currentIndex_);
  VirtualStringTree_Comments->setUpdatesEnabled(true);
  if (!Memo_ActualComment->hasFocus()) {
    QString comment = current ? QString::fromStdString(current->GetComment()) : QString();
    // The memo returns its text with plain "\n"; without this the comparison would find a
    // difference in every comment with "\r\n" and set the text again.
    comment.replace("\r\n", "\n");
    if (Memo_ActualComment->toPlainText() != comment) Memo_ActualComment->setPlainText(comment);
  }
}

// A row out of range, such as -1 for no cue, just leaves nothing selected. clearSelection does not
// move the current index, which ListView_GotoPosition and GetSelectedCommand go by.
void TFormComments::SelectRow(int32_t row) {
  QItemSelectionModel* selection = VirtualStringTree_Comments->selectionModel();
  selection->clearSelection();
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index = model_->index(row, 0);
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  VirtualStringTree_Comments->scrollTo(index);
}

// Cleared first, so each early return leaves an empty list without a store, and RefreshDisplay
// tries again while a project is open. The GUIDs are gathered under the access in list order, then
// handed over in one reset.
void TFormComments::UpdateCommentList() {
  model_->Clear();
  if (IsShuttingDown()) return;
  TCommandListmanager* store = TControlManager::ControlStore();
  if (!store) return;
  TCommandStoreAccess access(store, false);
  if (!access) return;
  std::vector<int32_t> rows;
  if (TCommandList* list = TControlManager::ControlCommandList(store))
    for (int32_t i = 0; i < list->Size(); ++i)
      if (TCustomCommand* command = list->At(i)) rows.push_back(command->CommandGUID());
  model_->SetRows(store, std::move(rows));
  // The reset removed the selection, so it must be set again even if the cue is the same.
  shownIndex_ = -2;
}

// Jumps to the list's current row: the engine moves first, then the timeline's locator, then the
// control manager records the target. Without a current row, timeline or engine nothing happens.
void TFormComments::ListView_GotoPosition() {
  const QModelIndex focused = VirtualStringTree_Comments->currentIndex();
  TMehrSpurControl* control = ActiveTimeline();
  TGlobalMediaManager* engine = Engine();
  if (!focused.isValid() || !control || !engine) return;
  TControlCommand* command = nullptr;
  int64_t start = 0;
  {
    TCommandStoreAccess access(model_->Store(), false);
    command = access ? model_->CommandAt(focused.row()) : nullptr;
    if (!command) {
      // The row's cue is gone or could not be read; the next refresh rebuilds the list and no jump
      // is made.
      listInvalid_ = true;
      return;
    }
    // Copied here, so the access can end with this block and is not held while the engine moves.
    start = command->StartTime();
  }
  if (ILumaGRIDManager* output = engine->LumaGRIDManager()) output->GlobalFreezeScreen();
  engine->SetPosition(start);
  // Read back from the engine, so the locator shows the position it really holds and not the one
  // asked for.
  control->SetLocator(engine->GetPosition());
  if (FormMehrspurEditor) FormMehrspurEditor->Scroll_Locator();
  if (TControlManager* manager = GetControlManager()) {
    // The jump's target is the cue, as for every jump to a control command; the on-jump
    // text runs only after a finder found one.
    manager->FindCommandAtOrBefore(false, start);
    if (!(CurrentKeyboardModifiers() & Qt::ControlModifier)) manager->ExecuteOnJumpHere(command);
  }
  // A focused memo would keep the comment of the cue left behind, and a focused spin box would not
  // take new values.
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  shownIndex_ = -2;
}

// Goes by the current row, not the selection. On false the command is null: no row, no access or a
// cue that is gone.
bool TFormComments::GetSelectedCommand(TControlCommand*& command) {
  command = nullptr;
  const QModelIndex focused = VirtualStringTree_Comments->currentIndex();
  if (!focused.isValid()) return false;
  TCommandStoreAccess access(model_->Store(), false);
  command = access ? model_->CommandAt(focused.row()) : nullptr;
  return command != nullptr;
}

void TFormComments::VirtualStringTree_CommentsClick() {
  shownIndex_ = -2;
  // Gives the clicked row a full interval before the refresh moves the selection back to the cue
  // at the position.
  refreshGate_ = GetMasterTickMS() + kRefreshIntervalMs;
  TMehrSpurControl* control = ActiveTimeline();
  TControlCommand* command = nullptr;
  // In the locked edit mode the click only affects this window; the selection in the timeline
  // stays as it is.
  if (!control || control->GetEditMode() == EditModeLocked || !GetSelectedCommand(command)) return;
  TCommandListmanager* store = command->Store();
  // Deselecting first leaves the clicked cue as the only selected command.
  store->DeselectAll();
  command->SetSelected(true);
}

// The click handler runs first, so the edited cue is also the selected one in the timeline unless
// editing is locked. It may return early, so the command is fetched again here.
void TFormComments::MI_EditselectedcommentClick() {
  VirtualStringTree_CommentsClick();
  TControlCommand* command = nullptr;
  if (!GetSelectedCommand(command)) return;
  // The control track's own editor is preferred; the search by command is the fallback, and
  // without either nothing opens.
  TCustomCommandEditor* editor = ControlCommandEditor ? ControlCommandEditor : FindCommandEditor(command);
  if (editor) editor->EditCommand(command);
}

// Without a timeline the entry keeps the state it had.
void TFormComments::PopupMenu_CommentListPopup() {
  TMehrSpurControl* control = ActiveTimeline();
  if (control) MI_Editselectedcomment->setEnabled(control->GetEditMode() != EditModeLocked);
}

// Uses the same header and cell texts as the view, so the print matches the list. Escaping makes a
// comment such as "<b>" print as typed instead of acting as markup. CellText takes the access for
// each cell, so a cue deleted meanwhile prints as blank cells.
QString TFormComments::CommentListDocument() const {
  QString html = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr>";
  for (int c = 0; c < TControlCommandListModel::kColumnCount; ++c)
    html += "<th>" + model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toHtmlEscaped() + "</th>";
  html += "</tr>";
  for (int r = 0; r < model_->rowCount(); ++r) {
    html += "<tr>";
    for (int c = 0; c < TControlCommandListModel::kColumnCount; ++c)
      html += "<td>" + QString::fromStdString(model_->CellText(r, c)).toHtmlEscaped() + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

void TFormComments::MI_PrintCommentListClick() {
  if (!TControlManager::ControlStore()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName("Control-track commander");
  bool confirmed = false;
  // A set callback takes the place of the dialog and may adjust the printer itself.
  if (OnConfirmPrint) {
    confirmed = OnConfirmPrint(printer);
  } else {
    QPrintDialog dialog(&printer, this);
    confirmed = dialog.exec() == QDialog::Accepted;
  }
  if (!confirmed) return;
  QTextDocument document;
  // Built only after the confirmation, from the rows as they are listed then; the list is not
  // rebuilt for printing.
  document.setHtml(CommentListDocument());
  document.print(&printer);
}

void TFormComments::SelectAFontForActualCommentDisplay() {
  QFont font = Memo_ActualComment->font();
  bool chosen = false;
  if (OnSelectFont) {
    chosen = OnSelectFont(font);
  } else {
    font = QFontDialog::getFont(&chosen, font, this, "Font");
  }
  // A cancelled choice leaves the font alone. A new one is stored by SaveSettings, not here.
  if (chosen) Memo_ActualComment->setFont(font);
}

void TFormComments::SpinEdit_DeleteInputStr_TimeoutChange() {
  // Only input by the user counts, which the focus shows. 5 is passed on as 5000 ms, and 0 stays
  // 0, the value for never deleting.
  if (SpinEdit_DeleteInputStr_Timeout->hasFocus())
    CommanderRemoteCommands().SetDeleteTimeOutMS(SpinEdit_DeleteInputStr_Timeout->value() * 1000);
}

void TFormComments::CheckBox_ShowIDStringClick() {
  // The box says show and the setting says hide, so the value is turned round here and in
  // RefreshDisplay.
  CommanderRemoteCommands().SetHideIDString(!CheckBox_ShowIDString->isChecked());
}
