// However a run ends early, an existing destination replaced whole is left
// byte for byte as it was, with no new file beside it, after kill -9 too;
// a new name is left untaken; written in place, it holds exactly the converted blocks
// that were written and not one byte of the file it replaced: it is emptied
// before the first write, once it is known not to be the source.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "fed_copy.h"
#include "process_state.h"
#include "program_fixtures.h"

namespace {

// On a terminal: the question answered, fed_first bytes fed, and once the
// program has taken them all, end does whatever ends the run.
Finished copy_then(FedCopy& copy, const ChildSetup& setup, const std::function<void(TerminalSession&)>& end) {
  TerminalSession session({copy.source, copy.destination}, {}, setup);
  if (!session.wait_for(prompt + "N\b")) {
    ADD_FAILURE() << "no question:\n" << session.output;
    return session.finish();
  }
  session.type("y\r");
  if (!session.wait_for("Working ")) ADD_FAILURE() << "no copy:\n" << session.output;
  copy.feed(fed_first);
  if (copy.all_taken()) {
    end(session);
  } else {
    ADD_FAILURE() << "the program never took what was fed:\n" << session.output;
  }
  return session.finish();
}

// The program waits in its read of the FIFO for the rest of the next block.
void expect_waiting_for_more(const TerminalSession& session) {
  EXPECT_TRUE(blocked_in_read(session.pid(), -1)) << "never blocked in read";
}

TEST(EarlyEnd, EveryEndingLeavesOnlyTheBlocksWritten) {
  if (windows_program) GTEST_SKIP() << "FIFOs are POSIX's; WindowsConsole has the Ctrl-C";
  const bool shim = !std::string_view(KELVRAM_FAULT_SHIM).empty();
  struct Ending {
    std::string what;
    std::vector<std::string> environment;  // empty: no shim
    std::function<void(TerminalSession&, FedCopy&)> end;
    int exit_status;  // -1: ended by signal_number
    int signal_number;
    std::string report;  // the last line, if any
  };
  const auto by_signal = [](int signal_number) {
    return [signal_number](const TerminalSession& session, FedCopy&) {
      expect_waiting_for_more(session);
      session.send_signal(signal_number);
    };
  };
  const std::string after_the_blocks = "KELVRAM_SHIM_FAULT_AFTER=" + std::to_string(blocks_written * block);
  const Ending endings[] = {
      {"SIGTERM", {}, by_signal(SIGTERM), -1, SIGTERM, ""},
      {"SIGHUP", {}, by_signal(SIGHUP), -1, SIGHUP, ""},
      {"SIGQUIT", {}, by_signal(SIGQUIT), -1, SIGQUIT, ""},
      {"SIGSEGV sent with kill", {}, by_signal(SIGSEGV), -1, SIGSEGV, ""},
      {"SIGUSR1", {}, by_signal(SIGUSR1), -1, SIGUSR1, ""},
      {"SIGALRM", {}, by_signal(SIGALRM), -1, SIGALRM, ""},
      {"SIGRTMIN + 5", {}, by_signal(SIGRTMIN + 5), -1, SIGRTMIN + 5, ""},
      {"SIGKILL", {}, by_signal(SIGKILL), -1, SIGKILL, ""},
      {"Ctrl-C",
       {},
       [](TerminalSession& session, FedCopy&) {
         expect_waiting_for_more(session);
         session.type("\x03");
       },
       255,
       0,
       ""},
      // The read after the fed bytes fails by itself.
      {"read fault",
       {"KELVRAM_SHIM_READ_ERRNO=" + std::to_string(EIO), "KELVRAM_SHIM_FAULT_AFTER=" + std::to_string(fed_first)},
       [](TerminalSession&, FedCopy&) {},
       100,
       0,
       "Runtime error 100 at 0002:0002."},
      // The next block completed, its write fails.
      {"write fault",
       {"KELVRAM_SHIM_WRITE_ERRNO=" + std::to_string(EIO), after_the_blocks},
       [](TerminalSession& session, FedCopy& copy) {
         expect_waiting_for_more(session);
         copy.feed(block - fed_first % block);
       },
       101,
       0,
       "Runtime error 101 at 0002:0005."},
  };
  for (const bool in_place : {false, true}) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(ending.what + (in_place ? ", in place" : ", replaced whole"));
      if (!ending.environment.empty() && !shim) continue;  // a static program takes no preloaded library
      TempDirectory directory;
      FedCopy copy(directory / "game.v64", directory / "game.bin", in_place);
      ChildSetup setup;
      if (!ending.environment.empty()) setup.environment = {preload_into_program(KELVRAM_FAULT_SHIM)};
      setup.environment.insert(setup.environment.end(), ending.environment.begin(), ending.environment.end());
      const Finished run = copy_then(copy, setup, [&](TerminalSession& session) { ending.end(session, copy); });
      EXPECT_EQ(run.exit_status, ending.exit_status) << run.output;
      EXPECT_EQ(run.signal_number, ending.signal_number);
      EXPECT_NE(run.output.find(ending.report), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("Finished!"), std::string::npos) << run.output;
      if (in_place) {
        copy.expect_only_what_was_written(ending.what);
      } else {
        copy.expect_left_as_it_was(ending.what);
      }
    }
  }
}

