// The program as scripts and cron start it: streams closed or redirected
// onto the image files, exit statuses tested with &&, sources still being
// written, and files that fail to close.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

const std::string converted = "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n";
// A destination such as /dev/stdout exists, so the question comes first.
const std::string accepted =
    "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n";

// sh -c SCRIPT, with the program as $0 and the arguments as $1...
Finished run_script(const TempDirectory& directory, const std::string& script,
                    const std::vector<std::string>& arguments = {}, std::string_view input = {}) {
  ChildSetup shell = in(directory);
  shell.program = "/bin/sh";
  std::vector<std::string> shell_arguments = {"-c", script, KELVRAM_PROGRAM};
  shell_arguments.insert(shell_arguments.end(), arguments.begin(), arguments.end());
  return run_with_input(shell_arguments, input, shell);
}

struct Streams : testing::Test {
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  const std::vector<unsigned char> old = {'o', 'l', 'd'};

  void SetUp() override { write_file(directory / "game.v64", original); }
  void expect_source_untouched() { EXPECT_EQ(read_file(directory / "game.v64"), original); }
};

TEST_F(Streams, ClosedStandardOutputSwallowsTheMessagesAndSparesTheSource) {
  const Finished run = run_script(directory, "exec \"$0\" game.v64 game.bin >&-");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  expect_source_untouched();
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
}

TEST_F(Streams, ClosedStandardErrorAloneKeepsTheMessagesOutOfTheSource) {
  if (windows_program) GTEST_SKIP() << "a /dev/stdout destination is POSIX's";
  // Standard output is the destination, so the messages would go to standard error.
  const Finished run = run_script(directory, "exec \"$0\" game.v64 /dev/stdout >game.bin 2>&-", {}, "y\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  expect_source_untouched();
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
}

TEST_F(Streams, ClosedStandardInputAnswersNo) {
  write_file(directory / "game.bin", old);
  const Finished run = run_script(directory, "exec \"$0\" game.v64 game.bin <&-");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bN\bNo\nExiting...\n");
  expect_source_untouched();
  EXPECT_EQ(read_file(directory / "game.bin"), old);
}

TEST_F(Streams, ClosedOutputStaysClosedWhenAnImageIsDevNull) {
  if (windows_program) GTEST_SKIP() << "/dev/null is POSIX's";
  // Closed output is no image to steer around, even with /dev/null an image.
  const Finished run = run_script(directory, "exec \"$0\" game.v64 /dev/null </dev/null >&- 2>errors");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(read_file(directory / "errors"), std::vector<unsigned char>{});
  expect_source_untouched();
}

// /dev/stdin and its like reach the stand-in of a stream that was closed:
// no image is read from it or written to it. The user's own /dev/null is
// another file.
TEST_F(Streams, NamesOfAClosedStreamAreThatClosedStream) {
  if (windows_program) GTEST_SKIP() << "/dev/stdin and /proc/self/fd are POSIX's";
  const std::string cannot_create =
      "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n";
  struct Case {
    std::string script, output;
  };
  const Case cases[] = {
      {"exec \"$0\" /dev/stdin game.bin <&-", "\nIoresult 2 trying to open /dev/stdin\n"},
      {"exec \"$0\" /dev/fd/0 game.bin <&-", "\nIoresult 2 trying to open /dev/fd/0\n"},
      {"exec \"$0\" /proc/self/fd/0 game.bin <&-", "\nIoresult 2 trying to open /proc/self/fd/0\n"},
      {"exec \"$0\" game.v64 /dev/stderr 2>&-", cannot_create},
      {"exec \"$0\" game.v64 /dev/fd/2 2>&-", cannot_create},
      {"exec \"$0\" game.v64 /proc/self/fd/2 2>&-", cannot_create},
      // The messages go nowhere: only the status can tell.
      {"exec \"$0\" game.v64 /dev/stdout >&-", ""},
  };
  for (const Case& c : cases) {
    const Finished run = run_script(directory, c.script, {}, "y\n");
    EXPECT_EQ(run.exit_status, 1) << c.script;
    EXPECT_EQ(run.output, c.output) << c.script;
    EXPECT_FALSE(std::filesystem::exists(directory / "game.bin")) << c.script;
  }
  expect_source_untouched();

  const Finished from_null = run_script(directory, "exec \"$0\" /dev/null game.bin <&-");
  EXPECT_EQ(from_null.exit_status, 0);
  EXPECT_EQ(from_null.output, converted);
  EXPECT_TRUE(read_file(directory / "game.bin").empty());
}

// Wine cannot tell which file is behind a standard handle that a Unix
// process passed it: the Windows program's own cases run under cmd.
TEST_F(Streams, StandardInputThatIsAnImageNeverAnswers) {
  if (windows_program) GTEST_SKIP() << "see WindowsStreams";
  // Without a controlling terminal there is no one to ask: the answer is no.
  write_file(directory / "answers.bin", {'y', '\n'});
  write_file(directory / "game.bin", old);
  struct Case {
    std::string script;
    std::string kept;  // the file that must keep its bytes
  };
  const Case cases[] = {
      {"printf 'y\\nBADC' | \"$0\" /dev/stdin game.bin", "game.bin"},
      {"\"$0\" game.v64 answers.bin <answers.bin", "answers.bin"},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> before = read_file(directory / c.kept);
    const Finished run = run_script(directory, c.script);
    EXPECT_EQ(run.exit_status, 1) << c.script;
    EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bN\bNo\nExiting...\n") << c.script;
    EXPECT_EQ(read_file(directory / c.kept), before) << c.script;
  }
}

TEST_F(Streams, StandardOutputThatIsAnImageSendsTheMessagesToStandardError) {
  if (windows_program) GTEST_SKIP() << "see WindowsStreams";
  const std::vector<unsigned char> swapped = swapped_by_dd(original);
  const Finished appended = run_script(directory, "\"$0\" game.v64 game.bin >>game.v64");
  EXPECT_EQ(appended.exit_status, 0);
  EXPECT_EQ(appended.output, converted);
  expect_source_untouched();
  EXPECT_EQ(read_file(directory / "game.bin"), swapped);

  const Finished redirected = run_script(directory, "\"$0\" game.v64 /dev/stdout >out.bin", {}, "y\n");
  EXPECT_EQ(redirected.exit_status, 0);
  EXPECT_EQ(redirected.output, accepted);
  EXPECT_EQ(read_file(directory / "out.bin"), swapped);

  // Written through the stream itself, not replaced: what the script writes
  // to it afterwards (appending, as a name in /dev opens the file anew)
  // follows the image in the same file.
  const Finished followed =
      run_script(directory, "{ \"$0\" game.v64 /dev/stdout && echo done; } >>followed.bin", {}, "y\n");
  EXPECT_EQ(followed.exit_status, 0);
  EXPECT_EQ(followed.output, accepted);
  std::vector<unsigned char> then_done = swapped;
  then_done.insert(then_done.end(), {'d', 'o', 'n', 'e', '\n'});
  EXPECT_EQ(read_file(directory / "followed.bin"), then_done);

  const Finished piped = run_script(directory, "\"$0\" game.v64 /dev/stdout | cat >piped.bin", {}, "y\n");
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.output, accepted);
  EXPECT_EQ(read_file(directory / "piped.bin"), swapped);

  // Standard error is the destination too: the messages go nowhere.
  const Finished both = run_script(directory, "\"$0\" game.v64 /dev/stdout >both.bin 2>&1", {}, "y\n");
  EXPECT_EQ(both.exit_status, 0);
  EXPECT_EQ(both.output, "");
  EXPECT_EQ(read_file(directory / "both.bin"), swapped);
}

