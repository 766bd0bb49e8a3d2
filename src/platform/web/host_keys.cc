// Keys from the page: the real keyboard while the question is open, and the
// Y, N and Enter buttons. The wait is an Asyncify one, so the worker goes
// back to its event loop and hears the page's messages while it waits.
#include <emscripten.h>

#include "platform/web/host_platform.h"

namespace kelvram {
namespace {

// The worker's takeKey gives these (programNumbers of worker_messages.js).
constexpr int shift_bit = 1;
constexpr int ctrl_bit = 2;
constexpr int alt_bit = 4;
// Longer than any KeyboardEvent.key name.
constexpr int key_name_size = 64;

// clang-format off
EM_JS(void, open_question, (), {
  kelvramHost.beginKeys();
});
EM_JS(void, close_question, (), {
  kelvramHost.endKeys();
});
EM_JS(int, press_waiting, (), {
  return kelvramHost.keyWaiting() ? 1 : 0;
});
EM_ASYNC_JS(void, wait_for_press, (), {
  await kelvramHost.waitForKey();
});
// Writes the press's key name and gives its modifiers as bits.
EM_JS(int, take_press, (char* name, int size), {
  const press = kelvramHost.takeKey();
  stringToUTF8(press.key, name, size);
  return press.bits;
});
// clang-format on

KeyCodes next_press() {
  wait_for_press();
  char name[key_name_size];
  const int bits = take_press(name, key_name_size);
  return decode_key(name, {(bits & shift_bit) != 0, (bits & ctrl_bit) != 0, (bits & alt_bit) != 0});
}

}  // namespace

void HostPlatform::begin_key_input() { open_question(); }

void HostPlatform::end_key_input() { close_question(); }

bool HostPlatform::key_waiting() { return held_next_ < held_.count || press_waiting() != 0; }

int HostPlatform::next_key() {
  while (held_next_ >= held_.count) {
    held_ = next_press();
    held_next_ = 0;
  }
  return held_.codes[held_next_++];
}

}  // namespace kelvram
