#pragma once
// The small controls the program's windows are built from: speed buttons with image-list
// glyphs and hot tracking, the repeat and drop-down buttons, the numeric edit stepped by the
// mouse and the arrow keys (with the digit stepping every time field uses), the splitter and
// sizer, panels, the load meters, the file dialogs that keep off the full-screen monitors and
// the drop target that hands dropped file names to edits. Everything here lives on the
// user-interface thread; only the load meters and the repeat timer take locks.
#include <QCursor>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QRubberBand;
class QTimer;

// ---- Unit and shared resources ----

// Unit start and end ("MOX_Components"), called in the fixed order from the program entry.
void InitUnit_KEL_Components();
void FinalizeUnit_KEL_Components();

// Creates the shared button resources once (the lock, the repeat timer, the hot list and the
// two toolbar tiles); the first speed button or drop-down button calls it.
void InitKELButtonResources();
// 4 x 4 ARGB tiles that the main window's toolbar drawing stretches over pressed and hot
// buttons; null images before InitKELButtonResources.
const QImage& KELButtonPressedImage();
const QImage& KELButtonHotImage();

// Drops gone buttons and those without AutoUnBorder from the hot list and un-marks every
// other hot button that is not under the mouse. Called on every idle pass.
void ResetHotSpeedButtons();

// The renderer's wait until its render loop is between frames (milliseconds at most). The
// load meters call it before they paint; until a renderer installs itself it returns at once.
using TWaitForRenderLoopIdleFn = std::function<void(uint32_t milliseconds)>;
void SetWaitForRenderLoopIdleHook(TWaitForRenderLoopIdleFn hook);

// ---- Image list ----

// The images of speed-button glyphs; Changed tells the buttons that use it.
class TKELImageList : public QObject {
  Q_OBJECT

 public:
  explicit TKELImageList(QObject* parent = nullptr);
  int Count() const { return static_cast<int>(images_.size()); }
  // A null pixmap outside 0..Count-1.
  QPixmap GetImage(int index) const;
  int Add(const QPixmap& image);
  void Replace(int index, const QPixmap& image);
  void Clear();

 signals:
  void Changed();

 private:
  std::vector<QPixmap> images_;
};

// ---- Speed buttons ----

class TKELSpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TKELSpeedButton(QWidget* parent = nullptr);
  ~TKELSpeedButton() override;

  void SetImageList(TKELImageList* list);
  TKELImageList* GetImageList() const { return imageList_; }
  // Each is clamped to -1..Count-1 (-1 without an image list).
  void SetImageIndex(int index);
  int GetImageIndex() const { return imageIndex_; }
  void SetImageIndexDown(int index);
  int GetImageIndexDown() const { return imageIndexDown_; }
  // The index whose image is the glyph now; -1 for none.
  int GetShownImageIndex() const { return shownIndex_; }

  // Buttons of one parent with the same group index other than 0 are exclusive: clicking one
  // puts it down and the others up. Without a group a button never stays down.
  void SetGroupIndex(int index);
  int GetGroupIndex() const { return groupIndex_; }
  void SetAllowAllUp(bool allow) { allowAllUp_ = allow; }
  bool GetAllowAllUp() const { return allowAllUp_; }
  // Shows the image of the new state first, then sets the state.
  void SetDown(bool down);
  bool GetDown() const { return isChecked(); }

  void SetOwnTextDrawing(bool own);
  bool GetOwnTextDrawing() const { return ownTextDrawing_; }
  void SetAutoUnBorder(bool autoUnBorder) { autoUnBorder_ = autoUnBorder; }
  bool GetAutoUnBorder() const { return autoUnBorder_; }
  bool IsHot() const { return hot_; }
  void SetHot(bool hot);

  // A right press with no other button or key held; the context menu is then swallowed.
  std::function<void(TKELSpeedButton* sender)> OnRightClick;

  // The click of the button (the clicked signal) without a press and release.
  virtual void Click();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;

 private:
  void ShowImage(int index);
  void ReapplyShownImage();
  void ReleaseGroupSiblings();

  QPointer<TKELImageList> imageList_;
  QMetaObject::Connection imageListLink_;
  int imageIndex_ = -1;
  int imageIndexDown_ = -1;
  int shownIndex_ = -1;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool ownTextDrawing_ = false;
  bool autoUnBorder_ = false;
  bool hot_ = false;
  bool painting_ = false;
  bool swallowRightRelease_ = false;
};

