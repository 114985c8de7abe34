#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QTemporaryDir>

// The renderer's benchmarks run in a Qt application on the offscreen platform, without
// real-time scheduling, and keep their settings (the texture cache's place among them) in a
// configuration folder of their own, not the user's. The driver's shader cache stays the
// user's, so its figures are those of a machine's later runs.
inline int RunRendererBenchmarks(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("ORVEL_NO_REALTIME", "1", 0);
  QTemporaryDir config(QDir::tempPath() + "/orvel-bench-config-XXXXXX");
  if (config.isValid()) ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
