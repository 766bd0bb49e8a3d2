// The DOS error numbers that KELVRAM reports, whatever the host.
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
inline constexpr Status disk_full = 39;
inline constexpr Status write_protected = 150;
inline constexpr Status drive_not_ready = 152;
inline constexpr Status general_failure = 162;
}  // namespace dos_error

}  // namespace kelvram
