// Host errors expressed as the DOS error numbers that KELVRAM reports.
#pragma once

#include "platform/platform.h"

namespace kelvram {

namespace dos_error {
inline constexpr Status file_not_found = 2;
inline constexpr Status path_not_found = 3;
inline constexpr Status too_many_open_files = 4;
inline constexpr Status access_denied = 5;
inline constexpr Status no_more_files = 18;
inline constexpr Status sharing_violation = 32;
inline constexpr Status write_protected = 150;
inline constexpr Status drive_not_ready = 152;
inline constexpr Status general_failure = 162;
}  // namespace dos_error

// directory_missing tells a missing file (2) from a missing directory on
// the way to it (3); the host reports both as ENOENT.
Status status_from_errno(int error_number, bool directory_missing);

}  // namespace kelvram
