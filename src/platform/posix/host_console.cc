// Console output, written straight to standard output (or where
// keep_streams_off_the_images sent it) so nothing waits in a buffer while
// the program waits for a key.
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host_platform.h"

namespace kelvram {

void HostPlatform::write_console_bytes(std::string_view text) {
  if (console_ < 0) return;
  // A console that has gone away (a closed pipe) must not stop the conversion.
  while (!text.empty()) {
    const ssize_t written = ::write(console_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kelvram
