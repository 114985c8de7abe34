#include "foundation/KELIniFile.h"
#include "foundation/Globale_Routines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/Program_Log.h"
#include "foundation/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string StripQuotes(const std::string& s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

bool ParseInt32(const std::string& text, int32_t& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') {
    neg = t[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  int64_t v = 0;
  const char* first = t.data() + i;
  const char* last = t.data() + t.size();
  auto [p, ec] = std::from_chars(first, last, v, base);
  if (ec != std::errc() || p != last) return false;
  if (neg) v = -v;
  // Hex texts name the 32-bit pattern, so $FFFFFFFF is -1.
  if (base == 16 && !neg && v >= 0 && v <= 0xFFFFFFFFLL) {
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Civil date <-> day number (days since 1970-01-01), proleptic Gregorian.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

constexpr int64_t kDelphiEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01

bool ParseFixedDigits(const std::string& s, size_t pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool DaysInMonthOk(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  int dm = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dm = 29;
  return d <= dm;
}

}  // namespace

std::string FloatToTextGeneral(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
  // buf: [-]d.ddddde[+-]xx
  std::string s(buf);
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    s.erase(0, 1);
  }
  const size_t epos = s.find('e');
  std::string digits = s.substr(0, 1) + (epos > 2 ? s.substr(2, epos - 2) : "");
  const int exp10 = std::atoi(s.c_str() + epos + 1);  // value = d.ddd * 10^exp10
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  const int pointPos = exp10 + 1;  // digits left of the decimal point
  if (pointPos > precision || pointPos < -3) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp10);
  } else if (pointPos <= 0) {
    out = "0." + std::string(static_cast<size_t>(-pointPos), '0') + digits;
  } else if (static_cast<size_t>(pointPos) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(pointPos) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(pointPos)) + "." +
          digits.substr(static_cast<size_t>(pointPos));
  }
  return neg ? "-" + out : out;
}

bool TextToFloatDot(const std::string& text, double& value) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  // Only digits, sign, point and exponent: no "inf", "nan" or hex forms.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string DateToText(TDateTime value) {
  const int64_t days = static_cast<int64_t>(std::floor(value)) + kDelphiEpochDays;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

std::string TimeToText(TDateTime value) {
  double frac = value - std::floor(value);
  int64_t secs = static_cast<int64_t>(std::llround(frac * 86400.0));
  if (secs >= 86400) secs = 86399;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60));
  return buf;
}

std::string DateTimeToText(TDateTime value) {
  const double frac = value - std::floor(value);
  if (std::llround(frac * 86400.0) == 0) return DateToText(value);
  return DateToText(value) + " " + TimeToText(value);
}

bool TextToDate(const std::string& text, TDateTime& value) {
  const std::string t = Trim(text);
  int y, m, d;
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !ParseFixedDigits(t, 0, 4, y) ||
      !ParseFixedDigits(t, 5, 2, m) || !ParseFixedDigits(t, 8, 2, d) || !DaysInMonthOk(y, m, d))
    return false;
  value = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                              kDelphiEpochDays);
  return true;
}

bool TextToTime(const std::string& text, TDateTime& value) {
  const std::string t = Trim(text);
  int h, n, s = 0;
  if (t.size() != 5 && t.size() != 8) return false;
  if (t[2] != ':' || !ParseFixedDigits(t, 0, 2, h) || !ParseFixedDigits(t, 3, 2, n)) return false;
  if (t.size() == 8 && (t[5] != ':' || !ParseFixedDigits(t, 6, 2, s))) return false;
  if (h > 23 || n > 59 || s > 59) return false;
  value = (h * 3600 + n * 60 + s) / 86400.0;
  return true;
}

bool TextToDateTime(const std::string& text, TDateTime& value) {
  const std::string t = Trim(text);
  TDateTime date, time = 0;
  if (t.size() <= 10) {
    if (!TextToDate(t, date)) return false;
  } else {
    if (t[10] != ' ' || !TextToDate(t.substr(0, 10), date) || !TextToTime(t.substr(11), time))
      return false;
  }
  value = date < 0 ? date - time : date + time;
  return true;
}

// ---------------------------------------------------------------------------------------

TKELIniFile::TKELIniFile(fs::path fileName) : fileName_(std::move(fileName)) {}
TKELIniFile::~TKELIniFile() = default;

