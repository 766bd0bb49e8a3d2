// kelvram.exe on a console: Wine turns the pseudo-terminal's bytes into
// console key events with PC scan codes, and redraws the screen with
// escape sequences of its own, so the answers are judged by the files and
// the exit status, not by the bytes on the screen.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "fed_copy.h"
#include "process_state.h"
#include "program_fixtures.h"

namespace {

constexpr std::string_view visible_prompt = "Overwrite [Y/N]?";
constexpr std::string_view closing_prompt = "Press a key to close this window.";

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

  // Wine gives a program started on its own a console of its own, as
  // Explorer does: the last line asks for a key, and only that key ends it.
  static Finished closed_with_a_key(TerminalSession& session) {
    if (!session.wait_for(closing_prompt)) {
      ADD_FAILURE() << "no closing line:\n" << session.output;
    } else {
      session.type("x");
    }
    return session.finish();
  }

  // Answers yes where the question is asked, and feeds the copy until it
  // waits in its middle for more of the source.
  static void hold_the_copy_in_its_middle(TerminalSession& session, FedCopy& copy, bool asked) {
    if (asked) {
      ASSERT_TRUE(question_is_asked(session));
      press(session, "y", 'Y');
      session.type("\r");
    }
    ASSERT_TRUE(session.wait_for("Working")) << session.output;
    copy.feed(fed_first);
    ASSERT_TRUE(copy.all_taken()) << session.output;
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
  const Finished run = closed_with_a_key(session);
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
  const Finished run = closed_with_a_key(session);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find("Source and destination are the same file"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(directory / "game.v64"), (std::vector<unsigned char>{'B', 'A', 'D', 'C'}));
}

TEST_F(WindowsConsole, YesThenEnterOverwrites) {
  TerminalSession session(arguments);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = closed_with_a_key(session);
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
  const Finished run = closed_with_a_key(session);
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
  const Finished run = closed_with_a_key(session);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(untouched()) << run.output;
}

TEST_F(WindowsConsole, KeysTypedBeforeTheQuestionAreDiscarded) {
  // The little-endian question comes first: the key typed after its answer
  // waits in the console's queue when the overwrite question begins. An
  // extended key is two reads, both type-ahead: Shift-F6's scan code is 89,
  // the code of "Y".
  write_file(directory / "game.v64", {0x40, 0x12, 0x37, 0x80});
  for (std::string_view typed_ahead : {"y", "\x1b[17;2~"}) {
    SCOPED_TRACE(typed_ahead.substr(typed_ahead[0] == '\x1b'));
    TerminalSession session(arguments);
    ASSERT_TRUE(question_is_asked(session, "Convert anyway [Y/N]?"));
    session.type("y\r" + std::string(typed_ahead));
    ASSERT_TRUE(session.wait_for(visible_prompt)) << session.output;
    ASSERT_TRUE(session.wait_for(shown('N'))) << session.output;
    session.type("\r");
    const Finished run = closed_with_a_key(session);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_TRUE(untouched());
  }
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

// A console shared with cmd is cmd's window, which stays open: nothing is
// asked at the end, and the run ends by itself.
TEST_F(WindowsConsole, FromCmdNoKeyIsAskedForAtTheEnd) {
  ChildSetup cmd = in(directory);
  cmd.program = KELVRAM_IN_CMD;
  TerminalSession session({"game.v64 game.bin"}, {}, cmd);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("Finished!"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(closing_prompt), std::string::npos) << run.output;
  EXPECT_TRUE(overwritten());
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

// Ctrl-C ends the process on the spot: a destination replaced whole is
// left as it was, its new file removed; one written in place (it has
// another link) was emptied before the copy, so it holds the blocks written.
TEST_F(WindowsConsole, CtrlCDuringACopyLeavesTheOldDestinationOrOnlyTheBlocksWritten) {
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced whole");
    TempDirectory folder;
    FedCopy copy(folder / "fed.v64", folder / "fed.bin", in_place);
    TerminalSession session({copy.source, copy.destination});
    ASSERT_NO_FATAL_FAILURE(hold_the_copy_in_its_middle(session, copy, true));
    session.type("\x03");
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 255) << run.output;
    if (in_place) {
      copy.expect_only_what_was_written("Ctrl-C");
    } else {
      copy.expect_left_as_it_was("Ctrl-C");
    }
  }
}

// Unix's name of a file as Windows programs under Wine see it.
std::string windows_path(std::string path) {
  std::ranges::replace(path, '/', '\\');
  return "Z:" + path;
}

// What the probe saw of a run of kelvram.exe on its console.
struct ProbeReport {
  unsigned long status = 0;
  unsigned long mode_before = 0;
  unsigned long mode_after = 0;
  bool seen = false;
};

ProbeReport probe_report(const std::string& output) {
  ProbeReport report;
  // No blanks: Wine draws those as cursor moves.
  const std::size_t at = output.rfind("probe:status=");
  if (at != std::string::npos) {
    report.seen = std::sscanf(output.c_str() + at, "probe:status=%lu,before=%lx,after=%lx", &report.status,
                              &report.mode_before, &report.mode_after) == 3;
  }
  return report;
}

struct ProbedConsole : WindowsConsole {
  // kelvram.exe on the probe's console, started with the given input mode
  // ("-": the console's own), and a Ctrl-Break once go_file exists.
  std::vector<std::string> probe(const std::string& mode, const std::string& go_file) {
    std::vector<std::string> words = {KELVRAM_CONSOLE_PROBE, mode, go_file == "-" ? go_file : windows_path(go_file),
                                      windows_path(KELVRAM_WINDOWS_EXE)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
  }
  ChildSetup wine;
  void SetUp() override {
    WindowsConsole::SetUp();
    wine.program = KELVRAM_WINE_RUN;
  }

  // On a probe left "alone": once the closing line shows, the probe attaches
  // again, and a key typed then must be the one that closes the window.
  static void expect_a_fresh_key_to_close(TerminalSession& session, const std::string& go_file,
                                          unsigned long program_status) {
    ASSERT_TRUE(session.wait_for(closing_prompt)) << session.output;
    write_file(go_file, {});
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(go_file + ".attached"); }));
    session.type("z");
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 0) << "124: the window had closed before the key\n" << run.output;
    unsigned long status = 99;
    unsigned long presses_left = 99;
    const std::size_t at = run.output.rfind("probe:status=");
    ASSERT_NE(at, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "probe:status=%lu,presses_left=%lu", &status, &presses_left), 2);
    EXPECT_EQ(status, program_status);
    EXPECT_EQ(presses_left, 0U) << "the key after the line was left unread";
  }
};

