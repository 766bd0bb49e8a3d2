#include "platform/web/key_decoder.h"

#include <algorithm>
#include <iterator>

#include "platform/pc_keys.h"

namespace kelvram {
namespace {

constexpr std::uint8_t enter = 13;
constexpr std::uint8_t escape = 27;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t tab = 9;
// The codes are 8-bit: a character beyond them must not be taken for a
// letter that one of its bytes happens to spell.
constexpr std::uint8_t beyond_eight_bits = 255;
constexpr char32_t no_character = 0xFFFFFFFF;

Modifier modifier_of(KeyModifiers modifiers) {
  if (modifiers.alt) return alt;
  if (modifiers.ctrl) return ctrl;
  if (modifiers.shift) return shift;
  return plain;
}

// The one character that key spells, or no_character for a name.
char32_t single_character(std::string_view key) {
  if (key.empty()) return no_character;
  const auto lead = static_cast<unsigned char>(key[0]);
  std::size_t length = 1;
  char32_t code_point = lead;
  if (lead >= 0xF0) {
    length = 4;
    code_point = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
  }
  if (key.size() != length) return no_character;
  for (std::size_t at = 1; at < length; ++at) code_point = (code_point << 6) | (key[at] & 0x3F);
  return code_point;
}

struct KeyName {
  std::string_view name;
  // cppcheck-suppress unusedStructMember ; read through the find_if below
  NamedKey named_key;
};

constexpr KeyName named_keys[] = {
    {"Home", home},
    {"ArrowUp", up},
    {"PageUp", page_up},
    {"ArrowLeft", left},
    {"ArrowRight", right},
    {"End", end},
    {"ArrowDown", down},
    {"PageDown", page_down},
    {"Insert", insert},
    {"Delete", delete_key},
    {"F1", f1},
    {"F2", f2},
    {"F3", f3},
    {"F4", f4},
    {"F5", f5},
    {"F6", f6},
    {"F7", f7},
    {"F8", f8},
    {"F9", f9},
    {"F10", f10},
    {"F11", f11},
    {"F12", f12},
};

// Keys that change or compose what another key types, and give nothing of their own.
constexpr std::string_view silent_keys[] = {"Shift", "Control",  "Alt",     "AltGraph",   "Meta",
                                            "OS",    "CapsLock", "NumLock", "ScrollLock", "Fn",
                                            "Dead",  "Process",  "Compose", "Hyper",      "Super"};

KeyCodes character(std::uint8_t code) { return KeyCodes{1, {code, 0}}; }
KeyCodes extended(std::uint8_t scan_code) { return KeyCodes{2, {0, scan_code}}; }

}  // namespace

KeyCodes decode_key(std::string_view key, KeyModifiers modifiers) {
  const char32_t typed = single_character(key);
  if (typed != no_character) {
    // Ctrl with Alt is AltGr, which types characters of its own.
    if (modifiers.alt && !modifiers.ctrl) return extended(alt_scan_code_of(static_cast<int>(typed)));
    const bool letter = (typed >= 'a' && typed <= 'z') || (typed >= 'A' && typed <= 'Z');
    if (modifiers.ctrl && !modifiers.alt && letter) return character(static_cast<std::uint8_t>(typed & 0x1F));
    return character(typed < 256 ? static_cast<std::uint8_t>(typed) : beyond_eight_bits);
  }
  if (key == "Enter") return character(enter);
  if (key == "Escape") return character(escape);
  if (key == "Backspace") return character(backspace);
  if (key == "Tab") return modifiers.shift ? extended(shift_tab_scan_code) : character(tab);
  const auto* const named = std::find_if(std::begin(named_keys), std::end(named_keys),
                                         [key](const KeyName& candidate) { return candidate.name == key; });
  if (named != std::end(named_keys)) return extended(scan_code_of(named->named_key, modifier_of(modifiers)));
  if (std::find(std::begin(silent_keys), std::end(silent_keys), key) != std::end(silent_keys)) return {};
  return extended(unknown_scan_code);
}

}  // namespace kelvram
