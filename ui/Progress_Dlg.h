#pragma once
// The program-wide progress window. Long operations bracket their work with nested
// BeginProgress / EndProgress calls and set a caption, two text lines, a 64-bit maximum
// and position; the window shows the percentage, the elapsed and the remaining time.
//
// Any thread may call the controller. Only the user-interface thread touches the window:
// its own calls update the window at once and repaint it (and the main window) at most
// every kRepaintIntervalMs, so progress shows while the thread is kept busy without the
// repaints costing more than the work; calls of other threads store the values and queue
// one update to it.
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/ProgressDisplay.h"
#include "ui/Form_MOX.h"

class QLabel;
class QProgressBar;

class TForm_Progress_Dialog : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_Progress_Dialog(QWidget* parent = nullptr);

  QLabel* Panel1 = nullptr;  // text 1
  QLabel* Panel2 = nullptr;  // text 2
  QProgressBar* Progressbar = nullptr;
  QLabel* Label_Progress = nullptr;  // "0%"
  QLabel* Panel_TimeCalc = nullptr;  // the time line

  // Escape pressed while the window was shown, in any window of the program (the window
  // itself is shown without taking the focus).
  std::atomic<bool> StopKeyPressed{false};

  // The controller keeps the window on top itself, without activating it.
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TProgressDialog : public IProgressDisplay {
 public:
  static constexpr int64_t kBarLimit = 2147483647;
  static constexpr uint32_t kTimeTextIntervalMs = 1000;
  static constexpr uint32_t kRepaintIntervalMs = 50;

  // On the user-interface thread; creates the hidden window.
  TProgressDialog();
  ~TProgressDialog() override;
  TProgressDialog(const TProgressDialog&) = delete;
  TProgressDialog& operator=(const TProgressDialog&) = delete;

  void BeginProgress();
  // Force hides at once and resets the nesting.
  void EndProgress(bool force);
  // 0 or less becomes 1; a position beyond it is cut to it.
  void SetMax(int64_t max);
  // A negative position becomes 0; one beyond the maximum raises the maximum.
  void SetPosition(int64_t position);
  void SetCaption(const std::string& text);
  void SetText1(const std::string& text);
  void SetText2(const std::string& text);
  bool IsActive() const;
  void HideIfUnused();
  // Repaints the main window when it is visible (user-interface thread only).
  void RefreshMainForm();

  // IProgressDisplay: Begin sets the caption, the maximum and position 0, then begins.
  void Begin(const std::string& caption, int64_t maximum) override;
  void SetTexts(const std::string& first, const std::string& second) override;
  void SetTextsAndPosition(const std::string& first, const std::string& second, int64_t position) override;
  void End() override { EndProgress(false); }
  bool StopRequested() override;

  int64_t Position() const;
  int64_t Maximum() const;
  int32_t NestingCount() const;
  // The window (owned by the controller), for the screenshots and the tests.
  TForm_Progress_Dialog* Form() const { return form_; }
  // Brings the window up to date with the stored values (user-interface thread); the
  // queued update of other threads' calls runs it.
  void SyncForm();

 private:
  void Changed();
  // False when the position stays.
  bool StorePosition(int64_t position);
  void ApplyToForm(bool fromOwnCall);
  // True when the last forced repaint through this gate lies kRepaintIntervalMs back.
  static bool RepaintDue(bool& done, uint32_t& lastTick);

  mutable std::recursive_mutex lock_;
  int64_t position_ = 0;
  int64_t maximum_ = 500;
  double scale_ = 1.0;
  std::string caption_, text1_, text2_;
  uint32_t startTick_ = 0;
  bool timeTextDue_ = true;  // the time line is refreshed at the next update
  uint32_t nextTimeTextTick_ = 0;
  int32_t nesting_ = 0;
  std::atomic<bool> shown_{false};
  std::atomic<bool> updateQueued_{false};
  bool applying_ = false;  // user-interface thread only
  bool formRepainted_ = false, mainRepainted_ = false;  // user-interface thread only
  uint32_t formRepaintTick_ = 0, mainRepaintTick_ = 0;

  QPointer<TForm_Progress_Dialog> form_;
};

// The controller of the program (the unit's start creates it in the first instance and
// installs it as the progress display; its end uninstalls and frees it).
extern TProgressDialog* ProgressDialog;
void InitUnit_Progress_Dlg();
void FinalizeUnit_Progress_Dlg();
