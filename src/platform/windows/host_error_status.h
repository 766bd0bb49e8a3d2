// Windows' error numbers are DOS's grown up: most are kept as they are.
#pragma once

#include <windows.h>

#include "platform/error_status.h"

namespace kelvram {

Status status_from_host_error(DWORD error);

}  // namespace kelvram
