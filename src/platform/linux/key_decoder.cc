#include "platform/linux/key_decoder.h"

#include <array>

#include "platform/pc_keys.h"

namespace kelvram {
namespace {

constexpr std::uint8_t escape = 27;

// xterm encodes modifiers as 1 + (shift 1 | alt 2 | ctrl 4).
Modifier modifier_from_parameter(int parameter) {
  const int bits = parameter - 1;
  if (bits & 2) return alt;
  if (bits & 4) return ctrl;
  if (bits & 1) return shift;
  return plain;
}

Key extended(std::uint8_t scan_code) { return Key{0, scan_code}; }

Key named(NamedKey key, int modifier_parameter) {
  return extended(scan_code_of(key, modifier_from_parameter(modifier_parameter)));
}

// Keys that end in a letter: CSI A, CSI 1;5A, SS3 P and the like.
Key letter_key(int final_byte, int modifier_parameter) {
  switch (final_byte) {
    case 'A': return named(up, modifier_parameter);
    case 'B': return named(down, modifier_parameter);
    case 'C': return named(right, modifier_parameter);
    case 'D': return named(left, modifier_parameter);
    case 'H': return named(home, modifier_parameter);
    case 'F': return named(end, modifier_parameter);
    case 'P': return named(f1, modifier_parameter);
    case 'Q': return named(f2, modifier_parameter);
    case 'R': return named(f3, modifier_parameter);
    case 'S': return named(f4, modifier_parameter);
    case 'Z': return extended(shift_tab_scan_code);
    default: return extended(unknown_scan_code);
  }
}

// Keys of the form CSI number ~, as VT220 and xterm send them.
Key tilde_key(int number, int modifier_parameter) {
  // clang-format off
  static constexpr std::array<std::pair<int, NamedKey>, 20> by_number = {{
      {1, home}, {2, insert}, {3, delete_key}, {4, end}, {5, page_up}, {6, page_down},
      {7, home}, {8, end}, {11, f1}, {12, f2}, {13, f3}, {14, f4}, {15, f5},
      {17, f6}, {18, f7}, {19, f8}, {20, f9}, {21, f10}, {23, f11}, {24, f12},
  }};
  // clang-format on
  for (const auto& [n, key] : by_number) {
    if (n == number) return named(key, modifier_parameter);
  }
  return extended(unknown_scan_code);
}

// Alt with a letter or digit, sent by terminals as Escape and the character.
Key alt_key(int byte) { return extended(alt_scan_code_of(byte)); }

struct Parameters {
  int first = 1;
  int second = 1;
};

// Reads parameter and intermediate bytes up to the final byte, which it
// returns (-1 when the sequence broke off). Only two numbers are kept.
int read_sequence_tail(const FollowingByte& following, Parameters& parameters) {
  int numbers[2] = {0, 0};
  bool seen[2] = {false, false};
  int index = 0;
  for (;;) {
    const int byte = following();
    if (byte >= '0' && byte <= '9') {
      if (index < 2 && numbers[index] < 1000) {
        numbers[index] = numbers[index] * 10 + (byte - '0');
        seen[index] = true;
      }
    } else if (byte == ';') {
      ++index;
    } else if (byte >= 0x20 && byte <= 0x3f) {
      // other parameter and intermediate bytes carry nothing we use
    } else {
      if (seen[0]) parameters.first = numbers[0];
      if (seen[1]) parameters.second = numbers[1];
      return (byte >= 0x40 && byte <= 0x7e) ? byte : -1;
    }
  }
}

Key decode_csi(const FollowingByte& following) {
  Parameters parameters;
  const int final_byte = read_sequence_tail(following, parameters);
  if (final_byte == '[') {
    // The Linux console sends F1 to F5 as CSI [ A to CSI [ E.
    const int letter = following();
    if (letter >= 'A' && letter <= 'E') return named(static_cast<NamedKey>(f1 + letter - 'A'), 1);
    return extended(unknown_scan_code);
  }
  if (final_byte == '~') return tilde_key(parameters.first, parameters.second);
  return letter_key(final_byte, parameters.second);  // CSI 1;5A: Ctrl-Up
}

Key decode_ss3(const FollowingByte& following) {
  Parameters parameters;
  const int final_byte = read_sequence_tail(following, parameters);
  return letter_key(final_byte, parameters.first);  // SS3 5P: Ctrl-F1
}

}  // namespace

Key decode_key(std::uint8_t first, const FollowingByte& following) {
  if (first == 0) return extended(3);  // Ctrl-@, as a PC reports it
  if (first != escape) return Key{first, 0};
  const int second = following();
  if (second < 0) return Key{escape, 0};
  if (second == '[') return decode_csi(following);
  if (second == 'O') return decode_ss3(following);
  return alt_key(second);
}

}  // namespace kelvram
