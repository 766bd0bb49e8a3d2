/*
 * Decides on the pause from its three arguments alone, without calling Windows itself.
 */
#include "platform/windows/closing_pause.h"

namespace kelvram {

bool waits_for_a_key_at_the_end(DWORD processes_on_the_console, bool input_is_console, bool output_is_console) {
  return processes_on_the_console == 1 && input_is_console && output_is_console;
}

}  // namespace kelvram
