// Keys from standard input (or the console, when standard input is an
// image): console key events on a console, plain bytes from a pipe or a file.
#include "platform/windows/host_platform.h"
#include "platform/windows/key_modes.h"

namespace kelvram {
namespace {

// The next byte, or -1 at the end of the input or on a read fault.
int read_byte(HANDLE keyboard) {
  unsigned char byte;
  DWORD got = 0;
  return ReadFile(keyboard, &byte, 1, &got, nullptr) && got == 1 ? byte : -1;
}

}  // namespace

void HostPlatform::begin_key_input() {
  if (standard_input_is_an_image_ && keys_from_ == nullptr) {
    // Without a console nobody can answer: keys_from_ stays null, the end of input.
    const HANDLE console_input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input != INVALID_HANDLE_VALUE) keys_from_ = console_input;
  }
  keys_from_console_ = is_console(keys_from_);
  if (keys_from_console_) enter_key_mode(keys_from_);
}

void HostPlatform::end_key_input() { restore_modes(); }

bool HostPlatform::read_key_event() {
  INPUT_RECORD record;
  DWORD got = 0;
  while (ReadConsoleInputW(keys_from_, &record, 1, &got) && got == 1) {
    if (record.EventType != KEY_EVENT) continue;
    const KeyCodes codes = decode_key(record.Event.KeyEvent);
    if (codes.count == 0) continue;
    held_ = codes;
    held_next_ = 0;
    presses_left_ = record.Event.KeyEvent.wRepeatCount > 0 ? record.Event.KeyEvent.wRepeatCount : 1;
    return true;
  }
  return false;
}

bool HostPlatform::key_waiting() {
  // From a pipe every byte is meant as an answer: none is type-ahead.
  if (!keys_from_console_) return false;
  if (presses_left_ > 0) return true;
  // Events that give no key (mouse, focus, key-up) are passed over here,
  // so that only a real key counts as waiting.
  for (;;) {
    INPUT_RECORD record;
    DWORD waiting = 0;
    if (!PeekConsoleInputW(keys_from_, &record, 1, &waiting) || waiting == 0) return false;
    if (record.EventType == KEY_EVENT && decode_key(record.Event.KeyEvent).count > 0) return true;
    ReadConsoleInputW(keys_from_, &record, 1, &waiting);
  }
}

int HostPlatform::next_key() {
  if (keys_from_ == nullptr) return end_of_input;
  if (!keys_from_console_) return stream_keys_.next_key([this] { return read_byte(keys_from_); });
  if (presses_left_ == 0 && !read_key_event()) return end_of_input;
  const int code = held_.codes[held_next_++];
  if (held_next_ == held_.count) {
    held_next_ = 0;
    --presses_left_;
  }
  return code;
}

}  // namespace kelvram
