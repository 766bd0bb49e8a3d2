// The one-line report of a read, write or close fault, which ends the run.
// The hosts stop with it from inside their read, write and close: the copy
// and the run sequence never see such a fault.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exit_status.h"
#include "platform/platform.h"

namespace kelvram {

// number is the exit status; segment:offset names the failing step
// (segment 1 the run sequence, 2 the copy; offset the step within it).
struct FatalFault {
  std::uint8_t number;
  std::uint16_t segment;
  std::uint16_t offset;
};

inline constexpr FatalFault read_fault{exit_status::read_fault, 2, 2};
inline constexpr FatalFault write_fault{exit_status::write_fault, 2, 5};
inline constexpr FatalFault close_fault{exit_status::close_fault, 1, 10};

// "Runtime error 100 at 0002:0002."
std::string fatal_report_text(const FatalFault& fault);

// The report as a line of its own, after ending the line in progress (a
// row of dots, say) when the console is not at the start of a line.
std::string fatal_report_line(const FatalFault& fault, bool at_line_start);

// Writes that line and ends the run with the fault's number as its status.
[[noreturn]] void stop_with(Platform& platform, const FatalFault& fault);

}  // namespace kelvram
