// What a run asks of the kernel, seen through ptrace: a file that has no
// bytes is never cut (ext4 writes back at close a file that was cut to 0, a
// cost dd and cp into a new file never pay), nor one that may be the
// source, no run flushes its files, and a new file that replaces another is
// made readable by its owner alone, until it is given the old file's mode.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

// The calls a traced run made, by number, until it ended, and the modes
// it made files with.
struct Calls {
  std::map<long, int> counts;
  std::vector<unsigned long long> creating_modes;
};

// False when the run could not be traced.
bool calls_of_a_run(const std::vector<std::string>& arguments, const std::string& answers, Calls& calls,
                    int& exit_status) {
  const int input = open(answers.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ChildSetup traced;
  traced.traced = true;
  // LeakSanitizer cannot work under a tracer, and fails the run.
  if (KELVRAM_PROGRAM_SANITIZED) traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const int pid = start_program(arguments, input, output, output, traced);
  close(input);
  close(output);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;  // 125: no ptrace here
  if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) return false;
  int pending = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pending) != 0 || waitpid(pid, &status, 0) != pid) return false;
    if (WIFEXITED(status)) {
      exit_status = WEXITSTATUS(status);
      return true;
    }
    if (!WIFSTOPPED(status)) return false;
    pending = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if ((status >> 16) == 0) pending = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call);
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    ++calls.counts[static_cast<long>(call.entry.nr)];
    const unsigned long long flags = call.entry.args[2];
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    if (call.entry.nr == SYS_openat && creates) calls.creating_modes.push_back(call.entry.args[3]);
  }
}

TEST(SystemCalls, AFileWithNoBytesOrThatMayBeTheSourceIsNeverCutAndNoRunFlushes) {
  if (windows_program) GTEST_SKIP() << "ptrace is Linux's";
  if (emulated_program) GTEST_SKIP() << "under qemu-user, ptrace sees the emulator's calls";
  struct Case {
    std::string what;
    std::vector<unsigned char> old;  // the destination before, if any
    bool other_link;                 // written in place
    int cuts;
    std::vector<unsigned long long> creating_modes;
  };
  const std::vector<unsigned long long> in_place = {0666};  // the destination opened, created were it missing
  const Case cases[] = {
      {"a new destination", {}, false, 0, {0666}},
      {"an existing one, replaced whole", {'o', 'l', 'd'}, false, 0, {0600}},
      {"an empty one written in place", {}, true, 0, in_place},
      // The tracer's own check: a file with bytes written in place is cut.
      {"one with bytes written in place", {'o', 'l', 'd'}, true, 1, in_place},
      // The source's length and first bytes: an alias no check could see.
      {"a copy of the source written in place", random_bytes(3 * block + 1), true, 0, in_place},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory directory;
    const std::vector<unsigned char> original = random_bytes(3 * block + 1);
    write_file(directory / "game.v64", original);
    write_file(directory / "answers", {'y', '\n'});
    const bool exists = !c.old.empty() || c.other_link;
    if (exists) write_file(directory / "game.bin", c.old);
    if (c.other_link) std::filesystem::create_hard_link(directory / "game.bin", directory / "link.bin");
    Calls calls;
    int exit_status = -1;
    if (!calls_of_a_run({directory / "game.v64", directory / "game.bin"}, directory / "answers", calls, exit_status)) {
      GTEST_SKIP() << "this system allows no ptrace";
    }
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
    EXPECT_EQ(calls.counts[SYS_ftruncate] + calls.counts[SYS_truncate], c.cuts);
    EXPECT_EQ(calls.counts[SYS_fsync] + calls.counts[SYS_fdatasync] + calls.counts[SYS_sync_file_range] +
                  calls.counts[SYS_sync],
              0);
    EXPECT_EQ(calls.creating_modes, c.creating_modes);
  }
}

}  // namespace
