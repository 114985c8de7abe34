#pragma once
// The container window "Tools": tool windows docked into it become tabs, sorted by their
// Tag at the next periodic update after the program has started.
#include <QPointer>
#include <string>

#include "ui/Form_MOX.h"
#include "ui/Form_MOX_ToolsWindow.h"

class QKeyEvent;
class QTabWidget;

// WriteLogLine to the program log with the source "MOX Tools".
void LogToolsContainerMessage(const std::string& text);
// The Tag of the first window on the sheet; 0 when it holds none.
int32_t GetDockedFormTag(QWidget* sheet);
// The caption of the first window on the sheet; empty when it holds none.
std::string GetDockedFormCaption(QWidget* sheet);
// The first window on the sheet, or nullptr.
TFormMOX* GetDockedForm(QWidget* sheet);

class TFormMOXToolsContainer : public TFormMOX {
  Q_OBJECT

 public:
  explicit TFormMOXToolsContainer(QWidget* parent = nullptr);
  ~TFormMOXToolsContainer() override;

  // Docks the window as the last tab and makes it the active one (re-sort requested); it leaves
  // a minimised or maximised state behind.
  void DockWindow(TFormMOX* form);
  // Takes the window out of its tab; it floats again at the bounds it had before docking.
  void UndockWindow(TFormMOX* form);
  // The sheet that holds the window, or nullptr.
  QWidget* SheetOf(const TFormMOX* form) const;

  // Shows or hides the page control (the window arrangement's restore uses it).
  void SetPagesVisible(bool value);
  // Orders the tabs by the Tag of their windows (stable) and sets each caption to its
  // window's caption; the active page stays active.
  void SortTabs();
  bool ResortRequested() const { return resortRequested_; }

  QTabWidget* PageControl_ToolsWindow() const { return pageControl_; }
  const TDockDragGesture& TabDrag() const { return tabDrag_; }

  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  // The inherited query (hides the container); a refused close goes on to the main
  // window's query when the main window is docked in another window.
  void FormCloseQuery(QObject* sender, bool& canClose) override;
  // Hands the wheel to the window of the active tab.
  bool FormMouseWheel(QObject* sender, Qt::KeyboardModifiers shift, int wheelDelta,
                      QPoint mousePos) override;
  bool HasMouseWheelHandler() const override { return true; }
  // A key that is a shortcut of the active tab's window's main menu, else of its popup
  // menu, runs that item; true when one ran.
  bool FormShortCut(const QKeyEvent& event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PageControl_ToolsWindowDockDrop(QWidget* sheet);
  void PageControl_ToolsWindowChange(int index);
  void UpdateTabVisibility(QWidget* sheet);

  QTabWidget* pageControl_ = nullptr;
  // A tab dragged away takes its window along: dropped outside a dock site it floats.
  TDockDragGesture tabDrag_;
  bool resortRequested_ = false;
  bool inCloseQuery_ = false;
  bool activeTabLost_ = false;
};
