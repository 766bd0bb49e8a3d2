#include <cstdlib>

#include "platform/linux/host_platform.h"
#include "platform/linux/ways_out.h"

namespace kelvram {

void HostPlatform::end_run(int status) {
  clean_up_on_the_way_out();
  std::exit(status);
}

}  // namespace kelvram
