#include "platform/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exit_status.h"
#include "platform/posix/console_modes.h"
#include "platform/posix/standard_streams.h"

namespace kelvram {
namespace {

bool closed_at_start[STDERR_FILENO + 1] = {};

// A closed standard stream would go to the first file opened: the source
// would then take the run's messages or answer the question with its bytes.
// /dev/null in its place reads as end of input and swallows what is written.
void open_missing_standard_streams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[descriptor] = true;
    // The lowest free descriptor, and those below are open: it is this one.
    // Without it nothing is safe to open, so nothing is converted.
    if (open("/dev/null", O_RDWR) != descriptor) _exit(exit_status::failure);
  }
}

}  // namespace

bool was_closed_at_start(int descriptor) { return closed_at_start[descriptor]; }

void prepare_process() {
  open_missing_standard_streams();
  install_break_handlers();
}

}  // namespace kelvram
