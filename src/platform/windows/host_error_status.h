// Windows' error numbers as the DOS numbers that KELVRAM reports.
#pragma once

#include <windows.h>

#include "platform/error_status.h"

namespace kelvram {

Status status_from_host_error(DWORD error);

// A write that failed for want of room: the destination is incomplete,
// which is no runtime error.
bool means_no_room_left(DWORD error);

}  // namespace kelvram
