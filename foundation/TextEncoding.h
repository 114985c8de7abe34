#pragma once
// 8-bit text from files: valid UTF-8 stays as it is, anything else is Windows-1252,
// so files written by the earlier program still load. Text is always written as UTF-8.
#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view text);
std::string Windows1252ToUtf8(std::string_view text);
std::string DecodeText8Bit(std::string_view text);
