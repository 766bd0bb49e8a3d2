// The command line: the shell has already split and unquoted it.
#include "platform/linux/host_platform.h"

namespace kelvram {

HostPlatform::HostPlatform(int argc, char** argv) : command_line_{{argv, argv + argc}} {
  keep_streams_off_the_images();
}

std::string HostPlatform::argument(int n) { return command_line_.argument(n); }

int HostPlatform::argument_count() { return command_line_.argument_count(); }

}  // namespace kelvram
