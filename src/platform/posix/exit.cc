#include "platform/exit.h"

#include <cstdlib>

#include "platform/posix/terminal.h"

namespace kelvram {

void end_run(int exit_status) {
  restore_terminal();
  std::exit(exit_status);
}

}  // namespace kelvram