// The process id of pid's only child, once it runs the program at path; -1
// when there is none.
int child_running(int pid, const std::string& path) {
  int child = -1;
  const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  if (!wait_until([&] { return static_cast<bool>(std::ifstream(children) >> child); })) return -1;
  return runs_program(child, path) ? child : -1;
}

// As PID 1, a container's first process, a signal's default action does
// nothing: the run still ends, with the status a shell gives a process the
// signal ended, and leaves what any ending signal leaves.
TEST(EarlyEnd, AnEndingSignalEndsTheRunAsPidOne) {
  if (windows_program) GTEST_SKIP() << "PID namespaces are Linux's";
  if (emulated_program) GTEST_SKIP() << "the emulator, not the program, would be PID 1";
  if (geteuid() != 0 || std::system("unshare -pf true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs unshare -p";
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced whole");
    TempDirectory directory;
    FedCopy copy(directory / "game.v64", directory / "game.bin", in_place);
    ChildSetup setup;
    setup.program = "/usr/bin/unshare";
    TerminalSession session({"-pf", KELVRAM_PROGRAM, copy.source, copy.destination}, {}, setup);
    ASSERT_TRUE(session.wait_for(prompt + "N\b")) << session.output;
    session.type("y\r");
    ASSERT_TRUE(session.wait_for("Working ")) << session.output;
    copy.feed(fed_first);
    ASSERT_TRUE(copy.all_taken()) << session.output;
    const int program = child_running(session.pid(), KELVRAM_PROGRAM);
    ASSERT_GT(program, 0) << "no program under unshare";
    EXPECT_TRUE(blocked_in_read(program, -1)) << "never blocked in read";
    kill(program, SIGTERM);
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 128 + SIGTERM) << run.output;
    EXPECT_EQ(run.output.find("Finished!"), std::string::npos) << run.output;
    if (in_place) {
      copy.expect_only_what_was_written("SIGTERM as PID 1");
    } else {
      copy.expect_left_as_it_was("SIGTERM as PID 1");
    }
  }
}

// kill -9 into a new name: the new file had no name yet, so nothing is left.
TEST(EarlyEnd, KillIntoANewNameLeavesNothing) {
  if (windows_program) GTEST_SKIP() << "FIFOs are POSIX's";
  TempDirectory directory;
  FedCopy copy(directory / "game.v64", directory / "game.bin");
  std::filesystem::remove(copy.destination);
  TerminalSession session({copy.source, copy.destination});
  ASSERT_TRUE(session.wait_for("Working ")) << session.output;
  copy.feed(fed_first);
  ASSERT_TRUE(copy.all_taken()) << session.output;
  expect_waiting_for_more(session);
  session.send_signal(SIGKILL);
  const Finished run = session.finish();
  EXPECT_EQ(run.signal_number, SIGKILL);
  for (const auto& entry : std::filesystem::directory_iterator(directory.path)) {
    EXPECT_EQ(entry.path(), copy.source) << "left " << entry.path();
  }
}

