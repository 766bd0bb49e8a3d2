// Turns the bytes a terminal sends into PC keys: a character code, or 0 and
// a scan code for cursor, editing and function keys.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvram {

struct Key {
  std::uint8_t code = 0;       // 0 marks a key without a character code
  std::uint8_t scan_code = 0;  // meaningful only when code is 0
};

// Gives the next byte if one arrives within the escape timeout, else -1.
using FollowingByte = std::function<int()>;

// Decodes one key that starts with first. An escape sequence is consumed
// whole, even one that is not known (it becomes scan code 0).
Key decode_key(std::uint8_t first, const FollowingByte& following);

}  // namespace kelvram
