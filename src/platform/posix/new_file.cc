#include "platform/posix/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kelvram {
namespace {

std::string held_path;
// Set while held_path names a file that is there, for a signal's handler:
// a pointer is not lock-free on every processor we build for (ARMv5), a
// sig_atomic_t is, and held_path only changes with every signal held off.
volatile std::sig_atomic_t new_file_there = 0;

// Every signal held off, so that none comes between a change of the file
// and the note of it.
struct SignalsHeldOff {
  sigset_t previous;
  SignalsHeldOff() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
  }
  ~SignalsHeldOff() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;
};

}  // namespace

int create_new_file(const std::string& path, mode_t mode) {
  const SignalsHeldOff held_off;
  held_path = path;
  const int descriptor = ::open(held_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
  if (descriptor >= 0) new_file_there = 1;
  return descriptor;
}

int rename_new_file(const std::string& destination) {
  const SignalsHeldOff held_off;
  if (::rename(held_path.c_str(), destination.c_str()) != 0) return errno;
  new_file_there = 0;
  return 0;
}

void remove_new_file() {
  const SignalsHeldOff held_off;
  const int saved_errno = errno;
  if (new_file_there != 0) {
    new_file_there = 0;
    unlink(held_path.c_str());
  }
  errno = saved_errno;
}

}  // namespace kelvram
