#include "platform/posix/file_identity.h"

#include <sys/stat.h>
#include <sys/statfs.h>

namespace kelvram {
namespace {

constexpr auto overlay_magic = 0x794c7630;  // f_type of an overlay file system

struct Identity {
  struct stat entry;
  bool on_overlay;
};

bool same_identity(const Identity& first, const Identity& second) {
  const struct stat& a = first.entry;
  const struct stat& b = second.entry;
  if (a.st_dev == b.st_dev) return a.st_ino == b.st_ino;
  return (first.on_overlay || second.on_overlay) && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool identity_of(int descriptor, Identity& identity) {
  struct statfs volume;
  if (fstat(descriptor, &identity.entry) != 0) return false;
  identity.on_overlay = fstatfs(descriptor, &volume) == 0 && volume.f_type == overlay_magic;
  return true;
}

bool identity_of(const std::string& path, Identity& identity) {
  struct statfs volume;
  if (stat(path.c_str(), &identity.entry) != 0) return false;
  identity.on_overlay = statfs(path.c_str(), &volume) == 0 && volume.f_type == overlay_magic;
  return true;
}

}  // namespace

bool names_the_open_file(int descriptor, const std::string& path) {
  Identity open_identity;
  Identity named_identity;
  return identity_of(descriptor, open_identity) && identity_of(path, named_identity) &&
         same_identity(open_identity, named_identity);
}

bool are_the_same_open_file(int first, int second) {
  Identity first_identity;
  Identity second_identity;
  return identity_of(first, first_identity) && identity_of(second, second_identity) &&
         same_identity(first_identity, second_identity);
}

}  // namespace kelvram
