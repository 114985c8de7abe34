/*
 * Turns the compiler's date and time texts into the build stamp, giving an empty text when the
 * date can't be parsed.
 */
#include "foundation/BuildDate.h"

#include <cstdio>
#include <string_view>

std::string FormatBuildDate(const char* compilerDate, const char* compilerTime) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (compilerDate == nullptr || compilerTime == nullptr) return {};
  const std::string_view date(compilerDate), time(compilerTime);
  if (date.size() != 11 || time.size() < 5) return {};
  int month = 0;
  while (month < 12 && date.substr(0, 3) != kMonths[month]) ++month;
  if (month == 12) return {};
  int day = 0, year = 0;
  if (std::sscanf(compilerDate + 4, "%d %d", &day, &year) != 2) return {};
  char text[32];
  // "Mar  5 2024" with "14:07:33" gives "5.03.24  14:07": %d skips the blank that pads a one-digit
  // day, and %.5s drops the seconds.
  std::snprintf(text, sizeof text, "%d.%02d.%02d  %.5s", day, month + 1, year % 100,
                compilerTime);
  return text;
}

std::string GetActualDate() { return FormatBuildDate(__DATE__, __TIME__); }
