// Sample instances of the base windows.
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "UiScreenshots.h"
#include "ui/Form_MOX.h"
#include "ui/Form_MOX_ToolsWindow.h"
#include "ui/Form_Tools.h"

namespace {

// A tool window holding a short list, as the log or the explorer would.
std::unique_ptr<TFormMOXToolsWindow> MakeListWindow(const char* name, const char* caption,
                                                    int32_t tag, const QStringList& lines) {
  // The name goes to the constructor, while caption and tag are set afterwards. The parent is
  // null, so the returned unique_ptr is the window's sole owner until a caller hands it on.
  auto window = std::make_unique<TFormMOXToolsWindow>(nullptr, name);
  window->SetCaption(caption);
  window->SetTag(tag);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(4, 4, 4, 4);
  auto* list = new QListWidget(window.get());
  list->addItems(lines);
  layout->addWidget(list);
  window->resize(320, 200);
  return window;
}

// The container owns its sample windows; they go first, leaving their sheets on the way.
class TSampleToolsContainer : public TFormMOXToolsContainer {
 public:
  // DockWindow gets plain pointers to these windows, and ownership stays in this vector.
  std::vector<std::unique_ptr<TFormMOXToolsWindow>> Windows;
  // The windows must be gone before the base destructor runs: QWidget deletes the children it
  // still has, and a docked window among them would then be deleted a second time by its
  // unique_ptr.
  ~TSampleToolsContainer() override { Windows.clear(); }
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleToolWindow() {
  return MakeListWindow("FormSampleTool", "Sample tool window", 500,
                        {"00:00:01.250  Project loaded", "00:00:02.000  Output started",
                         "00:00:05.480  Play"});
}

std::unique_ptr<QWidget> MakeSampleToolsContainer() {
  auto container = std::make_unique<TSampleToolsContainer>();
  container->Windows.push_back(MakeListWindow("FormSampleLog", "Log", 99999, {"Log entry"}));
  container->Windows.push_back(
      MakeListWindow("FormSamplePlayer", "Media player", 500, {"clip.wav", "intro.mp3"}));
  for (auto& w : container->Windows) container->DockWindow(w.get());
  // Sorting comes after the loop so that it covers both docked windows.
  container->SortTabs();
  container->resize(360, 240);
  return container;
}

namespace {

// The screen as it stands while the window is dragged: the Tools window with a docked log,
// the dragged window where it floats, and the drag's frame over the Tools pages.
class TSampleDockDrag : public QLabel {
 public:
  // Builds real windows on the screen, grabs them as pixels and shows the result as this label's
  // pixmap. The steps depend on their order: show, wait, start the drag, wait again, grab, and
  // only then take the drag and the windows down.
  TSampleDockDrag() {
    tools_ = MakeSampleToolsContainer();
    // Both windows must lie inside the grabbed 780 x 340 area without overlapping: this one spans
    // x 380 to 740, the dragged one x 40 to 320, which leaves a gap of 60 pixels.
    tools_->setGeometry(380, 60, 360, 260);
    tool_ = MakeListWindow("FormSampleExplorer", "Explorer", 100,
                           {"/srv/show/media", "intro.mp4", "logo.png"});
    tool_->setGeometry(40, 100, 280, 190);
    tools_->show();
    tool_->show();
    WaitExposed();
    // The cast is unchecked. It holds because MakeSampleToolsContainer returns a class derived
    // from TFormMOXToolsContainer; if that changes, this line must change too.
    auto* pages = static_cast<TFormMOXToolsContainer*>(tools_.get())->PageControl_ToolsWindow();
    std::unique_ptr<TDragDockObjectEx_AlphaBlend> drag = StartAlphaBlendDock(tool_.get(), 80);
    // The drag image is placed in screen coordinates, so the centre of the pages is mapped to
    // global first.
    drag->DrawDragDockImage(pages->mapToGlobal(pages->rect().center()));
    WaitExposed();
    const QRect area(0, 0, 780, 340);
    // Window id 0 grabs from the whole screen, so overlapping top-level windows and the drag's
    // frame come out together, which grabbing a single widget would not give.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QPainter painter(&shot);
    painter.setPen(Qt::yellow);  // where the windows stand, since no window manager frames them
    for (QWidget* w : {tools_.get(), static_cast<QWidget*>(tool_.get())}) {
      // The outline runs just outside the window: for x 380 and width 360 it is drawn at x 379 and
      // x 740, covering none of the window's own pixels. Geometry fits the picture directly
      // because the area starts at 0,0.
      painter.drawRect(w->geometry().adjusted(-1, -1, 0, 0));
      painter.drawText(w->geometry().topLeft() + QPoint(0, -6), w->windowTitle());
    }
    painter.end();
    // The drag was started on tool_, so it is released while that window still exists.
    drag.reset();
    tool_->hide();
    tools_->hide();
    setPixmap(shot);
    resize(shot.size());
  }

 private:
  // Keeps events flowing for about 300 ms, so that show and paint events are handled while the
  // constructor is still running. The short sleep keeps the loop from spinning.
  void WaitExposed() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
  }
  std::unique_ptr<QWidget> tools_;
  std::unique_ptr<TFormMOXToolsWindow> tool_;
};

}  // namespace

std::unique_ptr<QWidget> MakeSampleToolsDockDrag() { return std::make_unique<TSampleDockDrag>(); }

std::unique_ptr<QWidget> MakeSampleDialog() {
  auto dialog = std::make_unique<TFormMOXDialog>();
  dialog->setWindowTitle("Sample dialog");
  auto* layout = new QVBoxLayout(dialog.get());
  auto* form = new QFormLayout;
  form->addRow("Track name:", new QLineEdit("Video 1", dialog.get()));
  form->addRow("Address:", new QLineEdit("12", dialog.get()));
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(dialog.get());
  // The role, not the text, decides whether a click emits accepted or rejected; the ampersand
  // marks the shortcut letter.
  buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("&CANCEL", QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
  layout->addWidget(buttons);
  dialog->resize(300, 130);
  return dialog;
}
