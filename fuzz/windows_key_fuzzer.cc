// Arbitrary console key events, as a Windows console would deliver them,
// through the Windows key decoder and into the overwrite question, the way
// the Windows host hands them on (a press repeated wRepeatCount times). The
// input's first byte says how many of the keys were typed ahead; each
// following seven bytes are one event. Built natively, with the event's
// types standing in for <windows.h> (fuzz/windows_stand_in).
#include <cstddef>
#include <cstdint>

#include "platform/windows/key_decoder.h"
#include "question_check.h"

using kelvram::check;

namespace {

constexpr std::size_t event_size = 7;

KEY_EVENT_RECORD event_from(const std::uint8_t* bytes) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = bytes[0] & 1;
  event.wRepeatCount = static_cast<WORD>((bytes[0] >> 1) & 3);
  event.wVirtualKeyCode = bytes[1];
  event.wVirtualScanCode = bytes[2];
  // A console's characters are UTF-16 units.
  event.uChar.UnicodeChar = static_cast<wchar_t>(bytes[3] | (bytes[4] << 8));
  event.dwControlKeyState = static_cast<DWORD>((bytes[5] | (bytes[6] << 8)) & 0x1FF);
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t typed_ahead_count = data[0];

  kelvram::FakePlatform platform;
  std::size_t keys_decoded = 0;
  for (std::size_t at = 1; at + event_size <= size; at += event_size) {
    const KEY_EVENT_RECORD event = event_from(data + at);
    const kelvram::KeyCodes codes = kelvram::decode_key(event);
    // A key-up gives nothing; a press gives a character code, or 0 and a scan code.
    check(codes.count <= 2);
    check(event.bKeyDown || codes.count == 0);
    check(codes.count != 1 || codes.codes[0] != 0);
    check(codes.count != 2 || codes.codes[0] == 0);
    if (codes.count == 0) continue;
    auto& queue = keys_decoded++ < typed_ahead_count ? platform.keys_typed_ahead : platform.keys;
    for (int press = 0; press < (event.wRepeatCount > 0 ? event.wRepeatCount : 1); ++press) {
      queue.insert(queue.end(), codes.codes, codes.codes + codes.count);
    }
  }

  const bool yes = kelvram::ask_yes_no(platform, kelvram::overwrite_prompt, kelvram::DefaultAnswer::no);

  kelvram::check_question_console(platform, yes);
  return 0;
}
