// Preloaded into the program (LD_PRELOAD) to make host errors that no test
// can set up for real:
//   KELVRAM_SHIM_WRITE_ERRNO=N  every write past the standard streams fails with errno N
//   KELVRAM_SHIM_READ_ERRNO=N   every read of a FIFO past the standard streams fails with errno N
//   KELVRAM_SHIM_FAULT_AFTER=B  those writes, or reads, fail only once B bytes
//                               have passed through them, each kind counted on its own
//   KELVRAM_SHIM_OPEN_ERRNO=N:P  opening P fails with errno N
//   KELVRAM_SHIM_READ_OPEN_ERRNO=N:P  opening P only to read fails with errno N;
//                               opening it to write goes through
//   KELVRAM_SHIM_SWAP_AT_OPEN=P:Q  once P is open (not as a mere O_PATH), Q is
//                               renamed over P: the name now means another file
//   KELVRAM_SHIM_IOCTL_ERRNO=N:R  every ioctl of request R (decimal) fails with errno N
//   KELVRAM_SHIM_XATTR_ERRNO=N:A  reading the extended attribute A by a file's
//                               name (getxattr) fails with errno N
//   KELVRAM_SHIM_NO_TMPFILE=1   an open with O_TMPFILE fails with EOPNOTSUPP, as
//                               on a file system that has no unnamed files
//   KELVRAM_SHIM_UNTOUCHABLE_PATH=P  opening or examining P ends the program
//                               with status 99, as if it hung on a dead mount
//   KELVRAM_SHIM_MIRROR=1       a name, and a descriptor open only for
//                               writing, show another device and inode than a
//                               descriptor that reads, as a mirror file system
//                               can: no check can tell one file from another
//   KELVRAM_SHIM_NO_MEMFD=1     memfd_create fails with EMFILE, as with no descriptor left
//   KELVRAM_SHIM_HOLD_AT=B:F    once B bytes have been read from a regular file
//                               longer than that, the next read of it first
//                               waits for a byte from the FIFO F: a copy held
//                               in its middle for as long as the test likes
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The errno N of a setting N:NAME that names name, or 0.
int error_named(const char* setting, const char* name) {
  const char* failing = std::getenv(setting);
  if (failing == nullptr || name == nullptr) return 0;
  const char* colon = std::strchr(failing, ':');
  return colon != nullptr && std::strcmp(name, colon + 1) == 0 ? std::atoi(failing) : 0;
}

// The errno that opening path with flags fails with, or 0.
int open_error_of(const char* path, int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("KELVRAM_SHIM_NO_TMPFILE") != nullptr) return EOPNOTSUPP;
  const bool only_to_read = (flags & O_ACCMODE) == O_RDONLY && (flags & O_PATH) == 0;
  if (const int error_number = error_named("KELVRAM_SHIM_READ_OPEN_ERRNO", path); error_number != 0 && only_to_read) {
    return error_number;
  }
  return error_named("KELVRAM_SHIM_OPEN_ERRNO", path);
}

void swap_if_asked(const char* path, int flags) {
  const char* swap = std::getenv("KELVRAM_SHIM_SWAP_AT_OPEN");
  if (swap == nullptr || path == nullptr || (flags & O_PATH) != 0) return;
  const char* colon = std::strchr(swap, ':');
  if (colon == nullptr || std::strncmp(path, swap, static_cast<std::size_t>(colon - swap)) != 0 ||
      path[colon - swap] != '\0')
    return;
  // Once only: the name is to change between two opens, not on every one.
  static bool swapped = false;
  if (!swapped && std::rename(colon + 1, path) != 0) _exit(98);
  swapped = true;
}

constexpr int untouchable_status = 99;

void end_if_untouchable(const char* path) {
  const char* untouchable = std::getenv("KELVRAM_SHIM_UNTOUCHABLE_PATH");
  if (untouchable != nullptr && path != nullptr && std::strcmp(path, untouchable) == 0) _exit(untouchable_status);
}

template <typename Entry>
void seen_through_the_mirror(Entry* entry) {
  if (std::getenv("KELVRAM_SHIM_MIRROR") == nullptr) return;
  entry->st_dev ^= 0x5a5a;
  entry->st_ino ^= 0x5a5a5a;
}

template <typename Entry>
void seen_through_the_mirror(int descriptor, Entry* entry) {
  if ((fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY) seen_through_the_mirror(entry);
}

int open_unless_failing(const char* name, const char* path, int flags, mode_t mode) {
  end_if_untouchable(path);
  if (const int error_number = open_error_of(path, flags); error_number != 0) {
    errno = error_number;
    return -1;
  }
  const int descriptor = real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
  if (descriptor >= 0) swap_if_asked(path, flags);
  return descriptor;
}

// Whether this call is to fail, counting the bytes that went through before.
struct FaultAfter {
  std::size_t passed = 0;
  bool fails() const {
    const char* after = std::getenv("KELVRAM_SHIM_FAULT_AFTER");
    return after == nullptr || passed >= std::strtoull(after, nullptr, 10);
  }
  template <typename Count>
  Count count(Count result) {
    if (result > 0) passed += static_cast<std::size_t>(result);
    return result;
  }
};

FaultAfter writes;
FaultAfter reads;

bool is_fifo(int descriptor) {
  struct stat entry;
  return real<int (*)(int, struct stat*)>("fstat")(descriptor, &entry) == 0 && S_ISFIFO(entry.st_mode);
}

// Waits once, where KELVRAM_SHIM_HOLD_AT asks, before a read of descriptor.
void hold_if_asked(int descriptor) {
  static bool held = false;
  const char* hold = std::getenv("KELVRAM_SHIM_HOLD_AT");
  struct stat entry;
  if (held || hold == nullptr || descriptor <= STDERR_FILENO ||
      real<int (*)(int, struct stat*)>("fstat")(descriptor, &entry) != 0 || !S_ISREG(entry.st_mode)) {
    return;
  }
  const std::size_t at = std::strtoull(hold, nullptr, 10);
  const char* fifo = std::strchr(hold, ':');
  if (fifo == nullptr || static_cast<std::size_t>(entry.st_size) <= at) return;
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position < 0 || static_cast<std::size_t>(position) < at) return;
  held = true;
  // Read and write, so that the open does not wait for the test's end.
  const int waiting = real<int (*)(const char*, int, ...)>("open")(fifo + 1, O_RDWR | O_CLOEXEC, 0);
  char byte;
  if (waiting < 0 || real<ssize_t (*)(int, void*, size_t)>("read")(waiting, &byte, 1) != 1) _exit(97);
  close(waiting);
}

