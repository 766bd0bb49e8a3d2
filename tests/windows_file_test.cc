// What kelvram.exe makes of Windows names and of a read-only source.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

TEST(WindowsFiles, NamesWindowsRejectsOrFoldsAreTreatedAsWindowsDoes) {
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A'});
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"bad<name.v64", "out.bin"}, 1, "\nIoresult 3 trying to open bad<name.v64\n"},
      // A name from UTF-16 and back: through a pipe the message is UTF-8.
      {{"caf\xc3\xa9 \xe6\x97\xa5.v64", "out.bin"}, 1, "\nIoresult 2 trying to open caf\xc3\xa9 \xe6\x97\xa5.v64\n"},
      {{"game.v64", "out|bin"}, 1, "\nSource opened...\nError creating/resetting destination\n"},
      // Another case and the other slash name the same file.
      {{"game.v64", "GAME.V64"}, 1, "\nSource opened...\nSource and destination are the same file\n"},
      {{"game.v64", ".\\game.v64"}, 1, "\nSource opened...\nSource and destination are the same file\n"},
  };
  for (const Case& c : cases) {
    const Finished run = run_with_input(c.arguments, "", in(directory));
    EXPECT_EQ(run.exit_status, c.status) << c.arguments[1];
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_EQ(read_file(directory / "game.v64"), (std::vector<unsigned char>{'B', 'A'}));
  EXPECT_FALSE(std::filesystem::exists(directory / "out.bin"));
}

TEST(WindowsFiles, AFullDiskLeavesTheDestinationIncomplete) {
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(3 * block));
  const Finished run = run_with_input({"game.v64", "Z:\\dev\\full"}, "y\r\n", in(directory));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt +
                            "N\bY\bY\bYes\nDestination opened\nWorking \nDisk full: destination incomplete\n");
}

// Wine run as root opens a read-only file anyway, so the run is another
// user's, with a Wine prefix of that user's own beside the images.
TEST(WindowsFiles, ReadOnlySourceIsRefusedForAnOrdinaryUser) {
  TempDirectory directory;
  write_locked_and_open_sources(directory);
  // Copies, as the build tree may be closed to other users.
  std::filesystem::copy_file(KELVRAM_WINE_RUN, directory / "wine-run");
  std::filesystem::copy_file(KELVRAM_WINDOWS_EXE, directory / "kelvram.exe");
  ChildSetup ordinary_user = in(directory);
  ordinary_user.program = "/bin/sh";
  ordinary_user.unprivileged = true;
  const std::string run_kelvram = "KELVRAM_WINE_PREFIX=\"$PWD/prefix\" exec ./wine-run kelvram.exe \"$@\"";

  // Making the prefix takes a while, with nothing to show.
  ChildSetup making_prefix = ordinary_user;
  making_prefix.patience_ms = 300000;
  ASSERT_EQ(run_with_input({"-c", run_kelvram, "sh", "--help"}, "", making_prefix).exit_status, 0);

  const Finished refused = run_with_input({"-c", run_kelvram, "sh", "locked.v64", "locked.bin"}, "", ordinary_user);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output,
            "\nKELVRAM opens its source for reading and writing, so a read-only file is refused.\n"
            "You must ATTRIB -r locked.v64\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "locked.bin"));

  // The same user with a writable source: the refusal above was the bits.
  const Finished converted = run_with_input({"-c", run_kelvram, "sh", "open.v64", "open.bin"}, "", ordinary_user);
  EXPECT_EQ(converted.exit_status, 0) << converted.output;
  EXPECT_EQ(read_file(directory / "open.bin"), (std::vector<unsigned char>{'A', 'B'}));
  struct stat created;
  ASSERT_EQ(stat((directory / "open.bin").c_str(), &created), 0);
  EXPECT_NE(created.st_uid, 0U) << "the run was not unprivileged";
}

}  // namespace
