#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320 (initial value all ones, final
// complement), as zip and PNG use it.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Continues crc over the bytes; start with 0. CalcCRC32(b, CalcCRC32(a)) equals the CRC
// of a followed by b.
uint32_t CalcCRC32(const void* data, size_t size, uint32_t crc = 0);
inline uint32_t CalcCRC32(std::string_view text) { return CalcCRC32(text.data(), text.size()); }
