/*
 * Builds the report of a fatal fault in two steps, text and then line, and stops the run with it.
 */
#include "platform/fatal_report.h"

#include <cstdio>
#include <cstdlib>

namespace kelvram {

std::string fatal_report_text(const FatalFault& fault) {
  // The widest fields, three decimal digits and twice four hex digits, make 31 characters, so the
  // text and its terminator fit.
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", unsigned{fault.number}, unsigned{fault.segment},
                unsigned{fault.offset});
  return text;
}

std::string fatal_report_line(const FatalFault& fault, bool at_line_start) {
  std::string line(at_line_start ? 0 : 1, '\n');
  line += fatal_report_text(fault);
  line += '\n';
  return line;
}

void stop_with(Platform& platform, const FatalFault& fault) {
  platform.write_text(fatal_report_line(fault, platform.at_line_start()));
  platform.end_run(fault.number);
  // cppcheck-suppress unreachableCode ; compilers do not carry [[noreturn]] through a virtual call
  std::abort();
}

}  // namespace kelvram
