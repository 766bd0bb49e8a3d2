#include "process_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Long enough for a slow machine under an emulator; running out only stops
// a broken test from hanging.
constexpr int patience_ms = 20000;

template <typename Condition>
bool comes_true(Condition condition, int between_checks_us = 10000) {
  for (long waited_us = 0; waited_us < patience_ms * 1000L; waited_us += between_checks_us) {
    if (condition()) return true;
    usleep(static_cast<useconds_t>(between_checks_us));
  }
  return false;
}

// The call process pid is blocked in, as its number and first argument in
// hexadecimal; "running" and no argument while it runs.
struct BlockedCall {
  std::string number;
  std::string first_argument;
};

BlockedCall blocked_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  BlockedCall call;
  in >> call.number >> call.first_argument;
  return call;
}

std::string hexadecimal(long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

}  // namespace

bool runs_program(pid_t pid, const std::string& path) {
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  return comes_true([&] {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::read_symlink(exe, error), path, error);
  });
}

bool blocked_in_read(pid_t pid, int fd) {
  return comes_true([&] {
    const BlockedCall call = blocked_call(pid);
    return call.number == std::to_string(SYS_read) && (fd < 0 || call.first_argument == hexadecimal(fd));
  });
}

bool blocked_in_poll(pid_t pid) {
  return comes_true(
      [&] {
        const std::string number = blocked_call(pid).number;
        return number == std::to_string(SYS_poll) || number == std::to_string(SYS_ppoll);
      },
      200);
}