// A speed button that the theme machinery leaves alone; on this platform a plain one.
class TKELSpeedButtonNoSubClassing : public TKELSpeedButton {
  Q_OBJECT

 public:
  using TKELSpeedButton::TKELSpeedButton;
};

// Clicks every 50 ms of the master tick while the primary button is held on it (beside the
// ordinary click on release). All repeat buttons share one timer.
class TRepeatButton : public TKELSpeedButton {
  Q_OBJECT

 public:
  static constexpr uint32_t kRepeatIntervalMS = 50;

  using TKELSpeedButton::TKELSpeedButton;
  ~TRepeatButton() override;

  // The shared timer's handler: once kRepeatIntervalMS have passed since it started, it
  // stops, clicks the button that started it and starts again while the primary button is
  // still down. The timer's own QTimer calls it with the master tick; tests call it directly.
  static void RepeatTimerTick(uint32_t nowMs);
  static bool IsRepeatTimerRunning();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Drops its panel of buttons under itself while the primary button is held; releasing over
// one of them clicks it.
class TDropDownButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TDropDownButton(QWidget* parent = nullptr);
  ~TDropDownButton() override;

  void SetDropDownPanel(QWidget* panel);
  QWidget* GetDropDownPanel() const { return panel_; }
  // While the drop-down button itself belongs to a group (not 0), releasing over it keeps
  // the panel open.
  void SetGroupIndex(int index) { groupIndex_ = index; }
  int GetGroupIndex() const { return groupIndex_; }
  bool IsDropped() const { return dropped_; }
  // The scroll area that shows the panel; nullptr before the first drop-down.
  QScrollArea* GetScroller() const { return scroller_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void DropDown();
  void CloseUp();
  void HoverButton(QAbstractButton* button);
  QAbstractButton* PanelButtonAt(QPoint globalPos) const;
  void SyncScroller();

  QPointer<QWidget> panel_;
  QPointer<QScrollArea> scroller_;
  QPointer<QAbstractButton> hovered_;
  int hoveredGroupIndex_ = 0;
  int groupIndex_ = 0;
  QString savedHint_;
  bool dropped_ = false;
};

// A button that clicks as the left button goes down and never shows a pressed state.
class TPanelDisableGray : public QToolButton {
  Q_OBJECT

 public:
  using QToolButton::QToolButton;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// ---- Digit stepping ----

// Steps the digit left of the caret in a sign-digits-separators text (":" between time
// fields, "." before fractions) by +1 (direction above 0) or -1, with carries, borrows
// (across ":" the borrowed digit becomes 5) and a sign change below zero; a leading "-"
// steps the magnitude. caret is the cursor position and is moved as the text grows or
// shrinks in front of it. True when the text changed; text and caret unchanged otherwise.
bool StepDigitTextAtCaret(QString& text, int& caret, int64_t direction);

// The same on an edit: its text-change signals are held back for the step, the mouse
// capture is released meanwhile, the selection is cleared, and on a change onChanged (may be
// empty) runs before the caret is put back.
bool StepEditDigitAtCaret(QLineEdit* edit, const std::function<void(QLineEdit*)>& onChanged,
                          int64_t direction);

// ---- Mouse up-down edit ----

// A numeric edit stepped by vertical mouse drags, the arrow keys and the wheel. Only
// backspace, "$", "+", "-", ".", "0".."9", ":" and hex letters are typed; "+" and "-" set
// the sign.
class TMouseUpDownEdit : public QLineEdit {
  Q_OBJECT

