/*
 * Cuts a received byte stream into messages and converts the values they carry to and from text. A
 * message is a name starting with "^", either bare or followed by a payload and kTerminator.
 * RunReceiveLoop moves Start through a TReceiveBuffer, hands complete messages to the handler and
 * leaves an unfinished one for the next call. NoTerminatorBefore remembers how far the terminator
 * search got, so a long payload arriving in pieces is not searched from the beginning each time.
 * The parsers write their result only on success.
 */
#include "network/moxnet/MOX_LAN_Protocol.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "foundation/Globale_Routines.h"
#include "foundation/TextEncoding.h"
#include "network/FileInformationCache.h"

namespace moxnet {

// The flag tells the receive loop whether to wait for a terminator. The first matching name wins,
// so order would matter if one name began another; here the closing "=" keeps "^RequestFile="
// apart from "^RequestFileInfos=".
const std::vector<TMessageName> kClientToServerMessages = {
    {"^SendClientName=", true},
    {"^DeliverAuthentification:", true},
    {"^SendClientStatusInfos=", true},
    {"^RequestProjectName", false},
    {"^DeliverFullscreenResolutions=", true},
    {"^DeliverFullscreenRefreshrate=", true},
    {"^RequestCompleteStatus", false},
    {"^RequestNETEditRestoreBaseLevelIndex", false},
    {"^RequestFile=", true},
    {"^RequestFileInfos=", true},
    {"^RequestFileFrom=", true},
    {"^ReceivedStringFileInPlaceOK", false},
    {"^SendFileBREAK", false},
    {"^SendScreenReady=", true},
};

// The payload must not contain kTerminator, since the receiver ends the message at the first one.
// An empty payload still gets a terminator.
std::string MakeMessage(std::string_view name, std::string_view payload) {
  std::string m;
  m.reserve(name.size() + payload.size() + kTerminator.size());
  m.append(name).append(payload).append(kTerminator);
  return m;
}

std::string MakeMessage(std::string_view name) { return std::string(name); }

// The name must stand at the very start of the buffer. With hasPayload set, a message without its
// terminator returns false and leaves buffer and payload untouched, so the call can be repeated
// when more has arrived.
bool TakeMessage(std::string_view name, std::string& buffer, bool hasPayload, std::string& payload) {
  if (buffer.size() < name.size() || buffer.compare(0, name.size(), name) != 0) return false;
  size_t end = std::string::npos;
  if (hasPayload) {
    end = buffer.find(kTerminator, 1);
    if (end == std::string::npos) return false;
  }
  if (hasPayload) {
    payload.assign(buffer, name.size(), end - name.size());
    buffer.erase(0, end + kTerminator.size());
    return true;
  }
  buffer.erase(0, name.size());
  const size_t next = buffer.find('^');
  if (next != std::string::npos && next > 0) {
    payload.assign(buffer, 0, next);
    buffer.erase(0, next);
  } else {
    payload = buffer;
  }
  return true;
}

void SkipToMessageStart(std::string& buffer) {
  const size_t start = buffer.find('^');
  if (start != std::string::npos && start > 0) buffer.erase(0, start);
}

// "a;b" gives the field "a" and leaves "b". Without a separator the field is the whole text and
// the text is not emptied, so a loop must not wait for it to run out.
void SplitFirstField(std::string& text, char separator, std::string& field) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) {
    field = text;
    return;
  }
  field.assign(text, 0, at);
  text.erase(0, at + 1);
}

// Empty fields in the middle are kept, but a closing separator adds none: "a;;b;" gives "a", ""
// and "b". Empty text gives no fields.
std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      if (start < text.size()) fields.push_back(text.substr(start));
      break;
    }
    fields.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return fields;
}

void TReceiveBuffer::clear() {
  Text.clear();
  Start = NoTerminatorBefore = 0;
}

TReceiveBuffer& TReceiveBuffer::operator+=(std::string_view data) {
  Text.append(data);
  return *this;
}

