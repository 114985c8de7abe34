/*
 * Builds a host filter from a text list and checks which peer addresses it admits; entries may be
 * single addresses, prefix ranges or *, and an entry or a peer that cannot be read admits nobody.
 */
#include "network/AllowedHosts.h"

#include <gtest/gtest.h>

namespace {

TEST(AllowedHosts, ListsOfAddressesAndRanges) {
  struct TCase {
    const char* list;
    const char* peer;
    bool admitted;
  } cases[] = {
      {"*", "10.1.2.3", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"192.168.1.0/24", "192.168.1.77", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"10.0.0.1, 192.168.1.0/24;127.0.0.1", "127.0.0.1", true},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"", "127.0.0.1", false},
      {"garbage 300.1.1.1 1.2.3.4/33", "1.2.3.4", false},
      {"127.0.0.1", "not an address", false},
  };
  // A prefix of 33 exceeds the 32 bits of an address, so that entry does not count as its bare
  // address 1.2.3.4.
  for (const TCase& c : cases) EXPECT_EQ(TAllowedHosts(c.list).Admits(std::string(c.peer)), c.admitted) << c.list << " / " << c.peer;
}

}  // namespace