 public:
  using TMouseUpDownEvent = std::function<void(QObject* sender, bool movedUp)>;

  explicit TMouseUpDownEdit(QWidget* parent = nullptr);

  // Clamped to 1..100; default 10.
  void SetStepsPixel(int pixels);
  int GetStepsPixel() const { return stepsPixel_; }

  // Nothing when equal to the current text (ignoring case); with the focus the caret keeps
  // its distance from the end and the selection its length.
  void SetText(const QString& text);

  // Set by a key, character, wheel or drag step that changed the value; cleared when the edit
  // gets the focus.
  bool IsChanged() const { return changed_; }
  bool IsDragging() const { return dragging_; }

  // Used when OnMouseUpDown is empty: steps the digit at the caret of sender (an edit).
  static void DefaultMouseUpDown(QObject* sender, bool movedUp);

  TMouseUpDownEvent OnMouseUpDown;
  // After a change of the text (typed, stepped or set); a step between two zero texts such
  // as "00:00" and "-00:00" does not count.
  std::function<void(TMouseUpDownEdit*)> OnChange;
  // When the edit loses the focus, on Enter, and after a drag that stepped the value.
  std::function<void(TMouseUpDownEdit*)> OnExit;
  // Whether a text can be read as a value (none: every text). Text it cannot read is shown
  // so while typed and, when the edit is left, gives way to the last text it could read.
  std::function<bool(const QString&)> IsReadable;
  bool IsUnreadable() const { return unreadable_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Step(bool movedUp);
  void AfterStep(const QString& oldText);
  void CheckReadable();

  int stepsPixel_ = 10;
  bool dragging_ = false;
  bool steppedByDrag_ = false;
  bool holdOnChange_ = false;
  bool changed_ = false;
  int wheelDelta_ = 0;
  QPoint pressPoint_;
  QCursor savedCursor_;
  bool unreadable_ = false;
  QString lastReadable_;
  QString ownToolTip_;
  qint64 doubleClickAt_ = -1;  // ms of the last double click, for the third click
};

// ---- Splitter and sizer ----

// A splitter that reports the start of every drag of a handle.
class TNotifySplitter : public QSplitter {
  Q_OBJECT

 public:
  using QSplitter::QSplitter;
  std::function<void(TNotifySplitter* sender)> OnStartSplitting;

 protected:
  QSplitterHandle* createHandle() override;
};

// A 2-pixel strip at the bottom of its owner that changes the owner's height by dragging.
class THeightSizer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumParentHeight = 2;

  explicit THeightSizer(QWidget* owner);
  ~THeightSizer() override;

  // The sizer acts only while one is set; setting it records the screen extent of the line
  // drawn during a drag.
  void SetBaseControl(QWidget* control);
  QWidget* GetBaseControl() const { return baseControl_; }
  bool IsDragging() const { return dragging_; }

  std::function<void(THeightSizer* sender)> OnSized;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceAtBottom();
  void DrawLine(int screenY);

