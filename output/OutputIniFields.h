#pragma once
// Reading and writing one section's fields through the settings file with one visitor:
// a writer and a reader of the same calls, so a format's key order is written once.
// Reads keep the field's value as the default; float32 fields keep it also for values
// beyond their range.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"

struct TIniFieldWriter {
  TKELIniFile& ini;
  std::string section;
  void Bool(const char* k, bool& v) { ini.WriteBool(section, k, v); }
  void Int(const char* k, int32_t& v) { ini.WriteInteger(section, k, v); }
  // Bytes of a preset are written as the low 7 bits, as the file has always held them.
  void Byte(const char* k, uint8_t& v) { ini.WriteInteger(section, k, v & byteMask); }
  void Double(const char* k, double& v) { ini.WriteFloat(section, k, v); }
  void Float(const char* k, float& v) { ini.WriteFloat(section, k, v); }
  void Text(const char* k, std::string& v) { ini.WriteString(section, k, EncodeLineBreaks(v)); }
  uint8_t byteMask = 0xFF;
};

struct TIniFieldReader {
  const TKELIniFile& ini;
  std::string section;
  void Bool(const char* k, bool& v) { v = ini.ReadBool(section, k, v); }
  void Int(const char* k, int32_t& v) { v = ini.ReadInteger(section, k, v); }
  void Byte(const char* k, uint8_t& v) { v = static_cast<uint8_t>(std::clamp(ini.ReadInteger(section, k, v), 0, 255)); }
  void Double(const char* k, double& v) { v = ini.ReadFloat(section, k, v); }
  void Float(const char* k, float& v) {
    const double d = ini.ReadFloat(section, k, v);
    if (std::isfinite(d) && std::fabs(d) <= FLT_MAX) v = static_cast<float>(d);
  }
  void Text(const char* k, std::string& v) {
    v = DecodeLineBreaks(ini.ReadString(section, k, EncodeLineBreaks(v)));
  }
};
