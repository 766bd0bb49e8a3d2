#include "platform/posix/host_error_status.h"

#include <cerrno>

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

}  // namespace kelvram
