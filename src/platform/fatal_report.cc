#include "platform/fatal_report.h"

#include <cstdio>

namespace kelvram {

std::string fatal_report_text(const FatalFault& fault) {
  char text[40];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.", unsigned{fault.number}, unsigned{fault.segment},
                unsigned{fault.offset});
  return text;
}

}  // namespace kelvram
