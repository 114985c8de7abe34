#pragma once
// An output window of the size "S" gives it, for the export dialog's tests.
#include <QRect>
#include <QSize>

#include "ui/MOX_WindowServices.h"

class TSizedOutputWindow : public IMOXOutputWindow {
 public:
  explicit TSizedOutputWindow(QSize initial = {640, 480}) : size(initial) {}
  QWidget* OutputWindowWidget() override { return nullptr; }
  bool IsOutputFullScreen() override { return false; }
  bool IsOutputFullScreenOrSwitching() override { return false; }
  void UpdateMouseCursorHiding(bool) override {}
  QRect MoveRectOffFullscreenMonitors(const QRect& r) override { return r; }
  void SetClientSize(int w, int h) override { size = QSize(w, h); }
  QSize ClientSize() override { return size; }
  QSize size;
};
