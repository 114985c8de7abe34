#pragma once
// What the base windows need of the main window and of the 3D output window, which are
// built on top of them. Each installs itself here once it exists; until then (and in
// tests) the pointers are null and the base windows do without.
#include <QRect>
#include <QSize>

class QKeyEvent;
class QObject;
class QWidget;

class IMOXMainWindow {
 public:
  virtual ~IMOXMainWindow() = default;
  virtual QWidget* MainWindowWidget() = 0;
  // An Alt combination pressed in another window: runs the main window's shortcut or
  // action for it; true when it was one.
  virtual bool IsShortCut(const QKeyEvent& event) = 0;
  // Alt combinations that are no shortcut, their releases and the multimedia keys,
  // handed on as if they had been pressed in the main window.
  virtual void ForwardKeyEvent(const QKeyEvent& event) = 0;
  // Brings the main window to the front.
  virtual void ShowMainWindow() = 0;
  // The main window sits docked inside another window.
  virtual bool IsDockedInOtherWindow() = 0;
  // The main window's own close query (asks whether the program exits).
  virtual void MainWindowCloseQuery(QObject* sender, bool& canClose) = 0;
};

class IMOXOutputWindow {
 public:
  virtual ~IMOXOutputWindow() = default;
  virtual QWidget* OutputWindowWidget() = 0;
  // The 3D output is full screen now.
  virtual bool IsOutputFullScreen() = 0;
  // Full screen now or a switch to full screen is in progress.
  virtual bool IsOutputFullScreenOrSwitching() = 0;
  // Leaves full screen (the main window's Escape); windowed output stays as it is.
  virtual void EscapeFullscreen() {}
  // Re-checks the hiding of the mouse cursor over the output; resetDelay restarts the delay.
  virtual void UpdateMouseCursorHiding(bool resetDelay) = 0;
  // A rectangle lying on a monitor used for full-screen output, moved onto another monitor.
  virtual QRect MoveRectOffFullscreenMonitors(const QRect& rect) = 0;
  // The outer bounds the window takes in a box of the standard arrangement: a window that
  // keeps its output's aspect fits it inside the box, so its later aspect correction does
  // not grow it over the windows beside it.
  virtual QRect FitArrangedBounds(const QRect& box) { return box; }
  // The client area gets that size (its right edge stays); its size now.
  virtual void SetClientSize(int /*width*/, int /*height*/) {}
  virtual QSize ClientSize() { return {}; }
};

// Install (nullptr removes); the getters answer nullptr when none is installed.
void SetMOXMainWindow(IMOXMainWindow* mainWindow);
IMOXMainWindow* GetMOXMainWindow();
void SetMOXOutputWindow(IMOXOutputWindow* outputWindow);
IMOXOutputWindow* GetMOXOutputWindow();

// The main window's widget, or nullptr.
QWidget* MOXMainWindowWidget();
// The output window's answer, or rect unchanged when there is no output window.
QRect MoveRectOffFullscreenMonitors(const QRect& rect);
