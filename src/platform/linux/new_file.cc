#include "platform/linux/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/linux/split_path.h"
#include "platform/new_file_name.h"

namespace kelvram {
namespace {

// Beyond this many names taken by earlier runs of the same process id,
// something else is wrong.
constexpr int most_attempts = 100;

// The new file's name, while it has one, for remove_new_file.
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

// A file without a name, only where it can be given one later through its
// entry in /proc. -1 with errno EOPNOTSUPP where it cannot be had. Where the
// folder could take no named file (no write permission, chattr +i, a name
// too long for the suffix), it is refused now with the reason, as the
// named file would be, not once the conversion is done.
int create_unnamed(const std::string& destination, mode_t mode) {
  const std::string folder = split_path(destination).directory;
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return -1;
  const long longest_name = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::string path = new_file_name(destination, static_cast<unsigned long>(getpid()), 0);
  if (longest_name > 0 && split_path(path).name.size() > static_cast<std::size_t>(longest_name)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
  if (descriptor < 0) {
    // Refused by the file system, or by a kernel without O_TMPFILE, which
    // takes the folder as a file to open for writing.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
    return -1;
  }
  struct stat own_entry;
  if (lstat(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), &own_entry) != 0) {
    ::close(descriptor);
    errno = EOPNOTSUPP;
    return -1;
  }
  return descriptor;
}

}  // namespace

int NewFile::make_beside(const std::string& replaces, mode_t mode) {
  // Remembered before any signal can end the run.
  const SignalsHeldOff held_off;
  replaces_ = replaces;
  descriptor_ = create_unnamed(replaces, mode);
  unnamed_ = descriptor_ >= 0;
  if (descriptor_ >= 0) return 0;
  if (errno != EOPNOTSUPP) return errno;
  for (int attempt = 0; descriptor_ < 0 && attempt < most_attempts; ++attempt) {
    held_path = new_file_name(replaces, static_cast<unsigned long>(getpid()), attempt);
    descriptor_ = ::open(held_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (descriptor_ < 0 && errno != EEXIST) break;
  }
  if (descriptor_ < 0) return errno;
  new_file_there = 1;
  return 0;
}

int NewFile::give_a_name() {
  const std::string own_entry = "/proc/self/fd/" + std::to_string(descriptor_);
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    const SignalsHeldOff held_off;
    held_path = new_file_name(replaces_, static_cast<unsigned long>(getpid()), attempt);
    if (linkat(AT_FDCWD, own_entry.c_str(), AT_FDCWD, held_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      new_file_there = 1;
      unnamed_ = false;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int NewFile::commit(const std::function<void(int)>& close) {
  // Unnamed, the file is dropped by its close; named, by the end of a run
  // that the close ends.
  const int naming_error = unnamed_ ? give_a_name() : 0;
  close(std::exchange(descriptor_, -1));
  if (naming_error != 0) return naming_error;
  const SignalsHeldOff held_off;
  if (::rename(held_path.c_str(), replaces_.c_str()) != 0) {
    const int error_number = errno;
    remove_new_file();
    return error_number;
  }
  new_file_there = 0;
  return 0;
}

void NewFile::abandon(const std::function<void(int)>& close) {
  close(std::exchange(descriptor_, -1));
  remove_new_file();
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
