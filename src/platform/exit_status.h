// Every exit status KELVRAM ends with, on every host.
#pragma once

namespace kelvram::exit_status {

// Converted completely, the help screen asked for (no arguments, or --help
// alone), or the version shown (--version alone).
inline constexpr int success = 0;
// Nothing, or not all, was converted: a question declined, the destination
// argument missing, a file not opened or created, both the same file, no room.
inline constexpr int failure = 1;
// A read, a write or a close failed; the fatal report says which.
inline constexpr int read_fault = 100;
inline constexpr int write_fault = 101;
inline constexpr int close_fault = 102;
// Ctrl-C (or Ctrl-Break on Windows).
inline constexpr int user_break = 255;

}  // namespace kelvram::exit_status
