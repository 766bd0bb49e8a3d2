/*
 * Feeds key names and modifiers to decode_key and compares the codes it gives, then checks
 * separately that modifier, lock and dead keys give none.
 */
#include "platform/web/key_decoder.h"

#include <vector>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

constexpr KeyModifiers none{};
constexpr KeyModifiers with_shift{true, false, false};
constexpr KeyModifiers with_ctrl{false, true, false};
constexpr KeyModifiers with_alt{false, false, true};
// AltGr is seen as Ctrl and Alt together, which decode_key treats as plain typing.
constexpr KeyModifiers with_alt_gr{false, true, true};

std::vector<int> codes(const char* key, KeyModifiers modifiers) {
  const KeyCodes got = decode_key(key, modifiers);
  // Copies only count codes, so a one-code key is not compared with its unused second slot.
  return std::vector<int>(got.codes, got.codes + got.count);
}

TEST(DecodeKey, PressesGiveTheCodesOfAPcKeyboard) {
  struct Case {
    const char* key;
    KeyModifiers modifiers;
    std::vector<int> codes;
  };
  // The two-byte é is (0x03 << 6) | 0x29 = 0xE9 and fits, while ř gives 0x159 and becomes 255.
  // Ctrl with c is 0x63 & 0x1F = 3. Home with all three modifiers gets its Alt code, since Alt is
  // tested first.
  const Case cases[] = {
      {"y", none, {'y'}},
      {"N", with_shift, {'N'}},
      {"Enter", none, {13}},
      {"Escape", none, {27}},
      {"Backspace", none, {8}},
      {"Tab", none, {9}},
      {"Tab", with_shift, {0, 15}},
      {" ", none, {' '}},
      {"ArrowUp", none, {0, 72}},
      {"ArrowDown", none, {0, 80}},
      {"Delete", none, {0, 83}},
      {"F1", none, {0, 59}},
      {"F12", none, {0, 134}},
      // Shift-F6 is scan code 89, the code of "Y": it must stay a scan code.
      {"F6", with_shift, {0, 89}},
      {"ArrowUp", with_ctrl, {0, 141}},
      {"F4", with_alt, {0, 107}},
      {"Home", {true, true, true}, {0, 151}},
      {"n", with_alt, {0, 49}},
      {"y", with_alt, {0, 21}},
      {"@", with_alt_gr, {'@'}},
      {"c", with_ctrl, {3}},
      {"\xC3\xA9", none, {0xE9}},     // é, within 8 bits
      {"\xC5\x99", none, {255}},      // ř, beyond them
      {"\xE2\x82\xAC", none, {255}},  // €
      {"\xF0\x9F\x98\x80", none, {255}},
      {"ContextMenu", none, {0, 0}},
      {"Unidentified", none, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codes(c.key, c.modifiers), c.codes)
        << c.key << " shift " << c.modifiers.shift << " ctrl " << c.modifiers.ctrl << " alt " << c.modifiers.alt;
  }
}

TEST(DecodeKey, ModifierLockAndDeadKeysAloneAreNoKey) {
  for (const char* key : {"Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock", "Dead"}) {
    // A count of 0 differs from the two codes {0, 0} that an unknown name such as ContextMenu
    // gives.
    EXPECT_EQ(decode_key(key, none).count, 0u) << key;
  }
}

}  // namespace
}  // namespace kelvram
