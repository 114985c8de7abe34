/*
 * Keeps an INI file in memory as the lines it stands in, and turns numbers, dates and times to and
 * from text forms that do not depend on the locale. A read or write by key takes lock_, lets
 * LoadIfChanged parse the file again if its time or size differ from the last read, then goes
 * through FindSection and FindKey. A write alters the lines in memory and ends in Changed, which
 * saves the whole file at once or, inside an update batch, when the outermost batch ends. Lines
 * and indexes are string views into texts held by the object, so the order in which texts are
 * replaced, cleared and re-pointed matters.
 */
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

#include "foundation/Globale_FileRoutines.h"
#include "foundation/Program_Log.h"
#include "foundation/TextEncoding.h"

namespace fs = std::filesystem;

namespace {

// Whether file is a regular file, with its change time in ns and its size (0 when not).
bool StatRegularFile(const fs::path& file, int64_t& timeNs, int64_t& size) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts. On false both outputs stay as
  // the caller set them, so the callers start them at 0.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  timeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  size = int64_t(st.st_size);
  return true;
}

std::string Trim(const std::string& s) { return std::string(TrimBlanks(s)); }

// Takes off one pair of equal quotes; a mixed pair stays. The size test keeps a lone quote
// character from counting as both ends.
std::string_view StripQuotes(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// Accepts an optional sign, then decimal digits or hex digits after $ or 0x, up to the end of the
// text: "0x1F" gives 31, "-$10" gives -16, "12a" and "" fail. out is written on success alone.
bool ParseInt32(std::string_view text, int32_t& out) {
  const std::string_view t = TrimBlanks(text);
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
  // 64 bits leave room for 2147483648, the size of INT32_MIN before its sign is applied, and for
  // hex patterns up to FFFFFFFF. Anything larger fails in from_chars or at the range test.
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
  // Years run from March here, so a leap day is the last day of its year, and January and February
  // belong to the year before.
  y -= m <= 2;
  // An era is 400 years of 146097 days. The -399 makes the division round down for negative years,
  // which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year: (153 * month + 2) / 5 gives 0, 31, 61, 92 for March to June.
  // Adding -3 to the unsigned month wraps round to the right small number.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2000-03-01, era is 5 and doe
  // 0, so the result is 730485 - 719468 = 11017.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, over the same March-based years. Day 0 gives era 4, doe 135080,
// yoe 369, doy 306 and mp 10, which is 1 January, and the last step raises 1969 to 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days passed so far are taken out before dividing by 365; otherwise the last days of
  // later years in the era would count to the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

constexpr int64_t kDelphiEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01

// Reads exactly count digits at pos; a sign or blank fails. The length is checked first, so no
// index passes the end of s.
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

// The month is tested before it indexes kDays. 2000-02-29 passes, 1900-02-29 does not.
bool DaysInMonthOk(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  int dm = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dm = 29;
  return d <= dm;
}

}  // namespace

// The C library rounds the value to the wanted number of digits in exponent form, and the digits
// are then laid out by hand. Zero leaves early, so -0.0 gives "0" without a sign.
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
  // The character after the first digit is skipped by position, so a locale's decimal comma does
  // as well as a point. With precision 1 there is none: epos is 1 and the first digit stands
  // alone.
  std::string digits = s.substr(0, 1) + (epos > 2 ? s.substr(2, epos - 2) : "");
  const int exp10 = std::atoi(s.c_str() + epos + 1);  // value = d.ddd * 10^exp10
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  const int pointPos = exp10 + 1;  // digits left of the decimal point
  // Exponent form is for numbers with more places before the point than precision, or more than
  // three zeros right after it: 0.0001 has pointPos -3 and is written out, pointPos -4 gives
  // "1E-5".
  if (pointPos > precision || pointPos < -3) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exp10);
  } else if (pointPos <= 0) {
    // 0.05 has the digit "5" and pointPos -1, so one zero goes between the point and the digit.
    out = "0." + std::string(static_cast<size_t>(-pointPos), '0') + digits;
  } else if (static_cast<size_t>(pointPos) >= digits.size()) {
    // Puts back zeros that were stripped as trailing digits: 1500 has digits "15" and pointPos 4,
    // so two zeros follow.
    out = digits + std::string(static_cast<size_t>(pointPos) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(pointPos)) + "." +
          digits.substr(static_cast<size_t>(pointPos));
  }
  return neg ? "-" + out : out;
}

