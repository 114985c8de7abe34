#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>

// The renderer's benchmarks run in a Qt application on the offscreen platform, without
// real-time scheduling.
inline int RunRendererBenchmarks(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("ORVEL_NO_REALTIME", "1", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
