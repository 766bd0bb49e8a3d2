// The command line: the shell has already split and unquoted it.
#include "platform/posix/host_platform.h"

namespace kelvram {

HostPlatform::HostPlatform(int argc, char** argv) : arguments_(argv, argv + argc) { keep_streams_off_the_images(); }

std::string HostPlatform::argument(int n) {
  return n >= 0 && static_cast<std::size_t>(n) < arguments_.size() ? arguments_[n] : std::string();
}

int HostPlatform::argument_count() { return arguments_.empty() ? 0 : static_cast<int>(arguments_.size()) - 1; }

}  // namespace kelvram