// Both positions are offsets into Text and must move with it: erasing 40 bytes turns a search mark
// of 97 into 57, and a mark inside the erased part into 0.
void TReceiveBuffer::Compact() {
  if (Start == 0) return;
  Text.erase(0, Start);
  NoTerminatorBefore = NoTerminatorBefore > Start ? NoTerminatorBefore - Start : 0;
  Start = 0;
}

namespace {
// Decides whether an unmatched start is unfinished or unknown. "^Req" may still become a name and
// a known name may lack its terminator, so both wait; text that fits no name does not.
bool WaitsForMore(std::string_view buffer, const std::vector<TMessageName>& names) {
  for (const auto& n : names) {
    const std::string_view name(n.Name);
    if (buffer.size() < name.size()) {
      if (name.compare(0, buffer.size(), buffer) == 0) return true;  // the start of a name
    } else if (n.HasPayload && buffer.compare(0, name.size(), name) == 0) {
      return true;  // a known message whose terminator has not come yet
    }
  }
  return false;
}

// The first terminator after the message that starts at `start`, npos when none came yet.
// What was searched in vain is not searched again.
size_t FindTerminator(TReceiveBuffer& b, size_t start) {
  // Searching begins after the "^" or at the remembered mark, whichever is later.
  const size_t from = std::max(start + 1, b.NoTerminatorBefore);
  const size_t at = b.Text.find(kTerminator, from);
  if (at != std::string::npos) {
    b.NoTerminatorBefore = at;
    return at;
  }
  // A terminator may yet begin in the last three bytes.
  const size_t tail = kTerminator.size() - 1;
  // With 100 bytes and a four-byte terminator the mark becomes 97, since one beginning at byte 97
  // could still be completed by the next data.
  b.NoTerminatorBefore = std::max(from, b.Text.size() > tail ? b.Text.size() - tail : size_t(0));
  return std::string::npos;
}
}  // namespace

// Returns the number of messages this call handed over; those taken by a nested call from a
// handler are not included. Consumed bytes are removed once at the end, not after each message.
int32_t RunReceiveLoop(TReceiveBuffer& b, const std::vector<TMessageName>& names, const TMessageHandler& onMessage) {
  // The second characters of the names: a start followed by any other is no message.
  std::array<bool, 256> second{};
  for (const auto& n : names)
    if (n.Name[0] != '\0' && n.Name[1] != '\0') second[static_cast<unsigned char>(n.Name[1])] = true;
  int32_t taken = 0;
  for (;;) {
    const size_t start = b.Text.find('^', b.Start);
    if (start == std::string::npos) {
      b.Start = b.Text.size();  // text without a message start never becomes one
      break;
    }
    b.Start = start;
    const std::string_view rest = b.View();
    // Rejects a stray "^" without comparing all names. A "^" that is the last byte is kept, as its
    // successor is not known yet.
    if (rest.size() >= 2 && !second[static_cast<unsigned char>(rest[1])]) {
      b.Start = start + 1;
      continue;
    }
    const TMessageName* took = nullptr;
    size_t next = 0;
    std::string payload;
    bool searched = false;
    size_t terminator = std::string::npos;
    for (const auto& n : names) {
      const std::string_view name(n.Name);
      if (rest.size() < name.size() || rest.compare(0, name.size(), name) != 0) continue;
      if (!n.HasPayload) {
        took = &n;
        next = start + name.size();  // text up to the next message is of no use
        break;
      }
      // The search result is the same for every name at this start, so it is made at most once.
      if (!searched) {
        terminator = FindTerminator(b, start);
        searched = true;
      }
      // Goes on to the other names, because a bare name could still match here.
      if (terminator == std::string::npos) continue;
      took = &n;
      payload.assign(b.Text, start + name.size(), terminator - start - name.size());
      next = terminator + kTerminator.size();
      break;
    }
    if (took) {
      // Off the buffer before the handler runs: it may feed this buffer and run the loop.
      b.Start = next;
      ++taken;
      // The handler may change the buffer, which leaves the view in rest invalid and moves
      // offsets. The loop therefore continues from b.Start and uses no earlier position.
      onMessage(took->Name, payload);
      continue;
    }
    // Start stays at the unfinished message, so Compact keeps it for the next call.
    if (WaitsForMore(rest, names)) break;
    b.Start = start + 1;  // unknown: dropped up to the next message start
  }
  b.Compact();
  return taken;
}