// Another program cuts the source short while the copy is held in its
// middle: what was read is neither the image it was nor the one it became.
// Never Finished!, but the read fault it is; replaced whole, the old file
// as it was and nothing beside; written in place, only what was written.
TEST(EarlyEnd, ASourceThatShrinksUnderTheCopyIsAReadFault) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  const std::vector<unsigned char> image = random_bytes(40 * block);
  const std::vector<unsigned char> old = random_bytes(48 * block + 1);
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced whole");
    TempDirectory directory;
    write_file(directory / "game.v64", image);
    write_file(directory / "game.bin", old);
    if (in_place) std::filesystem::create_hard_link(directory / "game.bin", directory / "game.bin.link");
    ASSERT_EQ(mkfifo((directory / "hold").c_str(), 0600), 0);
    ChildSetup setup = in(directory);
    setup.environment = {preload_into_program(KELVRAM_FAULT_SHIM),
                         "KELVRAM_SHIM_HOLD_AT=" + std::to_string(blocks_written * block) + ":hold"};
    TerminalSession session({"game.v64", "game.bin"}, {}, setup);
    ASSERT_TRUE(session.wait_for(prompt + "N\b")) << session.output;
    session.type("y\r");
    ASSERT_TRUE(session.wait_for("Working ")) << session.output;
    ASSERT_TRUE(blocked_in_read(session.pid(), -1)) << "never held";
    std::filesystem::resize_file(directory / "game.v64", 2 * block);
    const int hold = open((directory / "hold").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(write(hold, "x", 1), 1);
    const Finished run = session.finish();
    close(hold);
    EXPECT_EQ(run.exit_status, 100) << run.output;
    EXPECT_TRUE(run.output.ends_with("Working \r\nRuntime error 100 at 0002:0002.\r\n")) << run.output;
    const std::vector<unsigned char> left = read_file(directory / "game.bin");
    if (in_place) {
      EXPECT_TRUE(left == swapped_by_dd({image.begin(), image.begin() + blocks_written * block}))
          << left.size() << " bytes left";
    } else {
      EXPECT_TRUE(left == old) << "the old destination was changed";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), in_place ? 4 : 3)
        << "something was left beside the destination";
  }
}

// The test and the program it starts in a mount namespace of their own: a
// file system mounted there goes away with them, whatever happens to the test.
testing::AssertionResult in_private_mounts() {
  if (geteuid() != 0) return testing::AssertionFailure() << "needs root";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return testing::AssertionFailure() << "no private mount namespace: " << std::strerror(errno);
  }
  return testing::AssertionSuccess();
}

// Unmounted before the directory under it is removed.
struct Mounted {
  std::string path;
  ~Mounted() { umount2(path.c_str(), MNT_DETACH); }
};

// Fills the file system at directory until it has no room left.
void fill(const std::string& directory) {
  const int filler = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::vector<unsigned char> bytes(block, 0xA5);
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t put = write(filler, bytes.data(), size);
    if (put < 0 && errno != ENOSPC) ADD_FAILURE() << "filling: " << std::strerror(errno);
    if (put <= 0) size /= 2;
  }
  fsync(filler);
  close(filler);
}

TEST(EarlyEnd, AFullDiskSaysWhatIsLeft) {
  if (windows_program) GTEST_SKIP() << "FIFOs and tmpfs are POSIX's";
  const testing::AssertionResult private_mounts = in_private_mounts();
  if (!private_mounts) GTEST_SKIP() << private_mounts.message();
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced whole");
    TempDirectory directory;
    const std::string small = directory / "small";
    std::filesystem::create_directory(small);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    const Mounted mounted{small};
    FedCopy copy(directory / "game.v64", small + "/game.bin", in_place);
    // Written in place, room for the old destination, which the reset frees;
    // the rest is taken once blocks are written, so the next block finds none.
    const Finished run = copy_then(copy, {}, [&](const TerminalSession& session) {
      expect_waiting_for_more(session);
      fill(small);
      copy.feed(block - fed_first % block);
    });
    EXPECT_EQ(run.exit_status, 1) << run.output;
    std::filesystem::remove(small + "/filler");
    if (in_place) {
      EXPECT_NE(run.output.find("Disk full: destination incomplete"), std::string::npos) << run.output;
      copy.expect_only_what_was_written("disk full");
    } else {
      EXPECT_NE(run.output.find("Disk full: destination not written"), std::string::npos) << run.output;
      copy.expect_left_as_it_was("disk full");
    }
  }
}

