#include "platform/linux/destination.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/linux/host_error_status.h"
#include "platform/linux/host_platform.h"
#include "platform/linux/in_place.h"
#include "platform/linux/kept_properties.h"
#include "platform/linux/split_path.h"
#include "platform/linux/standard_streams.h"
#include "platform/wildcard_name.h"

namespace kelvram {
namespace {

bool same_entry(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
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
// plainly a regular file of one name, or a name not yet taken (what_it_is
// above).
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

// Reasons a folder takes no new file.
bool takes_no_new_file(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == ENAMETOOLONG || error_number == EROFS;
}

}  // namespace

DestinationChoice choose_destination(const std::string& path, NewFile& new_file) {
  const std::optional<std::string> linked = file_a_name_leads_to(path);
  if (!linked) return {Destination::in_place, WhyInPlace::what_it_is};
  if (faccessat(AT_FDCWD, linked->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
    return {.refusal = status_from_host_error(errno, false)};
  }
  struct stat old;
  const bool replacing = stat(path.c_str(), &old) == 0;
  // A new name gets 0666 less the umask, as every file a user's tools make.
  const int error_number = new_file.make_beside(*linked, replacing ? 0600 : 0666);
  if (error_number != 0) {
    if (takes_no_new_file(error_number)) return {Destination::in_place, WhyInPlace::its_folder};
    return {.refusal = status_from_host_error(error_number, false)};
  }
  if (!replacing) return {Destination::new_name, WhyInPlace::not_in_place};
  if (!takes_on_what_it_had(*linked, old, new_file.descriptor())) {
    new_file.abandon([](int descriptor) { ::close(descriptor); });
    return {Destination::in_place, WhyInPlace::what_it_keeps};
  }
  return {Destination::replaced_whole, WhyInPlace::not_in_place};
}

Status HostPlatform::open_destination(const std::string& path, OpenFile& file) {
  // No file has an empty name.
  if (path.empty()) return dos_error::file_not_found;
  // DOS and Windows refuse such a name; here it would make a file that
  // every later pattern of the user's would match.
  if (has_wildcard(split_path(path).name)) return dos_error::path_not_found;
  const DestinationChoice choice = choose_destination(path, new_file_);
  if (choice.refusal != 0) return choice.refusal;
  destination_ = choice.kind;
  if (choice.kind != Destination::in_place) {
    file.handle = new_file_.descriptor();
    return 0;
  }
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) return status_of_failed(path);
  if (is_a_closed_standard_stream(descriptor)) {
    ::close(descriptor);
    return dos_error::file_not_found;
  }
  file.handle = descriptor;
  return 0;
}

bool HostPlatform::writes_in_place(OpenFile /*destination*/) { return destination_ == Destination::in_place; }

Status HostPlatform::replace_destination(OpenFile destination) {
  if (writes_in_place(destination)) {
    if (!cut_to_what_was_written(descriptor_of(destination))) stop_with(*this, write_fault);
    close_file(destination);
    return 0;
  }
  const int error_number = new_file_.commit([this](int descriptor) { close_file(OpenFile{descriptor}); });
  return error_number == 0 ? 0 : status_from_host_error(error_number, false);
}

void HostPlatform::discard_destination(OpenFile destination) {
  if (writes_in_place(destination)) {
    close_file(destination);
    return;
  }
  new_file_.abandon([this](int descriptor) { close_file(OpenFile{descriptor}); });
}

}  // namespace kelvram
