/*
 * Checks how compiler date and time strings become a short build date, on fixed samples and then
 * on whatever GetActualDate returns.
 */
#include "foundation/BuildDate.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// The day loses its padding while the month gains it: March 7 becomes 7.03. An unknown month
// yields no text.
TEST(BuildDate, FormatsCompilerDateAndTime) {
  struct {
    const char* Date;
    const char* Time;
    const char* Expected;
  } const cases[] = {
      {"Mar  7 2024", "09:05:33", "7.03.24  09:05"},
      {"Dec 31 1999", "23:59:59", "31.12.99  23:59"},
      {"Jan 10 2030", "00:00:00", "10.01.30  00:00"},
      {"Foo 10 2030", "00:00:00", ""},
      {"", "00:00:00", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBuildDate(c.Date, c.Time), c.Expected) << c.Date;
}

TEST(BuildDate, ActualDateHasTheFixedLayout) {
  EXPECT_TRUE(std::regex_match(GetActualDate(), std::regex(R"([1-9][0-9]?\.[01][0-9]\.[0-9]{2}  [0-2][0-9]:[0-5][0-9])")))
      << GetActualDate();
}

}  // namespace
