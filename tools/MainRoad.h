#pragma once
// The headless run's recordings and what its checks make of them, shared by the checks
// and the report's plots.
#include <cstdint>
#include <string>
#include <vector>

namespace mainroad {

struct TSeriesPoint {
  double T;  // seconds of show time (or after ".START")
  double Value;
};

struct TSeries {
  std::string Name;
  std::vector<TSeriesPoint> Points;
};

// One plot: measured and expected series over the same time axis.
struct TPlot {
  std::string Title, YLabel;
  std::vector<TSeries> Measured, Expected;
  double StopAt = -1;  // where ".STOP" went, when shown
};

// Rendered frames shown side by side under one caption (PNG files, in order).
struct TFrameRow {
  std::string Caption;
  std::vector<std::string> Files;
};

// Draws the plots one above the other into a PNG, the rows of frames under them; false
// when it could not be written.
bool WritePlotsPng(const std::string& file, const std::vector<TPlot>& plots, const std::vector<TFrameRow>& frames = {});

}  // namespace mainroad