bool TextToFloatDot(std::string_view text, double& value) {
  std::string_view t = TrimBlanks(text);
  // from_chars takes no leading plus sign, so it is removed here.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  // Only digits, sign, point and exponent: no "inf", "nan" or hex forms.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // The whole text must be used up, so "1.5 m" fails, and so does a number too large for a double,
  // such as "1e999". value is then left alone.
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::string DateToText(TDateTime value) {
  // Day 25569 of a TDateTime becomes day 0 of the civil count, 1970-01-01. The time of day is
  // dropped by floor.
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
  // The last half second of a day rounds up to 86400, which would print as 24:00:00; it is held at
  // 23:59:59 because the date is written separately and does not move on.
  if (secs >= 86400) secs = 86399;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60));
  return buf;
}

std::string DateTimeToText(TDateTime value) {
  const double frac = value - std::floor(value);
  // Midnight is judged after rounding to whole seconds, the same way as in TimeToText, so 0.4
  // seconds past midnight is written as the date alone.
  if (std::llround(frac * 86400.0) == 0) return DateToText(value);
  return DateToText(value) + " " + TimeToText(value);
}

bool TextToDate(const std::string& text, TDateTime& value) {
  const std::string t = Trim(text);
  int y, m, d;
  // The length test comes first because t[4] and t[7] are read right after it. Months and days
  // need their leading zeros.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !ParseFixedDigits(t, 0, 4, y) ||
      !ParseFixedDigits(t, 5, 2, m) || !ParseFixedDigits(t, 8, 2, d) || !DaysInMonthOk(y, m, d))
    return false;
  value = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                              kDelphiEpochDays);
  return true;
}

bool TextToTime(const std::string& text, TDateTime& value) {
  const std::string t = Trim(text);
  // s starts at 0 because the seconds may be left out: "18:00" gives 64800 / 86400 = 0.75.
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
    // A text longer than a date must have its blank at index 10, with a valid time behind it; a
    // bad time fails the whole text.
    if (t[10] != ' ' || !TextToDate(t.substr(0, 10), date) || !TextToTime(t.substr(11), time))
      return false;
  }
  value = date < 0 ? date - time : date + time;
  return true;
}

// ---------------------------------------------------------------------------------------

TKELIniFile::TKELIniFile(fs::path fileName) : fileName_(std::move(fileName)) {}
TKELIniFile::~TKELIniFile() = default;

// Names that TNoCaseEqual takes for equal must hash alike, or the indexes miss them. Letters a to
// z are folded to capitals; other bytes count as they are.
size_t TKELIniFile::TNoCaseHash::operator()(std::string_view s) const {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)) * 1099511628211ull;
  return static_cast<size_t>(h);
}

bool TKELIniFile::TNoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return SameTextLocked(a, b);
}

// Call with lock_ held. A reload drops all lines, so views and section pointers taken before it
// are no longer valid. Inside a batch it returns at once, which keeps them valid there.
void TKELIniFile::LoadIfChanged() const {
  if (frozenDepth_ > 0) return;
  int64_t timeNs = 0, size = 0;
  const bool exists = StatRegularFile(fileName_, timeNs, size);
  if (loaded_ && exists == loadedExists_ && timeNs == loadedTimeNs_ && size == loadedSize_) return;
  // The stamp was taken before the content is read, so a file that changes during the read shows a
  // different time or size at the next check and is read again.
  loaded_ = true;
  loadedExists_ = exists;
  loadedTimeNs_ = timeNs;
  loadedSize_ = size;
  std::string content;
  if (exists) {
    std::ifstream in(fileName_, std::ios::binary);
    content.resize(size_t(size));
    in.read(content.data(), std::streamsize(content.size()));
    content.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    // A file that grew while it was read: the rest too.
    char more[4096];
    while (in.read(more, sizeof more) || in.gcount() > 0) content.append(more, size_t(in.gcount()));
  }
  // Text that is not valid UTF-8 is taken as Windows-1252 and converted, so memory holds UTF-8 and
  // the next save writes UTF-8.
  if (!IsValidUtf8(content)) content = Windows1252ToUtf8(content);
  Parse(std::move(content));
}

