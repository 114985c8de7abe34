// The offscreen timeline the repaint benchmarks draw: a 1920 x 1080 sheet holding a timeline
// on a test project, its tracks of one class at one row height.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <memory>

#include "foundation/Program_Log.h"
#include "tests/editor/TimelineTestSupport.h"

namespace timelinebench {

// Never destroyed: the windows live to the process's end as well.
inline QApplication& App(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

struct TBenchSheet {
  // Makes the application; the log goes nowhere.
  explicit TBenchSheet(const char* name) {
    App(name);
    SetLogLineSink([](const std::string&, bool) {});
    timelinetest::RegisterTimelineTestClasses();
  }
  // The sheet, its timeline and project, and the tracks (once their class is registered).
  void AddTracks(const TSpurControlClass* trackClass, int32_t count, int32_t rowHeight) {
    sheet = std::make_unique<QWidget>();
    sheet->resize(1920, 1080);
    control = new TMehrSpurControl(sheet.get());
    control->setGeometry(0, 0, 1920, 1080);
    project = new timelinetest::TTestTimelineProject;
    project->control = control;
    control->AttachProject(project, true);
    for (int32_t i = 0; i < count; ++i) control->AddTrackOfClass(-1, trackClass, false, false);
    for (int32_t i = 0; i < control->GetTrackCount(); ++i) control->GetTrack(i)->GetTrackPanel()->SetRowHeight(rowHeight);
  }
  // Once the store is filled: the project's length, the locator at 10 minutes, shown.
  void Show(int64_t projectLength) {
    control->SetMax(projectLength);
    control->SetLocator(600 * timelinetest::kSecond);
    sheet->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  std::unique_ptr<QWidget> sheet;
  TMehrSpurControl* control = nullptr;
  timelinetest::TTestTimelineProject* project = nullptr;
};

}  // namespace timelinebench