TEST_F(ProbedConsole, CtrlBreakEndsWith255LikeCtrlCAndEitherPutsTheInputModeBack) {
  for (const bool ctrl_break : {false, true}) {
    SCOPED_TRACE(ctrl_break ? "Ctrl-Break" : "Ctrl-C");
    const std::string go_file = directory / "break-now";
    TerminalSession session(probe("-", ctrl_break ? go_file : "-"), {}, wine);
    ASSERT_TRUE(question_is_asked(session));
    press(session, "y", 'Y');  // the question's mode is in force
    if (ctrl_break) {
      write_file(go_file, {});
    } else {
      session.type("\x03");
    }
    const Finished run = session.finish();
    const ProbeReport report = probe_report(run.output);
    ASSERT_TRUE(report.seen) << run.output;
    EXPECT_EQ(report.status, 255U);
    EXPECT_EQ(report.mode_after, report.mode_before);
    EXPECT_TRUE(untouched());
  }
}

// The console window closed, a logoff, a shutdown, or the process killed,
// mid-copy: nothing is left beside the destination, an old one is whole,
// and a new name stays untaken. The events end the run as a break does.
TEST_F(ProbedConsole, ClosedLoggedOffShutDownOrKilledMidCopyLeavesNothingBeside) {
  struct Case {
    std::string ending;
    unsigned long status;
  };
  const Case cases[] = {{"close", 255}, {"logoff", 255}, {"shutdown", 255}, {"terminate", 9}};
  for (const Case& c : cases) {
    for (const bool new_name : {false, true}) {
      SCOPED_TRACE(c.ending + (new_name ? ", into a new name" : ", over an old file"));
      TempDirectory folder;
      FedCopy copy(folder / "fed.v64", folder / "fed.bin");
      if (new_name) std::filesystem::remove(copy.destination);
      arguments = {copy.source, copy.destination};
      const std::string go_file = directory / "end-now";
      TerminalSession session(probe("-", go_file), {}, wine);
      ASSERT_NO_FATAL_FAILURE(hold_the_copy_in_its_middle(session, copy, !new_name));
      // Whole when the probe first sees it.
      write_file(go_file + ".part", std::vector<unsigned char>(c.ending.begin(), c.ending.end()));
      std::filesystem::rename(go_file + ".part", go_file);
      const Finished run = session.finish();
      std::filesystem::remove(go_file);
      const ProbeReport report = probe_report(run.output);
      ASSERT_TRUE(report.seen) << run.output;
      EXPECT_EQ(report.status, c.status);
      if (new_name) {
        EXPECT_FALSE(std::filesystem::exists(copy.destination));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << "beside the source";
      } else {
        copy.expect_left_as_it_was(c.ending);
      }
    }
  }
}

