#include "platform/process_start.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exit_status.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/ways_out.h"

namespace kelvram {
namespace {

bool closed_at_start[STDERR_FILENO + 1] = {};

// A closed standard stream would go to the first file opened: the source
// would then take the run's messages or answer the question with its bytes.
// An empty file of its own stands in for it, reading as end of input: no
// name but the stream's own (/dev/stdin, /proc/self/fd/0...) reaches it,
// so such a name can be told from a /dev/null the user gave.
void open_missing_standard_streams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[descriptor] = true;
    // The lowest free descriptor, and those below are open: it is this one.
    // Without it nothing is safe to open, so nothing is converted.
    if (memfd_create("closed standard stream", 0) != descriptor) _exit(exit_status::failure);
  }
}

}  // namespace

bool was_closed_at_start(int descriptor) { return closed_at_start[descriptor]; }

bool is_a_closed_standard_stream(int descriptor) {
  struct stat opened;
  if (fstat(descriptor, &opened) != 0) return false;
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    struct stat stand_in;
    if (closed_at_start[stream] && fstat(stream, &stand_in) == 0 && stand_in.st_dev == opened.st_dev &&
        stand_in.st_ino == opened.st_ino) {
      return true;
    }
  }
  return false;
}

void prepare_process() {
  open_missing_standard_streams();
  install_way_out_handlers();
}

}  // namespace kelvram
