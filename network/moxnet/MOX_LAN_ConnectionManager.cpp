/*
 * Keeps a list of known computers with an address for each, translates between names and
 * addresses, and builds or applies the status and head-configuration texts. Remembered hosts and
 * the local name feed RefreshNetworkNeighborhood, which fills names_ and addresses_ in step; the
 * look-ups read these two and build them on first use. StripDecoration and UpperCase bring names
 * to one form, on which the sorted searches and duplicate tests depend. BuildHeadConfigMessage
 * writes the layout that ApplyHeadConfigMessage parses, and the latter selects a preset only after
 * the whole text has parsed.
 */
#include "network/moxnet/MOX_LAN_ConnectionManager.h"

#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "foundation/Globale_Routines.h"
#include "network/moxnet/MOX_LAN_ServerClients.h"
#include "foundation/Program_Log.h"
#include "network/MOX_LAN_Helpers.h"
#include "network/moxnet/MOX_LAN_Protocol.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

namespace {
// Tells an address from a name by the first character alone, so a host name beginning with a digit
// is handled as an address. The cast is needed because isdigit is undefined for negative char
// values.
bool StartsWithDigit(const std::string& s) { return !s.empty() && std::isdigit(static_cast<unsigned char>(s[0])); }

// The list must already be sorted, as lower_bound searches by halving. A value already present is
// left out, so the list stays free of duplicates.
void InsertSorted(std::vector<std::string>& list, const std::string& value) {
  auto it = std::lower_bound(list.begin(), list.end(), value);
  if (it == list.end() || *it != value) list.insert(it, value);
}
}  // namespace

TMOX_LANConnectionManager& GetLANConnectionManager() {
  static TMOX_LANConnectionManager manager;
  return manager;
}

void TMOX_LANConnectionManager::LogLANManager(const std::string& text) {
  WriteLogLine(text, true, "MOX NET-manager");
}

bool TMOX_LANConnectionManager::ResolveAddress(const std::string& name, std::string& address) {
  if (name.empty()) return false;
  LogLANManager("getting IP address for [" + name + "]...");
  // A dotted IPv4 address is accepted without a look-up.
  const QHostAddress literal(QString::fromStdString(name));
  if (literal.protocol() == QAbstractSocket::IPv4Protocol) {
    address = literal.toString().toStdString();
    return true;
  }
  // fromName blocks the calling thread until the look-up ends. The address is written only when an
  // IPv4 entry is found.
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(name));
  for (const QHostAddress& a : info.addresses()) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
      address = a.toString().toStdString();
      return true;
    }
  }
  return true;
}

void TMOX_LANConnectionManager::RefreshNetworkNeighborhood(bool rescan, uint32_t nowMs) {
  (void)rescan;
  // Zero means the caller gave no time, so the spacing used by GetComputerNameForIP keeps counting
  // from the last timed refresh.
  if (nowMs != 0) lastRescan_ = nowMs;
  ++rescans_;
  names_.clear();
  addresses_.clear();
  LogLANManager("getting workstation-name...");
  localName_ = UpperCase(GetLocalComputerName());
  std::vector<std::string> names;
  if (!localName_.empty()) InsertSorted(names, StripDecoration(localName_));
  // Stripping before inserting lets a remembered host that equals the local name merge into one
  // entry.
  for (const auto& host : remembered_) InsertSorted(names, StripDecoration(host));
  LogLANManager("getting network-neighborhood IP addresses...");
  for (const auto& n : names) {
    // The name is its own address until the look-up finds one, so an unresolved host still fills
    // its slot and both lists keep equal indexes.
    std::string address = n;
    if (!StartsWithDigit(n)) ResolveAddress(n, address);
    names_.push_back(n);
    addresses_.push_back(address);
  }
  LogLANManager("getting network-neighborhood IP addresses OK");
  built_ = true;
}

// Builds the list once. Adding or forgetting a host changes only remembered_; the list shows it
// after the next refresh.
void TMOX_LANConnectionManager::EnsureList() {
  if (!built_) RefreshNetworkNeighborhood(false);
}

const std::vector<std::string>& TMOX_LANConnectionManager::GetComputerNameList() {
  EnsureList();
  return names_;
}

