// Standard streams that are the source or the destination themselves
// (`kelvram A B <B`, `kelvram A /dev/stdout | ...`) must neither answer the
// question with image bytes nor mix messages into them.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/host_platform.h"

namespace kelvram {
namespace {

// Decided by device and inode, as the same-file check decides.
bool is_one_of(int descriptor, const std::vector<std::string>& paths) {
  struct stat stream;
  if (fstat(descriptor, &stream) != 0) return false;
  for (const std::string& path : paths) {
    struct stat named;
    if (!path.empty() && stat(path.c_str(), &named) == 0 && named.st_dev == stream.st_dev &&
        named.st_ino == stream.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

void HostPlatform::keep_streams_off_the_images() {
  const std::vector<std::string> images = {argument(1), argument(2)};
  if (!is_one_of(STDOUT_FILENO, images)) {
    console_ = STDOUT_FILENO;
  } else if (!is_one_of(STDERR_FILENO, images)) {
    console_ = STDERR_FILENO;
  }
  if (is_one_of(STDIN_FILENO, images)) {
    keyboard_is_controlling_terminal_ = true;  // opened when the question needs it
  } else {
    keyboard_ = STDIN_FILENO;
  }
}

}  // namespace kelvram
