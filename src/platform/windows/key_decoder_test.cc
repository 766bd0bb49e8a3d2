/*
 * Checks decode_key on key events built by hand, so no console is needed. A table pairs events
 * with the codes expected of them, and a helper cuts the decoder's fixed array down to its valid
 * bytes before the two are compared. A second test covers events that must give no codes.
 */
#include "platform/windows/key_decoder.h"

#include <vector>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

// scan_code matters only to events that reach the decoder's last resort, such as Ctrl-@ and
// VK_LWIN below; the others can leave it 0.
KEY_EVENT_RECORD pressed(WORD virtual_key, wchar_t typed, DWORD state = 0, WORD scan_code = 0) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = TRUE;
  event.wRepeatCount = 1;
  event.wVirtualKeyCode = virtual_key;
  event.wVirtualScanCode = scan_code;
  event.uChar.UnicodeChar = typed;
  event.dwControlKeyState = state;
  return event;
}

// Copies count bytes only, so y compares as {121} and not as {121, 0}.
std::vector<int> codes(const KEY_EVENT_RECORD& event) {
  const KeyCodes got = decode_key(event);
  return std::vector<int>(got.codes, got.codes + got.count);
}

// Some rows pin the order of the decoder's tests: Alt-N carries a letter yet must give a scan
// code, while AltGr, which arrives as Alt with Ctrl, must give the character.
TEST(DecodeKey, PressesGiveTheCodesOfAPcKeyboard) {
  struct Case {
    const char* key;
    KEY_EVENT_RECORD event;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"y", pressed('Y', L'y'), {'y'}},
      {"Shift-N", pressed('N', L'N', SHIFT_PRESSED), {'N'}},
      {"Enter", pressed(VK_RETURN, L'\r'), {13}},
      {"Escape without a character", pressed(VK_ESCAPE, 0), {27}},
      {"Up", pressed(VK_UP, 0), {0, 72}},
      {"Delete", pressed(VK_DELETE, 0), {0, 83}},
      {"F1", pressed(VK_F1, 0), {0, 59}},
      {"F12", pressed(VK_F12, 0), {0, 134}},
      {"Shift-F6, never the Y it spells", pressed(VK_F6, 0, SHIFT_PRESSED), {0, 89}},
      {"Ctrl-Up", pressed(VK_UP, 0, LEFT_CTRL_PRESSED), {0, 141}},
      {"Alt-F4", pressed(VK_F4, 0, LEFT_ALT_PRESSED), {0, 107}},
      {"Alt with Ctrl and Shift is Alt",
       pressed(VK_HOME, 0, RIGHT_ALT_PRESSED | RIGHT_CTRL_PRESSED | SHIFT_PRESSED),
       {0, 151}},
      {"Alt-N, never an N", pressed('N', L'n', LEFT_ALT_PRESSED), {0, 49}},
      {"AltGr-Q types @", pressed('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {'@'}},
      {"Shift-Tab", pressed(VK_TAB, L'\t', SHIFT_PRESSED), {0, 15}},
      {"Ctrl-@", pressed('2', 0, LEFT_CTRL_PRESSED, 3), {0, 3}},
      {"a character beyond 8 bits", pressed('Y', L'\u0159'), {255}},
      {"another key without a character", pressed(VK_LWIN, 0, 0, 91), {0, 91}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(c.event), c.codes) << c.key;
}

TEST(DecodeKey, ReleasesAndModifiersAloneAreNoKey) {
  // Only bKeyDown differs from a press that gives y, so the release alone must silence it.
  KEY_EVENT_RECORD released = pressed('Y', L'y');
  released.bKeyDown = FALSE;
  EXPECT_EQ(decode_key(released).count, 0u);
  // Were the modifier test missing, these events would come back as 0, 0 with a count of 2.
  for (const WORD alone : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK}) {
    EXPECT_EQ(decode_key(pressed(alone, 0, SHIFT_PRESSED)).count, 0u) << alone;
  }
}

}  // namespace
}  // namespace kelvram
