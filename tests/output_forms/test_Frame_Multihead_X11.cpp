// The preset frames under a real X server, the operator's input sent by xdotool: typing
// into a focused edit survives a refill, text set while another control has the focus
// changes nothing, and a right click on "BLACK (OFF)" darkens that head alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "support/CapturedDialogs.h"
#include "support/XInputSteps.h"

namespace {

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;

bool ClickOn(QWidget* w, const char* button) {
  const QPoint at = w->mapToGlobal(w->rect().center());
  return XDoTool({"mousemove", QString::number(at.x()), QString::number(at.y())}) && XDoTool({"click", button});
}

TEST(PresetFramesOnX11, TypingRefillsAndTheBlackOutButton) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X server: ORVEL_TEST_X11=1 xvfb-run -a build/bin/tests_output_forms";
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
  TCapturedDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TPreset preset;
  preset.SetHeadCount(3);
  TPreset* ref = &preset;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* settings = new TFrame_Multihead_MainConfigurator_Editor(&window);
  auto* heads = new TFrame_Multihead_HeadList_Editor(&window);
  layout->addWidget(settings, 1);
  layout->addWidget(heads, 1);
  window.setGeometry(40, 40, 800, 900);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
  settings->ShowPreset(&ref);
  heads->ShowPreset(&ref);
  QApplication::processEvents();

  // Typed into the focused head ratio edit: stored, and kept through a refill.
  ASSERT_TRUE(ClickOn(settings->Edit_AR_Head, "1"));
  ASSERT_TRUE(WaitFor([&] { return settings->Edit_AR_Head->hasFocus(); }, 2000));
  ASSERT_TRUE(XDoTool({"key", "ctrl+a"}));
  ASSERT_TRUE(XDoTool({"type", "1.5"}));
  EXPECT_DOUBLE_EQ(preset.Aspectratio_Head, 1.5);
  ASSERT_TRUE(XDoTool({"type", "5"}));
  preset.Aspectratio_Head = 2;
  settings->ShowPreset(&ref);
  EXPECT_EQ(settings->Edit_AR_Head->text(), "1.55");

  // A head's edit written while another control has the focus stores nothing.
  TFrame_Multihead_HeadPreset_Editor* first = heads->Frames.at(0);
  ASSERT_TRUE(ClickOn(first->Edit_ZoomX, "1"));
  ASSERT_TRUE(WaitFor([&] { return first->Edit_ZoomX->hasFocus(); }, 2000));
  first->Edit_ZoomY->setText("3");
  EXPECT_FLOAT_EQ(preset.Heads[0].Offset_ViewZoomY, 1);

  // A right click on head 1's "BLACK (OFF)" darkens head 1 alone.
  ASSERT_TRUE(ClickOn(heads->Frames.at(1)->Button_Black, "3"));
  ASSERT_TRUE(WaitFor([&] { return preset.Heads[1].BlackHead; }, 2000));
  EXPECT_FALSE(preset.Heads[0].BlackHead);
  EXPECT_FALSE(preset.Heads[2].BlackHead);
  EXPECT_TRUE(heads->Frames.at(1)->Button_Black->isChecked());
  SetUserDialogs(previous);
}

}  // namespace