// A deque does not move its strings when it grows. In a vector, short strings stored inside the
// string object would move and leave the views to them dangling.
std::string_view TKELIniFile::OwnText(std::string text) const { return ownTexts_.emplace_back(std::move(text)); }

TKELIniFile::TSection& TKELIniFile::AppendSection(std::string_view name, std::string_view header) const {
  TSection& added = sections_.emplace_back();
  added.hasHeader = true;
  added.header = header;
  // The index key is a view of this name, so the name must be set before the entry is made. List
  // nodes stay in place, which keeps both the view and the iterator good as sections are added.
  added.name = std::string(name);
  // try_emplace leaves an existing entry alone, so the first section of a name stays the one that
  // reads find; a later one just marks it as repeated.
  auto [entry, fresh] = index_.try_emplace(added.name, TSectionEntry{std::prev(sections_.end())});
  if (!fresh) entry->second.repeated = true;
  return added;
}

void TKELIniFile::Parse(std::string content) const {
  // lastFound_ and the index refer to the sections, and the lines to the texts, so all of them are
  // emptied before text_ is replaced.
  lastFound_ = nullptr;
  index_.clear();
  sections_.clear();
  ownTexts_.clear();
  text_ = std::move(content);
  // The count of '[' is at least the number of headers, so the index does not have to rehash while
  // it fills.
  index_.reserve(size_t(std::count(text_.begin(), text_.end(), '[')));
  TSection* current = &sections_.emplace_back();  // the lines before the first header
  std::string_view text(text_);
  // The byte order mark is skipped, or the first line would not be recognised as a header or would
  // carry it in its key. A save leaves it out.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view raw = text.substr(pos, nl - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    pos = nl + 1;
    const std::string_view t = TrimBlanks(raw);
    if (!t.empty() && t[0] == '[') {
      const size_t close = t.find(']');
      // "[ Main ] x" is named "Main"; without a closing bracket the rest of the line is the name.
      // The raw line is kept as the header, so a save writes it unchanged.
      current = &AppendSection(TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)),
                               raw);
      // Room for the lines up to the next header at once.
      const size_t from = std::min(pos, text.size());  // past the end after a last line without its end
      // Just an estimate: an indented header is not found here, and the vector still grows if more
      // lines come.
      const size_t next = std::min(text.find("\n[", from), text.size());
      current->lines.reserve(size_t(std::count(text.begin() + int64_t(from), text.begin() + int64_t(next), '\n')) + 1);
      continue;
    }
    TLine& line = current->lines.emplace_back();
    line.text = raw;
    // Comments, blank lines and lines without '=' stay as plain lines, so a save keeps them in
    // their place.
    if (!t.empty() && t[0] != ';') {
      const size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        const std::string_view key = TrimBlanks(t.substr(0, eq));
        line.isKey = true;
        // The name is stored as an offset into the line, so it still fits when a save moves the
        // line to another text. "  Width = 5" gives keyBegin 2 and keyLength 5.
        line.keyBegin = uint32_t(key.data() - raw.data());
        line.keyLength = uint32_t(key.size());
      }
    }
  }
}

