#pragma once
// The one helper object of MOX-NET host look-up: the computers this machine knows (defined
// clients and remembered hosts, with their IPv4 addresses) and the texts both sides build.
// Linux has no network neighbourhood: the list holds the hosts the server was told about.
// User-interface thread only.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TMOXLANServerCustomClientsListItem;

// What a client's program lends to apply a head configuration from its server.
struct THeadConfigTarget {
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;  // nullptr: no renderer
  bool ProgramClosing = false;
  // A file name from the server's preset (with its kind's extension) -> the local file it
  // is kept in, fetched when missing; "" when it may not be written here.
  std::function<std::string(const std::string& serverName)> FetchFile;
  // Multi-head output on or off (the selection itself asks the renderer to redraw).
  std::function<void(bool on)> SetMultihead;
};

class TMOX_LANConnectionManager {
 public:
  static constexpr uint32_t RescanSpacingMS = 60000;

  // Rebuilds the computer list from the remembered hosts and this machine's name.
  void RefreshNetworkNeighborhood(bool rescan, uint32_t nowMs = 0);
  const std::vector<std::string>& GetComputerNameList();
  // Dotted addresses and empty names come back unchanged; known names give their address.
  std::string GetIPForComputerName(const std::string& name);
  // The computer name paired with an address, upper case; a rescan at most once a minute.
  std::string GetComputerNameForIP(const std::string& ip, bool rescan, uint32_t nowMs);
  static std::string StripDecoration(const std::string& name);
  bool AddRememberedHost(const std::string& name);
  bool ForgetRememberedHost(const std::string& name);
  static void LogLANManager(const std::string& text);
  // First IPv4 address of a name; false (address unchanged) when it does not resolve.
  static bool ResolveAddress(const std::string& name, std::string& address);
  static std::string BuildClientStatusString(uint8_t state, int64_t position, double rate,
                                             int32_t delayMs, bool stretchToExtents,
                                             bool syncToPCClock, std::time_t now);
  // The client's answer to "^RequestFullscreenResolutions": the current mode's index and the
  // mode texts ("index: WxH"), then the refresh rate.
  static std::string BuildFullscreenResolutionsMessage(int32_t currentIndex, const std::vector<std::string>& modeTexts,
                                                       int32_t refreshRate);
  // The text of "^SendHeadConfig=[" for an entry: "#Name:(" + its short head-assignment text
  // + ") of " + the preset's name + "#NumHeads:" + n + "#" + the preset's main text + the
  // text of each client head's preset head, n = min(client heads, preset heads), and "]".
  // "" when a client head is assigned a head the preset does not have.
  static std::string BuildHeadConfigMessage(const std::string& presetName, const std::string& mainText,
                                            const std::vector<std::string>& headTexts,
                                            const TMOXLANServerCustomClientsListItem& entry);
  // The text after "^SendHeadConfig=[" becomes the selected preset of target's manager;
  // false (the renderer keeps its configuration) on any parse failure, and while it runs.
  bool ApplyHeadConfigMessage(const std::string& payload, const THeadConfigTarget& target);
  int32_t RescanCount() const { return rescans_; }

 private:
  void EnsureList();
  std::vector<std::string> remembered_;  // sorted, upper case
  std::vector<std::string> names_;       // sorted, upper case
  std::vector<std::string> addresses_;   // parallel to names_
  std::string localName_;
  uint32_t lastRescan_ = 0;
  bool built_ = false;
  int32_t rescans_ = 0;
  bool headConfigBusy_ = false;
};

TMOX_LANConnectionManager& GetLANConnectionManager();
