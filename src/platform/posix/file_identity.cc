#include "platform/posix/file_identity.h"

#include <sys/stat.h>

namespace kelvram {

bool names_the_open_file(int descriptor, const std::string& path) {
  struct stat open_entry;
  struct stat named_entry;
  return fstat(descriptor, &open_entry) == 0 && stat(path.c_str(), &named_entry) == 0 &&
         open_entry.st_dev == named_entry.st_dev && open_entry.st_ino == named_entry.st_ino;
}

}  // namespace kelvram
