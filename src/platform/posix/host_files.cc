// Files on the host, with errors expressed as DOS error numbers.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "convert/swap_copy.h"
#include "platform/posix/file_identity.h"
#include "platform/posix/host_error_status.h"
#include "platform/posix/host_platform.h"
#include "platform/posix/new_file.h"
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

int descriptor_of(OpenFile file) { return static_cast<int>(file.handle); }

bool no_room_left(int error_number) {
  return error_number == ENOSPC || error_number == EFBIG || error_number == EDQUOT;
}

// A regular file of one name that is none of the standard streams.
bool is_a_plain_file(const struct stat& entry) {
  if (!S_ISREG(entry.st_mode) || entry.st_nlink != 1) return false;
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    struct stat standard;
    if (fstat(stream, &standard) == 0 && same_entry(standard, entry)) return false;
  }
  return true;
}

// A file mounted over another name (mount --bind of a file, as containers
// get theirs): no other file can take its name, so it is written in place.
bool is_a_mount_root(const std::string& path) {
  struct statx about;
  return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &about) == 0 &&
         (about.stx_attributes_mask & about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// A link of /proc (a descriptor's, a process's folder): its text names
// where the file was once, not the file the descriptor holds.
bool is_a_proc_link(const std::string& link) {
  struct statfs volume;
  return statfs(split_path(link).directory.c_str(), &volume) == 0 && volume.f_type == PROC_SUPER_MAGIC;
}

// Where the symbolic link at link points, as a path from here.
std::optional<std::string> link_target(const std::string& link, const struct stat& entry) {
  std::string target(static_cast<std::size_t>(entry.st_size > 0 ? entry.st_size : 4096) + 1, '\0');
  const ssize_t length = readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(length));
  if (target.starts_with('/')) return target;
  std::string from_here = split_path(link).directory;
  from_here += '/';
  from_here += target;
  return from_here;
}

// The file a name leads to through its symbolic links, as a path, so that
// a new file beside it leaves a link a link; nothing when that is not
// plainly a regular file of one name, or a name not yet taken, which gets
// its conversion in place instead: a device, a FIFO, a terminal, a socket
// or a standard stream, a file with other hard links (they must see the
// conversion too), a file mounted over its name, or what a name in /proc
// leads to (its link's text is no path to the file, and whoever holds the
// descriptor must see the conversion).
std::optional<std::string> file_a_name_leads_to(const std::string& path) {
  struct stat named;
  const bool taken = stat(path.c_str(), &named) == 0;
  if (!taken && errno != ENOENT) return std::nullopt;
  std::optional<std::string> linked = path;
  for (int links_followed = 0; linked && links_followed <= 40; ++links_followed) {
    struct stat entry;
    if (lstat(linked->c_str(), &entry) != 0) {
      return !taken && errno == ENOENT ? linked : std::nullopt;
    }
    if (!S_ISLNK(entry.st_mode)) {
      const bool plain = taken && same_entry(entry, named) && is_a_plain_file(entry) && !is_a_mount_root(*linked);
      return plain ? linked : std::nullopt;
    }
    if (is_a_proc_link(*linked)) return std::nullopt;
    linked = link_target(*linked, entry);
  }
  return std::nullopt;
}

// The old file's access ACL given to the new one, or none where it had none
// (a folder's default ACL would give the new file rights the old did not);
// false when that cannot be done. Where the file system has no ACLs,
// neither file has one.
bool give_access_list(const std::string& old_file, int descriptor) {
  constexpr const char* access_list = "system.posix_acl_access";
  const ssize_t size = getxattr(old_file.c_str(), access_list, nullptr, 0);
  if (size < 0) {
    if (errno != ENODATA && errno != ENOTSUP) return false;
    return fremovexattr(descriptor, access_list) == 0 || errno == ENODATA || errno == ENOTSUP;
  }
  std::vector<char> entries(static_cast<std::size_t>(size));
  return getxattr(old_file.c_str(), access_list, entries.data(), entries.size()) == size &&
         fsetxattr(descriptor, access_list, entries.data(), entries.size(), 0) == 0;
}

