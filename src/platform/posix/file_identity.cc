#include "platform/posix/file_identity.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>

#include "platform/posix/overlay_layers.h"

namespace kelvram {
namespace {

constexpr auto overlay_magic = 0x794c7630;  // f_type of an overlay file system

struct Identity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const Identity&) const = default;
};

// A file itself, and the file that holds its bytes where that is another.
using Identities = std::array<std::optional<Identity>, 2>;

Identity identity_of(const struct stat& entry) { return {entry.st_dev, entry.st_ino}; }

bool on_overlay(int descriptor) {
  struct statfs volume;
  return fstatfs(descriptor, &volume) == 0 && volume.f_type == overlay_magic;
}

// From /proc rather than statx, which qemu-user hands on without the mount.
std::optional<std::uint64_t> mount_id_of(int descriptor) {
  std::ifstream about("/proc/self/fdinfo/" + std::to_string(descriptor));
  std::string field;
  std::uint64_t value = 0;
  while (about >> field >> value) {
    if (field == "mnt_id:") return value;
  }
  return std::nullopt;
}

// The overlay answers with inode numbers of its own choosing (a copied-up
// file keeps its lower one), so the file is looked up in its upper layer.
std::optional<Identity> upper_layer_file(int descriptor, const struct stat& entry) {
  if (entry.st_nlink == 0 || !on_overlay(descriptor)) return std::nullopt;  // a deleted file has no path
  const std::optional<std::uint64_t> mount_id = mount_id_of(descriptor);
  if (!mount_id) return std::nullopt;
  const std::string own_entry = "/proc/self/fd/" + std::to_string(descriptor);
  std::array<char, 4096> seen_at;
  const ssize_t length = readlink(own_entry.c_str(), seen_at.data(), seen_at.size());
  if (length <= 0 || static_cast<std::size_t>(length) == seen_at.size()) return std::nullopt;
  std::ifstream mount_table("/proc/self/mountinfo");
  const std::optional<std::string> upper =
      upper_layer_path(mount_table, *mount_id, std::string(seen_at.data(), static_cast<std::size_t>(length)));
  struct stat upper_entry;
  if (!upper || stat(upper->c_str(), &upper_entry) != 0) return std::nullopt;
  return identity_of(upper_entry);
}

std::optional<Identity> loop_device_backing(int descriptor, const struct stat& entry) {
  if (!S_ISBLK(entry.st_mode) || major(entry.st_rdev) != LOOP_MAJOR) return std::nullopt;
  struct loop_info64 status;
  if (ioctl(descriptor, LOOP_GET_STATUS64, &status) != 0) return std::nullopt;  // no file bound
  return Identity{status.lo_device, status.lo_inode};
}

bool needs_a_look_inside(const struct stat& entry) { return S_ISREG(entry.st_mode) || S_ISBLK(entry.st_mode); }

Identities identities_of(int descriptor, const struct stat& entry) {
  const std::optional<Identity> holder =
      S_ISBLK(entry.st_mode) ? loop_device_backing(descriptor, entry) : upper_layer_file(descriptor, entry);
  return {identity_of(entry), holder};
}

bool identities_of(int descriptor, Identities& identities) {
  struct stat entry;
  if (fstat(descriptor, &entry) != 0) return false;
  identities = needs_a_look_inside(entry) ? identities_of(descriptor, entry) : Identities{identity_of(entry)};
  return true;
}

// The name's own answer comes from stat, as for any name; only a file that
// may hold another is opened to ask it.
bool identities_of(const std::string& path, Identities& identities) {
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0) return false;
  identities = {identity_of(entry)};
  if (!needs_a_look_inside(entry)) return true;
  const int flags = S_ISBLK(entry.st_mode) ? O_RDONLY | O_NONBLOCK : O_PATH;
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return true;
  identities = identities_of(descriptor, entry);
  ::close(descriptor);
  return true;
}

bool share_a_file(const Identities& first, const Identities& second) {
  return std::ranges::any_of(first, [&second](const std::optional<Identity>& one) {
    return one && std::ranges::find(second, one) != second.end();
  });
}

}  // namespace

bool names_the_open_file(int descriptor, const std::string& path) {
  Identities open_identities;
  Identities named_identities;
  return identities_of(descriptor, open_identities) && identities_of(path, named_identities) &&
         share_a_file(open_identities, named_identities);
}

bool are_the_same_open_file(int first, int second) {
  Identities first_identities;
  Identities second_identities;
  return identities_of(first, first_identities) && identities_of(second, second_identities) &&
         share_a_file(first_identities, second_identities);
}

}  // namespace kelvram