std::string TMOX_LANConnectionManager::GetIPForComputerName(const std::string& name) {
  if (name.empty() || StartsWithDigit(name)) return name;
  EnsureList();
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameTextLocked(names_[i], name)) return addresses_[i];
  return name;
}

std::string TMOX_LANConnectionManager::GetComputerNameForIP(const std::string& ip, bool rescan, uint32_t nowMs) {
  std::string name = UpperCase(ip);
  if (StartsWithDigit(ip)) {
    EnsureList();
    // Entries whose name is itself an address are passed over, since they would give no computer
    // name. The capture is by reference, so the second call sees the rebuilt lists.
    auto find = [&]() -> bool {
      for (size_t i = 0; i < addresses_.size(); ++i)
        if (SameTextLocked(addresses_[i], ip) && !StartsWithDigit(names_[i])) {
          name = names_[i];
          return true;
        }
      return false;
    };
    // Unsigned subtraction survives a wrap of the millisecond counter: with lastRescan_ 4294967000
    // and nowMs 59704 the difference is 60000, and the rescan may run.
    if (!find() && rescan && uint32_t(nowMs - lastRescan_) >= RescanSpacingMS) {
      // Zero is passed on as 1, because the refresh would otherwise not record the time and the
      // next call could rescan at once.
      RefreshNetworkNeighborhood(true, nowMs == 0 ? 1 : nowMs);
      find();
    }
  }
  return StripDecoration(name);
}

// Takes the text between the last pair of parentheses, in upper case: "Studio (pc7)" gives "PC7".
// A name without such a pair comes back whole, and "PC7 ()" gives an empty string.
std::string TMOX_LANConnectionManager::StripDecoration(const std::string& name) {
  std::string upper = UpperCase(name);
  const size_t open = upper.rfind('(');
  const size_t close = upper.rfind(')');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return upper.substr(open + 1, close - open - 1);
  return upper;
}

// Returns true only when the host is new. Upper case is applied before the search, so "pc7" and
// "PC7" count as one host.
bool TMOX_LANConnectionManager::AddRememberedHost(const std::string& name) {
  if (name.empty() || StartsWithDigit(name)) return false;
  const std::string upper = UpperCase(name);
  if (std::binary_search(remembered_.begin(), remembered_.end(), upper)) return false;
  InsertSorted(remembered_, upper);
  return true;
}

bool TMOX_LANConnectionManager::ForgetRememberedHost(const std::string& name) {
  const std::string upper = UpperCase(name);
  auto it = std::lower_bound(remembered_.begin(), remembered_.end(), upper);
  if (it == remembered_.end() || *it != upper) return false;
  remembered_.erase(it);
  return true;
}

std::string TMOX_LANConnectionManager::BuildClientStatusString(uint8_t state, int64_t position, double rate,
                                                               int32_t delayMs, bool stretchToExtents,
                                                               bool syncToPCClock, std::time_t now) {
  using namespace moxnet;
  // One millisecond of delay is 10000 position units: position 10000000 with a delay of 40 is sent
  // as 10400000. Widening before the multiplication matters, as a delay of 214749 ms would already
  // overflow 32 bits.
  return "CS" + std::to_string(int(state)) + ";" + std::to_string(position + int64_t(delayMs) * 10000) + ";" +
         RateText(rate) + ";" + StatusDateText(now) + ";" + BoolText(stretchToExtents) + ";" +
         BoolText(syncToPCClock) + ";";
}

std::string TMOX_LANConnectionManager::BuildFullscreenResolutionsMessage(int32_t currentIndex,
                                                                         const std::vector<std::string>& modeTexts,
                                                                         int32_t refreshRate) {
  // Index 1 with two modes gives "1;0: 1920x1080;1: 1280x720;". The refresh rate follows as a
  // message of its own, with its own terminator.
  std::string modes = std::to_string(currentIndex) + ";";
  for (const std::string& text : modeTexts) modes += text + ";";
  return moxnet::MakeMessage("^DeliverFullscreenResolutions=", modes) +
         moxnet::MakeMessage("^DeliverFullscreenRefreshrate=", std::to_string(refreshRate));
}