// The caller's string is empty while handlers run and is replaced by the unread rest afterwards,
// so handlers must not add to it.
int32_t RunReceiveLoop(std::string& buffer, const std::vector<TMessageName>& names, const TMessageHandler& onMessage) {
  TReceiveBuffer b;
  b.Text.swap(buffer);
  const int32_t taken = RunReceiveLoop(b, names, onMessage);
  buffer.swap(b.Text);
  return taken;
}

std::string BoolText(bool value) { return value ? "-1" : "0"; }

bool ParseInt64(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an older error would spoil the test.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The end test refuses trailing text such as "12x".
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  // strtoll would accept a leading plus sign or space; this format does not.
  if (text[0] == '+' || text[0] == ' ') return false;
  value = v;
  return true;
}

bool ParseInt32(const std::string& text, int32_t& value) {
  int64_t v = 0;
  if (!ParseInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

// Takes the words in either case or an integer, where anything but 0 is true, so the "-1" from
// BoolText reads back as true.
bool ParseBool(const std::string& text, bool& value) {
  if (SameTextLocked(text, "True")) {
    value = true;
    return true;
  }
  if (SameTextLocked(text, "False")) {
    value = false;
    return true;
  }
  int64_t v = 0;
  if (!ParseInt64(text, v)) return false;
  value = v != 0;
  return true;
}

std::string RateText(double rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7f", rate);
  std::string s(buf);
  // Trailing zeros go, but one digit after the point stays: 25 gives "25.0" and 29.97 gives
  // "29.97".
  const size_t dot = s.find('.');
  if (dot == std::string::npos) return s + ".0";
  while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
  return s;
}

std::string StatusDateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &local);
  return buf;
}

static constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Counts 100-nanosecond steps since 1601, so the start of 1970 is 116444736000000000. Zero stands
// for a file that cannot be read or a time before 1601.
uint64_t FileLastWriteTime(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  const int64_t seconds = int64_t(st.st_mtim.tv_sec) + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return uint64_t(seconds) * 10000000ULL + uint64_t(st.st_mtim.tv_nsec) / 100ULL;
}

// Reverses the conversion; the division drops fractions of a second.
std::string FileTimeText(uint64_t fileTime) {
  return StatusDateText(std::time_t(int64_t(fileTime / 10000000ULL) - kSecondsFrom1601To1970));
}

bool ReadFileFacts(const std::string& path, int64_t& size, uint64_t& lastWrite) {
  // When a cache exists its answer is final, and a miss there is not retried on the disk.
  if (IFileInformationCache* cache = FileInformationCache()) {
    TCachedFileFacts facts;
    if (!cache->FileInfos(path, true, facts)) return false;
    size = facts.Size;
    lastWrite = facts.LastWriteTime;
    return true;
  }
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = int64_t(st.st_size);
  lastWrite = FileLastWriteTime(path);
  return true;
}

std::string DecodePayload(std::string_view text) { return DecodeText8Bit(text); }

// Drops control characters and stops after 255 kept characters, not bytes, so the result may be up
// to 1020 bytes long.
std::string CleanPeerText(std::string_view text) {
  const std::string decoded = DecodeText8Bit(text);
  std::string out;
  out.reserve(decoded.size());
  size_t characters = 0;
  for (size_t i = 0; i < decoded.size() && characters < 255;) {
    const unsigned char c = static_cast<unsigned char>(decoded[i]);
    size_t length = 1;
    if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    // A sequence cut off at the end is dropped, which also keeps the look at the second byte below
    // within the text.
    if (i + length > decoded.size()) break;
    const bool control = length == 1 && (c < 0x20 || c == 0x7F);
    // C1 controls (U+0080..U+009F) as UTF-8: C2 80..C2 9F.
    const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(decoded[i + 1]) < 0xA0;
    if (!control && !c1) {
      out.append(decoded, i, length);
      ++characters;
    }
    i += length;
  }
  return out;
}

}  // namespace moxnet
