// Keys from standard input (or the controlling terminal, when standard
// input is an image): decoded PC keys on a terminal, plain bytes from a
// pipe or a file.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/host_platform.h"
#include "platform/linux/key_decoder.h"
#include "platform/linux/key_modes.h"

namespace kelvram {
namespace {

// A lone Escape is told from the start of a sequence by the silence after it.
constexpr int escape_timeout_ms = 50;

bool byte_arrives_within(int keyboard, int timeout_ms) {
  struct pollfd waiting = {keyboard, POLLIN, 0};
  return poll(&waiting, 1, timeout_ms) > 0 && (waiting.revents & POLLIN);
}

// The next byte, or -1 at the end of the input or on a read fault. A
// terminal that a parent left non-blocking is waited on; its flags are the
// parent's as well, so they stay as they are.
int read_byte(int keyboard) {
  unsigned char byte;
  for (;;) {
    const ssize_t got = ::read(keyboard, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd waiting = {keyboard, POLLIN, 0};
      if (poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return -1;
  }
}

}  // namespace

void HostPlatform::begin_key_input() {
  if (standard_input_is_an_image_ && keys_from_ < 0) {
    // Without one, nobody can answer: keys_from_ stays -1, the end of input.
    keys_from_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  keys_from_console_ = keys_from_ >= 0 && isatty(keys_from_);
  if (keys_from_console_) enter_key_mode(keys_from_);
}

void HostPlatform::end_key_input() { restore_modes(); }

bool HostPlatform::key_waiting() {
  // From a pipe every byte is meant as an answer: none is type-ahead.
  if (!keys_from_console_) return false;
  return pending_scan_code_ >= 0 || byte_arrives_within(keys_from_, 0);
}

int HostPlatform::next_key() {
  if (pending_scan_code_ >= 0) {
    const int scan_code = pending_scan_code_;
    pending_scan_code_ = -1;
    return scan_code;
  }
  if (keys_from_ < 0) return end_of_input;
  if (!keys_from_console_) return stream_keys_.next_key([this] { return read_byte(keys_from_); });
  const int first = read_byte(keys_from_);
  if (first < 0) return end_of_input;

  const Key key = decode_key(static_cast<std::uint8_t>(first), [this] {
    return byte_arrives_within(keys_from_, escape_timeout_ms) ? read_byte(keys_from_) : -1;
  });
  if (key.code == 0) pending_scan_code_ = key.scan_code;
  return key.code;
}

}  // namespace kelvram
