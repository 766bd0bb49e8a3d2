// Names a shell can hand over: odd bytes, great lengths, and entries that
// are not regular files.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

// The screen of a run that asks no question and copies too little for a progress dot, so it fits
// only a destination that does not exist yet and a small source. Three blocks still print no dot,
// as the run to /dev/null shows.
const std::string converted = "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n";

// A relative path of about length characters, through directories that exist.
std::string deep_path(const TempDirectory& directory, std::size_t length, const std::string& file_name) {
  std::string path;
  // Each round adds 201 characters, 200 letters and a slash, and the result ends up to 201 short
  // of length. With PATH_MAX at 4096 the caller asks for 4076: the loop stops after 20 rounds at
  // 4020, and the eight characters of game.v64 make 4028.
  while (path.size() + 201 + file_name.size() < length) {
    path += std::string(200, 'd') + "/";
    // create_directory makes one level only, so each round relies on the parent made in the round
    // before.
    std::filesystem::create_directory(directory / path);
  }
  return path + file_name;
}

TEST(Paths, AwkwardNamesConvertLikeAnyOther) {
  const std::vector<std::string> names = {
      "name with spaces.v64",
      "caf\xc3\xa9 \xff\xfe.v64",  // UTF-8, then bytes that are no encoding at all
      "-dash.v64",
      "--help",
      std::string(255, 'n'),  // the longest name a directory entry can hold
  };
  for (const std::string& name : names) {
    // Windows names are UTF-16: bytes that are no encoding cannot name a file there.
    if (windows_program && name.find('\xff') != std::string::npos) continue;
    TempDirectory directory;
    // The five bytes past a whole block make the copy end on a partial one.
    const std::vector<unsigned char> original = random_bytes(block + 5);
    write_file(directory / name, original);
    // The prefix must not push the destination past 255 bytes: with the longest name it would
    // reach 259, while the first 200 letters give 204. Given two arguments, --help is a file name;
    // alone it asks for the help screen.
    const Finished run = run_with_input({name, "out " + name.substr(0, 200)}, "", in(directory));
    EXPECT_EQ(run.exit_status, 0) << name;
    EXPECT_EQ(run.output, converted) << name;
    EXPECT_EQ(read_file(directory / ("out " + name.substr(0, 200))), swapped_by_dd(original)) << name;
  }
}

TEST(Paths, LongPathsWorkUpToTheHostLimit) {
  if (windows_program) GTEST_SKIP() << "Windows has limits of its own (MAX_PATH)";
  TempDirectory directory;
  // The program gets the relative path, but the test reaches the same file through the temporary
  // directory, whose name must fit in what is left: 4096 less 4028 and the closing null is 67
  // characters.
  const std::string source = deep_path(directory, PATH_MAX - 20, "game.v64");
  const std::string destination = source.substr(0, source.rfind('/') + 1) + "game.bin";
  // Guards the test itself: were deep_path to stop early, the conversion would pass without coming
  // near the limit.
  ASSERT_GT(source.size(), PATH_MAX - 300);
  write_file(directory / source, {'B', 'A'});
  const Finished run = run_with_input({source, destination}, "", in(directory));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, converted);
  EXPECT_EQ(read_file(directory / destination), (std::vector<unsigned char>{'A', 'B'}));
}

