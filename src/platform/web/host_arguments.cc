// The command line: the page builds it as "kelvram SOURCE DESTINATION" and
// hands it over already split into words.
#include "platform/web/host_platform.h"

namespace kelvram {

HostPlatform::HostPlatform(int argc, char** argv) : command_line_{{argv, argv + argc}} {}

std::string HostPlatform::argument(int n) { return command_line_.argument(n); }

int HostPlatform::argument_count() { return command_line_.argument_count(); }

}  // namespace kelvram
