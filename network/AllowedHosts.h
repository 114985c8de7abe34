#pragma once
// Which peers a listening socket serves: "*" any, otherwise a list of IPv4 addresses and
// ranges ("192.168.1.0/24"), separated by commas, semicolons or blanks. An empty list or one
// that holds nothing readable admits nobody but "*" entries.
#include <cstdint>
#include <string>
#include <vector>

class TAllowedHosts {
 public:
  TAllowedHosts() : any_(true) {}
  explicit TAllowedHosts(const std::string& list) { SetList(list); }

  void SetList(const std::string& list);
  const std::string& List() const { return list_; }
  bool AdmitsAny() const { return any_; }
  // address: host byte order.
  bool Admits(uint32_t address) const;
  // A dotted IPv4 address; false for anything else (IPv6 peers are not served).
  bool Admits(const std::string& dotted) const;

  static bool ParseIPv4(const std::string& dotted, uint32_t& address);

 private:
  struct TRange {
    uint32_t Network;
    uint32_t Mask;
  };
  std::string list_ = "*";
  bool any_ = false;
  std::vector<TRange> ranges_;
};
