// What a run asks of the kernel, seen through ptrace: a file that has no
// bytes is never cut (ext4 writes back at close a file that was cut to 0, a
// cost dd and cp into a new file never pay), nor one that may be the
// source, no run flushes its files, and a new file that replaces another is
// made readable by its owner alone, until it is given the old file's mode.
// A signal at the new file's creation or naming leaves no name behind. And
// what the kernel refuses a replace: what the old file had that cannot be
// read or given the new one is kept by writing in place.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

// A signal sent to the run once the first call of a number has returned
// with success; for openat, the first that creates a file.
struct SignalAt {
  long call = -1;
  int signal_number = 0;
};

bool creates(const __ptrace_syscall_info& call) {
  const unsigned long long flags = call.entry.args[2];
  return call.entry.nr == SYS_openat && ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE);
}

// False when the run could not be traced. exit_status is 128 + N for a run
// ended by signal N, as a shell gives it.
bool calls_of_a_run(const std::vector<std::string>& arguments, const std::string& answers, Calls& calls,
                    int& exit_status, const SignalAt& signal_at = {}, std::vector<std::string> environment = {}) {
  const int input = open(answers.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ChildSetup traced;
  traced.traced = true;
  // LeakSanitizer cannot work under a tracer, and fails the run.
  if (KELVRAM_PROGRAM_SANITIZED) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  traced.environment = environment;
  const int pid = start_program(arguments, input, output, output, traced);
  close(input);
  close(output);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;  // 125: no ptrace here
  if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) return false;
  int pending = 0;
  bool signal_sent = false;
  __ptrace_syscall_info entered{};  // the call the run is in
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pending) != 0 || waitpid(pid, &status, 0) != pid) return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    if (call.op == PTRACE_SYSCALL_INFO_EXIT) {
      const bool at =
          static_cast<long>(entered.entry.nr) == signal_at.call && (signal_at.call != SYS_openat || creates(entered));
      // Pending as the call returns: taken before the run's next step, unless held off.
      if (at && !signal_sent && call.exit.is_error == 0) signal_sent = kill(pid, signal_at.signal_number) == 0;
      continue;
    }
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    entered = call;
    ++calls.counts[static_cast<long>(call.entry.nr)];
    if (creates(call)) calls.creating_modes.push_back(call.entry.args[3]);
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

// A signal as the new file is made, or as the file made without a name is
// given its own (where the folder's file system has no unnamed files, the
// shim says so): the new file is noted before the signal is taken, and
// removed. The old file as it was, nothing beside it.
TEST(SystemCalls, ASignalAtTheNewFilesCreationOrNamingLeavesNothingBeside) {
  if (windows_program) GTEST_SKIP() << "ptrace is Linux's";
  if (emulated_program) GTEST_SKIP() << "under qemu-user, ptrace sees the emulator's calls";
  struct Case {
    std::string what;
    long call;
    bool unnamed_files;
  };
  const Case cases[] = {
      {"the named new file's creation", SYS_openat, false},
      {"the unnamed new file's creation", SYS_openat, true},
      {"the unnamed new file's naming", SYS_linkat, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A static program takes no preloaded library.
    if (!c.unnamed_files && std::string_view(KELVRAM_FAULT_SHIM).empty()) continue;
    TempDirectory directory;
    write_file(directory / "game.v64", random_bytes(3 * block + 1));
    const std::vector<unsigned char> old = random_bytes(5 * block);
    write_file(directory / "game.bin", old);
    write_file(directory / "answers", {'y', '\n'});
    std::vector<std::string> environment;
    if (!c.unnamed_files) environment = {preload_into_program(KELVRAM_FAULT_SHIM), "KELVRAM_SHIM_NO_TMPFILE=1"};
    Calls calls;
    int exit_status = -1;
    if (!calls_of_a_run({directory / "game.v64", directory / "game.bin"}, directory / "answers", calls, exit_status,
                        {c.call, SIGTERM}, environment)) {
      GTEST_SKIP() << "this system allows no ptrace";
    }
    EXPECT_EQ(exit_status, 128 + SIGTERM);
    EXPECT_EQ(calls.counts[SYS_linkat], c.call == SYS_linkat ? 1 : 0) << "not the way of making the new file asked for";
    EXPECT_EQ(read_file(directory / "game.bin"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 3) << "something left beside";
  }
}

// user::rw-, user 1234 rw-, group::r--, mask::rw-, other::---, as the
// kernel takes an access ACL: a version, then each entry's tag, permissions
// and id, little-endian.
const std::string named_user_access_list(
    "\x02\0\0\0"
    "\x01\0\x06\0\xff\xff\xff\xff"
    "\x02\0\x06\0\xd2\x04\0\0"
    "\x04\0\x04\0\xff\xff\xff\xff"
    "\x10\0\x06\0\xff\xff\xff\xff"
    "\x20\0\0\0\xff\xff\xff\xff",
    44);

// A replace must give the new file the old one's ACL and inode flags (here
// chattr +d); where the ACL cannot be read for another reason than having
// none (an I/O error), or a flag cannot be set, the shim says so, and the
// old file is written in place: converted, the same file, its ACL and flag
// kept, nothing beside it.
TEST(SystemCalls, AnAccessListThatCannotBeReadOrAFlagThatCannotBeSetIsKeptByWritingInPlace) {
  if (windows_program) GTEST_SKIP() << "POSIX access lists and inode flags";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  struct Case {
    std::string what, fault;
  };
  const Case cases[] = {
      {"the ACL cannot be read", "KELVRAM_SHIM_XATTR_ERRNO=" + std::to_string(EIO) + ":system.posix_acl_access"},
      {"a flag cannot be set", "KELVRAM_SHIM_IOCTL_ERRNO=" + std::to_string(EPERM) + ":" +
                                   std::to_string(static_cast<unsigned long>(FS_IOC_SETFLAGS))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory directory;
    const std::vector<unsigned char> original = random_bytes(3 * block + 1);
    write_file(directory / "game.v64", original);
    const std::string destination = directory / "game.bin";
    write_file(destination, random_bytes(5 * block));
    if (setxattr(destination.c_str(), "system.posix_acl_access", named_user_access_list.data(),
                 named_user_access_list.size(), 0) != 0) {
      GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
    if (std::system(("chattr +d '" + destination + "' 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "no inode flags here";
    }
    struct stat before;
    ASSERT_EQ(stat(destination.c_str(), &before), 0);
    ChildSetup faulty = in(directory);
    faulty.environment = {preload_into_program(KELVRAM_FAULT_SHIM), c.fault};
    const Finished run = run_with_input({"game.v64", "game.bin"}, "y\n", faulty);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(read_file(destination) == swapped_by_dd(original)) << "not the exchange of the source";
    struct stat after;
    ASSERT_EQ(stat(destination.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written in place";
    std::string kept(64, '\0');
    const ssize_t size = getxattr(destination.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    kept.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    EXPECT_EQ(kept, named_user_access_list) << "the ACL was lost";
    const int flagged = open(destination.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    EXPECT_EQ(ioctl(flagged, FS_IOC_GETFLAGS, &flags), 0);
    close(flagged);
    EXPECT_NE(flags & FS_NODUMP_FL, 0) << "chattr +d was lost";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 2) << "something left beside";
  }
}

}  // namespace