TKELIniFile::TSection* TKELIniFile::FindSection(std::string_view section) const {
  section = TrimBlanks(section);
  // A reader asks for the keys of one section in a row.
  if (lastFound_ && SameTextLocked(lastFound_->name, section)) return lastFound_;
  const auto found = index_.find(section);
  // A miss stores nullptr, so a section added afterwards is looked up in the index. Code that
  // removes sections must clear this pointer.
  lastFound_ = found == index_.end() ? nullptr : &*found->second.first;
  return lastFound_;
}

int64_t TKELIniFile::FindKey(const TSection& section, std::string_view ident) {
  const std::string_view k = TrimBlanks(ident);
  const std::vector<TLine>& lines = section.lines;
  // A short section is looked through; a long one is indexed once.
  constexpr size_t kIndexedLines = 32;
  if (lines.size() <= kIndexedLines) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].isKey && lines[i].keyLength == k.size() && SameTextLocked(lines[i].Key(), k)) return int64_t(i);
    return -1;
  }
  // Built on the first search, with the first line of each name. It holds line numbers and views
  // of the names, so it must be dropped when lines move up or their texts are replaced.
  if (!section.keys) {
    section.keys = std::make_unique<TNameIndex>();
    section.keys->reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].isKey) section.keys->try_emplace(lines[i].Key(), uint32_t(i));
  }
  const auto found = section.keys->find(k);
  return found == section.keys->end() ? -1 : int64_t(found->second);
}

bool TKELIniFile::LookUpLocked(std::string_view section, std::string_view ident, std::string_view& value) const {
  LoadIfChanged();
  const TSection* s = FindSection(section);
  if (!s) return false;
  const int64_t k = FindKey(*s, ident);
  if (k < 0) return false;
  const std::string_view text = s->lines[size_t(k)].text;
  // The value starts behind the first '=', so "a=b=c" gives "b=c". Blanks go before the quotes do,
  // so blanks inside the quotes are kept.
  value = StripQuotes(TrimBlanks(text.substr(text.find('=') + 1)));
  return true;
}

template <typename T, typename TParser>
T TKELIniFile::ReadParsed(std::string_view section, std::string_view ident, T def, TParser parse) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::string_view v;
  // Not initialised: it is returned only after parse says true, so a parser must set it before it
  // does. The parse runs under the lock because v points into the line.
  T result;
  return LookUpLocked(section, ident, v) && parse(v, result) ? result : def;
}

std::function<void(const char* point)> KELIniFileSaveHook;

void TKELIniFile::Save() {
  size_t bytes = 0;
  for (const TSection& s : sections_) {
    if (s.hasHeader) bytes += s.header.size() + 2;
    for (const TLine& l : s.lines) bytes += l.text.size() + 2;
  }
  std::string out;
  out.reserve(bytes);
  for (const TSection& s : sections_) {
    if (s.hasHeader) out.append(s.header).append("\r\n");
    for (const TLine& l : s.lines) out.append(l.text).append("\r\n");
  }
  std::error_code ec;
  if (fileName_.has_parent_path()) fs::create_directories(fileName_.parent_path(), ec);
  // The temporary file stands in the same directory, since rename can replace a file in one step
  // only within a file system.
  const fs::path tmp = fileName_.string() + ".tmp~";
  const TSideFileInUse writing(tmp);
  RemoveStraySideFiles(fileName_.parent_path(), "", ".tmp~");
  bool ok = false;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly_ ? 0600 : 0644);
  if (fd >= 0 && ownerOnly_) ::fchmod(fd, 0600);  // a left-over temporary file keeps no wider mode
  if (fd >= 0) {
    // write may take part of the buffer, so the loop goes on from done until everything is out.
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
    // The content must be on disk before the rename; in the other order a crash could leave the
    // new name on a file whose data never arrived.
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
  // The lines now stand in the saved text.
  text_ = std::move(out);
  ownTexts_.clear();
  size_t at = 0;
  const auto moveTo = [&](std::string_view& view) {
    view = std::string_view(text_).substr(at, view.size());
    at += view.size() + 2;
  };
  for (TSection& s : sections_) {
    if (s.hasHeader) moveTo(s.header);
    for (TLine& l : s.lines) moveTo(l.text);
    // The index holds views of the old text. It is made again at the next search of a long
    // section.
    s.keys.reset();
  }
  // Takes the stamp of the file just written, so the next check does not parse the object's own
  // save again.
  int64_t timeNs = 0, size = 0;
  if (StatRegularFile(fileName_, timeNs, size)) {
    loadedExists_ = true;
    loadedTimeNs_ = timeNs;
    loadedSize_ = size;
  }
}

