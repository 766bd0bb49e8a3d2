// The stream rules for kelvram.exe, started by Windows' own command
// interpreter: its redirections are Windows handles, as a user's are.
#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

// KELVRAM_IN_CMD runs cmd /c "kelvram.exe TAIL", TAIL with its redirections.
Finished run_in_cmd(const TempDirectory& directory, const std::string& tail) {
  ChildSetup cmd = in(directory);
  cmd.program = KELVRAM_IN_CMD;
  return run_with_input({tail}, "", cmd);
}

struct WindowsStreams : testing::Test {
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);

  void SetUp() override { write_file(directory / "game.v64", original); }
};

TEST_F(WindowsStreams, StandardInputThatIsAnImageNeverAnswers) {
  // No console here: there is no one to ask, so the answer is no.
  write_file(directory / "answers.bin", {'y', '\r', '\n'});
  const Finished run = run_in_cmd(directory, "game.v64 answers.bin <answers.bin");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bN\bNo\nExiting...\n");
  EXPECT_EQ(read_file(directory / "answers.bin"), (std::vector<unsigned char>{'y', '\r', '\n'}));
}

TEST_F(WindowsStreams, StandardOutputThatIsAnImageSendsTheMessagesToStandardError) {
  // cmd holds the file it appends to open for writing; the source is only
  // read, so it is converted, and the messages go to standard error.
  const Finished appended = run_in_cmd(directory, "game.v64 game.bin >>game.v64");
  EXPECT_EQ(appended.exit_status, 0);
  EXPECT_EQ(appended.output, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(read_file(directory / "game.v64"), original);
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));

  write_file(directory / "game.bin", {'o', 'l', 'd'});
  write_file(directory / "answer", {'y', '\r', '\n'});
  const Finished onto_destination = run_in_cmd(directory, "game.v64 game.bin >>game.bin <answer");
  EXPECT_EQ(onto_destination.exit_status, 1);
  EXPECT_EQ(onto_destination.output,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n");
  EXPECT_EQ(read_file(directory / "game.bin"), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

}  // namespace