// A destination that cannot be emptied (a memory file sealed against
// shrinking) is refused before a byte is written, and kept as it was.
TEST(EarlyEnd, ADestinationThatCannotBeEmptiedIsLeftAsItWas) {
  if (windows_program) GTEST_SKIP() << "memory files are Linux's";
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(3 * block));
  const std::vector<unsigned char> old = random_bytes(4 * block);
  const int sealed = memfd_create("old.bin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_GE(sealed, 0);
  ASSERT_EQ(write(sealed, old.data(), old.size()), static_cast<ssize_t>(old.size()));
  ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK), 0);
  // The program gets no descriptor of the test's: it opens the test's own entry.
  const std::string name = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(sealed);
  const Finished run = run_with_input({directory / "game.v64", name}, "y\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n");
  std::vector<unsigned char> kept(old.size() + 1);
  EXPECT_EQ(pread(sealed, kept.data(), kept.size(), 0), static_cast<ssize_t>(old.size()));
  kept.resize(old.size());
  EXPECT_EQ(kept, old);
  close(sealed);
}

// Replaced whole, a destination needs the image's room beside it: on a
// full volume it is left as it was. On a copy-on-write file system, writing
// over a file in place needs room for its new blocks while the old are
// still held; emptied first, it needs none.
TEST(EarlyEnd, OnAFullCopyOnWriteVolumeADestinationIsKeptOrReplacedInPlace) {
  if (windows_program) GTEST_SKIP() << "btrfs is Linux's";
  if (std::system("command -v mkfs.btrfs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mkfs.btrfs (btrfs-progs)";
  if (!std::filesystem::exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices";
  const testing::AssertionResult private_mounts = in_private_mounts();
  if (!private_mounts) GTEST_SKIP() << private_mounts.message();
  TempDirectory directory;
  const std::string volume = directory / "volume";
  std::filesystem::create_directory(volume);
  // mkfs.btrfs takes 114 MiB at least with its default layout, whose
  // metadata keeps room of its own for emptying a file.
  const std::string make = "truncate -s 128M '" + directory / "btrfs.img" + "' && mkfs.btrfs -q '" +
                           directory / "btrfs.img" + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // mount -o loop lets the loop device go with the last unmount.
  const std::string attach = "mount -t btrfs -o loop '" + directory / "btrfs.img" + "' '" + volume + "' 2>/dev/null";
  if (std::system(attach.c_str()) != 0) GTEST_SKIP() << "btrfs cannot be mounted on a loop device here";
  const Mounted mounted{volume};

  fill(volume);
  const std::string destination = volume + "/filler";
  const std::vector<unsigned char> original = random_bytes(std::filesystem::file_size(destination));
  write_file(directory / "game.v64", original);
  const std::vector<unsigned char> filled = read_file(destination);
  const Finished whole = run_with_input({directory / "game.v64", destination}, "y\n");
  EXPECT_EQ(whole.exit_status, 1) << whole.output;
  EXPECT_NE(whole.output.find("Disk full: destination not written"), std::string::npos) << whole.output;
  EXPECT_TRUE(read_file(destination) == filled) << "the old destination was changed";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(volume), {}), 1) << "a new file was left";

  // Another link: written in place.
  std::filesystem::create_hard_link(destination, volume + "/link");
  const Finished run = run_with_input({directory / "game.v64", destination}, "y\n");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(read_file(destination) == swapped_by_dd(original)) << "not the exchange of the source";
}

}  // namespace
