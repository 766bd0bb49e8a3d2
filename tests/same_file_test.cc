// One file under two names, where the names alone cannot tell: a name
// changed while the question waits, two views of an overlay, and a mirror
// that gives each open file numbers of its own. The source must come out
// whole wherever a check can tell.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

const std::string same_file = "\nSource opened...\nSource and destination are the same file\n";

TEST(SameFile, DestinationLinkedToTheSourceDuringTheQuestionIsRefused) {
  if (windows_program) GTEST_SKIP() << "the terminal is POSIX's; Wine's console sessions are WindowsConsole's";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "game.bin", {'o', 'l', 'd'});
  TerminalSession session({directory / "game.v64", directory / "game.bin"});
  ASSERT_TRUE(session.wait_for(prompt + "N\b")) << session.output;
  // While the user reads the question, the name comes to mean the source.
  std::filesystem::remove(directory / "game.bin");
  std::filesystem::create_hard_link(directory / "game.v64", directory / "game.bin");
  session.type("y\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("Yes\r\nSource and destination are the same file\r\n"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(directory / "game.v64"), original);
}

// A container's merged path and its upper layer's path: two devices, one file.
TEST(SameFile, TwoViewsOfAnOverlayAreTheSameFile) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  if (geteuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and unshare -m";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  ChildSetup unshared = in(directory);
  unshared.program = "/usr/bin/unshare";
  // Each run would be asked, and would say yes; what the upper layer holds
  // is copied out before the mounts go away with the namespace.
  const Finished run = run_with_input(
      {"-m", "sh", "-c",
       "mkdir t && mount -t tmpfs tmpfs t && mkdir t/lower t/upper t/work t/merged && cp game.v64 t/upper/ && "
       "mount -t overlay overlay -o lowerdir=t/lower,upperdir=t/upper,workdir=t/work t/merged || exit 77; "
       "echo y | \"$0\" t/merged/game.v64 t/upper/game.v64; echo \"status $?\"; "
       "echo y | \"$0\" t/upper/game.v64 t/merged/game.v64; echo \"status $?\"; "
       "cp t/upper/game.v64 landed.v64",
       KELVRAM_PROGRAM},
      "", unshared);
  if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
  EXPECT_EQ(run.output, same_file + "status 1\n" + same_file + "status 1\n");
  EXPECT_EQ(read_file(directory / "landed.v64"), original);
}

// Where no check can tell, the destination is emptied before the copy, as
// cp would empty it: what is left of the source is nothing.
TEST(SameFile, AnAliasNoCheckCanTellIsEmptiedAsCpWouldEmptyIt) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(60 * block + 1));
  ChildSetup mirror = in(directory);
  mirror.environment = {preload_into_program(KELVRAM_FAULT_SHIM), "KELVRAM_SHIM_MIRROR=1"};
  const Finished run = run_with_input({"game.v64", "./game.v64"}, "y\n", mirror);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_TRUE(read_file(directory / "game.v64").empty());
}

}  // namespace
