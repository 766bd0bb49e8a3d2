// Files on the host, with errors expressed as DOS error numbers: the
// source's open, reads, writes, closes, searches and sameness. Where the
// destination goes is destination.cc's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/file_identity.h"
#include "platform/linux/host_error_status.h"
#include "platform/linux/host_platform.h"
#include "platform/linux/split_path.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/whole_transfer.h"
#include "platform/wildcard_name.h"

namespace kelvram {
namespace {

bool no_room_left(int error_number) {
  return error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT;
}

}  // namespace

Status HostPlatform::open_existing(const std::string& path, OpenFile& file) {
  // Only read: whoever holds a write end of a pipe never sees its end, and
  // a file an overlay shows from a lower layer would be copied up. Whether
  // the file could be written is asked of the descriptor, not of the name,
  // through its entry in /proc, or by name where there is no /proc.
  const int readable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (readable < 0) return status_of_failed(path);
  struct stat entry;
  Status status = 0;
  if (fstat(readable, &entry) != 0 || is_a_closed_standard_stream(readable)) {
    status = dos_error::file_not_found;
  } else if (S_ISDIR(entry.st_mode)) {
    status = dos_error::access_denied;
  } else if (!S_ISFIFO(entry.st_mode)) {
    const std::string own_entry = "/proc/self/fd/" + std::to_string(readable);
    int answer = faccessat(AT_FDCWD, own_entry.c_str(), W_OK, AT_EACCESS);
    if (answer != 0 && errno == ENOENT) answer = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
    if (answer != 0) status = status_from_host_error(errno, false);
  }
  if (status != 0) {
    ::close(readable);
    return status;
  }
  file.handle = readable;
  return 0;
}

std::int64_t HostPlatform::file_size(OpenFile file) {
  struct stat entry;
  if (fstat(descriptor_of(file), &entry) != 0 || !S_ISREG(entry.st_mode)) return -1;
  return entry.st_size;
}

std::size_t HostPlatform::read_block(OpenFile file, std::span<std::uint8_t> buffer) {
  // Pipes and terminals hand over less than asked; only the end stops a block.
  const Transferred read = transfer_whole(buffer.size(), [&](std::size_t done) {
    return ::read(descriptor_of(file), buffer.data() + done, buffer.size() - done);
  });
  if (read.error_number != 0) stop_with(*this, read_fault);
  return read.count;
}

std::size_t HostPlatform::read_start(OpenFile file, std::span<std::uint8_t> buffer) {
  // Only a file that can seek is looked at: from a pipe, these bytes would
  // be gone before the copy. A fault here is the copy's to report.
  if (lseek(descriptor_of(file), 0, SEEK_CUR) < 0) return 0;
  return read_from_start(descriptor_of(file), buffer);
}

std::size_t HostPlatform::write_block(OpenFile file, std::span<const std::uint8_t> buffer) {
  const Transferred written = transfer_whole(buffer.size(), [&](std::size_t done) {
    return ::write(descriptor_of(file), buffer.data() + done, buffer.size() - done);
  });
  if (written.error_number != 0 && !no_room_left(written.error_number)) stop_with(*this, write_fault);
  return written.count;
}

void HostPlatform::close_file(OpenFile file) {
  if (::close(descriptor_of(file)) != 0) stop_with(*this, close_fault);
}

Status HostPlatform::find_entry(const std::string& path) {
  // lstat, so that a dangling symbolic link still counts as an entry.
  struct stat entry;
  if (lstat(path.c_str(), &entry) == 0) return 0;
  const Status literal_status = status_of_failed(path);

  const SplitPath split = split_path(path);
  if (!has_wildcard(split.name)) return literal_status;
  DIR* directory = opendir(split.directory.c_str());
  if (directory == nullptr) return status_of_failed(path);
  Status status = dos_error::no_more_files;
  while (const dirent* found = readdir(directory)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (matches_wildcard(split.name, name)) {
      status = 0;
      break;
    }
  }
  closedir(directory);
  return status;
}

bool HostPlatform::is_same_file(OpenFile file, const std::string& path) {
  return sameness_of(descriptor_of(file), path) == Sameness::same;
}

bool HostPlatform::is_same_open_file(OpenFile first, OpenFile second) {
  // A new file made for this run is no other file.
  if (new_file_.holds(descriptor_of(second))) return false;
  return sameness_of(descriptor_of(first), descriptor_of(second)) == Sameness::same;
}

bool HostPlatform::can_tell_apart(OpenFile source, OpenFile destination, const std::string& destination_path) {
  if (new_file_.holds(descriptor_of(destination))) return true;
  return sameness_of(descriptor_of(source), descriptor_of(destination)) != Sameness::cannot_tell &&
         sameness_of(descriptor_of(source), destination_path) != Sameness::cannot_tell;
}

}  // namespace kelvram
