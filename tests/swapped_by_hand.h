// The exchange written out the slow, obvious way, as the unit tests' oracle:
// the two bytes of every pair change places, a lone last byte stays.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

inline std::vector<std::uint8_t> swapped_by_hand(std::vector<std::uint8_t> bytes) {
  for (std::size_t k = 0; 2 * k + 1 < bytes.size(); ++k) std::swap(bytes[2 * k], bytes[2 * k + 1]);
  return bytes;
}
