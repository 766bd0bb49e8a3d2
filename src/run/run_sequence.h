// One whole run of KELVRAM: help screen or conversion, with the message and
// exit status of every outcome.
#pragma once

#include "platform/exit_status.h"
#include "platform/platform.h"

namespace kelvram {

inline constexpr std::string_view read_only_remark =
    "KELVRAM refuses a read-only source, as its DOS tool chain opened every source for writing.";

// True when an entry of any kind matches path.
bool path_exists(Platform& platform, const std::string& path);

// Returns the exit status; fatal read, write and close faults never return.
int run_kelvram(Platform& platform);

}  // namespace kelvram
