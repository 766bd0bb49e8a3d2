/*
 * Restores the modes first, because std::exit does not return here.
 */
#include <cstdlib>

#include "platform/posix/host_platform.h"
#include "platform/posix/key_modes.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  restore_modes();
  std::exit(status);
}

}  // namespace kelvram
