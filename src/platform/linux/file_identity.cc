#include "platform/linux/file_identity.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/linux/overlay_layers.h"

namespace kelvram {
namespace {

constexpr auto overlay_magic = 0x794c7630;  // f_type of an overlay file system
// Loop devices over loop devices: more than any real stack, fewer than would hang.
constexpr int deepest_loop_chain = 8;

struct Identity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const Identity&) const = default;
};

// A file itself, and the files that hold its bytes where those are others.
using Identities = std::vector<Identity>;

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

// The file a lower layer holds for an overlay's file, which the overlay
// shows with that file's inode number: the topmost layer that has it.
// False when that cannot be told: no such layer, another inode number there
// (a file copied up, its upper folder gone), an upper folder renamed.
bool add_lower_layer_file(std::istream& mount_table, std::uint64_t mount_id, const std::string& seen_at,
                          const struct stat& entry, Identities& identities) {
  const std::optional<LowerLayers> lowers = lower_layer_paths(mount_table, mount_id, seen_at);
  struct stat held;
  if (!lowers || (!lowers->upper_folder.empty() && stat(lowers->upper_folder.c_str(), &held) != 0)) return false;
  for (const std::string& path : lowers->paths) {
    if (stat(path.c_str(), &held) == 0) {
      if (held.st_ino != entry.st_ino) return false;
      identities.push_back(identity_of(held));
      return true;
    }
    if (errno != ENOENT) return false;
  }
  return false;
}

// The overlay answers with inode numbers of its own choosing (a copied-up
// file keeps its lower one), so the file is looked up in its upper layer,
// or where it is not there, in its lower layers. False when that cannot
// tell: no /proc, a path too long for it, a table that names no layer it
// can be found by, a file in none of them.
bool add_layer_file(int descriptor, const struct stat& entry, Identities& identities) {
  if (entry.st_nlink == 0 || !on_overlay(descriptor)) return true;  // a deleted file has no path
  const std::optional<std::uint64_t> mount_id = mount_id_of(descriptor);
  if (!mount_id) return false;
  const std::string own_entry = "/proc/self/fd/" + std::to_string(descriptor);
  std::string seen_at(4096, '\0');
  const ssize_t length = readlink(own_entry.c_str(), seen_at.data(), seen_at.size());
  if (length <= 0 || static_cast<std::size_t>(length) == seen_at.size()) return false;
  seen_at.resize(static_cast<std::size_t>(length));
  std::ifstream mount_table("/proc/self/mountinfo");
  if (!mount_table) return false;
  const std::optional<std::string> upper = upper_layer_path(mount_table, *mount_id, seen_at);
  struct stat upper_entry;
  if (upper && stat(upper->c_str(), &upper_entry) == 0) {
    identities.push_back(identity_of(upper_entry));
    return true;
  }
  if (upper && errno != ENOENT) return false;
  mount_table.clear();
  mount_table.seekg(0);
  return add_lower_layer_file(mount_table, *mount_id, seen_at, entry, identities);
}

bool add_identities(int descriptor, const struct stat& entry, Identities& identities, int depth);

// What sysfs names as the file behind the loop device (or the loop device a
// partition is of): a path, which may be another loop device or a file an
// overlay shows; nothing when none is bound.
std::optional<std::string> loop_backing_path(const struct stat& entry) {
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(entry.st_rdev)) + ":" + std::to_string(minor(entry.st_rdev));
  for (const char* loop : {"/loop/backing_file", "/../loop/backing_file"}) {
    std::ifstream named(device + loop);
    std::string path;
    if (std::getline(named, path) && !path.empty()) return path;
  }
  return std::nullopt;
}

// A loop device, or a partition of one, holds the bytes of the file behind
// it, which may be a loop device in turn. The kernel's own answer for the
// file (LOOP_GET_STATUS64) is taken first; the file sysfs names is followed
// for what holds its bytes in turn. False when that could not be asked.
bool add_loop_backing(int descriptor, const struct stat& entry, Identities& identities, int depth) {
  struct loop_info64 status;
  if (ioctl(descriptor, LOOP_GET_STATUS64, &status) != 0) {
    return errno == ENXIO || errno == ENOTTY || errno == EINVAL;  // no file bound, or no loop device
  }
  identities.push_back(Identity{status.lo_device, status.lo_inode});
  if (depth == deepest_loop_chain) return false;
  const std::optional<std::string> backing = loop_backing_path(entry);
  if (!backing) return false;
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int behind = ::open(backing->c_str(), flags);
  if (behind < 0) return false;  // a name of another mount namespace, or no descriptor left
  struct stat behind_entry;
  const bool known = fstat(behind, &behind_entry) == 0 &&
                     identity_of(behind_entry) == Identity{status.lo_device, status.lo_inode} &&
                     add_identities(behind, behind_entry, identities, depth + 1);
  ::close(behind);
  return known;
}

bool add_identities(int descriptor, const struct stat& entry, Identities& identities, int depth) {
  identities.push_back(identity_of(entry));
  if (S_ISBLK(entry.st_mode)) return add_loop_backing(descriptor, entry, identities, depth);
  if (S_ISREG(entry.st_mode)) return add_layer_file(descriptor, entry, identities);
  return true;
}

bool needs_a_look_inside(const struct stat& entry) { return S_ISREG(entry.st_mode) || S_ISBLK(entry.st_mode); }

// What is known of one file.
struct Seen {
  Identities identities;
  bool untold = false;       // a file behind it could not be asked about
  bool holds_bytes = false;  // a file or a block device: only such can be behind another
};

Seen seen_of(int descriptor) {
  Seen seen;
  struct stat entry;
  if (fstat(descriptor, &entry) != 0) return {{}, true, true};
  seen.holds_bytes = needs_a_look_inside(entry);
  seen.untold = !add_identities(descriptor, entry, seen.identities, 0);
  return seen;
}

// The name's own answer comes from stat, as for any name; only a file that
// may hold another is opened to ask it. A name that leads nowhere is known
// to be no file at all.
Seen seen_of(const std::string& path) {
  Seen seen;
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0) return seen;
  seen.holds_bytes = needs_a_look_inside(entry);
  if (!seen.holds_bytes) {
    seen.identities.push_back(identity_of(entry));
    return seen;
  }
  const int flags = S_ISBLK(entry.st_mode) ? O_RDONLY | O_NONBLOCK : O_PATH;
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    seen.identities.push_back(identity_of(entry));
    seen.untold = true;
    return seen;
  }
  seen.untold = !add_identities(descriptor, entry, seen.identities, 0);
  ::close(descriptor);
  return seen;
}

// What cannot be told apart may be one file; but only a file or a device
// can be behind another.
Sameness sameness_of(const Seen& first, const Seen& second) {
  const bool shared = std::ranges::any_of(first.identities, [&second](const Identity& one) {
    return std::ranges::find(second.identities, one) != second.identities.end();
  });
  if (shared) return Sameness::same;
  const bool untold = (first.untold || second.untold) && first.holds_bytes && second.holds_bytes;
  return untold ? Sameness::cannot_tell : Sameness::different;
}

}  // namespace

Sameness sameness_of(int descriptor, const std::string& path) {
  return sameness_of(seen_of(descriptor), seen_of(path));
}

Sameness sameness_of(int first, int second) { return sameness_of(seen_of(first), seen_of(second)); }

}  // namespace kelvram
