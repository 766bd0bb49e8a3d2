#include "process_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Long enough for a slow machine under an emulator; reaching it only stops a
// broken test from hanging.
constexpr int checks = 2000;
constexpr useconds_t between_checks_us = 10000;

template <typename Condition>
bool comes_true(Condition condition) {
  for (int check = 0; check < checks; ++check) {
    if (condition()) return true;
    usleep(between_checks_us);
  }
  return false;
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
  const std::string syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
  return comes_true([&] {
    // The call's number and its first argument in hexadecimal; "running" while it runs.
    std::ifstream in(syscall_file);
    std::string number, first;
    in >> number >> first;
    return number == std::to_string(SYS_read) && first == "0x" + std::to_string(fd);
  });
}
