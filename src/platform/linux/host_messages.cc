// Console output, written straight to standard output (or where
// keep_streams_off_the_images sent it) so nothing waits in a buffer while
// the program waits for a key.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/host_platform.h"

namespace kelvram {
namespace {

// A stream that another program left non-blocking is full only until its
// reader catches up: wait for room rather than lose the message. Its flags
// are that program's too, so they stay as they are. A reader that has gone
// wakes the wait as well, and the next write tells.
bool waited_for_room(int console) {
  struct pollfd waiting = {console, POLLOUT, 0};
  for (;;) {
    if (poll(&waiting, 1, -1) > 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

void HostPlatform::write_console_bytes(std::string_view text) {
  if (messages_to_ < 0) return;
  // A console that has gone away (a closed pipe) must not stop the conversion.
  while (!text.empty()) {
    const ssize_t written = ::write(messages_to_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waited_for_room(messages_to_)) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kelvram