  QPointer<QWidget> baseControl_;
  QRubberBand* line_ = nullptr;
  bool dragging_ = false;
  int startY_ = 0;
  int lineLeft_ = 0;
  int lineRight_ = 0;
};

// ---- Panels ----

enum class TPanelBevel { bvNone, bvLowered, bvRaised };

// A panel with bevels, a caption, optional transparency and an optional hover highlight.
class TKELPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TKELPanel(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  QString GetCaption() const { return caption_; }
  void SetAlignment(Qt::Alignment alignment);  // horizontal alignment of the caption
  void SetBevelOuter(TPanelBevel bevel);
  void SetBevelInner(TPanelBevel bevel);
  void SetColor(const QColor& color);
  QColor GetColor() const { return color_; }
  void SetTransparent(bool transparent);
  bool GetTransparent() const { return transparent_; }
  // Entering makes the panel opaque in the highlight colour; leaving restores it.
  void SetHotSpotOnMouseEnter(bool hot) { hotSpotOnMouseEnter_ = hot; }
  bool GetHotSpotOnMouseEnter() const { return hotSpotOnMouseEnter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
  TPanelBevel bevelOuter_ = TPanelBevel::bvRaised;
  TPanelBevel bevelInner_ = TPanelBevel::bvNone;
  QColor color_;
  bool transparent_ = false;
  bool hotSpotOnMouseEnter_ = false;
  bool hovered_ = false;
  bool savedTransparent_ = false;
  QColor savedColor_;
};

// ---- Load meters ----

struct TInformatorValue {
  int64_t Value1 = 0;
  int64_t Value2 = 0;
  bool operator==(const TInformatorValue&) const = default;
};

// One meter: a caption and value text over a plot of the last values, one per pixel column
// (value 1 in yellow, value 2 in red). Its feeder may run on another thread.
class TKELSingleValueInformator : public QWidget {
  Q_OBJECT

 public:
  static constexpr uint32_t kAutoScaleHalvingMS = 4999;
  static constexpr int kTextHeight = 9;

  explicit TKELSingleValueInformator(QWidget* owner);

  // Stores value 1 at the write position and moves it on; the history length follows the
  // client width. A new maximum updates the maximum text.
  void AddValue(int64_t value);
  // Value 2 of the entry that the next AddValue fills.
  void SetValue2(int64_t value);
  // At least 1 and at least the largest value of the history.
  void SetMaxValue(int64_t max);
  void SetMaxValue2(int64_t max);
  int64_t GetMaxValue() const;
  int64_t GetMaxValue2() const;

  void SetCaption(const std::string& text);  // leading blanks removed
  void SetValueText(const std::string& text);
  void SetUnitText(const std::string& text);  // " kB/s", "%", " f/s"
  std::string GetCaption() const;
  std::string GetValueText() const;
  std::string GetMaxText() const;  // "Max: 1,234 kB/s"

  // Off by default: while on, a maximum above 2 that was not renewed for more than
  // kAutoScaleHalvingMS of the master tick is halved at the next AddValue.
  void SetAutoScale(bool on);

  void SetChangedFlag(bool changed);
  bool GetChangedFlag() const;
  bool HasData() const;
  // The entries the plot shows, newest first.
  std::vector<TInformatorValue> GetShownValues() const;
  // The plotted height of a value: round(value / max x plotHeight), at least 2 for a value
  // above 0, at most plotHeight - 1.
  static int ScaleToPlot(int64_t value, int64_t max, int plotHeight);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitHistory();
  int64_t LargestValue1() const;
  int64_t LargestValue2() const;

  mutable std::recursive_mutex lock_;
  std::string caption_;
  std::string valueText_;
  std::string unitText_;
  std::string maxText_;
  int64_t max1_ = 1;
  int64_t max2_ = 1;
  std::vector<TInformatorValue> history_;
  size_t writeIndex_ = 0;
  bool wrapped_ = false;
  bool hasData_ = false;
  bool changed_ = false;
  bool autoScale_ = false;
  uint32_t autoScaleTick_ = 0;
  std::atomic<int> clientWidth_{1};
};

// A row of meters of equal width; its right edge can be dragged to change its width.
class TKELMultiValueInformator : public TKELPanel {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 50;

  explicit TKELMultiValueInformator(QWidget* parent = nullptr);
  ~TKELMultiValueInformator() override;

  // Creates or frees meters (under the lock) so that count (at least 0) exist.
  void SetCount(int count);
  int GetCount() const;
  // nullptr outside 0..GetCount()-1.
  TKELSingleValueInformator* GetInformator(int index) const;

  // The feeder fills the meters between Lock and Unlock; the lock is re-entrant.
  void Lock();
  void Unlock();

  // The panel's and every meter's changed flag; the owner repaints a changed panel and
  // clears it.
  void SetChangedFlag(bool changed);
  bool GetChangedFlag() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ArrangeInformators();

  mutable std::recursive_mutex lock_;
  std::vector<TKELSingleValueInformator*> informators_;
  bool changed_ = false;
  bool resizing_ = false;
};

// ---- File dialogs ----

// Once a TKELOpenDialog was created, an empty initial folder means the current folder for
// every file dialog of the program.
extern bool ForceCurrentDirectory;

// Keeps a shown dialog off the monitors used for full-screen output: once a second, unless
// the primary button is held and only while the program is active.
class TKELDialogPlacement : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPlacementIntervalMS = 1000;

  explicit TKELDialogPlacement(QWidget* dialog);
  void Start();
  void Stop();
  // One tick of the placement timer.
  void PlacementTick();

 private:
  QWidget* dialog_;
  QTimer* timer_;
};

class TKELOpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit TKELOpenDialog(QWidget* parent = nullptr);

  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  std::string GetFileName() const { return fileName_; }
  std::vector<std::string> GetFiles() const { return files_; }
  void SetInitialDir(const std::string& folder) { initialDir_ = folder; }
  std::string GetInitialDir() const { return initialDir_; }
  // Runs the dialog, starting in the folder of FileName; true when a file was chosen.
  virtual bool Execute();
  TKELDialogPlacement& Placement() { return *placement_; }

