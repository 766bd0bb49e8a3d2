// Preloaded into the program (LD_PRELOAD) to make host errors that no test
// can set up for real:
//   KELVRAM_SHIM_WRITE_ERRNO=N  every write past the standard streams fails with errno N
//   KELVRAM_SHIM_BUSY_PATH=P    opening P fails with EBUSY
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_busy(const char* path) {
  const char* busy = std::getenv("KELVRAM_SHIM_BUSY_PATH");
  return busy != nullptr && path != nullptr && std::strcmp(path, busy) == 0;
}

int open_unless_busy(const char* name, const char* path, int flags, mode_t mode) {
  if (is_busy(path)) {
    errno = EBUSY;
    return -1;
  }
  return real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

// The mode is passed only with the flags that create a file. O_TMPFILE
// holds O_DIRECTORY's bit, so a plain directory open must not count.
bool takes_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

extern "C" {

ssize_t write(int descriptor, const void* bytes, size_t count) {
  const char* error_number = std::getenv("KELVRAM_SHIM_WRITE_ERRNO");
  if (descriptor > STDERR_FILENO && error_number != nullptr) {
    errno = std::atoi(error_number);
    return -1;
  }
  return real<ssize_t (*)(int, const void*, size_t)>("write")(descriptor, bytes, count);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (takes_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  return open_unless_busy("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (takes_mode(flags)) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  return open_unless_busy("open64", path, flags, mode);
}

}  // extern "C"
