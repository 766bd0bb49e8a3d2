#include "platform/linux/host_error_status.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/split_path.h"

namespace kelvram {

Status status_from_host_error(int error_number, bool directory_missing) {
  switch (error_number) {
    case 0: return 0;
    case ENOENT: return directory_missing ? dos_error::path_not_found : dos_error::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos_error::path_not_found;
    case EMFILE:
    case ENFILE: return dos_error::too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR: return dos_error::access_denied;
    case ETXTBSY:
    case EBUSY: return dos_error::sharing_violation;
    case EROFS: return dos_error::write_protected;
    case ENOSPC:
    case EDQUOT: return dos_error::disk_full;
    case ENXIO:
    case ENODEV: return dos_error::drive_not_ready;
    default: return dos_error::general_failure;
  }
}

Status status_of_failed(const std::string& path) {
  const int error_number = errno;
  struct stat entry;
  const bool directory_missing = error_number == ENOENT && stat(split_path(path).directory.c_str(), &entry) != 0;
  return status_from_host_error(error_number, directory_missing);
}

}  // namespace kelvram
