// The demo show's 3D tracks while a picture is dragged over empty space of an object track:
// the preview object under the mouse and, below the timeline, the hint line with what the
// drop will do.
#include <QImage>
#include <QLabel>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "editor/MehrSpur_Component.h"
#include "foundation/Global_StartupManager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

namespace {

// Dragged as the file manager would: a generated picture's URL.
void DragPictureOver(TMehrSpurControl& control, QLabel& hint) {
  static QTemporaryDir folder;
  static QMimeData data;
  const QString file = folder.filePath("Sunrise.png");
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(QColor(230, 150, 60));
  picture.save(file);
  data.setUrls({QUrl::fromLocalFile(file)});
  TLumaGRIDObjectSpurControl* track = nullptr;
  for (int32_t i = 0; i < control.GetTrackCount() && !track; ++i)
    track = dynamic_cast<TLumaGRIDObjectSpurControl*>(control.GetTrack(i));
  if (!track) return;
  control.grab();  // painted once, the track maps pixels to times as it shows them
  const int32_t row = track->GetSubTrackTopOn(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor());
  const QPoint at(track->width() * 3 / 4, row + 8);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
  static_cast<QObject*>(track)->event(&enter);
  QDragMoveEvent move(at + QPoint(6, 0), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
  static_cast<QObject*>(track)->event(&move);
  hint.setText(QString::fromStdString(track->DropHint()).replace("\r\n", ""));
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleTimelineDropPreview() {
  if (StartupManager_InitUnit("ui_screenshots_lumagrid_tracks")) InitUnit_LumaGRID_SpurControl();
  TDemoTimelineSetup setup;
  setup.Tracks = {&TLumaGRIDGlobalSpurControl::ClassDescriptor(), &TLumaGRIDObjectSpurControl::ClassDescriptor()};
  setup.Commands = LumaGRIDCommandClasses();
  setup.Size = QSize(1280, 600);
  setup.ViewLength = 30 * TGlobalMediaManager::UnitsPerSecond;
  setup.AtPosition = [](TGlobalMediaManager&, TMehrSpurProjekt&, TMehrSpurControl& control) {
    auto* hint = new QLabel(control.parentWidget());
    hint->setMargin(4);
    hint->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (auto* layout = qobject_cast<QVBoxLayout*>(control.parentWidget()->layout())) layout->addWidget(hint);
    // Once the rows have their sizes.
    QMetaObject::invokeMethod(&control, [&control, hint] { DragPictureOver(control, *hint); }, Qt::QueuedConnection);
  };
  return std::make_unique<TDemoTimeline>(setup);
}
