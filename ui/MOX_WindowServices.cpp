/*
 * Keeps the installed main and output windows in two pointers and falls back to a neutral answer
 * while one is null.
 */
#include "ui/MOX_WindowServices.h"

namespace {
// Not owned: whoever destroys a window must first install nullptr, or the getters hand out a
// dangling pointer.
IMOXMainWindow* gMainWindow = nullptr;
IMOXOutputWindow* gOutputWindow = nullptr;
}  // namespace

void SetMOXMainWindow(IMOXMainWindow* mainWindow) { gMainWindow = mainWindow; }
IMOXMainWindow* GetMOXMainWindow() { return gMainWindow; }
void SetMOXOutputWindow(IMOXOutputWindow* outputWindow) { gOutputWindow = outputWindow; }
IMOXOutputWindow* GetMOXOutputWindow() { return gOutputWindow; }

QWidget* MOXMainWindowWidget() { return gMainWindow ? gMainWindow->MainWindowWidget() : nullptr; }

QRect MoveRectOffFullscreenMonitors(const QRect& rect) {
  return gOutputWindow ? gOutputWindow->MoveRectOffFullscreenMonitors(rect) : rect;
}
