#include "platform/posix/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kelvram {
namespace {

std::string held_path;
// What a signal's handler removes: held_path's text while the file is there.
std::atomic<const char*> new_file{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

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
  if (descriptor >= 0) new_file = held_path.c_str();
  return descriptor;
}

int rename_new_file(const std::string& destination) {
  const SignalsHeldOff held_off;
  if (::rename(held_path.c_str(), destination.c_str()) != 0) return errno;
  new_file = nullptr;
  return 0;
}

void remove_new_file() {
  const SignalsHeldOff held_off;
  const int saved_errno = errno;
  const char* path = new_file.exchange(nullptr);
  if (path != nullptr) unlink(path);
  errno = saved_errno;
}

}  // namespace kelvram