TEST(Paths, BadPathsAreRefusedWithTheirMessages) {
  if (windows_program) GTEST_SKIP() << "POSIX path rules; Windows' own are in its host's tests";
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A'});
  std::filesystem::create_directory(directory / "folder");
  const std::string too_long_name(256, 'x');
  // It names game.v64, the file beside it; only its length is wrong.
  std::string too_long_path;
  while (too_long_path.size() < PATH_MAX) too_long_path += "./";
  too_long_path += "game.v64";
  const std::string cannot_create = "\nSource opened...\nError creating/resetting destination\n";
  struct Case {
    std::string source, destination, output;
  };
  const Case cases[] = {
      {too_long_name, "out.bin", "\nIoresult 3 trying to open " + too_long_name + "\n"},
      {too_long_path, "out.bin", "\nIoresult 3 trying to open " + too_long_path + "\n"},
      {"game.v64/", "out.bin", "\nIoresult 3 trying to open game.v64/\n"},
      {"missing/game.v64", "out.bin", "\nIoresult 3 trying to open missing/game.v64\n"},
      {"game.v64", "missing/out.bin", cannot_create},
      {"game.v64", "out.bin/", cannot_create},
      {"game.v64", too_long_name, cannot_create},
      {"folder", "out.bin",
       "\nKELVRAM refuses a read-only source, as its DOS tool chain opened every source for writing.\n"
       "You must ATTRIB -r folder\n"},
  };
  for (const Case& c : cases) {
    const Finished run = run_with_input({c.source, c.destination}, "", in(directory));
    EXPECT_EQ(run.exit_status, 1) << c.source.substr(0, 40) << " " << c.destination.substr(0, 40);
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_EQ(read_file(directory / "game.v64"), (std::vector<unsigned char>{'B', 'A'}));
  EXPECT_FALSE(std::filesystem::exists(directory / "out.bin"));
}

// A pattern may match old files for the question, but no file is ever
// made under it: DOS and Windows refuse such a name.
TEST(Paths, WildcardDestinationsAreNeverCreated) {
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A'});
  write_file(directory / "A.BIN", {'o', 'l', 'd'});
  const std::string cannot_create = "Error creating/resetting destination\n";
  struct Case {
    std::string destination, input, output;
  };
  // The first pattern matches no file, so no question comes and no input is needed. The second
  // matches A.BIN, so the question is asked, and the refusal comes even after a yes.
  const Case cases[] = {
      {"out?.z64", "", "\nSource opened...\n" + cannot_create},
      {"*.BIN", "y\n", "\nSource opened...\n" + prompt + "N\bY\bY\bYes\n" + cannot_create},
  };
  for (const Case& c : cases) {
    const Finished run = run_with_input({"game.v64", c.destination}, c.input, in(directory));
    EXPECT_EQ(run.exit_status, 1) << c.destination;
    EXPECT_EQ(run.output, c.output) << c.destination;
  }
  // The whole directory is listed, since a file made by mistake could have any name. The iterator
  // gives no fixed order, hence the sort before comparing.
  std::vector<std::string> names;
  const std::filesystem::directory_iterator entries(directory.path);
  std::transform(std::filesystem::begin(entries), std::filesystem::end(entries), std::back_inserter(names),
                 [](const std::filesystem::directory_entry& entry) { return entry.path().filename().string(); });
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A.BIN", "game.v64"}));
  // The yes to the question must not have cost the old file its contents.
  EXPECT_EQ(read_file(directory / "A.BIN"), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

// Without a destination nothing is converted: the help screen and the
// version must not wait on a name that a dead network mount would hang.
TEST(Paths, HelpAndVersionLookAtNoFile) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  TempDirectory directory;
  for (const std::string argument : {"dead/game.v64", "--help", "--version"}) {
    // The same run without the shim gives the screen to compare with.
    const Finished looked_at_freely = run_with_input({argument}, "", in(directory));
    ChildSetup untouchable = in(directory);
    // The shim compares names as exact strings, so it is given the argument just as the program
    // receives it.
    untouchable.environment = {preload_into_program(KELVRAM_FAULT_SHIM), "KELVRAM_SHIM_UNTOUCHABLE_PATH=" + argument};
    const Finished run = run_with_input({argument}, "", untouchable);
    // A look at the name would end the run with the shim's 99. The help screen shown for want of a
    // destination exits with 1, the one asked for with 0.
    EXPECT_EQ(run.exit_status, argument == "dead/game.v64" ? 1 : 0) << argument;
    EXPECT_EQ(run.output, looked_at_freely.output) << argument;
    // Two equal outputs could both be empty or wrong, so a piece of the expected text is looked
    // for as well.
    EXPECT_NE(run.output.find(argument == "--version" ? "kelvram " : "To run:"), std::string::npos) << run.output;
  }
}

TEST(Paths, DevicesServeAsSourceAndDestination) {
  if (windows_program) GTEST_SKIP() << "POSIX device names";
  TempDirectory directory;
  // /dev/null is at its end from the first read, so the result is an empty file, not an error.
  const Finished from_null = run_with_input({"/dev/null", "empty.bin"}, "", in(directory));
  EXPECT_EQ(from_null.exit_status, 0);
  EXPECT_EQ(from_null.output, converted);
  EXPECT_TRUE(read_file(directory / "empty.bin").empty());

  write_file(directory / "game.v64", random_bytes(3 * block));
  // The device already exists, so it brings up the overwrite question like an old file, and the
  // input has to answer it.
  const Finished to_null = run_with_input({"game.v64", "/dev/null"}, "y\n", in(directory));
  EXPECT_EQ(to_null.exit_status, 0);
  EXPECT_EQ(to_null.output,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
}

TEST(Paths, PipeSourcesEndWhenTheirWriterCloses) {
  if (windows_program) GTEST_SKIP() << "FIFOs and /dev/stdin are POSIX's";
  TempDirectory directory;
  // This must stand before the thread starts: a failed ASSERT returns at once, and destroying a
  // thread not yet joined ends the whole test program.
  ASSERT_EQ(mkfifo((directory / "game.fifo").c_str(), 0600), 0);
  const std::vector<unsigned char> original = random_bytes(60 * block + 3);
  // Opening a FIFO for writing waits until someone opens it for reading, so the feeding has to run
  // beside the program.
  std::thread writer([&] { write_file(directory / "game.fifo", original); });
  const Finished run = run_with_input({"game.fifo", "game.bin"}, "", in(directory));
  writer.join();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\nDestination opened\nWorking .\nFinished!\a\n");
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));

  // An unnamed pipe, as `cat game.v64 | kelvram /dev/stdin game.bin` gives.
  const Finished piped = run_with_input({"/dev/stdin", "piped.bin"}, "BADC", in(directory));
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.output, converted);
  // Each pair is exchanged: BA becomes AB and DC becomes CD.
  EXPECT_EQ(read_file(directory / "piped.bin"), (std::vector<unsigned char>{'A', 'B', 'C', 'D'}));
}

}  // namespace
