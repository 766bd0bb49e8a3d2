#include "process_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The call process pid is blocked in, as its number and first argument in
// hexadecimal; "running" and no argument while it runs.
struct BlockedCall {
  // Stays empty when the file cannot be read, which matches no call.
  std::string number;
  std::string first_argument;
};

BlockedCall blocked_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  BlockedCall call;
  in >> call.number >> call.first_argument;
  return call;
}

// Same form as the arguments in /proc, so they compare as text: 3 becomes 0x3.
std::string hexadecimal(long value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

}  // namespace

CallSeen wait_until_blocked_in(int pid, long call, int patience_ms) {
  bool readable = true;
  const bool seen = wait_until(
      [&] {
        std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
        std::string number;  // or "running"
        readable = static_cast<bool>(syscall_file >> number);
        // An unreadable file ends the wait at once, also with true, so readable must be checked
        // before seen.
        return !readable || number == std::to_string(call);
      },
      patience_ms);
  if (!readable) return CallSeen::cannot_tell;
  return seen ? CallSeen::blocked_in_it : CallSeen::never;
}

bool runs_program(pid_t pid, const std::string& path) {
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  return wait_until([&] {
    std::error_code error;
    // Until exec the link names the old program. Errors count as not yet, without throwing.
    return std::filesystem::equivalent(std::filesystem::read_symlink(exe, error), path, error);
  });
}

bool blocked_in_read(pid_t pid, int fd) {
  return wait_until([&] {
    const BlockedCall call = blocked_call(pid);
    // A negative fd accepts a read from any descriptor.
    return call.number == std::to_string(SYS_read) && (fd < 0 || call.first_argument == hexadecimal(fd));
  });
}

bool blocked_in_poll(pid_t pid) {
  return wait_until([&] {
    const std::string number = blocked_call(pid).number;
    // The C library may carry out poll through either call.
    return number == std::to_string(SYS_poll) || number == std::to_string(SYS_ppoll);
  });
}
