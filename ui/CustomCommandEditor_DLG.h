#pragma once
// The editor objects of the command classes and the base of their dialogs. Every command
// class that the operator edits in a dialog has one editor object, made at start-up by the
// unit that declares it; EditCommand opens that class's dialog without a modal loop, and
// only one command editor dialog is open in the whole program. While the user edits, the
// working values are applied (every 200 ms with "Update" checked, and at OK) to the edited
// command and, field by field where the field's "all selected" box is checked, to every
// selected command that has the field. The first change of an edit cycle keeps the state
// before it and every apply that changed something records the state after it, so that one
// edit cycle is one undo step: Undo goes back to the state before the cycle, CANCEL too and
// closes, OK applies and closes.
//
// User-interface thread only. The values are written into the commands under the store's
// exclusive access, so that no output thread reads a command half-edited.
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Form_MOX.h"
#include "ui/KEL_Components.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class TCommandClassDescriptor;
class TCommandListmanager;
class TCustomCommand;
class TForm_CustomCommandEditor;

// True while a command editor dialog exists (the tracks, the main window and the output
// window consult it).
bool IsCommandEditorOpen();

// The dialog class an editor object creates: a descendant of TForm_CustomCommandEditor.
using TCommandEditorFormClass = TForm_CustomCommandEditor* (*)();
template <class T>
TForm_CustomCommandEditor* CreateCommandEditorForm() {
  return new T();
}

// What the dialogs need of the explorer and of the 3D output. The main window installs it
// once those exist; until then a drag from the explorer is not recognised, no file is shown
// in the explorer and no dialog counts as lying over the output.
class ICommandEditorServices {
 public:
  virtual ~ICommandEditorServices() = default;
  // The drag source is the explorer's file list; its selected files (full names).
  virtual bool IsExplorerFileList(QObject* /*source*/) { return false; }
  virtual std::vector<std::string> ExplorerSelectedFiles() { return {}; }
  // Shows the explorer and navigates it to the file.
  virtual void ShowFileInExplorer(const std::string& /*fileName*/) {}
  // The screen rectangle lies over the 3D output window while its screen is shown.
  virtual bool IsWindowOverOutput(const QRect& /*rect*/) { return false; }
};
// nullptr removes it.
void SetCommandEditorServices(ICommandEditorServices* services);

class TCustomCommandEditor {
 public:
  static constexpr uint32_t kCloseDelayMs = 100;
  // The editor page shown first: a descendant's own page comes after "Basics".
  static constexpr int32_t kInitialPage = 1;

  TCustomCommandEditor();
  virtual ~TCustomCommandEditor();
  TCustomCommandEditor(const TCustomCommandEditor&) = delete;
  TCustomCommandEditor& operator=(const TCustomCommandEditor&) = delete;

  // ---- Virtual operations ----
  // The dialog class to create; the base creates TForm_CustomCommandEditor.
  virtual TCommandEditorFormClass GetFormClass() const;
  // Copies the edited command's values into the dialog's working values; a descendant
  // calls the inherited one first, then copies its own parameters.
  virtual void LoadFromCommand();
  // Writes the working values into one command as far as they apply to it; a descendant
  // calls the inherited one first, then, for each of its parameters that AppliesToCommand
  // and differs: MarkChanged(true) and then sets the value.
  virtual void ApplyToCommand(TCustomCommand* command);
  // After an apply pass, once the store's exclusive access is left: work that waits for
  // the output threads (which read under the shared side) goes here; empty in the base.
  virtual void AfterApplyOutsideAccess() {}
  // After the apply of OK: true keeps the dialog open (the apply could not write everything).
  virtual bool KeepOpenAfterApply() const { return false; }

  // ---- Operations ----
  // Opens the dialog for the command; nothing when command is nullptr or a command editor
  // dialog is open already.
  void EditCommand(TCustomCommand* command);
  // command is the edited one, or allSelectedChecked and command's class inherits from
  // commandClass.
  bool AppliesToCommand(TCustomCommand* command, bool allSelectedChecked,
                        const TCommandClassDescriptor* commandClass) const;
  // The first real change of an edit cycle keeps the project's state before it as the base
  // of the undo step. Sets the value-changed flag (valueChanged) or the other-change flag.
  void MarkChanged(bool valueChanged);
  // Applies the working values to the edited command and to the selected commands, and
  // records the undo step when anything was marked; true when any command changed. False,
  // changing nothing, while an apply or undo runs, when the store cannot be entered or when
  // the edited command has left its store.
  bool ApplyToProject();
  // The value-changed flag; clears it and the marked flag.
  bool FetchChanged();
  // A file dragged onto a dialog's edit: from the explorer's file list (source) or as the
  // names a drop target handed over (files). True when it is accepted; with drop, an
  // accepted name that is empty or exists becomes the text of the target edit.
  bool AcceptDroppedFile(bool drop, QObject* target, int x, int y, QObject* source);
  bool AcceptDroppedFile(bool drop, QObject* target, int x, int y, const QStringList& files);

