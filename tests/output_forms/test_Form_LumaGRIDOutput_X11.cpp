// The output window on a real X server (ORVEL_TEST_X11=1 xvfb-run -a): the renderer presents
// into its window, and the switches of border, stay-on-top and full screen keep the window
// and the frames. Without a window manager nothing stacks the windows or reports a full
// screen state, so those checks skip.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "output/forms/Form_LumaGRIDOutput.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"

namespace {

// Waits (events running) until the condition holds; false after about two seconds.
template <class TCondition>
bool X11EventuallyTrue(TCondition condition) {
  for (int i = 0; i < 2000; ++i) {
    // Events run before each test of the condition, so a change that arrives through the event
    // queue is seen in the same round. The 2000 sleeps of 1 ms are the lower bound of the wait;
    // the events and the condition add their own time.
    QCoreApplication::processEvents();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(ScreenOnX11, TheRendererPresentsIntoTheWindowThroughBorderOnTopAndFullscreenSwitches) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_output_forms";
  TTempEnvironment env;
  InitGlobaleDefinitionen();
  ProgramClosing = false;
  ApplicationActive = true;
  TNullTimeline timeline;
  // No engine thread is started, so the engine does not run beside the test. The timeline is
  // declared before the engine and therefore outlives it.
  auto engine = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, /*runThread=*/false);
  GlobalMediaManager = engine.get();
  engine->StartEngine();
  engine->SetActiveMehrSpurControl(&timeline);
  {
    // The inner block destroys the window and then the manager while the engine still exists; the
    // window was built on the manager, so it has to go first.
    TLumaGRIDManager manager;
    TFormLumaGRIDOutput window(&manager);
    manager.SetOutputWindow(&window);
    window.setGeometry(100, 100, 320, 180);
    window.show();
    ASSERT_TRUE(X11EventuallyTrue([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    // Two native windows are noted: the top-level window and the picture inside it, which is the
    // one the renderer presents into. Both must keep their ids through all the switches below.
    const WId id = window.winId();
    const uint64_t picture = window.RendererWindow().NativeWindow();
    ASSERT_EQ(picture, uint64_t(window.Picture()->winId()));
    const QRect bounds = window.Bounds();

    manager.SetScreenEnabled(true);
    ASSERT_TRUE(manager.ScreenEnabled());
    TKEL_D3D_Renderer& r = manager.Renderer();
    EXPECT_EQ(r.FCurrentPresentParams.NativeWindow, picture);
    const auto framesComeAfter = [&] {
      // Demands at least three further passes, so one that was already under way when the count
      // was read is not enough: from 10 the count has to reach 13.
      const uint32_t passes = r.RenderTimerThread().FPassCount.load();
      return X11EventuallyTrue([&] { return r.RenderTimerThread().FPassCount.load() > passes + 2; });
    };
    EXPECT_TRUE(framesComeAfter());

    const int32_t inits = r.InitCount();
    // Qt may create a new native window when a widget's flags change, and a renderer bound to the
    // old one would lose its target. Both flags are therefore switched while the output is
    // running, and the ids, the frames and the count of initialisations are compared afterwards.
    window.SetScreenOnTop(true);
    window.IdleUpdate(nullptr, GetMasterTickMS());
    window.OutputMenu()->findChild<QAction*>("MI_NoBordersWhenWindowed")->trigger();
    window.IdleUpdate(nullptr, GetMasterTickMS());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.winId(), id);
    EXPECT_EQ(window.RendererWindow().NativeWindow(), picture);
    EXPECT_TRUE(framesComeAfter());
    EXPECT_EQ(r.InitCount(), inits);  // the same window: no re-initialisation for it

    window.OutputMenu()->findChild<QAction*>("MI_NoBordersWhenWindowed")->trigger();
    window.IdleUpdate(nullptr, GetMasterTickMS());
    // Taken after the border has been switched back, because the border is part of the bounds;
    // this is the rectangle that leaving full screen has to restore.
    const QRect windowed = window.Bounds();
    // The idle step runs the re-initialisation each switch asks for.
    manager.SetFullscreen(true);
    // The idle step sits inside the condition so that it is repeated between event rounds until
    // the geometry has settled, since the X server answers asynchronously.
    EXPECT_TRUE(X11EventuallyTrue([&] {
      r.IdleAction(nullptr);
      return window.geometry() == window.screen()->geometry();
    }));
    manager.SetFullscreen(false);
    EXPECT_TRUE(X11EventuallyTrue([&] {
      r.IdleAction(nullptr);
      return window.Bounds() == windowed;
    }))
        << window.Bounds().x() << "," << window.Bounds().y() << " " << window.Bounds().width() << "x"
        << window.Bounds().height() << " (first " << bounds.width() << "x" << bounds.height() << ")";
    EXPECT_EQ(window.winId(), id);
    EXPECT_EQ(window.RendererWindow().NativeWindow(), picture);
    // This prints a note and does not end the test, so the results of the checks above still
    // count.
    if (!QGuiApplication::primaryScreen()->virtualSiblings().isEmpty() && !std::getenv("ORVEL_TEST_WM"))
      std::cout << "[ SKIPPED  ] stacking and full-screen state: no window manager on this X server\n";
    manager.SetScreenEnabled(false);
  }
  // The engine lets go of the timeline and the global pointer is cleared before the engine is
  // destroyed, so neither is left pointing at an object that is gone.
  engine->SetActiveMehrSpurControl(nullptr);
  GlobalMediaManager = nullptr;
  engine.reset();
  ProgramClosing = true;
  FinalizeGlobaleDefinitionen();
}

// Acting as a window manager, the test publishes the stacking on the root window: the
// output window on top is left where it is; another window on top has it raised again.
// The X server's own order (no window manager restacks anything) tells what happened.
TEST(ScreenOnX11, StayOnTopRaisesTheWindowOnlyWhenThePublishedStackingHasAnotherOnTop) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_output_forms";
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  // This is Qt's own connection, so the test's requests and those of the windows reach the server
  // in one sequence. It belongs to Qt and is not closed here.
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const char* name = "_NET_CLIENT_LIST_STACKING";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  ASSERT_NE(atom, nullptr);
  const xcb_atom_t stackingAtom = atom->atom;
  std::free(atom);
  // Replaces the whole list with 32-bit window ids, lowest window first. xcb buffers requests, so
  // without the flush the new list could stay unsent.
  const auto publish = [&](std::vector<uint32_t> bottomToTop) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, stackingAtom, XCB_ATOM_WINDOW, 32,
                        static_cast<uint32_t>(bottomToTop.size()), bottomToTop.data());
    xcb_flush(c);
  };
  // Position in the server's stacking of the root's children (bottom first).
  const auto place = [&](uint32_t window) {
    // A higher index means nearer to the top. The result stays -1 if the query fails or the window
    // is not a direct child of the root. The children array lies inside the reply, so the reply is
    // freed after the loop.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    int at = -1;
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (children[i] == window) at = i;
      std::free(tree);
    }
    return at;
  };
  TTempEnvironment env;
  InitGlobaleDefinitionen();
  ProgramClosing = false;
  ApplicationActive = true;
  auto engine = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, /*runThread=*/false);
  GlobalMediaManager = engine.get();
  {
    TFormLumaGRIDOutput window(nullptr);
    window.setGeometry(100, 100, 320, 180);
    window.show();
    QWidget other;
    other.setGeometry(150, 120, 200, 100);
    other.show();
    ASSERT_TRUE(X11EventuallyTrue([&] {
      return window.windowHandle()->isExposed() && other.windowHandle() && other.windowHandle()->isExposed();
    }));
    const uint32_t self = static_cast<uint32_t>(window.winId()), another = static_cast<uint32_t>(other.winId());
    // The check works on a tick of its own, moved just past the period with each call, so every
    // call is due without waiting in real time.
    uint32_t tick = GetMasterTickMS();
    const auto check = [&] {
      tick += TFormLumaGRIDOutput::TopmostCheckPeriodMS + 1;
      window.IdleUpdate(nullptr, tick);
      // The server handles a connection's requests in order, so once this reply is back, a raise
      // sent by the idle step has been processed too.
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    };
    window.SetScreenOnTop(true);
    check();  // made topmost
    ASSERT_TRUE(window.IsTopmost());
    const struct {
      const char* name;
      bool otherOnTop;
      bool raised;
    } cases[] = {
        {"the output on top", false, false},
        {"another window on top", true, true},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.name);
      // Both cases start with the other window really on top; the published list is the one
      // difference. In the first case it contradicts the server and names the output as topmost,
      // so leaving the window alone proves that the list decides.
      other.raise();
      ASSERT_TRUE(X11EventuallyTrue([&] { return place(another) > place(self); }));
      publish(k.otherOnTop ? std::vector<uint32_t>{self, another} : std::vector<uint32_t>{another, self});
      check();
      // In the case without a raise this waits the full time before it returns false, so a late
      // raise would still be noticed.
      EXPECT_EQ(X11EventuallyTrue([&] { return place(self) > place(another); }), k.raised);
    }
    // Removes the made-up list from the root window, which outlives this test, so that later users
    // of the same server do not read it.
    xcb_delete_property(c, root, stackingAtom);
    xcb_flush(c);
  }
  GlobalMediaManager = nullptr;
  engine.reset();
  ProgramClosing = true;
  FinalizeGlobaleDefinitionen();
}

}  // namespace