// Call after the lines in memory are complete, since the save may run right here.
void TKELIniFile::Changed() {
  if (batchDepth_ > 0)
    pendingSave_ = true;
  else
    Save();
}

// The check for changes must come before frozenDepth_ is raised, as it does nothing afterwards.
// The lock is held for the whole scope: other threads wait, while calls from this thread enter
// again because the mutex is recursive.
TKELIniFile::TUpdateBatch::TUpdateBatch(TKELIniFile& ini) : ini_(ini) {
  ini_.lock_.lock();
  ini_.LoadIfChanged();
  ++ini_.batchDepth_;
  ++ini_.frozenDepth_;
}

TKELIniFile::TUpdateBatch::~TUpdateBatch() {
  --ini_.frozenDepth_;
  // Nested batches count down, and the outermost one saves, if anything was changed. The lock is
  // released after the save.
  if (--ini_.batchDepth_ == 0 && ini_.pendingSave_) {
    ini_.pendingSave_ = false;
    ini_.Save();
  }
  ini_.lock_.unlock();
}

TKELIniFile::TReadBatch::TReadBatch(const TKELIniFile& ini) : ini_(ini) {
  ini_.lock_.lock();
  ini_.LoadIfChanged();
  ++ini_.frozenDepth_;
}

TKELIniFile::TReadBatch::~TReadBatch() {
  --ini_.frozenDepth_;
  ini_.lock_.unlock();
}

std::string TKELIniFile::ReadString(std::string_view section, std::string_view ident, const std::string& def) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::string_view v;
  // The value is copied while the lock is held; the view would not outlive the next change.
  return LookUpLocked(section, ident, v) ? std::string(v) : def;
}

void TKELIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  const std::string_view key = TrimBlanks(ident);
  TSection* s = FindSection(section);
  if (!s) {
    const std::string_view name = TrimBlanks(section);
    // The header view must point to a text that lasts, so the new line is first stored in
    // ownTexts_.
    s = &AppendSection(name, OwnText("[" + std::string(name) + "]"));
  } else if (const int64_t k = FindKey(*s, key); k >= 0) {
    // Keep the spelling of the key already in the file.
    TLine& line = s->lines[size_t(k)];
    std::string text = std::string(line.Key()) + "=" + value;
    // An unchanged line costs no save. The comparison covers the whole line, so "a = 1" is
    // rewritten as "a=1".
    if (line.text == text) return;
    line.text = OwnText(std::move(text));
    // The new text begins with the key, whose length is the same. A key index still views the
    // earlier text, which is kept until the next save.
    line.keyBegin = 0;
    Changed();
    return;
  }
  // The new key goes before the blank lines at the end of the section, so the gap to the next
  // header stays.
  size_t end = s->lines.size();
  while (end > 0 && TrimBlanks(s->lines[end - 1].text).empty()) --end;
  TLine line;
  line.text = OwnText(std::string(key) + "=" + value);
  line.isKey = true;
  line.keyLength = uint32_t(key.size());
  s->lines.insert(s->lines.begin() + int64_t(end), line);
  // Only blank lines stood behind it: the other keys keep their places.
  if (s->keys) s->keys->try_emplace(line.Key(), uint32_t(end));
  Changed();
}

int32_t TKELIniFile::ReadInteger(std::string_view section, std::string_view ident, int32_t def) const {
  return ReadParsed(section, ident, def, ParseInt32);
}

void TKELIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

