#include "platform/windows/key_modes.h"

#include <atomic>

namespace kelvram {
namespace {

std::atomic<HANDLE> saved_input{nullptr};
std::atomic<DWORD> saved_mode{0};

}  // namespace

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && GetConsoleMode(handle, &mode);
}

void enter_key_mode(HANDLE console_input) {
  DWORD mode;
  if (!GetConsoleMode(console_input, &mode)) return;
  saved_mode = mode;
  saved_input = console_input;
  const DWORD key_mode =
      (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
      ENABLE_PROCESSED_INPUT;
  SetConsoleMode(console_input, key_mode);
}

// Put back first and forget after: a break on its own thread in between
// then finds the mode still to be restored, and restoring twice is harmless.
void restore_modes() {
  const HANDLE input = saved_input.load();
  if (input != nullptr) SetConsoleMode(input, saved_mode);
  saved_input = nullptr;
}

}  // namespace kelvram
