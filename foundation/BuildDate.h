#pragma once
// When this build was made, as "D.MM.YY  HH:MM" (day without a leading zero, two blanks).
#include <string>

std::string GetActualDate();

// The same text from the compiler's __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss");
// an unreadable date gives an empty text.
std::string FormatBuildDate(const char* compilerDate, const char* compilerTime);
