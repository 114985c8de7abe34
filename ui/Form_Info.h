#pragma once
// The tool window "Log": the program log, newest entry first, trimmed to a settable
// maximum and saved to the log file. The entries themselves are kept by the program log
// (foundation/Program_Log.h), which any thread may write; this window shows them on the
// user-interface thread and closes the log when it is destroyed at the program's exit.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Program_Log.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class TMOXPopupMenu;

class TFormInfos : public TFormMOXToolsWindow, public IProgramLogView {
  Q_OBJECT

 public:
  static constexpr int32_t kTag = 99999;  // sorts last among the docked tool windows

  explicit TFormInfos(QWidget* parent = nullptr);
  // Closes the program log: the last entry, the file written whatever the setting says.
  ~TFormInfos() override;

  // Shows the pending entries (user-interface thread).
  void FlushPendingEntries();
  // The inherited update, then the pending entries and a save put off earlier.
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  // Maximum 10000, "Always save to disk" checked.
  void SetDefaultValues();
  // Clears the shown lines.
  void Clearmessages1Click();
  // The wheel is consumed here and does nothing.
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta,
                      QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }

  void ProgramLogChanged(const std::vector<std::string>& addedOnTop, size_t removedAtBottom,
                         size_t lineCount) override;

  QCheckBox* CheckBox_SaveDirectlyOnNewEntry = nullptr;
  QSpinBox* SpinEdit_MaxEntrys = nullptr;
  QLabel* Panel_UpdateInfo = nullptr;
  QPlainTextEdit* Memo_Log = nullptr;
  TMOXPopupMenu* PopupMenu1 = nullptr;
  QAction* Clearmessages1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  size_t memoLines_ = 0;
};
