#pragma once
// What the 3D output asks of its output window ("Screen"): the window the renderer
// presents into, and the window's own steps of a switch between windowed and full-screen
// output. The window layer implements it; user-interface thread only.
#include <QRect>
#include <cstdint>

class IRendererOutputWindow;

class ILumaGRIDOutputWindow {
 public:
  virtual ~ILumaGRIDOutputWindow() = default;
  virtual IRendererOutputWindow& RendererWindow() = 0;
  // One periodic update now, before the renderer takes the window.
  virtual void RunPeriodicUpdate() = 0;
  // Before a full-screen switch: the main window keeps its window arrangement.
  virtual void BeforeFullscreenSwitch() = 0;
  // Entering full screen: the program's other top-level windows on the output's monitor
  // are hidden; the window keeps its flags, state and bounds, loses its border and its
  // automatic popup, and takes the focus.
  virtual void EnterFullscreen() = 0;
  // Leaving full screen: the cursor shows again, the automatic popup returns, the kept
  // flags, state and bounds are restored, the other windows are shown (except those the
  // operator hid) and the main window's arrangement state is back to normal.
  virtual void LeaveFullscreen() = 0;
  // A full-screen start that failed: the main window's arrangement state is back to normal.
  virtual void FullscreenFailed() = 0;
  // The outer bounds on the desktop.
  virtual QRect WindowBounds() = 0;
  // A minimised window is restored and the program comes to the front.
  virtual void RestoreMinimized() = 0;
  // The 3D output is being freed: the window asks nothing of it any more.
  virtual void OutputGone() = 0;
};
