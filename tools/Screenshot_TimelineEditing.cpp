// The timeline while it is edited with the mouse: a rubber band being drawn over three
// tracks, and a macro file dragged over a track, its commands previewed under the mouse.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "UiScreenshots.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandSnapshot.h"
#include "tests/editor/TimelineTestSupport.h"

namespace {

using namespace timelinetest;

class TEditingTimelineSheet : public QWidget {
 public:
  enum class TScene { RubberBand, MacroPreview };

  // TimeFormat is global, so its old value is saved before it is changed and the destructor puts
  // it back. Otherwise later screenshots would inherit this format.
  explicit TEditingTimelineSheet(TScene scene) : scene_(scene), savedTimeFormat_(TimeFormat.load()) {
    TimeFormat = 1;
    RegisterTimelineTestClasses();
    resize(1200, 360);
    project_ = AddTestTimeline(this, control_);
    for (int i = 0; i < 4; ++i) control_->AddTrackOfClass(-1, &TTestSpurControl::ClassDescriptor(), false, false);
    for (int i = 0; i < 4; ++i) control_->GetTrack(i)->GetTrackPanel()->SetRowHeight(70);
    control_->SetMax(120 * kSecond);
    control_->SetViewLengthAndStart(40 * kSecond, 0);
    const int64_t starts[4][4] = {{2, 9, 17, 30}, {4, 12, 21, 33}, {1, 14, 24, 35}, {6, 11, 27, 37}};
    for (int32_t address = 0; address < 4; ++address)
      for (int i = 0; i < 4; ++i) project_->Add(address, starts[address][i] * kSecond, (2 + i % 2) * kSecond);
    control_->SetLocator(8 * kSecond);
  }
  ~TEditingTimelineSheet() override { TimeFormat = savedTimeFormat_; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // Once the rows have their sizes.
    if (shown_) return;
    // A widget gets a show event each time it is shown, so the flag keeps the scene from being
    // played twice. The queued call runs after control returns to the event loop, and Qt drops it
    // if the widget is destroyed before that.
    shown_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Painted once, the tracks map pixels to times as they show them.
          control_->grab();
          if (scene_ == TScene::RubberBand)
            DrawBand();
          else
            PreviewMacro();
        },
        Qt::QueuedConnection);
  }

 private:
  int32_t X(TCustomSpurControl* track, int64_t time) const { return track->TimeToPixel(false, time); }

  // Drawn with the rubber-band tool from the second track down into the fourth.
  void DrawBand() {
    control_->SetEditMode(EditModeRectangleSelect);
    TCustomSpurControl* from = control_->GetTrack(1);
    TCustomSpurControl* to = control_->GetTrack(3);
    // The mouse state is written straight into the track instead of sending events: left button
    // down now, no button before, at 10 s and 12 pixels below the track's top.
    from->MousePoint = QPoint(X(from, 10 * kSecond), 12);
    from->KeyFlags = MK_LBUTTON;
    from->PrevKeyFlags = 0;
    from->BeginMouseAction();
    from->PrevMousePoint = from->MousePoint;
    // The track where the press began also handles the move, so the end point is converted into
    // its coordinates. If the rows lie 70 pixels apart, the fourth starts 140 below the second,
    // and the point 14 above its bottom edge has y = 140 + 70 - 14 = 196.
    from->MousePoint = from->mapFromGlobal(to->mapToGlobal(QPoint(X(to, 29 * kSecond), to->height() - 14)));
    from->ContinueMouseAction();
    control_->DrawRubberBand();
  }

  // A macro of three commands, dragged over the third track at 20 s.
  void PreviewMacro() {
    TCommandListmanager& store = project_->Store();
    // The three commands start at 50 s or later, outside the 40 s in view, and exist just long
    // enough to be saved as a macro.
    TTestBoxCommand* a = project_->Add(0, 50 * kSecond, 2 * kSecond);
    TTestBoxCommand* b = project_->Add(0, 53 * kSecond, 1 * kSecond);
    TTestBoxCommand* c = project_->Add(1, 51 * kSecond, 3 * kSecond);
    // The old selection is dropped first, so that DeleteSelected below removes these three and no
    // sample boxes. With add-to-selection on, each SelectCommand keeps the ones before it.
    store.DeselectAll();
    store.SetAddToSelection(true);
    for (TTestBoxCommand* command : {a, b, c}) store.SelectCommand(command);
    store.SetAddToSelection(false);
    const QString file = folder_.filePath("Intro.MOX_Macro");
    SaveMacro(project_->SnapshotProject(), file.toStdString());
    store.DeleteSelected(false, false);
    // The indexes are rebuilt after the deletion, before the drag events make the track work with
    // the store again.
    store.RebuildIndexes(true, true);
    TCustomSpurControl* track = control_->GetTrack(2);
    // Drag events keep a pointer to the mime data and do not copy it, so data_ is a member. The
    // file lives in folder_, also a member, and stays readable for as long as the widget exists.
    data_.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at(X(track, 20 * kSecond), track->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data_, Qt::LeftButton, {});
    // event() is protected in QWidget but public in QObject, so the cast makes the call possible;
    // being virtual, it still reaches the track's own handler. Enter comes before move, as in a
    // real drag.
    static_cast<QObject*>(track)->event(&enter);
    QDragMoveEvent move(at + QPoint(12, 0), Qt::CopyAction | Qt::LinkAction, &data_, Qt::LeftButton, {});
    static_cast<QObject*>(track)->event(&move);
  }

  TScene scene_;
  bool shown_ = false;
  uint8_t savedTimeFormat_;
  TMehrSpurControl* control_ = nullptr;
  TTestTimelineProject* project_ = nullptr;
  QTemporaryDir folder_;
  QMimeData data_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleTimelineRubberBand() {
  return std::make_unique<TEditingTimelineSheet>(TEditingTimelineSheet::TScene::RubberBand);
}

std::unique_ptr<QWidget> MakeSampleTimelineMacroPreview() {
  return std::make_unique<TEditingTimelineSheet>(TEditingTimelineSheet::TScene::MacroPreview);
}
