#include <cstdlib>

#include "platform/posix/host_platform.h"
#include "platform/posix/key_modes.h"
#include "platform/posix/new_file.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  restore_modes();
  remove_new_file();
  std::exit(status);
}

}  // namespace kelvram
