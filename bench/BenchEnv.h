#pragma once
// A benchmark's size or time from the environment (scripts/ci-checks sets small ones for its
// smoke runs): the value when it is a positive number, else the benchmark's own.
#include <cstdint>
#include <cstdlib>

inline double EnvNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  const double value = text && *text ? std::atof(text) : 0;
  return value > 0 ? value : fallback;
}

inline int64_t EnvInt(const char* name, int64_t fallback) { return int64_t(EnvNumber(name, double(fallback))); }
