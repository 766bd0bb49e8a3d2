// The PC BIOS scan codes of the keys that have no character code, so that
// every host reports the same code for the same key and modifier.
#pragma once

#include <cstdint>

namespace kelvram {

// clang-format off
enum NamedKey {
  home, up, page_up, left, right, end, down, page_down, insert, delete_key,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  named_key_count
};
// clang-format on

// When several are held, the PC reports Alt before Ctrl before Shift.
enum Modifier { plain, shift, ctrl, alt, modifier_count };

std::uint8_t scan_code_of(NamedKey key, Modifier modifier);

// Alt with a letter or a digit; 0 for any other character.
std::uint8_t alt_scan_code_of(int character);

inline constexpr std::uint8_t shift_tab_scan_code = 15;
inline constexpr std::uint8_t unknown_scan_code = 0;

}  // namespace kelvram
