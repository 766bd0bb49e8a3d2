// The conversion: a block copy that exchanges the two bytes of every
// 16-bit word. The same copy turns a Doctor V64 image into plain byte order
// and back again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace kelvram {

inline constexpr std::size_t block_size = 8192;
inline constexpr int blocks_per_dot = 50;

static_assert(block_size % 2 == 0, "a word must never straddle two blocks");

// Exchanges bytes 2k and 2k+1 for every complete pair; an odd last byte stays.
void swap_byte_pairs(std::span<std::uint8_t> bytes);

enum class CopyResult { complete, destination_full };

// Writes "Working " and a dot every 50 reads; leaves the dot row open.
CopyResult swap_copy(Platform& platform, OpenFile source, OpenFile destination);

}  // namespace kelvram
