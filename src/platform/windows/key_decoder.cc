/*
 * Maps one console key event to PC key codes through a chain of tests in which the first match
 * wins. Escape and the named keys come first, then Alt with a character, Shift-Tab, ordinary
 * characters, and last the bare scan code. Moving a test changes the results, since later ones
 * rely on earlier ones having returned. No state is kept between events, and the repeat count is
 * not looked at.
 */
#include "platform/windows/key_decoder.h"

#include "platform/pc_keys.h"

namespace kelvram {
namespace {

constexpr std::uint8_t escape = 27;
// The codes are 8-bit: a character beyond them must not be taken for a
// letter that one of its bytes happens to spell.
constexpr std::uint8_t beyond_eight_bits = 255;

// One modifier wins: Alt over Ctrl over Shift, so Ctrl-Alt-Shift-Home is looked up as Alt-Home.
Modifier modifier_of(DWORD state) {
  if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) return alt;
  if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) return ctrl;
  if (state & SHIFT_PRESSED) return shift;
  return plain;
}

// key is set only when the result is true; the caller must not read it otherwise.
bool named_key_of(WORD virtual_key, NamedKey& key) {
  switch (virtual_key) {
    case VK_HOME: key = home; return true;
    case VK_UP: key = up; return true;
    case VK_PRIOR: key = page_up; return true;
    case VK_LEFT: key = left; return true;
    case VK_RIGHT: key = right; return true;
    case VK_END: key = end; return true;
    case VK_DOWN: key = down; return true;
    case VK_NEXT: key = page_down; return true;
    case VK_INSERT: key = insert; return true;
    case VK_DELETE: key = delete_key; return true;
    default: break;
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
    // Needs f1 to f12 to be consecutive in NamedKey, as the VK codes are: VK_F6 is 5 past VK_F1
    // and gives f1 + 5.
    key = static_cast<NamedKey>(f1 + (virtual_key - VK_F1));
    return true;
  }
  return false;
}

bool is_modifier_or_lock(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
  }
}

KeyCodes character(std::uint8_t code) { return KeyCodes{1, {code, 0}}; }
// The leading 0 marks a scan code: 0, 89 is Shift-F6, while 89 alone is the letter Y.
KeyCodes extended(std::uint8_t scan_code) { return KeyCodes{2, {0, scan_code}}; }

}  // namespace

KeyCodes decode_key(const KEY_EVENT_RECORD& event) {
  if (!event.bKeyDown) return {};
  const WORD virtual_key = event.wVirtualKeyCode;
  const DWORD state = event.dwControlKeyState;
  const wchar_t typed = event.uChar.UnicodeChar;
  // Some consoles send a lone Escape with no character.
  if (virtual_key == VK_ESCAPE) return character(escape);

  NamedKey key;
  if (named_key_of(virtual_key, key)) return extended(scan_code_of(key, modifier_of(state)));
  // Ctrl with Alt is AltGr, which types characters of its own.
  const bool alt_alone =
      (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && !(state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED));
  if (alt_alone && typed != 0) return extended(alt_scan_code_of(typed));
  // Shift-Tab also carries a tab character, so the next test would return it as a plain Tab.
  if (virtual_key == VK_TAB && (state & SHIFT_PRESSED)) return extended(shift_tab_scan_code);
  // U+0159 cut to eight bits would be 0x59, a Y.
  if (typed != 0) return character(typed < 256 ? static_cast<std::uint8_t>(typed) : beyond_eight_bits);
  // Without this, pressing Shift alone would go out as its scan code.
  if (is_modifier_or_lock(virtual_key)) return {};
  return extended(static_cast<std::uint8_t>(event.wVirtualScanCode));
}

}  // namespace kelvram
