#pragma once
// The self-closing message box: every question and failure report of the program. It
// counts down and answers itself with its default button when the time is up, keeps the
// show running while it waits (its timer runs the main window's idle pass) and writes
// every answer to the program log together with the question.
//
// Only the user-interface thread shows it. A box asked for on another thread is logged
// with its default answer, which the caller gets at once; the box is then shown by the
// user-interface thread for the operator to read, and its answer goes to the log only.
#include <QDialog>
#include <QRect>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/UserDialogs.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The button set of the Flags (all bits but the three lowest and 0x100 are ignored).
struct TMessageBoxButtons {
  const char* YesOK;         // caption of the middle button, always shown
  int YesOKResult;
  const char* NoCancel;      // right button; nullptr: hidden
  int NoCancelResult;
  const char* IgnoreCancel;  // left button, only in the three-button sets; nullptr: hidden
  int IgnoreCancelResult;
};
TMessageBoxButtons MessageBoxButtonsForFlags(uint32_t flags);
// The answer the box gives by itself when its time runs out (with the focus unmoved).
int MessageBoxDefaultAnswer(uint32_t flags);
// " -> OK", " -> Cancel", ... for the modal results 1..10; "" for others.
std::string DialogAnswerText(int modalResult);
// WriteLogLine(text + DialogAnswerText(result)) to the program log, no source.
void LogDialogAnswer(const std::string& text, int modalResult);

// The rectangle of the last closed box (empty at start); a box opened with the mouse over
// it opens exactly there.
extern QRect LastMessageBoxBounds;

// The main window's idle pass, which the box's timer runs while a modal box waits.
void SetMessageBoxIdleHook(std::function<void()> hook);

class TFormMOXDialogWithTimeOut : public QDialog {
  Q_OBJECT

 public:
  explicit TFormMOXDialogWithTimeOut(QWidget* parent = nullptr);
  ~TFormMOXDialogWithTimeOut() override;

  // Sets the box up as MessageBoxWithTimeOut does: width, position, caption, text,
  // buttons, default, start tick and time-out.
  void SetupMessageBox(const std::string& text, const std::string& caption, uint32_t flags,
                       uint32_t timeOutMs);
  // As ExecuteDialogWithTimeOut does: two buttons answering 6 and 7.
  void SetupExecuteDialog(const std::string& caption, const std::string& text, bool yesNo,
                          bool defaultIsYes, uint32_t timeOutMs);

  // The count-down (every 10 ms at first, then every 100 ms).
  void Timer_TimOutTimer();
  // "Stop": ends the count-down; the box then waits for the user.
  void Button_StopTimerClick();
  bool TimerRunning() const;
  // The answer button that answers now: the focused one, else the default one.
  QPushButton* AnsweringButton() const;
  // The button Escape answers with: Cancel, else No, else the one button of a box that has
  // only one; nullptr for Abort/Retry/Ignore.
  QPushButton* EscapeButton() const;
  // The answer that changes nothing, given when the program ends under the box: Cancel,
  // else No, else Abort, else the one button.
  QPushButton* SafeButton() const;
  void AnswerSafely();
  int ButtonResult(const QPushButton* button) const;

  QLabel* Label_MessageText = nullptr;
  QWidget* Panel_Buttons = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label_TimeoutValue = nullptr;
  QProgressBar* ProgressBar_TimeOut = nullptr;
  QPushButton* Button_StopTimer = nullptr;
  QPushButton* Button_IgnoreCancel = nullptr;
  QPushButton* Button_YesOK = nullptr;
  QPushButton* Button_NoCancel = nullptr;
  QTimer* Timer_TimOut = nullptr;

  // Runs the main window's idle pass from the timer (modal boxes; a box shown for a worker
  // thread leaves that to the running main loop).
  bool PumpIdle = true;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void Answer(QPushButton* button);
  void FocusDefaultButton();
  void ButtonsChanged();
  void PlaceBox(bool nearButtons);
  void KeepInsideWorkArea();

  bool inTimer_ = false;
  bool firstTickDone_ = false;
  bool defaultIsFirst_ = true;
  bool inPlacement_ = false;
  uint32_t startTick_ = 0;
  uint32_t timeOutMs_ = 0;
  QPushButton* defaultButton_ = nullptr;
};

// The box as the program's dialogs (install with SetUserDialogs(&MOXUserDialogs())).
class TMOXUserDialogs : public IUserDialogs {
 public:
  int MessageBoxWithTimeOut(const std::string& text, const std::string& caption, uint32_t timeOutMs,
                            uint32_t flags) override;
  int ExecuteDialogWithTimeOut(const std::string& caption, const std::string& text, uint32_t timeOutMs,
                               bool defaultIsYes, bool yesNo) override;
};
TMOXUserDialogs& MOXUserDialogs();

// Boxes asked for on other threads and not yet closed (queued or shown).
int PendingWorkerMessageBoxes();
// Answers every shown box with its safe answer; the number answered.
int AnswerOpenMessageBoxesForProgramEnd();
