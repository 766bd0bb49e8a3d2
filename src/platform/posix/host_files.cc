// Files on the host, with errors expressed as DOS error numbers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_identity.h"
#include "platform/posix/host_error_status.h"
#include "platform/posix/host_platform.h"
#include "platform/posix/wildcard.h"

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

int descriptor_of(OpenFile file) { return static_cast<int>(file.handle); }

bool no_room_left(int error_number) {
  return error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT;
}

}  // namespace

Status HostPlatform::open_existing(const std::string& path, OpenFile& file) {
  // Whoever holds a write end of a pipe never sees its end, so a FIFO is
  // only read, waiting for a writer as cat and dd do. Deciding before the
  // open, not after it, means no moment in which we hold the only end and
  // a writer's last bytes could be thrown away with the pipe.
  struct stat entry;
  const bool fifo = stat(path.c_str(), &entry) == 0 && S_ISFIFO(entry.st_mode);
  return open_with(path, fifo ? O_RDONLY : O_RDWR, file);
}

Status HostPlatform::create_file(const std::string& path, OpenFile& file) {
  return open_with(path, O_WRONLY | O_CREAT | O_TRUNC, file);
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

}  // namespace kelvram
