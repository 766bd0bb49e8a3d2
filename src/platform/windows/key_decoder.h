// Turns console key events into PC keys, with the scan codes that the
// terminal decoder gives on POSIX hosts.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kelvram {

// What one press gives: nothing, a character code, or 0 and a scan code.
struct KeyCodes {
  std::size_t count = 0;
  std::uint8_t codes[2] = {};
};

// Key-up events and modifier or lock keys alone give nothing.
KeyCodes decode_key(const KEY_EVENT_RECORD& event);

}  // namespace kelvram