// The list of a file's extended attributes' names, or nothing when it
// cannot be read; empty where the file system has none.
std::optional<std::vector<char>> attribute_names(const std::string& file) {
  for (;;) {
    const ssize_t size = listxattr(file.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::optional(std::vector<char>{}) : std::nullopt;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t listed = listxattr(file.c_str(), names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      return names;
    }
    if (errno != ERANGE) return std::nullopt;  // grown meanwhile: asked again
  }
}

// The old file's extended attributes (user.*, and what else it has) given
// to the new one, as cp keeps them by writing in place; false when one
// cannot be. Not its ACL, given above, and not its capabilities, which a
// write in place drops too.
bool give_attributes(const std::string& old_file, int descriptor) {
  const std::optional<std::vector<char>> names = attribute_names(old_file);
  if (!names) return false;
  for (auto at = names->begin(); at != names->end(); at = std::find(at, names->end(), '\0') + 1) {
    const std::string name(&*at);
    if (name == "system.posix_acl_access" || name == "security.capability") continue;
    const ssize_t size = getxattr(old_file.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = getxattr(old_file.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0) return false;
    if (fsetxattr(descriptor, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) return false;
  }
  return true;
}

// The old file's inode flags that say how to keep it (chattr's d, A, S, c,
// C, ...) given to the new one, as cp keeps them by writing in place; false
// when they cannot be. Immutable and append-only are no such flags: the
// rename over such a file fails.
bool give_inode_flags(const std::string& old_file, int descriptor) {
  constexpr int kept_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                             FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_DAX_FL;
  const int old = ::open(old_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (old < 0) return false;
  int old_flags = 0;
  const bool read = ioctl(old, FS_IOC_GETFLAGS, &old_flags) == 0;
  const int error_number = errno;
  ::close(old);
  // A file system without flags gives the new file none either.
  if (!read) return error_number == ENOTTY || error_number == EOPNOTSUPP || error_number == EINVAL;
  if ((old_flags & kept_flags) == 0) return true;
  int new_flags = 0;
  if (ioctl(descriptor, FS_IOC_GETFLAGS, &new_flags) != 0) return false;
  new_flags = (new_flags & ~kept_flags) | (old_flags & kept_flags);
  return ioctl(descriptor, FS_IOC_SETFLAGS, &new_flags) == 0;
}

// The new file for the destination linked, or why there is none.
struct MadeNewFile {
  int descriptor = -1;
  int error_number = 0;  // 0: what the old file had could not be kept
};

// Reasons a folder takes no new file: written in place instead.
bool takes_no_new_file(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == ENAMETOOLONG || error_number == EROFS;
}

// The new file beside linked, with the old file's mode, owner and group,
// ACL, extended attributes and inode flags; none when one of these cannot
// be kept, and the destination is written in place. The mode comes last: a
// change of owner clears set-id bits, and a new ACL sets the mode's bits
// from its own.
MadeNewFile new_file_beside(const std::string& path, const std::string& linked) {
  struct stat old;
  const bool replacing = stat(path.c_str(), &old) == 0;
  // A new name gets 0666 less the umask, as every file a user's tools make.
  const int descriptor = create_new_file(linked, replacing ? 0600 : 0666);
  if (descriptor < 0) return {-1, errno};
  if (!replacing) return {descriptor, 0};
  struct stat made;
  const bool kept =
      fstat(descriptor, &made) == 0 &&
      ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) || fchown(descriptor, old.st_uid, old.st_gid) == 0) &&
      give_access_list(linked, descriptor) && give_attributes(linked, descriptor) &&
      give_inode_flags(linked, descriptor) && fchmod(descriptor, old.st_mode & 07777) == 0;
  if (kept) return {descriptor, 0};
  ::close(descriptor);
  remove_new_file();
  return {};
}

// The first bytes of a file that cannot seek (a pipe) or cannot be read
// are none.
std::vector<std::uint8_t> first_bytes(int descriptor, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = pread(descriptor, bytes.data() + filled, count - filled, static_cast<off_t>(filled));
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  bytes.resize(filled);
  return bytes;
}

// A destination written in place that cannot be the source, whatever name
// it has: the source is no file (a pipe, a terminal), or the destination
// has another length or other first bytes, or none.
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

// A destination written in place that was not emptied first, cut to its
// new length after the last write: its offset is what was written, as it
// was opened at its start and every write goes on from the last. Only a
// regular file longer than that is cut. False when the cut failed.
bool cut_to_what_was_written(int descriptor) {
  struct stat entry;
  if (fstat(descriptor, &entry) != 0) return false;
  if (!S_ISREG(entry.st_mode)) return true;
  const off_t written = lseek(descriptor, 0, SEEK_CUR);
  if (written < 0) return false;
  if (entry.st_size <= written) return true;
  int result;
  do {
    result = ftruncate(descriptor, written);
  } while (result != 0 && errno == EINTR);
  return result == 0;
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

Status HostPlatform::open_destination(const std::string& path, OpenFile& file) {
  // No file has an empty name.
  if (path.empty()) return dos_error::file_not_found;
  // DOS and Windows refuse such a name; here it would make a file that
  // every later pattern of the user's would match.
  if (has_wildcard(split_path(path).name)) return dos_error::path_not_found;
  const std::optional<std::string> linked = file_a_name_leads_to(path);
  if (linked) {
    // What its user may not write is refused, as an open to write it would
    // be and as cp refuses it; root may, as with cp.
    if (faccessat(AT_FDCWD, linked->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
      return status_from_host_error(errno, false);
    }
    const MadeNewFile made = new_file_beside(path, *linked);
    if (made.descriptor >= 0) {
      file.handle = made.descriptor;
      new_file_descriptor_ = made.descriptor;
      replaces_ = *linked;
      return 0;
    }
    // Only the folder's refusal writes in place; a full disk, no inode left
    // or a fault is the run's end, the old file whole.
    if (made.error_number != 0 && !takes_no_new_file(made.error_number)) {
      return status_from_host_error(made.error_number, false);
    }
  }
  const Status status = open_with(path, O_WRONLY | O_CREAT, file);
  if (status != 0) return status;
  if (is_a_closed_standard_stream(descriptor_of(file))) {
    ::close(descriptor_of(file));
    file.handle = -1;
    return dos_error::file_not_found;
  }
  return 0;
}

bool HostPlatform::writes_in_place(OpenFile destination) { return descriptor_of(destination) != new_file_descriptor_; }

Status HostPlatform::reset_destination(OpenFile source, OpenFile destination) {
  // Only a file on a disk with bytes in it: devices, pipes, terminals and
  // sockets have no old bytes to lose, and ext4 writes back at close a file
  // that was cut, which a new one need not pay. A file that may be the
  // source is not cut before its last write.
  struct stat entry;
  if (fstat(descriptor_of(destination), &entry) != 0) return status_from_host_error(errno, false);
  if (!S_ISREG(entry.st_mode) || entry.st_size == 0) return 0;
  if (!cannot_be_the_source(descriptor_of(source), descriptor_of(destination), entry)) return 0;
  int result;
  do {
    result = ftruncate(descriptor_of(destination), 0);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : status_from_host_error(errno, false);
}

Status HostPlatform::replace_destination(OpenFile destination) {
  if (writes_in_place(destination)) {
    if (!cut_to_what_was_written(descriptor_of(destination))) stop_with(*this, write_fault);
    close_file(destination);
    return 0;
  }
  const int naming_error = name_new_file();
  if (naming_error != 0) {
    close_file(destination);
    new_file_descriptor_ = -1;
    return status_from_host_error(naming_error, false);
  }
  close_file(destination);
  new_file_descriptor_ = -1;
  const int error_number = rename_new_file(replaces_);
  if (error_number == 0) return 0;
  remove_new_file();
  return status_from_host_error(error_number, false);
}

void HostPlatform::discard_destination(OpenFile destination) {
  close_file(destination);
  new_file_descriptor_ = -1;
  remove_new_file();
}

std::int64_t HostPlatform::file_size(OpenFile file) {
  struct stat entry;
  if (fstat(descriptor_of(file), &entry) != 0 || !S_ISREG(entry.st_mode)) return -1;
  return entry.st_size;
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
  return sameness_of(descriptor_of(file), path) == Sameness::same;
}

bool HostPlatform::is_same_open_file(OpenFile first, OpenFile second) {
  // A new file made for this run is no other file.
  if (descriptor_of(second) == new_file_descriptor_) return false;
  return sameness_of(descriptor_of(first), descriptor_of(second)) == Sameness::same;
}

bool HostPlatform::can_tell_apart(OpenFile source, OpenFile destination, const std::string& destination_path) {
  if (descriptor_of(destination) == new_file_descriptor_) return true;
  return sameness_of(descriptor_of(source), descriptor_of(destination)) != Sameness::cannot_tell &&
         sameness_of(descriptor_of(source), destination_path) != Sameness::cannot_tell;
}

}  // namespace kelvram
