/*
 * Ends the process with the given status, once restore_modes has run.
 */
#include <cstdlib>

#include "platform/posix/console_modes.h"
#include "platform/posix/host_platform.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  restore_modes();
  std::exit(status);
}

}  // namespace kelvram
