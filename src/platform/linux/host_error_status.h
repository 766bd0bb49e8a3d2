// POSIX errors expressed as the DOS error numbers that KELVRAM reports.
#pragma once

#include <string>

#include "platform/error_status.h"

namespace kelvram {

// directory_missing tells a missing file (2) from a missing directory on
// the way to it (3); the host reports both as ENOENT.
Status status_from_host_error(int error_number, bool directory_missing);

// What errno says of a call on path that failed just now.
Status status_of_failed(const std::string& path);

}  // namespace kelvram