std::string TMOX_LANConnectionManager::BuildHeadConfigMessage(const std::string& presetName,
                                                              const std::string& mainText,
                                                              const std::vector<std::string>& headTexts,
                                                              const TMOXLANServerCustomClientsListItem& entry) {
  const int32_t n = std::min(entry.GetHeadCount(), int32_t(headTexts.size()));
  std::string text = "#Name:(" + entry.GetHeadAssignmentText(true) + ") of " + presetName +
                     "#NumHeads:" + std::to_string(n) + "#" + mainText;
  for (int32_t i = 0; i < n; ++i) {
    // The position in the text is the client's head number, the content is the preset's head:
    // assignments 2 and 0 send headTexts[2] first, then headTexts[0].
    const int32_t presetHead = entry.GetHeadAssignment(i);
    // A stale assignment (the preset lost heads) would give the client a wrong layout.
    if (presetHead < 0 || presetHead >= int32_t(headTexts.size())) return {};
    text += headTexts[size_t(presetHead)];
  }
  return text + "]";
}

bool TMOX_LANConnectionManager::ApplyHeadConfigMessage(const std::string& payload,
                                                       const THeadConfigTarget& target) {
  using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
  // The busy flag refuses a second configuration that arrives while a callback of the first is
  // still running.
  if (headConfigBusy_ || target.ProgramClosing || !target.Presets) return false;
  if (payload.size() < 2 || payload.find(']', 1) == std::string::npos) return false;
  headConfigBusy_ = true;
  // The destructor clears the flag on every way out, early returns and exceptions included.
  struct TBusy {
    bool& flag;
    ~TBusy() { flag = false; }
  } busy{headConfigBusy_};
  try {
    const size_t nameAt = payload.find("#Name:");
    const size_t countAt = payload.find("#NumHeads:");
    if (nameAt == std::string::npos || countAt == std::string::npos || countAt < nameAt) return false;
    // The offsets 6 and 10 are the lengths of "#Name:" and "#NumHeads:". From "#Name:(1) of
    // Wall#NumHeads:2#" the name is "(1) of Wall".
    const std::string name = payload.substr(nameAt + 6, countAt - nameAt - 6);
    const size_t countEnd = payload.find('#', countAt + 10);
    if (countEnd == std::string::npos) return false;
    int32_t count = 0;
    const char* first = payload.data() + countAt + 10;
    const char* last = payload.data() + countEnd;
    if (std::from_chars(first, last, count).ptr != last) return false;
    count = std::max(count, 0);
    // A preset holds at most this many heads; more would only allocate for the peer.
    if (count > kMaxPresetHeads) return false;
    std::string rest = payload.substr(countEnd + 1);

    // Parsing fills a local preset, so a failure halfway leaves the selected one as it was.
    TPreset received;
    received.ReceivedFromServer = true;
    if (!received.StringToPresetMainConfig(rest)) return false;
    // No heads means single output: multi-head is switched off, no preset is selected, and the
    // message still counts as applied.
    if (count == 0) {
      if (target.SetMultihead) target.SetMultihead(false);
      return true;
    }
    received.SetName("MOX-NET client head");
    received.Description = {name};
    received.SetHeadCount(count);
    std::map<std::string, std::string> fetched;  // each file once per message
    for (int32_t i = 0; i < count; ++i) {
      if (!received.StringToAdapterConfig(i, rest)) return false;
      VisitHeadFiles(*received.GetHead(i), [&](THeadFileKind kind, std::string& file) {
        // The map also keeps refusals, so a file shared by several heads is asked for once
        // whatever the answer.
        const std::string serverName = ChangeFileExtension(file, HeadFileExtension(kind));
        auto it = fetched.find(serverName);
        if (it == fetched.end())
          it = fetched.emplace(serverName, target.FetchFile ? target.FetchFile(serverName) : std::string()).first;
        // A refused name keeps the parser's bare name: it can only name a file in our own folders.
        if (!it->second.empty()) file = it->second;
      });
    }
    {
      // The lock ends with this block, before SelectPreset is called.
      TPreset& current = target.Presets->CurrentPreset();
      std::lock_guard g(current.Mutex());
      current.ReceivedFromServer = true;
    }
    // The pointer refers to a local that ends with this function, so it must not be kept beyond
    // the call.
    target.Presets->SelectPreset(&received);
    if (target.SetMultihead) target.SetMultihead(true);
    return true;
  } catch (const std::exception& e) {
    LogLANManager(std::string("Applying the head configuration failed: ") + e.what());
    return false;
  }
}
