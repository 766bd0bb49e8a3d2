#include "platform/windows/console_modes.h"
#include "platform/windows/host_platform.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  restore_modes();
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace kelvram