bool TKELIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  // Any number other than 0 is true, also "-1" or "$10". A text that is not a number, such as
  // "true", gives def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TKELIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

TDateTime TKELIniFile::ReadDate(std::string_view section, std::string_view ident, TDateTime def) const {
  return ReadParsed(section, ident, def, [](std::string_view v, TDateTime& r) { return TextToDate(std::string(v), r); });
}

TDateTime TKELIniFile::ReadDateTime(std::string_view section, std::string_view ident, TDateTime def) const {
  return ReadParsed(section, ident, def,
                    [](std::string_view v, TDateTime& r) { return TextToDateTime(std::string(v), r); });
}

double TKELIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const {
  return ReadParsed(section, ident, def, [](std::string_view v, double& r) { return TextToFloatDot(v, r); });
}

TDateTime TKELIniFile::ReadTime(std::string_view section, std::string_view ident, TDateTime def) const {
  return ReadParsed(section, ident, def, [](std::string_view v, TDateTime& r) { return TextToTime(std::string(v), r); });
}

void TKELIniFile::WriteDate(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, DateToText(value));
}

void TKELIniFile::WriteDateTime(const std::string& section, const std::string& ident,
                                TDateTime value) {
  WriteString(section, ident, DateTimeToText(value));
}

void TKELIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  // 15 digits hide the binary rounding of a double: 0.1 + 0.2 is written as "0.3".
  WriteString(section, ident, FloatToTextGeneral(value, 15));
}

void TKELIniFile::WriteTime(const std::string& section, const std::string& ident, TDateTime value) {
  WriteString(section, ident, TimeToText(value));
}

bool TKELIniFile::SectionExists(const std::string& section) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  return FindSection(section) != nullptr;
}

bool TKELIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::string_view v;
  // A key with nothing behind its '=' exists too.
  return LookUpLocked(section, ident, v);
}

std::vector<std::string> TKELIniFile::ReadSections() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  std::vector<std::string> out;
  out.reserve(index_.size());
  // Walks the list, not the index, to keep the file's order. A repeated name is listed once, at
  // the section that reads find.
  for (auto it = sections_.begin(); it != sections_.end(); ++it)
    if (it->hasHeader && index_.find(it->name)->second.first == it) out.push_back(it->name);
  return out;
}

std::vector<std::string> TKELIniFile::ReadSection(const std::string& section) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  std::vector<std::string> out;
  const TSection* s = FindSection(section);
  if (!s) return out;
  for (size_t i = 0; i < s->lines.size(); ++i) {
    const TLine& l = s->lines[i];
    // FindKey returns the first line of a name, so a repeated key is listed once.
    if (l.isKey && FindKey(*s, l.Key()) == int64_t(i)) out.emplace_back(l.Key());
  }
  return out;
}

void TKELIniFile::EraseSection(const std::string& section) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  const auto found = index_.find(TrimBlanks(section));
  if (found == index_.end()) return;
  const TSectionEntry entry = found->second;
  // The entry and the name are copied because both originals go away below. The index entry must
  // be erased while the section still holds the name its key views.
  const std::string name = found->second.first->name;
  index_.erase(found);
  lastFound_ = nullptr;
  if (!entry.repeated) {
    sections_.erase(entry.first);
  } else {
    // Later sections of the same name go as well; the index no longer has an entry for them, and
    // they would come back at the next parse.
    for (auto it = entry.first; it != sections_.end();)
      it = it->hasHeader && SameTextLocked(it->name, name) ? sections_.erase(it) : std::next(it);
  }
  Changed();
}

void TKELIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LoadIfChanged();
  TSection* s = FindSection(section);
  // A missing section or key returns before Changed, so it causes no save. The section itself
  // stays when its last key goes.
  if (!s) return;
  const int64_t k = FindKey(*s, ident);
  if (k < 0) return;
  s->lines.erase(s->lines.begin() + k);
  s->keys.reset();  // the lines behind moved up; a later key of that name now reads
  Changed();
}
