#include "platform/windows/console_modes.h"
#include "platform/windows/host_platform.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  // Whatever ends the run, a fault included, the destination holds what was
  // written and no old bytes after it; this late, a failure changes nothing.
  cut_destination_if_written();
  restore_modes();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace kelvram
