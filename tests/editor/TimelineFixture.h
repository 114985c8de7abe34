#pragma once
// A timeline on a sheet of its own, showing a test project, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>

#include "editor/TimelineTestSupport.h"
#include "foundation/Program_Log.h"
#include "ui/FormTestSupport.h"
#include "ui/ScrollZoomBereichBar.h"

namespace timelinetest {

class TimelineTest : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    savedSink_ = SetLogLineSink([](const std::string&, bool) {});
    RegisterTimelineTestClasses();
    sheet_ = MakeTimelineSheet(control_);
    project_ = new TTestTimelineProject;
    project_->control = control_;
    control_->AttachProject(project_, true);
  }
  void TearDown() override {
    SetMehrSpurEditorWindow(nullptr);
    sheet_.reset();
    UnregisterTimelineTestClasses();
    SetLogLineSink(savedSink_);
    FormTestBase::TearDown();
  }

  // Shows the sheet and lets the layout and the pending paints happen.
  void Show() {
    sheet_->show();
    Settle();
  }
  TTestSpurControl* AddTestTrack() {
    return static_cast<TTestSpurControl*>(
        control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false));
  }
  // The whole control as it paints now.
  QImage Grab() { return control_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // A track pixel in the control's grab.
  static QColor TrackPixel(const QImage& image, TCustomSpurControl* track, int x, int y) {
    const QPoint p = track->mapTo(track->window(), QPoint(x, y)) -
                     track->GetOwner()->mapTo(track->window(), QPoint(0, 0));
    return image.pixelColor(p);
  }

  TLogLineSink savedSink_;
  std::unique_ptr<QWidget> sheet_;
  TMehrSpurControl* control_ = nullptr;
  TTestTimelineProject* project_ = nullptr;
};

}  // namespace timelinetest
