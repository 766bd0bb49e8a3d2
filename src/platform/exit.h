#pragma once

namespace kelvram {

// Ends the process with the terminal as it was found.
[[noreturn]] void end_run(int exit_status);

}  // namespace kelvram
