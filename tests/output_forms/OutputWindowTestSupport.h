#pragma once
// The output window "Screen" on the offscreen platform, with a master tick of the test's
// own, a LumaGRID manager on a fake render device and an engine without a thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <optional>

#include "foundation/Globale_Definitionen.h"
#include "foundation/InputState.h"
#include "output/forms/Form_LumaGRIDOutput.h"
#include "presentation/LumaGRID_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "support/LumaGRIDTestEnvironment.h"
#include "support/NullTimeline.h"
#include "support/TempEnvironment.h"

namespace outputwindowtest {

class OutputWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobaleDefinitionen();
    ApplicationActive = true;
    ProgramClosing = false;
    engine = std::make_unique<TGlobalMediaManager>(false, TEngineOutputManagers{}, /*runThread=*/false);
    GlobalMediaManager = engine.get();
    engine->StartEngine();
    engine->SetActiveMehrSpurControl(&timeline);
    // No freeze of its own around the initialisation: the freeze button starts unfrozen.
    WriteGlobalBool(LumaGRIDManagerSection, "GlobalFreezeScreenEnabled", false);
    manager = std::make_unique<TLumaGRIDManager>(LumaGRIDTestEnvironment());
    window = std::make_unique<TFormLumaGRIDOutput>(manager.get(), [this] { return tick; });
    manager->SetOutputWindow(window.get());
    window->resize(800, 450);
    window->move(200, 100);
    window->show();
    SetCursorPosForTests(QPoint(5000, 5000));  // off the window
  }
  void TearDown() override {
    SetCursorPosForTests(std::nullopt);
    SetMouseButtonsForTests(std::nullopt);
    manager->SetScreenEnabled(false);
    window.reset();
    manager.reset();
    engine->SetActiveMehrSpurControl(nullptr);
    GlobalMediaManager = nullptr;
    engine.reset();
    ProgramClosing = true;
    FinalizeGlobaleDefinitionen();
  }
  // One periodic update from the main window's idle loop, the tick moved on first.
  void Update(uint32_t advanceMs = TFormLumaGRIDOutput::PeriodicUpdatePeriodMS) {
    tick += advanceMs;
    window->IdleUpdate(qApp, tick);
  }
  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at = {400, 200}) {
    QMouseEvent event(type, QPointF(at), window->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &event);
  }

  TTempEnvironment env;
  uint32_t tick = 100000;
  TNullTimeline timeline;
  std::unique_ptr<TGlobalMediaManager> engine;
  std::unique_ptr<TLumaGRIDManager> manager;
  std::unique_ptr<TFormLumaGRIDOutput> window;
};

}  // namespace outputwindowtest
