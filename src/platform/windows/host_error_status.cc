#include "platform/windows/host_error_status.h"

namespace kelvram {
namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW-w64's headers leave out.
constexpr DWORD error_disk_quota_exceeded = 1295;

}  // namespace

Status status_from_host_error(DWORD error) {
  // Only the numbers that POSIX reports too, so that a script sees the same
  // ones on both hosts; whatever has no closer meaning is a general failure.
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND: return dos_error::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:  // a name that Windows rejects cannot be found
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME: return dos_error::path_not_found;  // too many links, as ELOOP
    case ERROR_TOO_MANY_OPEN_FILES: return dos_error::too_many_open_files;
    case ERROR_ACCESS_DENIED: return dos_error::access_denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return dos_error::sharing_violation;  // busy: another process holds it
    case ERROR_WRITE_PROTECT: return dos_error::write_protected;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return dos_error::drive_not_ready;
    default: return dos_error::general_failure;
  }
}

// In the words of Win32's System Error Codes: 112 "There is not enough
// space on the disk", 39 "The disk is full", 1295 "the storage quota was
// exceeded" (as EDQUOT), 223 "The file size exceeds the limit allowed" (as
// EFBIG). Wine gives only the first, from a full disk.
bool means_no_room_left(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case error_disk_quota_exceeded:
    case ERROR_FILE_TOO_LARGE: return true;
    default: return false;
  }
}

}  // namespace kelvram