TEST(Scripts, AndRmRemovesTheSourceOnlyAfterACompleteConversion) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    std::string input;
    bool removed;
    std::vector<unsigned char> source = random_bytes(2 * block);
  };
  const Case cases[] = {
      {"converted", {"source", "new.bin"}, "", true},
      {"overwrite accepted", {"source", "old.bin"}, "y\n", true},
      {"overwrite declined", {"source", "old.bin"}, "\n", false},
      {"input ended at the question", {"source", "old.bin"}, "", false},
      {"destination missing", {"source"}, "", false},
      {"destination empty", {"source", ""}, "", false},
      {"destination a directory", {"source", "folder"}, "y\n", false},
      {"source missing", {"missing", "new.bin"}, "", false},
      {"same file", {"source", "./source"}, "", false},
      {"disk full", {"source", "/dev/full"}, "y\n", false},
      {"write fault", {"source", "/proc/self/mem"}, "y\n", false},
      {"little-endian declined", {"source", "new.bin"}, "\n", false, {0x40, 0x12, 0x37, 0x80}},
      {"little-endian accepted", {"source", "new.bin"}, "y\n", true, {0x40, 0x12, 0x37, 0x80}},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    write_file(directory / "source", c.source);
    write_file(directory / "old.bin", {});
    std::filesystem::create_directory(directory / "folder");
    const Finished run = run_script(directory, "\"$0\" \"$@\" && rm source", c.arguments, c.input);
    EXPECT_EQ(std::filesystem::exists(directory / "source"), !c.removed) << c.what << ":" << run.output;
  }
}