 protected:
  TKELOpenDialog(QWidget* parent, bool forceCurrentDirectory);
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::string fileName_;
  std::string initialDir_;
  std::vector<std::string> files_;
  TKELDialogPlacement* placement_;
};

class TKELSaveDialog : public TKELOpenDialog {
  Q_OBJECT

 public:
  explicit TKELSaveDialog(QWidget* parent = nullptr);
};

// An open dialog for pictures with a preview of the current file.
class TKELOpenPictureDialog : public TKELOpenDialog {
  Q_OBJECT

 public:
  explicit TKELOpenPictureDialog(QWidget* parent = nullptr);
  bool Execute() override;

 private:
  void ShowPreview(const QString& path);

  QLabel* preview_;
};

// A plain font dialog: the font dialog never reports that its window is ready, so it is
// never moved.
class TKELFontDialog : public QFontDialog {
  Q_OBJECT

 public:
  using QFontDialog::QFontDialog;
  bool Execute() { return exec() == QDialog::Accepted; }
};

// ---- Drop target for edits ----

enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// An edit's handlers for dropped file lists: DragOver answers whether the edit takes the
// files (point in the edit's coordinates); DragDrop takes them.
using TFileDragOverEvent = std::function<bool(QLineEdit* sender, const QStringList& files,
                                              QPoint point, TDragState state)>;
using TFileDragDropEvent =
    std::function<void(QLineEdit* sender, const QStringList& files, QPoint point)>;

// Takes the file drags of an owner window and hands them to the edit under the mouse. Linked
// names are replaced by their targets; duplicates are dropped; the order is kept.
class TKELOLEDropTargetManager : public QObject {
  Q_OBJECT

 public:
  explicit TKELOLEDropTargetManager(QWidget* owner);
  ~TKELOLEDropTargetManager() override;

  // The edit's handlers (either may be empty); the edit then leaves its drags to the owner.
  void SetEditHandlers(QLineEdit* edit, TFileDragOverEvent dragOver,
                       TFileDragDropEvent dragDrop);
  // The control under the screen point becomes the target; an edit that stops being the
  // target hears dsDragLeave. True when there is a target.
  bool UpdateTargetControl(QPoint screenPoint);
  QWidget* GetTargetControl() const { return target_; }
  const QStringList& GetFileList() const { return files_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TEditHandlers {
    QPointer<QLineEdit> Edit;
    TFileDragOverEvent DragOver;
    TFileDragDropEvent DragDrop;
  };
  const TEditHandlers* HandlersOf(QWidget* control) const;
  bool AskTarget(QPoint screenPoint, TDragState state);
  void ReadFiles(const QMimeData* data);

  QWidget* owner_;
  QPointer<QWidget> target_;
  QStringList files_;
  std::vector<TEditHandlers> handlers_;
};
