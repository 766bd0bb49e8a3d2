// Files on the host, with errors expressed as DOS error numbers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/file_identity.h"
#include "platform/posix/host_error_status.h"
#include "platform/posix/host_platform.h"
#include "platform/posix/standard_streams.h"
#include "platform/wildcard_name.h"

namespace kelvram {
namespace {

struct SplitPath {
  std::string directory;  // "." when the path has no slash
  std::string name;
};

SplitPath split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool directory_missing(const std::string& path) {
  struct stat entry;
  return stat(split_path(path).directory.c_str(), &entry) != 0;
}

Status status_of_failed(const std::string& path) {
  const int error_number = errno;
  return status_from_host_error(error_number, error_number == ENOENT && directory_missing(path));
}

Status open_with(const std::string& path, int flags, OpenFile& file) {
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) return status_of_failed(path);
  file.handle = descriptor;
  return 0;
}

bool same_entry(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Opens again the very file that first holds, with other flags: through
// its entry in /proc, or by name where there is no /proc, then only if the
// name still leads to that file.
Status reopen(int first, const struct stat& first_entry, const std::string& path, int flags, OpenFile& file) {
  const std::string own_entry = "/proc/self/fd/" + std::to_string(first);
  int descriptor = ::open(own_entry.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0 && errno == ENOENT) descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return status_of_failed(path);
  struct stat opened;
  if (fstat(descriptor, &opened) != 0 || !same_entry(opened, first_entry)) {
    ::close(descriptor);
    return dos_error::file_not_found;
  }
  file.handle = descriptor;
  return 0;
}

int descriptor_of(OpenFile file) { return static_cast<int>(file.handle); }

bool no_room_left(int error_number) {
  return error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT;
}

}  // namespace

Status HostPlatform::open_existing(const std::string& path, OpenFile& file) {
  // Whoever holds a write end of a pipe never sees its end, so a FIFO is
  // only read, waiting in this open for a writer as cat and dd do; anything
  // else is then opened again for reading and writing. Which it is, is asked
  // of the descriptor, not of the name.
  const int readable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (readable < 0) return status_of_failed(path);
  struct stat entry;
  const bool known = fstat(readable, &entry) == 0;
  if (known && S_ISFIFO(entry.st_mode)) {
    file.handle = readable;
    return 0;
  }
  const Status status = known && !is_a_closed_standard_stream(readable) ? reopen(readable, entry, path, O_RDWR, file)
                                                                        : dos_error::file_not_found;
  ::close(readable);
  return status;
}

Status HostPlatform::open_destination(const std::string& path, OpenFile& file) {
  // DOS and Windows refuse such a name; here it would make a file that
  // every later pattern of the user's would match.
  if (has_wildcard(split_path(path).name)) return dos_error::path_not_found;
  const Status status = open_with(path, O_WRONLY | O_CREAT, file);
  if (status != 0) return status;
  if (is_a_closed_standard_stream(descriptor_of(file))) {
    ::close(descriptor_of(file));
    file.handle = -1;
    return dos_error::file_not_found;
  }
  return 0;
}

Status HostPlatform::reset_destination(OpenFile file) {
  // Devices, pipes, terminals and sockets have no old bytes to lose.
  struct stat entry;
  if (fstat(descriptor_of(file), &entry) != 0) return status_from_host_error(errno, false);
  if (!S_ISREG(entry.st_mode)) return 0;
  int result;
  do {
    result = ftruncate(descriptor_of(file), 0);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : status_from_host_error(errno, false);
}

std::size_t HostPlatform::read_block(OpenFile file, std::span<std::uint8_t> buffer) {
  // Pipes and terminals hand over less than asked; only the end stops a block.
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(descriptor_of(file), buffer.data() + filled, buffer.size() - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      stop_with(*this, read_fault);
    }
  }
  return filled;
}

std::size_t HostPlatform::read_start(OpenFile file, std::span<std::uint8_t> buffer) {
  // Only a file that can seek is looked at: from a pipe, these bytes would
  // be gone before the copy. A fault here is the copy's to report.
  if (lseek(descriptor_of(file), 0, SEEK_CUR) < 0) return 0;
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got =
        ::pread(descriptor_of(file), buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(filled));
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  return filled;
}

std::size_t HostPlatform::write_block(OpenFile file, std::span<const std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t put = ::write(descriptor_of(file), buffer.data() + done, buffer.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put == 0 || no_room_left(errno)) {
      break;
    } else if (errno != EINTR) {
      stop_with(*this, write_fault);
    }
  }
  return done;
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
  return names_the_open_file(descriptor_of(file), path);
}

bool HostPlatform::is_same_open_file(OpenFile first, OpenFile second) {
  return are_the_same_open_file(descriptor_of(first), descriptor_of(second));
}

}  // namespace kelvram
