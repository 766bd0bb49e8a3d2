/*
 * Looks up PC scan codes: named keys in a table by modifier and key, Alt with a character by its
 * place on the keyboard.
 */
#include "platform/pc_keys.h"

#include <string_view>

namespace kelvram {
namespace {

// One row a modifier, in the order of NamedKey.
constexpr std::uint8_t scan_codes[modifier_count][named_key_count] = {
    {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134},
    {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136},
    {119, 141, 132, 115, 116, 117, 145, 118, 146, 147, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138},
    {151, 152, 153, 155, 157, 159, 160, 161, 162, 163, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140},
};

}  // namespace

// Neither index is checked: the two count enumerators are sizes, and passing one would read
// outside the table.
std::uint8_t scan_code_of(NamedKey key, Modifier modifier) { return scan_codes[modifier][key]; }

std::uint8_t alt_scan_code_of(int character) {
  // The letters' scan codes follow the rows of the keyboard.
  static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t row_starts[] = {16, 30, 44};
  const int lower = (character >= 'A' && character <= 'Z') ? character - 'A' + 'a' : character;
  for (int row = 0; row < 3; ++row) {
    const auto at = rows[row].find(static_cast<char>(lower));
    // Codes run on within a row: 's' is at 1 in the second row, so it gives 30 + 1 = 31.
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row_starts[row] + at);
  }
  // '1' gives 120 and '9' gives 128; '0' comes after '9', hence 129.
  if (character >= '1' && character <= '9') return static_cast<std::uint8_t>(120 + character - '1');
  if (character == '0') return 129;
  return unknown_scan_code;
}

}  // namespace kelvram
