#include "network/AllowedHosts.h"

#include <charconv>

bool TAllowedHosts::ParseIPv4(const std::string& dotted, uint32_t& address) {
  uint32_t value = 0;
  const char* p = dotted.data();
  const char* end = p + dotted.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    unsigned byte = 0;
    auto [next, ec] = std::from_chars(p, end, byte);
    if (ec != std::errc() || next == p || next - p > 3 || byte > 255) return false;
    value = (value << 8) | byte;
    p = next;
  }
  if (p != end) return false;
  address = value;
  return true;
}

void TAllowedHosts::SetList(const std::string& list) {
  list_ = list;
  any_ = false;
  ranges_.clear();
  size_t i = 0;
  while (i < list.size()) {
    const size_t end = list.find_first_of(",; \t", i);
    const std::string item = list.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? list.size() : end + 1;
    if (item.empty()) continue;
    if (item == "*") {
      any_ = true;
      continue;
    }
    const size_t slash = item.find('/');
    uint32_t address = 0;
    if (!ParseIPv4(item.substr(0, slash), address)) continue;
    unsigned bits = 32;
    if (slash != std::string::npos) {
      const std::string b = item.substr(slash + 1);
      auto [next, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
      if (ec != std::errc() || next != b.data() + b.size() || b.empty() || bits > 32) continue;
    }
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    ranges_.push_back({address & mask, mask});
  }
}

bool TAllowedHosts::Admits(uint32_t address) const {
  if (any_) return true;
  for (const TRange& r : ranges_)
    if ((address & r.Mask) == r.Network) return true;
  return false;
}

bool TAllowedHosts::Admits(const std::string& dotted) const {
  uint32_t address = 0;
  if (!ParseIPv4(dotted, address)) return any_;
  return Admits(address);
}
