#include "foundation/Globale_Routines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::string_view kNumberStart = ",-.0123456789";
constexpr std::string_view kNumberChars = ",-.0123456789:";

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Magnitude without overflow for INT64_MIN.
uint64_t Magnitude(int64_t v) {
  return v < 0 ? static_cast<uint64_t>(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// "." between groups of three digits from the right.
std::string GroupDigits(const std::string& digits, char separator) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string SignedGrouped(int64_t value, size_t minDigits, char separator) {
  std::string digits = std::to_string(Magnitude(value));
  if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return (value < 0 ? "-" : "") + GroupDigits(digits, separator);
}

// A non-empty run of digits that fits into 63 bits.
bool ParseDigits(std::string_view part, int64_t& value) {
  if (part.empty()) return false;
  int64_t v = 0;
  for (char c : part) {
    if (!IsDigit(c)) return false;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) return false;
  }
  value = v;
  return true;
}

bool AddScaled(int64_t& sum, int64_t part, int64_t scale) {
  int64_t scaled;
  return !__builtin_mul_overflow(part, scale, &scaled) && !__builtin_add_overflow(sum, scaled, &sum);
}

bool MillisecondsToSamples(int64_t milliseconds, int32_t sampleRate, int64_t& samples) {
  const __int128 v = static_cast<__int128>(milliseconds) * sampleRate / 1000;
  if (v > INT64_MAX || v < INT64_MIN) return false;
  samples = static_cast<int64_t>(v);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = UpperAscii(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view text, size_t pos, size_t count, uint64_t& value) {
  uint64_t v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const int h = HexValue(text[i]);
    if (h < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(h);
  }
  value = v;
  return true;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string GetApplicationTitle() { return "ORVEL server"; }

// ---- Time and number texts ----

std::string FormatMilliseconds(int formatNumber, int64_t milliseconds) {
  const uint64_t v = Magnitude(milliseconds);
  const auto h = static_cast<unsigned long long>(v / 3600000);
  const auto m = static_cast<unsigned long long>((v % 3600000) / 60000);
  const auto s = static_cast<unsigned long long>((v % 60000) / 1000);
  const auto z = static_cast<unsigned long long>(v % 1000);
  char buf[64];
  switch (formatNumber) {
    case 0: std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu.%03llu", h, m, s, z); break;
    case 1: std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu.%02llu", h, m, s, z / 10); break;
    case 2: std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu", h, m, s); break;
    case 3: std::snprintf(buf, sizeof buf, "%02llu:%02llu", m, s); break;
    case 4: std::snprintf(buf, sizeof buf, "%02llu:%02llu.%03llu", m, s, z); break;
    case 5: std::snprintf(buf, sizeof buf, "%02llu:%02llu.%02llu", m, s, z / 10); break;
    case 6: std::snprintf(buf, sizeof buf, "%llu.%02llu", s, z / 10); break;
    default: return "unknown format";
  }
  return (milliseconds < 0 ? "-" : "") + std::string(buf);
}

std::string FormatMillisecondsHMSZ(int64_t milliseconds) { return FormatMilliseconds(0, milliseconds); }
std::string FormatMillisecondsHMS(int64_t milliseconds) { return FormatMilliseconds(2, milliseconds); }
std::string FormatMillisecondsMinSec(int64_t milliseconds) { return FormatMilliseconds(3, milliseconds); }
std::string FormatMillisecondsSecHundredths(int64_t milliseconds) {
  return FormatMilliseconds(6, milliseconds);
}

std::string FormatSamplePosition(int32_t sampleRate, int timeFormat, bool stripLeadingZeros,
                                 int64_t samples) {
  // Keep samples * 1000 within 64 bits.
  constexpr int64_t kLimit = 9223372036854775;  // 2^63 / 1000
  std::string text;
  if (samples > kLimit) {
    samples = kLimit;
    text = "> ";
  } else if (samples < -kLimit) {
    samples = -kLimit;
    text = "< ";
  }
  if (samples < 0) {
    text += '-';
    samples = -samples;
  }
  switch (timeFormat) {
    case 0: text += FormatInt64Dotted8(samples); break;
    case 1:
      if (sampleRate < 1) return "";
      text += FormatMilliseconds(0, samples * 1000 / sampleRate);
      break;
    case 2:
      if (sampleRate < 1) return "";
      text += FormatInt64Dotted8(samples * 1000 / sampleRate) + "ms";
      break;
    default: return "";
  }
  if (stripLeadingZeros && text.size() > 2) {
    const bool negative = text[0] == '-';
    size_t first = 0;
    while (text.size() - first >= 3 && std::string_view("-.0:").find(text[first]) != std::string_view::npos)
      ++first;
    text.erase(0, first);
    if (negative) text.insert(0, 1, '-');
  }
  return text;
}

bool ParseTimeText(int64_t& milliseconds, const std::string& text, bool colonMilliseconds) {
  std::string s = ExtractNumberText(text);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);

  int64_t sum = 0;
  size_t cut = std::string::npos;
  if (colonMilliseconds && s.find(':') != std::string::npos) {
    cut = s.rfind(':');
  } else {
    cut = s.rfind('.');
    if (cut == std::string::npos) cut = s.rfind(',');
  }
  if (cut != std::string::npos) {
    std::string_view part = std::string_view(s).substr(cut + 1);
    if (!colonMilliseconds && part.size() > 3) {
      // A decimal fraction: digits below the thousandths add no whole millisecond.
      if (part.find_first_not_of("0123456789") != std::string_view::npos) return false;
      part = part.substr(0, 3);
    }
    if (!ParseDigits(part, sum)) return false;
    if (!colonMilliseconds) {
      if (part.size() == 1) sum *= 100;
      else if (part.size() == 2) sum *= 10;
    }
    s.erase(cut);
  }

  int64_t value = 0;
  const size_t secondsColon = s.rfind(':');
  if (secondsColon == std::string::npos) {
    if (!ParseDigits(s, value) || !AddScaled(sum, value, 1000)) return false;
  } else {
    if (!ParseDigits(std::string_view(s).substr(secondsColon + 1), value) ||
        !AddScaled(sum, value, 1000))
      return false;
    const std::string rest = s.substr(0, secondsColon);
    const size_t minutesColon = rest.rfind(':');
    if (minutesColon == std::string::npos) {
      if (!ParseDigits(rest, value) || !AddScaled(sum, value, 60000)) return false;
    } else {
      if (!ParseDigits(std::string_view(rest).substr(minutesColon + 1), value) ||
          !AddScaled(sum, value, 60000))
        return false;
      if (!ParseDigits(std::string_view(rest).substr(0, minutesColon), value) ||
          !AddScaled(sum, value, 3600000))
        return false;
    }
  }
  milliseconds = negative ? -sum : sum;
  return true;
}

bool ParseSamplePosition(int64_t& samples, int32_t sampleRate, const std::string& text,
                         bool colonMilliseconds) {
  int64_t milliseconds = 0;
  if (text.find(':') != std::string::npos) {
    if (!ParseTimeText(milliseconds, text, colonMilliseconds)) return false;
    return MillisecondsToSamples(milliseconds, sampleRate, samples);
  }
  const size_t ms = text.find("ms");
  if (ms != std::string::npos) {
    if (!ParseInt64Signed(milliseconds, text.substr(0, ms))) return false;
    return MillisecondsToSamples(milliseconds, sampleRate, samples);
  }
  return ParseInt64Signed(samples, text);
}

bool ParseSamplePositionFloat(double& samples, int32_t sampleRate, const std::string& text) {
  int64_t value = 0;
  if (text.find(':') != std::string::npos) {
    if (!ParseTimeText(value, text, false)) return false;
    samples = static_cast<double>(value) * sampleRate / 1000.0;
    return true;
  }
  const size_t ms = text.find("ms");
  if (ms != std::string::npos) {
    if (!ParseInt64Signed(value, text.substr(0, ms))) return false;
    samples = static_cast<double>(value) * sampleRate / 1000.0;
    return true;
  }
  if (!ParseInt64Signed(value, text)) return false;
  samples = static_cast<double>(value);
  return true;
}

std::string FormatInt64Dotted8(int64_t value) { return SignedGrouped(value, 8, '.'); }
std::string FormatInt64Dotted(int64_t value) { return SignedGrouped(value, 1, '.'); }
std::string FormatInt64DottedPadded(int minDigits, int64_t value) {
  return SignedGrouped(value, static_cast<size_t>(std::max(minDigits, 1)), '.');
}

int64_t ParseInt64FromText(const std::string& text) {
  const std::string s = ExtractNumberText(text);
  const bool negative = !s.empty() && s[0] == '-';
  int64_t value = 0;
  if (!ParseDigits(std::string_view(s).substr(negative ? 1 : 0), value))
    throw EConvertError("'" + s + "' is not a valid integer value");
  return negative ? -value : value;
}

bool ParseInt64Signed(int64_t& value, const std::string& text) {
  const std::string s = ExtractNumberText(text);
  std::string digits;
  for (char c : s)
    if (IsDigit(c)) digits += c;
  int64_t v = 0;
  if (!ParseDigits(digits, v)) return false;
  value = (!s.empty() && s[0] == '-') ? -v : v;
  return true;
}

std::string ExtractNumberText(const std::string& text) {
  const size_t start = text.find_first_of(kNumberStart);
  if (start == std::string::npos) return "";
  size_t end = text.find_first_not_of(kNumberChars, start);
  if (end == std::string::npos) end = text.size();
  return text.substr(start, end - start);
}

std::string FormatFloatFixed(bool trimZeros, int digits, bool forceTrim, float value) {
  constexpr int kPrecision = 8;
  digits = std::clamp(digits, 0, 18);
  const double v = value;
  std::string text;
  if (std::isnan(v)) {
    text = "NAN";
  } else if (std::isinf(v)) {
    text = v > 0 ? "INF" : "-INF";
  } else {
    // Round to 8 significant digits: the value is 0.D * 10^(exponent + 1).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", kPrecision - 1, std::fabs(v));
    std::string d;
    d += buf[0];
    d.append(buf + 2, kPrecision - 1);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    if (v == 0) d = "0";
    const bool negative = std::signbit(v);

    if (v != 0 && exponent + 1 > kPrecision) {
      while (d.size() > 1 && d.back() == '0') d.pop_back();
      text = (negative ? "-" : "") + d.substr(0, 1);
      if (d.size() > 1) text += "." + d.substr(1);
      text += "E" + std::to_string(exponent);
    } else {
      // Round once more at the requested decimals.
      const int keep = exponent + digits + 1;
      if (v != 0 && keep < static_cast<int>(d.size())) {
        const bool up = keep >= 0 && d[static_cast<size_t>(keep)] >= '5';
        d.resize(static_cast<size_t>(std::max(keep, 0)));
        if (up) {
          int i = static_cast<int>(d.size()) - 1;
          while (i >= 0 && d[static_cast<size_t>(i)] == '9') d[static_cast<size_t>(i--)] = '0';
          if (i >= 0) {
            ++d[static_cast<size_t>(i)];
          } else {
            d.insert(0, 1, '1');
            ++exponent;
          }
        }
        if (d.empty()) d = "0";
      }
      if (v == 0) exponent = 0;
      std::string intPart, fracPart;
      for (int p = std::max(exponent, 0); p >= -digits; --p) {
        const int idx = exponent - p;
        const char c = (idx >= 0 && idx < static_cast<int>(d.size())) ? d[static_cast<size_t>(idx)] : '0';
        (p >= 0 ? intPart : fracPart) += c;
      }
      const bool isZero = intPart.find_first_not_of('0') == std::string::npos &&
                          fracPart.find_first_not_of('0') == std::string::npos;
      text = (negative && !isZero ? "-" : "") + intPart;
      if (digits > 0) text += "." + fracPart;
    }
  }

  if (trimZeros) {
    if ((forceTrim || digits == 7) && text.find('.') != std::string::npos &&
        text.find('E') == std::string::npos) {
      while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    }
  } else if (!text.empty() && text[0] == '-') {
    text = "-00" + text.substr(1);
  } else {
    text = "00" + text;
  }
  return text;
}

std::string FormatThousands(int64_t value) { return SignedGrouped(value, 1, ','); }

// ---- Text routines ----

int CompareTextLocked(std::string_view a, std::string_view b) {
  // Pure and re-entrant, so it needs no lock.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = static_cast<unsigned char>(UpperAscii(a[i]));
    const int cb = static_cast<unsigned char>(UpperAscii(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameTextLocked(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareTextLocked(a, b) == 0;
}

std::string UpperCase(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

std::string LowerCase(std::string_view text) {
  std::string r(text);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool ContainsText(std::string_view text, std::string_view part) {
  return LowerCase(text).find(LowerCase(part)) != std::string::npos;
}

std::string ReplaceBlanksWithUnderscores(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

std::string RemoveCharacter(char ch, const std::string& text) {
  std::string out = text;
  out.erase(std::remove(out.begin(), out.end(), ch), out.end());
  return out;
}

std::string MakeValidFileName(const std::string& name) {
  std::string out = name;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == ':' && i == 1) continue;  // drive letter
    if (std::string_view("\"*/:<>?|").find(c) != std::string_view::npos) out[i] = '_';
  }
  return out;
}

// A value with line breaks must stay on one line of a section file, and a line there ends
// at CR or at LF. So CR LF becomes #12 #11, a bare LF (as Qt text has) #11 and a bare CR #12.
// Decoding turns #12 #11, a lone #11 and a lone #12 each into CR LF: CR LF texts come back
// byte for byte, LF and CR texts come back in the CR LF form.
std::string EncodeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\x0C\x0B";
      ++i;
    } else if (c == '\n') {
      out += '\x0B';
    } else if (c == '\r') {
      out += '\x0C';
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x0C' || c == '\x0B') {
      out += "\r\n";
      if (c == '\x0C' && i + 1 < text.size() && text[i + 1] == '\x0B') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ReplaceCharacterWithText(const std::string& text, char ch,
                                     const std::string& replacement) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ch) out += replacement;
    else out += c;
  }
  return out;
}

std::string RemoveLineBreaks(const std::string& text, bool remove) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!remove) out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

size_t LastDelimiterPos(std::string_view delimiters, std::string_view text) {
  const size_t pos = text.find_last_of(delimiters);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

bool CutAtLastDelimiter(std::string& text, std::string& tail, std::string_view delimiters) {
  const size_t pos = LastDelimiterPos(delimiters, text);
  if (pos == 0) return false;
  tail = text.substr(pos);
  text.erase(pos - 1);
  return true;
}

std::string CollapseParentFolder(const std::string& path) {
  for (size_t i = 0; i + 2 < path.size(); ++i) {
    if (!IsPathSeparator(path[i]) || path.compare(i + 1, 2, "..") != 0) continue;
    if (i + 3 < path.size() && !IsPathSeparator(path[i + 3])) continue;  // a name like "..x"
    size_t prev = i;
    while (prev > 0 && !IsPathSeparator(path[prev - 1])) --prev;
    const std::string folder = path.substr(prev, i - prev);
    // Nothing to collapse into: a root, a drive, or a parent reference itself.
    if (folder.empty() || folder == "." || folder == ".." || folder.back() == ':') return path;
    std::string out = path;
    if (prev > 0) {
      out.erase(prev - 1, i + 3 - (prev - 1));
    } else {
      const size_t end = (i + 3 < path.size()) ? i + 4 : i + 3;
      out.erase(0, end);
    }
    return out;
  }
  return path;
}

std::string FormatFontText(const std::string& name, int size, TFontStyles styles) {
  std::string list;
  auto add = [&list](bool on, const char* word) {
    if (!on) return;
    if (!list.empty()) list += ", ";
    list += word;
  };
  add(styles.Bold, "Bold");
  add(styles.Italic, "Italic");
  add(styles.Underline, "Underline");
  add(styles.StrikeOut, "Strikeout");
  return name + " " + std::to_string(size) + " [" + list + "]";
}

int32_t FontStylesToInteger(TFontStyles styles) {
  return (styles.Bold ? 1 : 0) | (styles.Italic ? 2 : 0) | (styles.Underline ? 4 : 0) |
         (styles.StrikeOut ? 8 : 0);
}

TFontStyles IntegerToFontStyles(int32_t mask) {
  return TFontStyles{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
}

std::string FormatResolution(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// ---- GUIDs ----

bool StringToGUIDSafe(const std::string& text, TGUID& guid) {
  guid = TGUID{};
  const size_t open = text.find('{');
  const size_t close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const std::string_view s = std::string_view(text).substr(open, close - open + 1);
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (s.size() != 38 || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-') return false;
  uint64_t d1, d2, d3, hi, lo;
  if (!ParseHex(s, 1, 8, d1) || !ParseHex(s, 10, 4, d2) || !ParseHex(s, 15, 4, d3) ||
      !ParseHex(s, 20, 4, hi) || !ParseHex(s, 25, 12, lo))
    return false;
  TGUID g;
  g.Data1 = static_cast<uint32_t>(d1);
  g.Data2 = static_cast<uint16_t>(d2);
  g.Data3 = static_cast<uint16_t>(d3);
  g.Data4[0] = static_cast<uint8_t>(hi >> 8);
  g.Data4[1] = static_cast<uint8_t>(hi);
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(lo >> (8 * (5 - i)));
  guid = g;
  return true;
}

TGUID StringToGUIDSafe(const std::string& text) {
  TGUID guid;
  StringToGUIDSafe(text, guid);
  return guid;
}
