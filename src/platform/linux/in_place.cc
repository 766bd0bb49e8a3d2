#include "platform/linux/in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/swap_copy.h"
#include "platform/linux/host_error_status.h"
#include "platform/linux/host_platform.h"
#include "platform/linux/whole_transfer.h"

namespace kelvram {
namespace {

// The first bytes of a file that cannot seek (a pipe) or cannot be read
// are none.
std::vector<std::uint8_t> first_bytes(int descriptor, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  bytes.resize(read_from_start(descriptor, bytes));
  return bytes;
}

}  // namespace

bool cannot_be_the_source(int source, int destination, const struct stat& written) {
  struct stat read;
  if (fstat(source, &read) != 0) return false;
  if (!S_ISREG(read.st_mode) && !S_ISBLK(read.st_mode)) return true;
  if (written.st_size == 0 || (S_ISREG(read.st_mode) && read.st_size != written.st_size)) return true;
  // Read back through a descriptor of its own: it was opened only to write.
  const int readable = ::open(("/proc/self/fd/" + std::to_string(destination)).c_str(), O_RDONLY | O_CLOEXEC);
  if (readable < 0) return false;
  const std::size_t count = std::min<std::size_t>(block_size, static_cast<std::size_t>(written.st_size));
  const std::vector<std::uint8_t> held = first_bytes(readable, count);
  ::close(readable);
  return held.size() == count && held != first_bytes(source, count);
}

bool cut_to_what_was_written(int descriptor) {
  struct stat entry;
  if (fstat(descriptor, &entry) != 0) return false;
  if (!S_ISREG(entry.st_mode)) return true;
  const off_t written = lseek(descriptor, 0, SEEK_CUR);
  if (written < 0) return false;
  if (entry.st_size <= written) return true;
  return unless_interrupted([&] { return ftruncate(descriptor, written); }) == 0;
}

Status HostPlatform::reset_destination(OpenFile source, OpenFile destination) {
  // Only a file on a disk with bytes in it: devices, pipes, terminals and
  // sockets have no old bytes to lose, and ext4 writes back at close a file
  // that was cut, which a new one need not pay. A file that may be the
  // source is not cut before its last write.
  struct stat entry;
  if (fstat(descriptor_of(destination), &entry) != 0) return status_from_host_error(errno, false);
  if (!S_ISREG(entry.st_mode) || entry.st_size == 0) return 0;
  if (!cannot_be_the_source(descriptor_of(source), descriptor_of(destination), entry)) return 0;
  if (unless_interrupted([&] { return ftruncate(descriptor_of(destination), 0); }) != 0) {
    return status_from_host_error(errno, false);
  }
  return 0;
}

}  // namespace kelvram
