#include "platform/exit.h"

#include "platform/windows/console_modes.h"

namespace kelvram {

void end_run(int exit_status) {
  restore_console();
  ExitProcess(static_cast<UINT>(exit_status));
}

}  // namespace kelvram
