#include <cstdlib>

#include "platform/posix/host_platform.h"
#include "platform/posix/ways_out.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  clean_up_on_the_way_out();
  std::exit(status);
}

}  // namespace kelvram
