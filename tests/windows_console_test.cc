// kelvram.exe on a console: Wine turns the pseudo-terminal's bytes into
// console key events with PC scan codes, and redraws the screen with
// escape sequences of its own, so the answers are judged by the files and
// the exit status, not by the bytes on the screen.
#include <termios.h>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

constexpr std::string_view visible_prompt = "Overwrite [Y/N]?";

struct WindowsConsole : testing::Test {
  TempDirectory directory;
  std::vector<std::string> arguments{directory / "game.v64", directory / "game.bin"};

  void SetUp() override {
    write_file(directory / "game.v64", {'B', 'A', 'D', 'C'});
    write_file(directory / "game.bin", {'o', 'l', 'd'});
  }
  bool overwritten() const {
    return read_file(directory / "game.bin") == std::vector<unsigned char>{'A', 'B', 'C', 'D'};
  }
  bool untouched() const { return read_file(directory / "game.bin") == std::vector<unsigned char>{'o', 'l', 'd'}; }

  // The question is on the screen and Wine has taken the terminal, so the
  // keys typed now are answers. Wine puts the terminal into raw mode a
  // moment after the question begins; a key typed before that would be
  // translated by the terminal (Enter into a line feed).
  static testing::AssertionResult question_is_asked(TerminalSession& session,
                                                    std::string_view visible = visible_prompt) {
    if (!session.wait_for(visible) || !session.wait_for(shown('N'))) {
      return testing::AssertionFailure() << "no question:\n" << session.output;
    }
    if (!wait_until([&] { return (session.modes().c_iflag & ICRNL) == 0; })) {
      return testing::AssertionFailure() << "Wine never took the terminal";
    }
    return testing::AssertionSuccess();
  }

  // How Wine draws the letter under the cursor: the letter and a backspace,
  // or, for a blank, an erase to the end of the line.
  static std::string shown(char letter) { return letter == ' ' ? "\x1b[K" : std::string{letter, '\b'}; }

  // Types one key and waits until the console shows the letter it leaves,
  // so that the next key is typed on its own: a lone Escape followed too
  // soon by a key would reach the program as one Alt key.
  static void press(TerminalSession& session, std::string_view key, char letter) {
    session.type(key);
    ASSERT_TRUE(session.wait_for(shown(letter))) << "after key " << key.substr(key[0] == '\x1b') << ":\n"
                                                 << session.output;
  }
};

TEST_F(WindowsConsole, EnterAtOnceDeclines) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Exiting..."), std::string::npos) << run.output;
  EXPECT_TRUE(untouched());
}

// The names are compared before the question; while it waits, the
// destination's name comes to mean the source, which must not be emptied.
TEST_F(WindowsConsole, DestinationLinkedToTheSourceDuringTheQuestionIsRefused) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  std::filesystem::remove(directory / "game.bin");
  std::filesystem::create_hard_link(directory / "game.v64", directory / "game.bin");
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Source and destination are the same file"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(directory / "game.v64"), (std::vector<unsigned char>{'B', 'A', 'D', 'C'}));
}

TEST_F(WindowsConsole, YesThenEnterOverwrites) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("Finished!"), std::string::npos) << run.output;
  EXPECT_TRUE(overwritten());
}

TEST_F(WindowsConsole, EscapeBlanksTheLetterSoEnterWaitsForAnotherAnswer) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  // Escape must be seen alone and blank the Y: had it left the Y, this
  // Enter would settle the question with yes.
  press(session, "y", 'Y');
  press(session, "\x1b", ' ');
  press(session, "\r", ' ');
  press(session, "n", 'N');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(untouched());
}

TEST_F(WindowsConsole, CursorAndFunctionKeysNeverAnswer) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  // Shift-F6 has scan code 89, the code of "Y"; Ctrl-Right is 116, "t".
  for (std::string_view key : {"\x1b[A", "\x1b[D", "\x1b[6~", "\x1bOP", "\x1b[24~", "\x1b[17;2~", "\x1b[1;5C"}) {
    press(session, key, 'N');
  }
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(untouched()) << run.output;
}

TEST_F(WindowsConsole, KeysTypedBeforeTheQuestionAreDiscarded) {
  // The little-endian question comes first: the "y" typed after its answer
  // waits in the console's queue when the overwrite question begins.
  write_file(directory / "game.v64", {0x40, 0x12, 0x37, 0x80});
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session, "Convert anyway [Y/N]?"));
  session.type("y\ry");
  ASSERT_TRUE(session.wait_for(visible_prompt)) << session.output;
  ASSERT_TRUE(session.wait_for(shown('N'))) << session.output;
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_TRUE(untouched());
}

TEST_F(WindowsConsole, KeysComeFromTheConsoleWhenStandardInputIsTheDestination) {
  ChildSetup cmd = in(directory);
  cmd.program = KELVRAM_IN_CMD;
  TerminalSession session({"game.v64 game.bin <game.bin"}, {}, cmd);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "y", 'Y');
  session.type("\r");
  // Answered from the console, not by the file's "old"; the file itself
  // stays whole, as cmd holds it open without sharing its writing.
  const Finished run = session.finish();
  EXPECT_NE(run.output.find("Yes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Error creating/resetting destination"), std::string::npos) << run.output;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(untouched());
}

// Under Wine this also passes with a key mode that leaves
// ENABLE_PROCESSED_INPUT off, where real Windows would hand the program a
// plain 3 instead of a break: that fault cannot be told apart here.
TEST_F(WindowsConsole, CtrlCEndsWith255) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "y", 'Y');
  session.type("\x03");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_TRUE(untouched());
}

}  // namespace
