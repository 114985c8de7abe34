#pragma once
// The one log routine every subsystem calls. Until the log window exists the lines go
// to the installed sink (standard error by default).
#include <functional>
#include <string>

// Never fails and never throws.
void WriteLogLine(const std::string& text, bool toProgramLog, const std::string& source);

// Where finished lines go: the program log takes (line, toProgramLog).
using TLogLineSink = std::function<void(const std::string& line, bool toProgramLog)>;
// Installs a sink and returns the previous one; an empty sink restores the default.
TLogLineSink SetLogLineSink(TLogLineSink sink);
