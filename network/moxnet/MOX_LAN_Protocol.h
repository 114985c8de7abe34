#pragma once
// The MOX-NET wire: messages are "^" + name (its separator included) + payload + the
// four-byte terminator, or "^" + name alone. Receive texts are byte buffers; payload text
// is read as UTF-8 where valid, else as Windows-1252, and written as UTF-8.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace moxnet {

// The raw bytes B0 7C 7C B0; never the UTF-8 form of the degree sign.
inline const std::string kTerminator("\xB0\x7C\x7C\xB0", 4);

inline constexpr int32_t kProtocolVersion = 497;
// Carried in the identification and in the server's answer by builds whose command
// records differ from the 32-bit layout; NET editing runs only between two such peers.
inline constexpr const char* kBuildMarker = "CMDREC64";
inline constexpr uint16_t kDefaultPort = 47001;

// Whether ms have passed from master tick `since` to `now`. A pass dated at its start can
// meet ticks its own steps read later, so a `since` after `now` counts as no time at all,
// never as a wrapped-around long time.
inline bool HasElapsed(uint32_t now, uint32_t since, uint32_t ms) { return int32_t(now - since) >= int32_t(ms); }

struct TMessageName {
  const char* Name;
  bool HasPayload;
};

// Client to server, in the order the server offers a buffer to them.
extern const std::vector<TMessageName> kClientToServerMessages;

// The payload message "^name..." + payload + terminator, or "^name" alone.
std::string MakeMessage(std::string_view name, std::string_view payload);
std::string MakeMessage(std::string_view name);

bool TakeMessage(std::string_view name, std::string& buffer, bool hasPayload, std::string& payload);
void SkipToMessageStart(std::string& buffer);
// Field before the first separator, removed with it; without one the whole text (kept).
void SplitFirstField(std::string& text, char separator, std::string& field);
std::vector<std::string> SplitFields(const std::string& text, char separator = ';');

// One connection's receive text. The loop reads it from Start on and cuts the taken text
// off once per pass; a message waiting for its terminator is searched only in what came
// since the last look. A pass thus costs time in proportion to the bytes it reads, whatever
// they hold.
struct TReceiveBuffer {
  std::string Text;
  size_t Start = 0;               // the first byte not taken yet
  size_t NoTerminatorBefore = 0;  // no terminator begins after Start and before this

  size_t size() const { return Text.size() - Start; }
  bool empty() const { return size() == 0; }
  void clear();
  TReceiveBuffer& operator+=(std::string_view data);
  std::string_view View() const { return std::string_view(Text).substr(Start); }
  void Compact();  // drops the taken text
};

// The receive loop over one connection's buffer. Every message a name takes goes to
// onMessage (name, payload). A buffer that holds a known name, or the start of one, whose
// terminator has not come yet waits for the next read; unknown messages and text that no
// "^" starts are dropped. Returns the number of messages taken.
//
// onMessage may run a nested event loop that feeds the same buffer and runs this loop on
// it again: the taken message is off the buffer before its handler runs, and the loop reads
// the buffer's state afresh after each handler. Pure over the buffer apart from onMessage.
using TMessageHandler = std::function<void(const std::string& name, const std::string& payload)>;
int32_t RunReceiveLoop(TReceiveBuffer& buffer, const std::vector<TMessageName>& names,
                       const TMessageHandler& onMessage);
// One pass over a plain text (not for a handler that feeds the same text again).
int32_t RunReceiveLoop(std::string& buffer, const std::vector<TMessageName>& names,
                       const TMessageHandler& onMessage);

// "-1" / "0"; reading takes any integer (non-zero true) or True/False.
std::string BoolText(bool value);
bool ParseBool(const std::string& text, bool& value);
bool ParseInt64(const std::string& text, int64_t& value);
bool ParseInt32(const std::string& text, int32_t& value);
// Fixed point with 7 decimals, trailing zeros trimmed down to one decimal ("1.0", "0.9975").
std::string RateText(double rate);
// day.month.year hours:minutes:seconds in local time.
std::string StatusDateText(std::time_t when);

// 100 ns since 1601-01-01 UTC of a file's last write; 0 when it cannot be read.
uint64_t FileLastWriteTime(const std::filesystem::path& file);
// A FILETIME value (100 ns since 1601-01-01 UTC) as StatusDateText shows it.
std::string FileTimeText(uint64_t fileTime);
// Size and last write time as the file-information cache knows them (its entry made or
// refreshed); the disk without a cache. False when the file is not there.
bool ReadFileFacts(const std::string& path, int64_t& size, uint64_t& lastWrite);

// A text a peer sent, made safe to show and store: decoded, without control characters,
// at most 255 characters.
std::string CleanPeerText(std::string_view text);
// Network bytes as program text (UTF-8 kept, else Windows-1252).
std::string DecodePayload(std::string_view text);

}  // namespace moxnet