// A key typed during the copy is no answer to the closing line: only a key
// pressed once the line is shown closes the window. The destination is a
// FIFO that the test drains, so the copy stays under way until it does.
TEST_F(ProbedConsole, AKeyTypedDuringTheCopyLeavesTheClosingLineWaiting) {
  const std::vector<unsigned char> original = random_bytes(40 * block);
  write_file(directory / "game.v64", original);
  arguments[1] = directory / "out.fifo";
  ASSERT_EQ(mkfifo(arguments[1].c_str(), 0600), 0);
  const int fifo = open(arguments[1].c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(fcntl(fifo, F_SETPIPE_SZ, 4096), 4096);
  const std::string go_file = directory / "attach-now";
  TerminalSession session(probe("alone", go_file), {}, wine);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "y", 'Y');
  session.type("\r");
  const auto waiting_in_fifo = [&] {
    int waiting = 0;
    return ioctl(fifo, FIONREAD, &waiting) == 0 ? waiting : 0;
  };
  ASSERT_TRUE(wait_until([&] { return waiting_in_fifo() > 0; })) << session.output;
  session.type("x\r");
  ASSERT_TRUE(wait_until([&] { return session.typed_keys_taken(); })) << "the console never took the keys";

  std::vector<unsigned char> received;
  while (received.size() < original.size() && wait_until([&] { return waiting_in_fifo() > 0; })) {
    unsigned char buffer[4096];
    const ssize_t got = read(fifo, buffer, sizeof buffer);
    if (got <= 0) break;
    received.insert(received.end(), buffer, buffer + got);
  }
  close(fifo);
  EXPECT_TRUE(received == swapped_by_dd(original)) << received.size() << " bytes";
  expect_a_fresh_key_to_close(session, go_file, 0);
}

// Enter held down at the question comes as one event with a repeat count:
// one press answers, and the repeats are no answer to the closing line.
TEST_F(ProbedConsole, AKeyHeldDownAtTheQuestionLeavesTheClosingLineWaiting) {
  const std::string go_file = directory / "hold-now";
  TerminalSession session(probe("held", go_file), {}, wine);
  ASSERT_TRUE(question_is_asked(session));
  write_file(go_file, {});
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(go_file + ".held"); })) << session.output;
  ASSERT_TRUE(session.wait_for("Exiting...")) << session.output;  // the first press said no
  expect_a_fresh_key_to_close(session, go_file + ".again", 1);
  EXPECT_TRUE(untouched());
}

// A console can be handed over with VT input on (cursor keys as escape
// sequences) and processed input off (Ctrl-C as a character); the question
// needs key events and breaks, and the mode it found is put back. Wine's
// console gives key events and breaks whatever these two flags say, so a key
// mode that left either as found passes here too: only the mode put back
// after the break can be told apart under Wine.
TEST_F(ProbedConsole, VtInputOnAndProcessedInputOffAtTheStartStillGiveKeysAndBreaks) {
  constexpr unsigned long vt_input_line_echo = 0x200 | 0x4 | 0x2;
  char mode[16];
  std::snprintf(mode, sizeof mode, "%lx", vt_input_line_echo);
  TerminalSession session(probe(mode, "-"), {}, wine);
  ASSERT_TRUE(question_is_asked(session));
  press(session, "\x1b[A", 'N');
  press(session, "y", 'Y');
  press(session, "\x1b[D", 'Y');
  session.type("\x03");
  const Finished run = session.finish();
  const ProbeReport report = probe_report(run.output);
  ASSERT_TRUE(report.seen) << run.output;
  ASSERT_EQ(report.mode_before, vt_input_line_echo) << "the console did not take the mode";
  EXPECT_EQ(report.status, 255U);
  EXPECT_EQ(report.mode_after, report.mode_before);
  EXPECT_TRUE(untouched());
}

TEST_F(WindowsConsole, ANonAsciiNameInAMessageShowsAsItIs) {
  const std::string name = "caf\xc3\xa9 \xe6\x97\xa5.v64";
  ChildSetup utf8_terminal = in(directory);
  utf8_terminal.environment = {"LANG=C.UTF-8"};
  TerminalSession session({name, "out.bin"}, {}, utf8_terminal);
  const Finished run = closed_with_a_key(session);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("Ioresult 2 trying to open " + name), std::string::npos) << run.output;
}

}  // namespace
