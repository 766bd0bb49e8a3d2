// The README's table of DOS numbers for a source that cannot be opened:
// (a running program, which only reading cannot find busy, is converted:
// Program.ASocketAndARunningProgram...)
// every host error the mapping names, and one it does not, caused for real
// where this machine can make it, else through the fault shim. No descriptor
// left (EMFILE) is the shim's too: the program's loader needs one as well,
// so a limit cannot leave none to the source alone (the host's unit test
// makes it for real).
#include <cerrno>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

const std::string read_only_refusal =
    "\nKELVRAM refuses a read-only source, as its DOS tool chain opened every source for writing.\nYou must ATTRIB -r ";

std::string cannot_open(int number, const std::string& source) {
  return "\nIoresult " + std::to_string(number) + " trying to open " + source + "\n";
}

TEST(OpenErrors, EachHostErrorGivesTheNumberOfItsRow) {
  if (windows_program) GTEST_SKIP() << "POSIX errors; Windows' own are in its host's tests";
  const std::string too_long(256, 'x');
  struct Case {
    const char* host_error;
    std::string setup;  // shell commands that make the error for real
    int shim_errno;     // else the errno the shim gives when the source is opened
    bool needs_private_mounts;
    std::string source, output;
  };
  const Case cases[] = {
      {"ENOENT", "", 0, false, "X.V64", cannot_open(2, "X.V64")},
      {"ENOENT, a directory missing", "", 0, false, "nowhere/X.V64", cannot_open(3, "nowhere/X.V64")},
      {"ENOTDIR", "printf BA >game.v64", 0, false, "game.v64/x", cannot_open(3, "game.v64/x")},
      {"ENAMETOOLONG", "", 0, false, too_long, cannot_open(3, too_long)},
      {"ELOOP", "ln -s loop loop", 0, false, "loop", cannot_open(3, "loop")},
      {"EMFILE", "printf BA >game.v64", EMFILE, false, "game.v64", cannot_open(4, "game.v64")},
      {"ENFILE", "printf BA >game.v64", ENFILE, false, "game.v64", cannot_open(4, "game.v64")},
      {"EACCES", "mkdir nodev && mount -t tmpfs -o nodev tmpfs nodev && mknod nodev/zero c 1 5", 0, true, "nodev/zero",
       read_only_refusal + "nodev/zero\n"},
      {"EPERM", "mkdir fixed && mount -t tmpfs tmpfs fixed && printf BA >fixed/game.v64 && chattr +i fixed/game.v64", 0,
       true, "fixed/game.v64", read_only_refusal + "fixed/game.v64\n"},
      {"EISDIR", "mkdir folder", 0, false, "folder", read_only_refusal + "folder\n"},
      {"EBUSY", "printf BA >game.v64", EBUSY, false, "game.v64", cannot_open(32, "game.v64")},
      {"EROFS", "mkdir ro && mount -t tmpfs tmpfs ro && printf BA >ro/game.v64 && mount -o remount,ro ro", 0, true,
       "ro/game.v64", cannot_open(150, "ro/game.v64")},
      // Without a controlling terminal, as every run here is.
      {"ENXIO", "", 0, false, "/dev/tty", cannot_open(152, "/dev/tty")},
      {"ENODEV", "printf BA >game.v64", ENODEV, false, "game.v64", cannot_open(152, "game.v64")},
      {"EIO, which no row names", "printf BA >game.v64", EIO, false, "game.v64", cannot_open(162, "game.v64")},
  };
  const bool shim = !std::string_view(KELVRAM_FAULT_SHIM).empty();
  const bool private_mounts = private_mounts_available();
  std::string not_made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_error);
    if ((c.shim_errno != 0 && !shim) || (c.needs_private_mounts && !private_mounts)) {
      not_made += std::string(" ") + c.host_error;
      continue;
    }
    TempDirectory directory;
    const std::string shim_entries =
        c.shim_errno == 0 ? ""
                          : "env '" + preload_into_program(KELVRAM_FAULT_SHIM) +
                                "' KELVRAM_SHIM_OPEN_ERRNO=" + std::to_string(c.shim_errno) + ":" + c.source + " ";
    const std::string script =
        (c.setup.empty() ? "" : c.setup + " && ") + shim_entries + "\"$0\" '" + c.source + "' out.bin";
    ChildSetup shell = in(directory);
    shell.program = "/bin/sh";
    const Finished run = private_mounts ? run_with_private_mounts(directory, script)
                                        : run_with_input({"-c", script, KELVRAM_PROGRAM}, "", shell);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_FALSE(std::filesystem::exists(directory / "out.bin"));
  }
  if (!not_made.empty()) {
    GTEST_SKIP() << "not made here:" << not_made
                 << " (the shim needs a program that is not static, mounts need root and unshare -m)";
  }
}

}  // namespace
