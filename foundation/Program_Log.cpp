#include "foundation/Program_Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {
std::mutex gSinkLock;
TLogLineSink gSink;

void DefaultSink(const std::string& line, bool) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::fprintf(stderr, "%02d:%02d:%02d.%03d %s\n", tm.tm_hour, tm.tm_min, tm.tm_sec,
               static_cast<int>(ms), line.c_str());
  std::fflush(stderr);
}
}  // namespace

void WriteLogLine(const std::string& text, bool toProgramLog, const std::string& source) {
  try {
    const std::string line = source.empty() ? text : "[" + source + "]: " + text;
    TLogLineSink sink;
    {
      std::lock_guard<std::mutex> guard(gSinkLock);
      sink = gSink;
    }
    if (sink)
      sink(line, toProgramLog && !text.empty());
    else
      DefaultSink(line, toProgramLog && !text.empty());
  } catch (...) {
    // Logging must never take the caller down.
  }
}

TLogLineSink SetLogLineSink(TLogLineSink sink) {
  std::lock_guard<std::mutex> guard(gSinkLock);
  TLogLineSink previous = std::move(gSink);
  gSink = std::move(sink);
  return previous;
}
