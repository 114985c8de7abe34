#pragma once
// The statistics of an object's last load: the loader writes them when a load ends, the
// load command that asked for the load keeps them, its object device and track read them.
#include <atomic>
#include <cstdint>
#include <memory>

// Shared by the command and every value record that refers to it, so that a load ending
// after its command went away still writes into a record that exists. Each value is read
// on other threads than the loader's: a reader may see the times of two loads mixed, never
// a torn value.
struct TKEL_D3D_ImageLoadStatistics {
  std::atomic<int32_t> Valid{0};                // 1 once the times below are written
  std::atomic<int32_t> RequestToLoadedTime{0};  // from the new wanted values to the end of the load
  std::atomic<int32_t> LoadTime{0};             // the load pass itself
  std::atomic<int32_t> PictureTime{0};          // the picture's preparation; 0 without one
};
using TKEL_D3D_ImageLoadStatisticsRef = std::shared_ptr<TKEL_D3D_ImageLoadStatistics>;
