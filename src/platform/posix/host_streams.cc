// Standard streams that are the source or the destination themselves
// (`kelvram A B <B`, `kelvram A /dev/stdout | ...`) must neither answer the
// question with image bytes nor mix messages into them.
#include <unistd.h>

#include <algorithm>

#include "platform/posix/file_identity.h"
#include "platform/posix/host_platform.h"
#include "platform/posix/standard_streams.h"

namespace kelvram {
namespace {

// Decided as the same-file check decides.
bool is_one_of(int descriptor, const std::vector<std::string>& paths) {
  return std::ranges::any_of(
      paths, [descriptor](const std::string& path) { return !path.empty() && names_the_open_file(descriptor, path); });
}

}  // namespace

void HostPlatform::keep_streams_off_the_images() {
  const std::vector<std::string> images = {argument(1), argument(2)};
  // Closed output goes nowhere and closed input answers no (console_ and
  // keyboard_ stay -1), even when an image is the /dev/null in its place.
  const bool output_closed = was_closed_at_start(STDOUT_FILENO);
  if (!output_closed && !is_one_of(STDOUT_FILENO, images)) {
    console_ = STDOUT_FILENO;
  } else if (!output_closed && !was_closed_at_start(STDERR_FILENO) && !is_one_of(STDERR_FILENO, images)) {
    console_ = STDERR_FILENO;
  }
  if (was_closed_at_start(STDIN_FILENO)) return;
  if (is_one_of(STDIN_FILENO, images)) {
    keyboard_is_controlling_terminal_ = true;  // opened when the question needs it
  } else {
    keyboard_ = STDIN_FILENO;
  }
}

}  // namespace kelvram