// The mode is passed only with the flags that create a file. O_TMPFILE
// holds O_DIRECTORY's bit, so a plain directory open must not count.
bool takes_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

extern "C" {

int memfd_create(const char* name, unsigned int flags) {
  if (std::getenv("KELVRAM_SHIM_NO_MEMFD") != nullptr) {
    errno = EMFILE;
    return -1;
  }
  return real<int (*)(const char*, unsigned int)>("memfd_create")(name, flags);
}

ssize_t write(int descriptor, const void* bytes, size_t count) {
  const char* error_number = std::getenv("KELVRAM_SHIM_WRITE_ERRNO");
  const bool watched = descriptor > STDERR_FILENO && error_number != nullptr;
  if (watched && writes.fails()) {
    errno = std::atoi(error_number);
    return -1;
  }
  const ssize_t put = real<ssize_t (*)(int, const void*, size_t)>("write")(descriptor, bytes, count);
  return watched ? writes.count(put) : put;
}

ssize_t read(int descriptor, void* bytes, size_t count) {
  hold_if_asked(descriptor);
  const char* error_number = std::getenv("KELVRAM_SHIM_READ_ERRNO");
  const bool watched = descriptor > STDERR_FILENO && error_number != nullptr && is_fifo(descriptor);
  if (watched && reads.fails()) {
    errno = std::atoi(error_number);
    return -1;
  }
  const ssize_t got = real<ssize_t (*)(int, void*, size_t)>("read")(descriptor, bytes, count);
  return watched ? reads.count(got) : got;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (takes_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  return open_unless_failing("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (takes_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  return open_unless_failing("open64", path, flags, mode);
}

// A fortified build calls these, the C library's own names, for an open of
// flags unknown when compiled, which create nothing.
int __open_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
  return open_unless_failing("open", path, flags, 0);
}

int __open64_2(const char* path, int flags) {  // NOLINT(bugprone-reserved-identifier)
  return open_unless_failing("open64", path, flags, 0);
}

int openat(int directory, const char* path, int flags, ...) {
  end_if_untouchable(path);
  mode_t mode = 0;
  if (takes_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  return real<int (*)(int, const char*, int, ...)>("openat")(directory, path, flags, mode);
}

int ioctl(int descriptor, unsigned long request, ...) {
  va_list rest;
  va_start(rest, request);
  void* argument = va_arg(rest, void*);
  va_end(rest);
  const char* failing = std::getenv("KELVRAM_SHIM_IOCTL_ERRNO");
  const char* colon = failing == nullptr ? nullptr : std::strchr(failing, ':');
  if (colon != nullptr && std::strtoul(colon + 1, nullptr, 10) == request) {
    errno = std::atoi(failing);
    return -1;
  }
  return real<int (*)(int, unsigned long, void*)>("ioctl")(descriptor, request, argument);
}

ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  if (const int error_number = error_named("KELVRAM_SHIM_XATTR_ERRNO", name); error_number != 0) {
    errno = error_number;
    return -1;
  }
  return real<ssize_t (*)(const char*, const char*, void*, size_t)>("getxattr")(path, name, value, size);
}

int stat(const char* path, struct stat* entry) {
  end_if_untouchable(path);
  const int result = real<int (*)(const char*, struct stat*)>("stat")(path, entry);
  if (result == 0) seen_through_the_mirror(entry);
  return result;
}

int stat64(const char* path, struct stat64* entry) {
  end_if_untouchable(path);
  const int result = real<int (*)(const char*, struct stat64*)>("stat64")(path, entry);
  if (result == 0) seen_through_the_mirror(entry);
  return result;
}

int lstat(const char* path, struct stat* entry) {
  end_if_untouchable(path);
  return real<int (*)(const char*, struct stat*)>("lstat")(path, entry);
}

int lstat64(const char* path, struct stat64* entry) {
  end_if_untouchable(path);
  return real<int (*)(const char*, struct stat64*)>("lstat64")(path, entry);
}

int statfs(const char* path, struct statfs* volume) {
  end_if_untouchable(path);
  return real<int (*)(const char*, struct statfs*)>("statfs")(path, volume);
}

int statfs64(const char* path, struct statfs64* volume) {
  end_if_untouchable(path);
  return real<int (*)(const char*, struct statfs64*)>("statfs64")(path, volume);
}

int access(const char* path, int mode) {
  end_if_untouchable(path);
  return real<int (*)(const char*, int)>("access")(path, mode);
}

int fstat(int descriptor, struct stat* entry) {
  const int result = real<int (*)(int, struct stat*)>("fstat")(descriptor, entry);
  if (result == 0) seen_through_the_mirror(descriptor, entry);
  return result;
}

int fstat64(int descriptor, struct stat64* entry) {
  const int result = real<int (*)(int, struct stat64*)>("fstat64")(descriptor, entry);
  if (result == 0) seen_through_the_mirror(descriptor, entry);
  return result;
}

}  // extern "C"
