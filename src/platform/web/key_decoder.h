// Turns the page's key presses (a KeyboardEvent's key and its modifiers)
// into PC keys, with the scan codes the other hosts give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvram {

// What one press gives: nothing, a character code, or 0 and a scan code.
struct KeyCodes {
  std::size_t count = 0;
  std::uint8_t codes[2] = {};
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// key is KeyboardEvent.key in UTF-8: a character, or a name such as
// "Enter" or "ArrowUp". Modifier and lock keys alone give nothing.
KeyCodes decode_key(std::string_view key, KeyModifiers modifiers);

}  // namespace kelvram