  // The close timer (100 ms of the master tick after OK or CANCEL). Its QTimer calls the
  // tick with the master tick; tests call it directly.
  void CloseTimerTick(uint32_t nowMs);
  bool IsCloseTimerRunning() const { return closeTimerRunning_; }

  // ---- State ----
  TForm_CustomCommandEditor* Dialog() const { return dialog_; }
  // The store of the command edited last.
  TCommandListmanager* Store() const { return store_; }
  bool ApplyOnClose() const { return applyOnClose_; }
  bool DialogOpen() const { return dialogOpen_; }
  bool NoSnapshotYet() const { return noSnapshotYet_; }
  bool ValueChanged() const { return valueChanged_; }
  bool OtherChange() const { return otherChange_; }
  bool Marked() const { return marked_; }
  const std::string& DroppedFileName() const { return droppedFileName_; }
  const std::vector<int32_t>& Selection() const { return selection_; }
  int32_t LastPage() const { return lastPage_; }

 private:
  friend class TForm_CustomCommandEditor;
  void StartCloseTimer();
  void StopCloseTimer();
  bool TakeDroppedName(bool drop, QObject* target, bool accepted, const std::string& name);

  bool applyOnClose_ = false;
  bool dialogOpen_ = false;
  bool noSnapshotYet_ = true;
  bool valueChanged_ = false;
  bool otherChange_ = false;
  bool marked_ = false;
  std::string droppedFileName_;
  std::vector<int32_t> selection_;
  // The store of the edited command and the command's identity in it, so that an apply never
  // writes into a command that has left the store meanwhile.
  TCommandListmanager* store_ = nullptr;
  int32_t editedGUID_ = 0;
  std::unique_ptr<QTimer> closeTimer_;  // made on first use: editors exist before the application
  bool closeTimerRunning_ = false;
  uint32_t closeTimerStart_ = 0;
  QPointer<TForm_CustomCommandEditor> dialog_;
  int32_t lastPage_ = kInitialPage;
};

