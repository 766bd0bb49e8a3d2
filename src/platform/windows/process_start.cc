#include "platform/process_start.h"

#include <windows.h>

#include "platform/windows/ways_out.h"

namespace kelvram {

void prepare_process() {
  // A device fault (a drive not ready, a write-protected disk) comes back
  // as a status instead of a box that asks the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  install_way_out_handlers();
}

}  // namespace kelvram
