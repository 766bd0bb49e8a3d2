#include "platform/windows/closing_pause.h"
#include "platform/windows/host_platform.h"
#include "platform/windows/key_modes.h"
#include "platform/windows/ways_out.h"

namespace kelvram {
namespace {

bool alone_in_a_window_of_its_own() {
  // Two slots are enough: the call returns the full count even when the list does not fit.
  DWORD processes[2];
  return waits_for_a_key_at_the_end(GetConsoleProcessList(processes, 2), is_console(GetStdHandle(STD_INPUT_HANDLE)),
                                    is_console(GetStdHandle(STD_OUTPUT_HANDLE)));
}

}  // namespace

void HostPlatform::end_run(int status) {
  clean_up_on_the_way_out();
  if (alone_in_a_window_of_its_own()) {
    // Only a key pressed once the line is shown closes the window.
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    presses_left_ = 0;
    begin_key_input();
    if (!at_line_start()) write_text("\n");
    write_text(closing_prompt);
    next_key();
    restore_modes();
  }
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace kelvram