class TForm_CustomCommandEditor : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr uint32_t kUpdateIntervalMs = 200;
  static constexpr int kTransparencyMin = 32;
  static constexpr int kTransparencyMax = 255;

  // FormCreate: the base controls; a descendant adds its pages and controls in its own
  // constructor.
  explicit TForm_CustomCommandEditor(QWidget* parent = nullptr);
  // FormDestroy: stops the update timer, lowers the open-editor count and detaches the
  // dialog from its editor object.
  ~TForm_CustomCommandEditor() override;

  // ---- Virtual operations ----
  // After the working values were applied to the project; empty in the base.
  virtual void AfterApply();
  // Shows the working values in the controls that do not have the focus; a descendant
  // calls the inherited one first.
  virtual void UpdateControls(QObject* sender);
  // At the start of LoadFromCommand; empty in the base.
  virtual void BeforeLoad();

  // ---- Time texts ----
  // A show time (100 ns) in the program-wide time format, leading zeros kept.
  std::string FormatTime(int64_t time) const;
  // Milliseconds as the engine writes them.
  std::string FormatMs(int64_t milliseconds) const;
  // False, leaving the value unchanged, when the text is no time.
  bool ParseTime(const std::string& text, int64_t& time) const;
  bool ParseTimeMs(const std::string& text, int64_t& milliseconds) const;
  // Steps the digit at the caret by direction (+1, -1) and takes the text into time.
  void StepTimeEdit(QLineEdit* edit, int64_t& time, int direction);

  // Alpha blending from the engine's dialog transparency (255: opaque); the track bar follows.
  void ApplyTransparency();
  // ApplyToProject of the owning editor object.
  void UpdateToProject(QObject* sender);

  // ---- Handlers ----
  void Button_OKClick();
  void Button_CancelClick();
  // Back to the state before the edit cycle; ignored while an apply runs or when nothing
  // was recorded in this cycle.
  virtual void Button_UndoClick();
  void CheckBox_AutoUpdateClick();
  void TrackBar_TransparencyChange();
  // The update timer: its QTimer calls it with the master tick; tests call it directly.
  virtual void Timer_UpdateValuesTimer(uint32_t nowMs);
  bool IsUpdateTimerRunning() const { return updateTimerRunning_; }
  void Edit_StartZeitExit();
  void Edit_DauerExit();
  void Edit_CommentExit();
  void ComboBox_TimeFormatClick();
  // For a descendant form with spin buttons beside the time edits.
  void SpinButton_StartZeitUpClick();
  void SpinButton_StartZeitDownClick();
  void SpinButton_DauerUpClick();
  void SpinButton_DauerDownClick();

  // File-name edits of a descendant: the handlers of the drop target manager and the double
  // click that shows the file in the explorer.
  bool DragOverEvent_Files(QLineEdit* sender, const QStringList& files, QPoint point, TDragState state);
  void DragDropEvent_Files(QLineEdit* sender, const QStringList& files, QPoint point);
  void ShowFileNameInExplorer(QLineEdit* edit);
  // Gives the edit these handlers and the hint of the program's file-name edits.
  void BindFileNameEdit(QLineEdit* edit);

  // ---- Working values and state ----
  TCustomCommandEditor* Editor = nullptr;
  TCustomCommand* Command = nullptr;
  // The command's list class, address and index in its list: the command is found again
  // by them after an undo.
  const TCommandClassDescriptor* ListClass = nullptr;
  int32_t Address = 0;
  int32_t ListIndex = -1;
  // Set while the dialog is filled; change handlers then change nothing.
  bool Loading = false;
  bool Closing = false;
  int64_t StartTime = 0;
  int64_t Duration = 0;
  std::string Comment;

  // ---- Controls ----
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_Undo = nullptr;
  QCheckBox* CheckBox_AutoUpdate = nullptr;
  QSlider* TrackBar_Transparency = nullptr;
  QTimer* Timer_UpdateValues = nullptr;
  QTabWidget* PageControl_Editor = nullptr;
  QWidget* TabSheet_Basics = nullptr;
  QGroupBox* GroupBox_StartZeit = nullptr;
  TMouseUpDownEdit* Edit_StartZeit = nullptr;
  QCheckBox* CheckBox_Selected_StartZeit = nullptr;
  QGroupBox* GroupBox_Dauer = nullptr;
  TMouseUpDownEdit* Edit_Dauer = nullptr;
  QCheckBox* CheckBox_Selected_Duration = nullptr;
  QGroupBox* GroupBox_ZeitFormat = nullptr;
  QComboBox* ComboBox_TimeFormat = nullptr;
  QGroupBox* GroupBox_Comment = nullptr;
  QPlainTextEdit* Edit_Comment = nullptr;
  QCheckBox* CheckBox_Selected_Comment = nullptr;
  // Hands file drags to the file-name edits bound with BindFileNameEdit.
  TKELOLEDropTargetManager* DropTargetManager = nullptr;

 public:
  // Escape and Enter go through CANCEL and OK, so the dialog never just hides.
  void accept() override;
  void reject() override;

 protected:
  // The building blocks of the editors' pages, shared with the descendants' forms.
  static QCheckBox* MakeAllSelectedBox(QWidget* parent, const char* name);
  static QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr);
  static QString ToQString(const std::string& text);

  void showEvent(QShowEvent* event) override;    // FormShow
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TCustomCommandEditor;
  void StartUpdateTimer();
  void StopUpdateTimer();

  bool counted_ = false;  // raised the open-editor count
  std::vector<QPointer<QLineEdit>> fileNameEdits_;
  bool updateTimerRunning_ = false;
  uint32_t updateTimerStart_ = 0;
};

// ---- Editor objects by command class ----

// The unit that declares an editor object registers it for its command class at its start
// (not owned) and removes it at its end.
void RegisterCommandEditor(const TCommandClassDescriptor* commandClass, TCustomCommandEditor* editor);
void UnregisterCommandEditor(const TCommandClassDescriptor* commandClass);
// The editor registered for the command's class or its nearest ancestor class, else the
// plain editor; nullptr for no command or before this unit's start.
TCustomCommandEditor* FindCommandEditor(const TCustomCommand* command);
// The plain editor of start, duration and comment, made by this unit's start in the first
// instance of the program.
TCustomCommandEditor* GetCustomCommandEditor();
// The one open command editor dialog, or nullptr. Closing it (close()) frees it without
// applying or undoing; whoever frees a project first closes the dialog when its editor's
// Store() is that project's store.
TForm_CustomCommandEditor* OpenCommandEditorDialog();

// Unit start and end ("CustomCommandEditor_DLG"), called in the fixed order from the
// program entry.
void InitUnit_CustomCommandEditor_DLG();
void FinalizeUnit_CustomCommandEditor_DLG();