// The writer appends odd pieces while the copy runs. The program writes the
// destination into a pipe of one page, so each of its writes waits until
// the test has read most of it: the test appends the next piece in that
// wait, and the next read of the source stops short at an odd length.
TEST(GrowingSource, EveryWordIsPairedAsDdSwabPairsWhatWasRead) {
  if (windows_program) GTEST_SKIP() << "a /dev/stdout destination is POSIX's; the copy is the same on both";
  TempDirectory directory;
  constexpr int pipe_capacity = 4096;
  const std::vector<std::size_t> piece_sizes = {6001, 7003, 6001, 8001, 6003, 7001};
  const std::vector<unsigned char> whole = random_bytes(65536);
  std::size_t appended = piece_sizes[0];
  write_file(directory / "growing.v64", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(appended)});

  // /dev/stdout exists, so the overwrite question is asked.
  write_file(directory / "answer", {'y', '\n'});
  const StreamingChild child = start_streaming({directory / "growing.v64", "/dev/stdout"}, directory / "answer",
                                               directory / "messages", pipe_capacity);
  std::vector<unsigned char> received;
  auto receive_until = [&](std::size_t total) {
    while (received.size() < total) {
      struct pollfd readable = {child.output, POLLIN, 0};
      if (poll(&readable, 1, 20000) <= 0) return;
      unsigned char buffer[8192];
      const ssize_t got = read(child.output, buffer, std::min(sizeof buffer, total - received.size()));
      if (got <= 0) return;
      received.insert(received.end(), buffer, buffer + got);
    }
  };
  for (std::size_t piece = 1; piece < piece_sizes.size(); ++piece) {
    // Short of what the program's write of the last piece can have finished.
    receive_until(appended - pipe_capacity - 100);
    std::FILE* source = std::fopen((directory / "growing.v64").c_str(), "ab");
    ASSERT_NE(source, nullptr);
    std::fwrite(whole.data() + appended, 1, piece_sizes[piece], source);
    std::fclose(source);
    appended += piece_sizes[piece];
  }
  receive_until(SIZE_MAX);
  close(child.output);
  EXPECT_EQ(wait_for_exit(child.pid), 0);

  EXPECT_EQ(received.size(), appended);
  EXPECT_EQ(received, swapped_by_dd({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(appended)}));
  const std::vector<unsigned char> messages = read_file(directory / "messages");
  EXPECT_EQ(std::string(messages.begin(), messages.end()), accepted);
}

// The close comes before the rename: a close that fails leaves no new file
// and an old destination as it was.
TEST(CloseFault, ReplacesFinishedWithTheRuntimeErrorReport) {
  if (windows_program) GTEST_SKIP() << "the fault is made by a seccomp filter on POSIX close";
  const std::vector<unsigned char> original = random_bytes(2 * block);
  const std::vector<unsigned char> old = random_bytes(3 * block);
  for (const bool over_an_old_file : {false, true}) {
    SCOPED_TRACE(over_an_old_file ? "over an old file" : "a new name");
    TempDirectory directory;
    write_file(directory / "game.v64", original);
    if (over_an_old_file) write_file(directory / "game.bin", old);
    ChildSetup failing_close = in(directory);
    // The standard streams and the source take 0 to 3; a sanitizer's start-up
    // files, if any, stay open above them and only move the destination up.
    failing_close.failing_close_from = 4;
    const Finished run = run_with_input({"game.v64", "game.bin"}, "y\n", failing_close);
    EXPECT_EQ(run.exit_status, 102);
    const std::string question = over_an_old_file ? prompt + "N\bY\bY\bYes\n" : "";
    EXPECT_EQ(run.output,
              "\nSource opened...\n" + question + "Destination opened\nWorking \nRuntime error 102 at 0001:000A.\n");
    std::vector<std::string> names;
    std::transform(std::filesystem::directory_iterator(directory.path), std::filesystem::directory_iterator(),
                   std::back_inserter(names), [](const auto& entry) { return entry.path().filename().string(); });
    std::ranges::sort(names);
    const std::vector<std::string> left =
        over_an_old_file ? std::vector<std::string>{"game.bin", "game.v64"} : std::vector<std::string>{"game.v64"};
    EXPECT_EQ(names, left);
    if (over_an_old_file) {
      EXPECT_TRUE(read_file(directory / "game.bin") == old);
    }
  }
}

}  // namespace
