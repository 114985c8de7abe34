// Tool windows docked and floated by the real pointer on an X server
// (QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/tests_ui --gtest_filter='ToolsDockOnX11*'): xdotool
// drags a floating window onto the Tools container, its tab back out, and holds the button
// while the window is moved as a window manager moves it by its title bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <memory>

#include "FormTestSupport.h"
#include "support/XInputSteps.h"
#include "ui/Form_MOX_ToolsWindow.h"
#include "ui/Form_Tools.h"

namespace {

class ToolsDockOnX11 : public FormTestBase {
 protected:
  void SetUp() override {
    FormTestBase::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
      GTEST_SKIP() << "needs an X server and xdotool: QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/tests_ui";
    SetMouseButtonsForTests(std::nullopt);  // the live pointer holds the button
    ProgramStarted = true;
    container_ = std::make_unique<TFormMOXToolsContainer>();
    container_->setGeometry(420, 80, 360, 280);
    container_->show();
    tool_ = std::make_unique<TFormMOXToolsWindow>(nullptr, "FormDragSample");
    tool_->SetCaption("Media player");
    tool_->SetTag(500);
    tool_->setGeometry(40, 80, 260, 180);
    tool_->show();
    ASSERT_TRUE(WaitFor([&] { return Exposed(container_.get()) && Exposed(tool_.get()); }, 5000));
  }
  void TearDown() override {
    XDoTool({"mouseup", "1"});
    ProgramClosing = true;
    container_.reset();
    tool_.reset();
    ProgramClosing = false;
    FormTestBase::TearDown();
  }
  static bool Exposed(QWidget* w) { return w->windowHandle() && w->windowHandle()->isExposed(); }
  static bool MoveTo(QPoint p) {
    return XDoTool({"mousemove", QString::number(p.x()), QString::number(p.y())});
  }
  // Steps of the pointer from a to b, as a hand moves it.
  static void Glide(QPoint a, QPoint b) {
    for (int i = 1; i <= 6; ++i) MoveTo(a + (b - a) * i / 6);
  }
  QRect PagesRect() const {
    QTabWidget* pages = container_->PageControl_ToolsWindow();
    return QRect(pages->mapToGlobal(QPoint(0, 0)), pages->size());
  }
  QWidget* DragWindow() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "DragDockWindow" && w->isVisible()) return w;
    return nullptr;
  }
  bool Docked() const {
    return tool_->DockedIn() == container_.get() &&
           container_->PageControl_ToolsWindow()->count() == 1 &&
           container_->PageControl_ToolsWindow()->tabText(0) == "Media player";
  }

  std::unique_ptr<TFormMOXToolsContainer> container_;
  std::unique_ptr<TFormMOXToolsWindow> tool_;
};

