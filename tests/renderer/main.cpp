// The renderer's tests paint the surface font's glyphs with Qt's fonts, which need a GUI
// application; its offscreen platform has no OpenGL, so the device stays on EGL.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
