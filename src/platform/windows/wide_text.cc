/*
 * Converts between UTF-16 and UTF-8 one code point at a time, with char32_t as the middle form.
 * Towards UTF-8, surrogate pairs are joined first; towards UTF-16, code points past U+FFFF are
 * split into pairs. Malformed bytes become a replacement character instead of an error, and lone
 * surrogates pass both ways as three-byte sequences.
 */
#include "platform/windows/wide_text.h"

#include <cstdint>

namespace kelvram {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Takes code points up to U+10FFFF and does not refuse surrogates. U+00E9 becomes 0xC0 | 3 and
// 0x80 | 0x29, the bytes C3 A9.
void append_utf8(std::string& text, char32_t code_point) {
  auto byte = [&text](char32_t value) { text.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

void append_utf16(std::wstring& wide, char32_t code_point) {
  if (code_point < 0x10000) {
    wide.push_back(static_cast<wchar_t>(code_point));
  } else {
    // U+1F3AE leaves 0xF3AE: the upper ten bits, 0x3C, give D83C and the lower ten, 0x3AE, give
    // DFAE.
    const char32_t offset = code_point - 0x10000;
    wide.push_back(static_cast<wchar_t>(0xD800 + (offset >> 10)));
    wide.push_back(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
  }
}

// The code point that starts at text[at], advancing at past it; U+FFFD for
// a byte that starts no well-formed sequence, which is then passed by alone.
char32_t decode_utf8(std::string_view text, std::size_t& at) {
  // Read as unsigned, or bytes from 0x80 up could turn negative and miss every range below. at
  // must be inside text.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  // C0 and C1 are left out, as they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3, value = lead & 0x07, smallest = 0x10000;
  } else {
    return replacement;
  }
  if (at + length > text.size()) return replacement;
  for (std::size_t i = 0; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    // at is still just past the lead byte, so the offending byte is decoded afresh: C3 28 gives
    // U+FFFD and then a parenthesis.
    if ((next & 0xC0) != 0x80) return replacement;
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses overlong forms (E0 80 AF gives 0x2F, below 0x800) and F4 90 80 80, which gives
  // 0x110000. Surrogates must pass: ED A0 80 is how a lone D800 comes back.
  if (value < smallest || value > 0x10FFFF) return replacement;
  at += length;
  return value;
}

}  // namespace

std::string utf8_from_utf16(std::wstring_view wide) {
  std::string text;
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[at]));
    if (is_high_surrogate(unit) && at + 1 < wide.size()) {
      const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(wide[at + 1]));
      if (is_low_surrogate(low)) {
        append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++at;
        continue;
      }
    }
    append_utf8(text, unit);  // a lone surrogate too
  }
  return text;
}

std::wstring utf16_from_utf8(std::string_view text) {
  std::wstring wide;
  // The loop has no step of its own because decode_utf8 moves at on by one byte or more.
  for (std::size_t at = 0; at < text.size();) append_utf16(wide, decode_utf8(text, at));
  return wide;
}

}  // namespace kelvram
