#include "platform/linux/kept_properties.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace kelvram {
namespace {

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

}  // namespace

// The mode comes last: a change of owner clears set-id bits, and a new ACL
// sets the mode's bits from its own.
bool takes_on_what_it_had(const std::string& old_file, const struct stat& old, int descriptor) {
  struct stat made;
  return fstat(descriptor, &made) == 0 &&
         ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
          fchown(descriptor, old.st_uid, old.st_gid) == 0) &&
         give_access_list(old_file, descriptor) && give_attributes(old_file, descriptor) &&
         give_inode_flags(old_file, descriptor) && fchmod(descriptor, old.st_mode & 07777) == 0;
}

}  // namespace kelvram