// Dragged by its surface onto the Tools pages, the window docks as a tab; dragged out by
// its tab, it floats where the frame showed it, its own size.
TEST_F(ToolsDockOnX11, DraggedOntoToolsItDocksAsATabAndItsTabDraggedOutFloats) {
  const QPoint grab = tool_->mapToGlobal(QPoint(60, 90));
  ASSERT_TRUE(MoveTo(grab));
  ASSERT_TRUE(XDoTool({"mousedown", "1"}));
  const QPoint over = PagesRect().center();
  Glide(grab, over);
  QWidget* frame = DragWindow();
  ASSERT_NE(frame, nullptr) << "no dock frame while over the Tools pages";
  EXPECT_EQ(frame->geometry(), PagesRect());
  EXPECT_EQ(frame->windowTitle(), "Media player (@Tools drag)");
  EXPECT_TRUE(tool_->isWindow()) << "docked before the release";
  ASSERT_TRUE(XDoTool({"mouseup", "1"}));
  ASSERT_TRUE(WaitFor([&] { return Docked(); }, 3000));
  EXPECT_EQ(DragWindow(), nullptr);
  EXPECT_FALSE(tool_->isWindow());

  // Out again by the tab, to an empty place of the screen.
  QTabBar* bar = container_->PageControl_ToolsWindow()->tabBar();
  const QPoint tab = bar->mapToGlobal(bar->tabRect(0).center());
  ASSERT_TRUE(MoveTo(tab));
  ASSERT_TRUE(XDoTool({"mousedown", "1"}));
  const QPoint away(200, 480);
  Glide(tab, away);
  frame = DragWindow();
  ASSERT_NE(frame, nullptr) << "no frame while dragging the tab";
  const QRect shown = frame->geometry();
  EXPECT_EQ(shown.size(), QSize(260, 180));
  EXPECT_EQ(shown.top(), away.y() + 2);
  EXPECT_TRUE(shown.contains(QPoint(away.x(), away.y() + 3)));
  ASSERT_TRUE(XDoTool({"mouseup", "1"}));
  ASSERT_TRUE(WaitFor([&] { return tool_->isWindow() && Exposed(tool_.get()); }, 3000));
  EXPECT_EQ(tool_->DockedIn(), nullptr);
  EXPECT_EQ(container_->PageControl_ToolsWindow()->count(), 0);
  EXPECT_TRUE(WaitFor([&] { return tool_->Bounds() == shown; }, 2000))
      << "floats at " << tool_->Bounds().x() << "," << tool_->Bounds().y();
}

// Escape during the drag leaves the window as it was; a click on a tab docks nothing away.
TEST_F(ToolsDockOnX11, EscapeOrAClickWithoutDragLeavesTheWindowWhereItIs) {
  const QRect before = tool_->Bounds();
  const QPoint grab = tool_->mapToGlobal(QPoint(60, 90));
  ASSERT_TRUE(MoveTo(grab));
  ASSERT_TRUE(XDoTool({"mousedown", "1"}));
  Glide(grab, PagesRect().center());
  ASSERT_NE(DragWindow(), nullptr);
  ASSERT_TRUE(XDoTool({"key", "Escape"}));
  EXPECT_EQ(DragWindow(), nullptr);
  ASSERT_TRUE(XDoTool({"mouseup", "1"}));
  WaitFor([] { return false; }, 200);
  EXPECT_TRUE(tool_->isWindow());
  EXPECT_EQ(container_->PageControl_ToolsWindow()->count(), 0);
  EXPECT_EQ(tool_->Bounds(), before);

  container_->DockWindow(tool_.get());
  QTabBar* bar = container_->PageControl_ToolsWindow()->tabBar();
  ASSERT_TRUE(MoveTo(bar->mapToGlobal(bar->tabRect(0).center())));
  ASSERT_TRUE(XDoTool({"click", "1"}));
  WaitFor([] { return false; }, 200);
  EXPECT_TRUE(Docked());
}

// The window manager moves a window by its title bar: the program sees only the window
// move while the server's pointer holds the button; released over the Tools pages, it docks.
TEST_F(ToolsDockOnX11, MovedByTheWindowManagerOntoToolsItDocksAtTheRelease) {
  const QString id = QString::number(tool_->winId());
  const QPoint held(60, 40);  // where a title bar would be, outside every window of ours
  ASSERT_TRUE(MoveTo(held));
  ASSERT_TRUE(XDoTool({"mousedown", "1"}));
  const QPoint target = PagesRect().center();
  for (int i = 1; i <= 4; ++i) {
    const QPoint p = held + (target - held) * i / 4;
    XDoTool({"windowmove", id, QString::number(p.x() - 20), QString::number(p.y() + 4)});
    MoveTo(p);
  }
  ASSERT_TRUE(WaitFor([&] { return DragWindow() != nullptr; }, 2000)) << "no dock frame over Tools";
  EXPECT_EQ(DragWindow()->geometry(), PagesRect());
  EXPECT_TRUE(tool_->isWindow());
  ASSERT_TRUE(XDoTool({"mouseup", "1"}));
  ASSERT_TRUE(WaitFor([&] { return Docked(); }, 3000));
  EXPECT_EQ(DragWindow(), nullptr);
}

}  // namespace
