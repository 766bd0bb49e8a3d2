#include "platform/posix/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/new_file_name.h"

namespace kelvram {
namespace {

// Beyond this many names taken by earlier runs of the same process id,
// something else is wrong.
constexpr int most_attempts = 100;

std::string held_destination;
std::string held_path;
int unnamed_descriptor = -1;  // a new file still without a name, if any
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

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file without a name, only where it can be given one later through its
// entry in /proc. -1 with errno EOPNOTSUPP where it cannot be had. Where the
// folder could take no named file (no write permission, chattr +i, a name
// too long for the suffix), it is refused now with the reason, as the
// named file would be, not once the conversion is done.
int create_unnamed(const std::string& destination, mode_t mode) {
  const std::string folder = folder_of(destination);
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return -1;
  const long longest_name = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::string path = new_file_name(destination, static_cast<unsigned long>(getpid()), 0);
  if (longest_name > 0 && path.substr(path.rfind('/') + 1).size() > static_cast<std::size_t>(longest_name)) {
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

int create_new_file(const std::string& destination, mode_t mode) {
  const SignalsHeldOff held_off;
  held_destination = destination;
  const int unnamed = create_unnamed(destination, mode);
  if (unnamed >= 0 || errno != EOPNOTSUPP) {
    unnamed_descriptor = unnamed;
    return unnamed;
  }
  int descriptor = -1;
  for (int attempt = 0; descriptor < 0 && attempt < most_attempts; ++attempt) {
    held_path = new_file_name(destination, static_cast<unsigned long>(getpid()), attempt);
    descriptor = ::open(held_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor >= 0) new_file_there = 1;
  return descriptor;
}

int name_new_file() {
  if (unnamed_descriptor < 0) return 0;
  const std::string own_entry = "/proc/self/fd/" + std::to_string(unnamed_descriptor);
  for (int attempt = 0; attempt < most_attempts; ++attempt) {
    const SignalsHeldOff held_off;
    held_path = new_file_name(held_destination, static_cast<unsigned long>(getpid()), attempt);
    if (linkat(AT_FDCWD, own_entry.c_str(), AT_FDCWD, held_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      new_file_there = 1;
      unnamed_descriptor = -1;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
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
  unnamed_descriptor = -1;
  errno = saved_errno;
}

}  // namespace kelvram
