#include "platform/windows/host_error_status.h"

namespace kelvram {

Status status_from_host_error(DWORD error) {
  // DOS reported the device faults 19 (write-protected) to 31 (general
  // failure) as 150 plus their number counted from 19.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<Status>(dos_error::write_protected + (error - ERROR_WRITE_PROTECT));
  }
  // A name that Windows rejects is a path that cannot be found.
  switch (error) {
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return dos_error::path_not_found;
    default: break;
  }
  // Every other number is Windows' own documented one, as it stands.
  return error <= 0xFFFF ? static_cast<Status>(error) : dos_error::general_failure;
}

}  // namespace kelvram