void TKELIniFile::LoadIfChanged() const {
  std::error_code ec;
  const bool exists = fs::is_regular_file(fileName_, ec);
  fs::file_time_type time{};
  uintmax_t size = 0;
  if (exists) {
    time = fs::last_write_time(fileName_, ec);
    size = fs::file_size(fileName_, ec);
  }
  if (loaded_ && time == loadedTime_ && size == loadedSize_) return;
  lines_.clear();
  loaded_ = true;
  loadedTime_ = time;
  loadedSize_ = size;
  if (!exists) return;
  std::ifstream in(fileName_, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  std::string content = DecodeText8Bit(buf.str());
  if (content.size() >= 3 && static_cast<unsigned char>(content[0]) == 0xEF &&
      static_cast<unsigned char>(content[1]) == 0xBB && static_cast<unsigned char>(content[2]) == 0xBF)
    content.erase(0, 3);
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    std::string raw = content.substr(pos, nl - pos);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    pos = nl + 1;
    TLine line;
    line.text = raw;
    const std::string t = Trim(raw);
    if (!t.empty() && t[0] == '[') {
      const size_t close = t.find(']');
      line.isHeader = true;
      line.section = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!t.empty() && t[0] != ';') {
      const size_t eq = t.find('=');
      if (eq != std::string::npos) {
        line.isKey = true;
        line.key = Trim(t.substr(0, eq));
      }
    }
    lines_.push_back(std::move(line));
  }
}

int TKELIniFile::FindSection(const std::string& section) const {
  const std::string s = Trim(section);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].isHeader && SameTextLocked(lines_[i].section, s)) return static_cast<int>(i);
  return -1;
}

int TKELIniFile::SectionEnd(int header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines_.size() && !lines_[i].isHeader) ++i;
  return static_cast<int>(i);
}

int TKELIniFile::FindKey(int header, const std::string& ident) const {
  const std::string k = Trim(ident);
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (lines_[static_cast<size_t>(i)].isKey && SameTextLocked(lines_[static_cast<size_t>(i)].key, k))
      return i;
  return -1;
}

bool TKELIniFile::LookUp(const std::string& section, const std::string& ident,
                         std::string& value) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  const int h = FindSection(section);
  if (h < 0) return false;
  const int k = FindKey(h, ident);
  if (k < 0) return false;
  const std::string& text = lines_[static_cast<size_t>(k)].text;
  value = StripQuotes(Trim(text.substr(text.find('=') + 1)));
  return true;
}

std::function<void(const char* point)> KELIniFileSaveHook;

void TKELIniFile::Save() {
  std::string out;
  for (const auto& l : lines_) {
    out += l.text;
    out += "\r\n";
  }
  std::error_code ec;
  if (fileName_.has_parent_path()) fs::create_directories(fileName_.parent_path(), ec);
  const fs::path tmp = fileName_.string() + ".tmp~";
  bool ok = false;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly_ ? 0600 : 0644);
  if (fd >= 0 && ownerOnly_) ::fchmod(fd, 0600);  // a left-over temporary file keeps no wider mode
  if (fd >= 0) {
    size_t done = 0;
    ok = true;
    while (done < out.size()) {
      const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (ok && KELIniFileSaveHook) KELIniFileSaveHook("written");
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && KELIniFileSaveHook) KELIniFileSaveHook("synced");
    if (ok && ::rename(tmp.c_str(), fileName_.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
  }
  lastSaveFailed_ = !ok;
  if (!ok) {
    WriteLogLine("Unable to write to " + fileName_.string() + ": " + std::strerror(errno), true,
                 "Settings");
    loaded_ = false;  // read the file again next time: memory holds what was not written
    return;
  }
  loadedTime_ = fs::last_write_time(fileName_, ec);
  loadedSize_ = fs::file_size(fileName_, ec);
}

void TKELIniFile::Changed() {
  if (batchDepth_ > 0)
    pendingSave_ = true;
  else
    Save();
}

TKELIniFile::TUpdateBatch::TUpdateBatch(TKELIniFile& ini) : ini_(ini) {
  ini_.lock_.lock();
  ++ini_.batchDepth_;
}

TKELIniFile::TUpdateBatch::~TUpdateBatch() {
  if (--ini_.batchDepth_ == 0 && ini_.pendingSave_) {
    ini_.pendingSave_ = false;
    ini_.Save();
  }
  ini_.lock_.unlock();
}

std::string TKELIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) const {
  std::string v;
  return LookUp(section, ident, v) ? v : def;
}

void TKELIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  const std::string key = Trim(ident);
  TLine line;
  line.isKey = true;
  line.key = key;
  line.text = key + "=" + value;
  int h = FindSection(section);
  if (h < 0) {
    TLine header;
    header.isHeader = true;
    header.section = Trim(section);
    header.text = "[" + header.section + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
  } else {
    const int k = FindKey(h, ident);
    if (k >= 0) {
      // Keep the spelling of the key already in the file.
      line.key = lines_[static_cast<size_t>(k)].key;
      line.text = line.key + "=" + value;
      if (lines_[static_cast<size_t>(k)].text == line.text) return;
      lines_[static_cast<size_t>(k)] = std::move(line);
    } else {
      int end = SectionEnd(h);
      while (end > h + 1 && Trim(lines_[static_cast<size_t>(end - 1)].text).empty()) --end;
      lines_.insert(lines_.begin() + end, std::move(line));
    }
  }
  Changed();
}

int32_t TKELIniFile::ReadInteger(const std::string& section, const std::string& ident,
                                 int32_t def) const {
  std::string v;
  int32_t result;
  if (!LookUp(section, ident, v) || !ParseInt32(v, result)) return def;
  return result;
}

void TKELIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

bool TKELIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TKELIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

TDateTime TKELIniFile::ReadDate(const std::string& section, const std::string& ident,
                                TDateTime def) const {
  std::string v;
  TDateTime r;
  return LookUp(section, ident, v) && TextToDate(v, r) ? r : def;
}

TDateTime TKELIniFile::ReadDateTime(const std::string& section, const std::string& ident,
                                    TDateTime def) const {
  std::string v;
  TDateTime r;
  return LookUp(section, ident, v) && TextToDateTime(v, r) ? r : def;
}

double TKELIniFile::ReadFloat(const std::string& section, const std::string& ident,
                              double def) const {
  std::string v;
  double r;
  return LookUp(section, ident, v) && TextToFloatDot(v, r) ? r : def;
}

TDateTime TKELIniFile::ReadTime(const std::string& section, const std::string& ident,
                                TDateTime def) const {
  std::string v;
  TDateTime r;
  return LookUp(section, ident, v) && TextToTime(v, r) ? r : def;
}

void TKELIniFile::WriteDate(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, DateToText(value));
}

void TKELIniFile::WriteDateTime(const std::string& section, const std::string& ident,
                                TDateTime value) {
  WriteString(section, ident, DateTimeToText(value));
}

void TKELIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatToTextGeneral(value, 15));
}

void TKELIniFile::WriteTime(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, TimeToText(value));
}

bool TKELIniFile::SectionExists(const std::string& section) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  return FindSection(section) >= 0;
}

bool TKELIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  std::string v;
  return LookUp(section, ident, v);
}

std::vector<std::string> TKELIniFile::ReadSections() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.isHeader &&
        std::none_of(out.begin(), out.end(), [&](const std::string& s) { return SameTextLocked(s, l.section); }))
      out.push_back(l.section);
  return out;
}

std::vector<std::string> TKELIniFile::ReadSection(const std::string& section) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  std::vector<std::string> out;
  const int h = FindSection(section);
  if (h < 0) return out;
  const int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i) {
    const auto& l = lines_[static_cast<size_t>(i)];
    if (l.isKey &&
        std::none_of(out.begin(), out.end(), [&](const std::string& s) { return SameTextLocked(s, l.key); }))
      out.push_back(l.key);
  }
  return out;
}

void TKELIniFile::EraseSection(const std::string& section) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  bool any = false;
  for (int h = FindSection(section); h >= 0; h = FindSection(section)) {
    lines_.erase(lines_.begin() + h, lines_.begin() + SectionEnd(h));
    any = true;
  }
  if (any) Changed();
}

void TKELIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  const int h = FindSection(section);
  if (h < 0) return;
  const int k = FindKey(h, ident);
  if (k < 0) return;
  lines_.erase(lines_.begin() + k);
  Changed();
}
