// The built program on a pseudo-terminal, answered by typing at it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "process_state.h"
#include "program_fixtures.h"

namespace {

void expect_same_modes(const struct termios& after, const struct termios& before) {
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

struct Question : testing::Test {
  TempDirectory directory;
  std::vector<std::string> arguments{directory / "game.v64", directory / "game.bin"};

  void SetUp() override {
    // Wine redraws its console with escape sequences of its own: see WindowsConsole.
    if (windows_program) GTEST_SKIP() << "the terminal's raw bytes are POSIX's";
    write_file(directory / "game.v64", {'B', 'A', 'D', 'C'});
    write_file(directory / "game.bin", {'o', 'l', 'd'});
  }
  bool overwritten() const {
    return read_file(directory / "game.bin") == std::vector<unsigned char>{'A', 'B', 'C', 'D'};
  }

  // Types one key and waits for the letter it leaves under the cursor.
  static void press(TerminalSession& session, std::string_view key, char letter) {
    session.type(key);
    const char echo[] = {letter, '\b', '\0'};
    ASSERT_TRUE(session.wait_for(echo)) << "after key " << key.substr(key[0] == '\x1b') << ":\n" << session.output;
  }
};

TEST_F(Question, EnterAtOnceDeclinesAndTheLineReadsNo) {
  TerminalSession session(arguments);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find(prompt + "N\bN\bNo\r\nExiting...\r\n"), std::string::npos) << run.output;
  EXPECT_FALSE(overwritten());
  expect_same_modes(session.modes(), session.first_modes());
}

TEST_F(Question, EscapeBlanksTheLetterSoEnterWaitsForAnotherAnswer) {
  TerminalSession session(arguments);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  press(session, "\x1b", ' ');
  press(session, "\r", ' ');  // ignored on a blank
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("Y\bYes\r\nDestination opened\r\nWorking \r\nFinished!\a\r\n"), std::string::npos)
      << run.output;
  EXPECT_TRUE(overwritten());
}

TEST_F(Question, CursorAndFunctionKeysLeaveTheLetter) {
  TerminalSession session(arguments);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  // Shift-F6 has scan code 89, the code of "Y"; Alt-y and Alt-n answer nothing either.
  for (std::string_view key : {"\x1b[A", "\x1b[D", "\x1bOH", "\x1b[6~", "\x1bOP", "\x1b[24~", "\x1b[17;2~", "\x1b[1;5C",
                               "\x1by", "\x1b[200~"}) {
    press(session, key, 'N');
  }
  press(session, "y", 'Y');
  press(session, "\x1b[17;2~", 'Y');
  press(session, "\x1bn", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(overwritten()) << run.output;
}

TEST_F(Question, KeysTypedBeforeThePromptAreDiscarded) {
  // They sit in the terminal's queue before the program even starts. An
  // extended key is two reads, both type-ahead: Shift-F6's scan code is 89,
  // the code of "Y".
  for (std::string_view typed_ahead : {"y", "\x1b[17;2~"}) {
    SCOPED_TRACE(typed_ahead.substr(typed_ahead[0] == '\x1b'));
    TerminalSession session(arguments, typed_ahead);
    ASSERT_TRUE(session.wait_for(prompt + "N\b"));
    session.type("\r");
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find(prompt + "N\bN\bNo\r\n"), std::string::npos) << run.output;
    EXPECT_FALSE(overwritten());
  }
}

TEST_F(Question, CtrlCEndsWith255AndPutsTheTerminalBack) {
  TerminalSession session(arguments);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');  // once a key is echoed, the question's modes are surely set
  const struct termios during = session.modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0U);
  EXPECT_NE(during.c_lflag & ISIG, 0U);
  EXPECT_NE(during.c_oflag & OPOST, 0U);

  session.type("\x03");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 255);
  expect_same_modes(session.modes(), session.first_modes());
  EXPECT_FALSE(overwritten());
}

TEST_F(Question, StoppedWithCtrlZAndBroughtBackWithFgItStillSettles) {
  // A shell with job control puts its own modes back while the job is stopped.
  ChildSetup shell;
  shell.program = "/bin/bash";
  TerminalSession session({"--norc", "--noprofile", "-i"}, {}, shell);
  session.type(std::string(KELVRAM_PROGRAM) + " " + arguments[0] + " " + arguments[1] + "\r");
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  session.type("\x1a");
  ASSERT_TRUE(session.wait_for("Stopped"));
  session.type("fg\r");
  ASSERT_TRUE(session.wait_for("fg"));
  press(session, "y", 'Y');
  session.type("\r");
  EXPECT_TRUE(session.wait_for("Finished!"));
  session.type("exit\r");
  EXPECT_EQ(session.finish().exit_status, 0);
  EXPECT_TRUE(overwritten());
}

TEST_F(Question, EverySignalThatEndsAProcessPutsTheTerminalBackAndStillEndsIt) {
  // The parent must see the signal itself, not an exit status, and a shell
  // script's next command a sane terminal.
  for (int signal_number :
       {SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,   SIGXCPU,  SIGABRT,      SIGBUS,
        SIGFPE, SIGILL,  SIGSEGV, SIGTRAP, SIGSYS,  SIGIO,   SIGPWR,    SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(signal_number));
    // qemu-user does not pass the host's first real-time signal on to the program.
    if (emulated_program && signal_number == SIGRTMIN) continue;
    TerminalSession session(arguments);
    ASSERT_TRUE(session.wait_for(prompt + "N\b"));
    press(session, "y", 'Y');
    ASSERT_EQ(session.modes().c_lflag & ICANON, 0U);
    session.send_signal(signal_number);
    const Finished run = session.finish();
    EXPECT_EQ(run.signal_number, signal_number);
    EXPECT_EQ(run.exit_status, -1);
    expect_same_modes(session.modes(), session.first_modes());
  }
  EXPECT_FALSE(overwritten());
}

// The signals the program has blocked, from the kernel's view of it.
std::uint64_t blocked_signals(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// Runs a traced program on to its next write of the terminal's modes (an
// ioctl that sets them, as it enters) and gives the signals blocked there;
// false if it stopped being traceable first.
bool blocked_at_next_modes_write(int pid, std::uint64_t& blocked) {
  int pending = 0;  // a signal that stopped it, handed on
  for (;;) {
    int status = 0;
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pending) != 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
      return false;
    }
    pending = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if ((status >> 16) == 0) pending = WSTOPSIG(status);  // a signal, not a stop of ptrace's own
      continue;
    }
    __ptrace_syscall_info call{};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call);
    const bool sets_modes =
        call.entry.args[1] == TCSETS || call.entry.args[1] == TCSETSW || call.entry.args[1] == TCSETSF;
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_ioctl && sets_modes) {
      blocked = blocked_signals(pid);
      return true;
    }
  }
}

// Every write of the modes, the question's and the saved ones, from the
// question or from a signal's handler, is made with the signals that put
// the terminal back held off, so that none can run in the middle of one and
// leave the terminal in neither state. Stopped at each
// write by ptrace, the program's blocked signals are read from /proc.
TEST_F(Question, TheModesAreWrittenWithTheEndingSignalsHeldOff) {
  if (emulated_program) GTEST_SKIP() << "under qemu-user the program's signal mask is kept by the emulator";
  ChildSetup traced;
  traced.traced = true;
  TerminalSession session(arguments, {}, traced);
  const int pid = session.pid();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 125) GTEST_SKIP() << "this system allows no ptrace";
  ASSERT_TRUE(WIFSTOPPED(status));  // at its start
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  const auto holds_off = [](std::uint64_t blocked) {
    std::string missing;
    for (int signal_number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGTSTP, SIGCONT, SIGRTMIN, SIGRTMAX}) {
      if ((blocked & (std::uint64_t{1} << (signal_number - 1))) == 0) missing += std::to_string(signal_number) + " ";
    }
    return missing;
  };

  std::uint64_t blocked = 0;
  ASSERT_TRUE(blocked_at_next_modes_write(pid, blocked)) << "no write of the question's modes";
  EXPECT_EQ(holds_off(blocked), "") << "not held off while the question's modes are written";
  ASSERT_EQ(ptrace(PTRACE_DETACH, pid, nullptr, 0), 0);

  // Waiting in its read for the answer: traced again, continued, which
  // takes the question's modes again from the handler, then answered.
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  ASSERT_EQ(ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  ASSERT_EQ(ptrace(PTRACE_INTERRUPT, pid, nullptr, 0), 0);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  session.send_signal(SIGCONT);
  ASSERT_TRUE(blocked_at_next_modes_write(pid, blocked)) << "no write of the question's modes on a continue";
  EXPECT_EQ(holds_off(blocked), "") << "not held off while a continue writes the question's modes";
  session.type("\r");
  ASSERT_TRUE(blocked_at_next_modes_write(pid, blocked)) << "no write of the saved modes";
  EXPECT_EQ(holds_off(blocked), "") << "not held off while the saved modes are written";
  ASSERT_EQ(ptrace(PTRACE_DETACH, pid, nullptr, 0), 0);

  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1) << run.output;
  expect_same_modes(session.modes(), session.first_modes());
}

// Ignored on purpose, so that a write gives EPIPE or EFBIG: sent by kill at
// the question they change nothing, and the question is still answered.
TEST_F(Question, BrokenPipeAndFileSizeSignalsFromKillAreIgnored) {
  TerminalSession session(arguments);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  // An ignored signal is dropped when it is sent: once kill returns, it is gone.
  session.send_signal(SIGPIPE);
  session.send_signal(SIGXFSZ);
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.signal_number, 0);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(overwritten());
  expect_same_modes(session.modes(), session.first_modes());
}

TEST_F(Question, ModesChangedOnATerminalThatIsNotInTheForegroundArePutBack) {
  // Standard input a terminal but not the controlling one: setsid -w.
  {
    ChildSetup detached;
    detached.program = "/usr/bin/setsid";
    TerminalSession session({"-w", KELVRAM_PROGRAM, arguments[0], arguments[1]}, {}, detached);
    ASSERT_TRUE(session.wait_for(prompt + "N\b"));
    press(session, "y", 'Y');
    session.type("\r");
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 0) << run.output;
    expect_same_modes(session.modes(), session.first_modes());
    EXPECT_TRUE(overwritten());
  }
  // A background job that ignores SIGTTOU and SIGTTIN: it may change the
  // terminal, its read fails, so the answer is no.
  write_file(directory / "game.bin", {'o', 'l', 'd'});
  ChildSetup background;
  background.in_background = true;
  background.ignored_signals = {SIGTTOU, SIGTTIN};
  TerminalSession session(arguments, {}, background);
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_NE(run.output.find(prompt + "N\bN\bNo\r\nExiting..."), std::string::npos) << run.output;
  expect_same_modes(session.modes(), session.first_modes());
  EXPECT_FALSE(overwritten());
}

// Types, at an interactive bash, a job that prints its process id and then
// runs the program with these arguments; gives that id, or "" if none came.
std::string start_job(TerminalSession& shell, const std::string& arguments) {
  // The id's marker as printed ("job-1=") differs from the echo of what was typed.
  shell.type("sh -c 'echo job-$((1))=$$; exec \"$0\" \"$@\"' " + std::string(KELVRAM_PROGRAM) + " " + arguments + "\r");
  if (!shell.wait_for("job-1=") || !shell.wait_for("\r\n")) return "";
  const std::size_t at = shell.output.rfind("job-1=") + 6;
  return shell.output.substr(at, shell.output.find('\r', at) - at);
}

// Waits until process pid is stopped, or runs in its terminal's foreground
// (from /proc/PID/stat: its state, its process group and the terminal's
// foreground group). Judged by the process, not by bash's
// notices, which bash may print before or after what the test types.
bool comes_to(const std::string& pid, bool stopped) {
  return wait_until([&] {
    std::ifstream stat_file("/proc/" + pid + "/stat");
    std::string skip;
    std::string state;
    long group = 0;
    long foreground = -1;
    stat_file >> skip >> skip >> state >> skip >> group >> skip >> skip >> foreground;
    return stopped ? state == "T" : state != "T" && group == foreground;
  });
}

// Any sequence of stops, bg and fg at the question leaves it answerable.
TEST_F(Question, StopsBgAndFgInAnyOrderLeaveTheQuestionAnswerable) {
  struct Case {
    std::vector<std::string> moves;  // ctrl-z, stop (SIGSTOP from outside), bg, fg
    char answer;
  };
  const Case cases[] = {
      {{"ctrl-z", "bg", "fg"}, 'y'},
      {{"ctrl-z", "bg", "fg"}, 'n'},
      {{"stop", "fg"}, 'y'},
      {{"stop", "fg"}, 'n'},
      {{"stop", "bg", "fg", "ctrl-z", "fg"}, 'y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.moves) + " then " + c.answer);
    // Under qemu-user, a job stopped by reading the terminal from the
    // background can stop again at once after fg, with no key read (seen
    // there, never without the emulator): its own signal queue, not the
    // program, keeps the stop. Natively every row runs.
    if (emulated_program && std::ranges::find(c.moves, "bg") != c.moves.end()) continue;
    write_file(directory / "game.bin", {'o', 'l', 'd'});
    ChildSetup shell;
    shell.program = "/bin/bash";
    TerminalSession session({"--norc", "--noprofile", "-i"}, {}, shell);
    const std::string job = start_job(session, arguments[0] + " " + arguments[1]);
    ASSERT_FALSE(job.empty()) << session.output;
    ASSERT_TRUE(session.wait_for(prompt + "N\b"));
    for (const std::string& move : c.moves) {
      if (move == "ctrl-z") {
        session.type("\x1a");
        ASSERT_TRUE(comes_to(job, true)) << session.output;
      } else if (move == "stop") {
        kill(std::stoi(job), SIGSTOP);
        ASSERT_TRUE(comes_to(job, true)) << session.output;
      } else if (move == "bg") {
        // In the background its read of the terminal stops it again; the
        // marker comes once it has, and bash goes on only after that.
        session.type("bg; until [ \"$(cut -d' ' -f3 /proc/" + job +
                     "/stat)\" = T ]; do sleep 0.02; done; echo st\"opped\"\r");
        ASSERT_TRUE(session.wait_for("stopped")) << session.output;
      } else {
        // A key or Ctrl-Z typed before bash has handed over the terminal would go to bash.
        session.type("fg\r");
        ASSERT_TRUE(comes_to(job, false)) << session.output;
      }
    }
    press(session, std::string(1, c.answer), static_cast<char>(std::toupper(c.answer)));
    session.type("\r");
    ASSERT_TRUE(session.wait_for(c.answer == 'y' ? "Finished!" : "Exiting..."));
    session.type("exit\r");
    session.finish();
    EXPECT_EQ(overwritten(), c.answer == 'y');
  }
}

TEST_F(Question, ANonBlockingTerminalIsWaitedFor) {
  ChildSetup careless;
  careless.nonblocking_input = true;
  TerminalSession session(arguments, {}, careless);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(overwritten());
}

TEST_F(Question, ClosedInputAnswersNoWithoutAskingTheTerminal) {
  // Input is closed, and /dev/null is one of the images: still no answer.
  for (const std::string images : {"\"$1\" /dev/null", "/dev/null \"$2\""}) {
    SCOPED_TRACE(images);
    ChildSetup shell;
    shell.program = "/bin/sh";
    TerminalSession session({"-c", "exec \"$0\" " + images + " <&-", KELVRAM_PROGRAM, arguments[0], arguments[1]}, {},
                            shell);
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find(prompt + "N\bN\bNo\r\nExiting..."), std::string::npos) << run.output;
    EXPECT_FALSE(overwritten());
  }
}

TEST_F(Question, SignalsIgnoredAtTheStartStayIgnored) {
  // As under nohup, or as a non-interactive shell starts a background job.
  ChildSetup ignoring;
  ignoring.ignored_signals = {SIGHUP, SIGINT};
  TerminalSession session(arguments, {}, ignoring);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  session.send_signal(SIGHUP);
  session.type("\x03");
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(overwritten()) << run.output;
}

TEST_F(Question, AStoppedJobEndsWhenTheShellKillsIt) {
  ChildSetup shell;
  shell.program = "/bin/bash";
  TerminalSession session({"--norc", "--noprofile", "-i"}, {}, shell);
  session.type(std::string(KELVRAM_PROGRAM) + " " + arguments[0] + " " + arguments[1] + "\r");
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  session.type("\x1a");
  ASSERT_TRUE(session.wait_for("Stopped"));
  // kill sends SIGTERM and SIGCONT; the job is in the background by then.
  // bash's own wait can answer from a stale job table, so poll the process.
  session.type(
      "p=$(jobs -p %1); kill %1; for i in $(seq 100); do kill -0 $p 2>/dev/null || break; sleep 0.1; done; "
      "kill -0 $p 2>/dev/null && echo still-\"there\" || echo ended-\"now\"\r");
  EXPECT_TRUE(session.wait_for("ended-now")) << session.output;
  session.type("exit\r");
  session.finish();
  EXPECT_FALSE(overwritten());
}

TEST_F(Question, KeysComeFromTheTerminalWhenStandardInputIsTheSource) {
  ChildSetup shell;
  shell.program = "/bin/sh";
  TerminalSession session({"-c", "printf BADC | \"$0\" /dev/stdin \"$1\"", KELVRAM_PROGRAM, arguments[1]}, {}, shell);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(overwritten()) << run.output;
}

// A FIFO gives a copy that stays in the middle for as long as the test likes.
TEST(Interrupt, CtrlCInTheMiddleOfACopyEndsWith255AndLeavesTheModes) {
  if (windows_program) GTEST_SKIP() << "FIFOs are POSIX's";
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "game.fifo").c_str(), 0600), 0);
  TerminalSession session({directory / "game.fifo", directory / "game.bin"});
  const int writer = open((directory / "game.fifo").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::string blocks(60 * block, 'x');
  ASSERT_EQ(write(writer, blocks.data(), blocks.size()), static_cast<ssize_t>(blocks.size()));
  ASSERT_TRUE(session.wait_for("Working .")) << session.output;

  session.type("\x03");
  const Finished run = session.finish();
  close(writer);
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(run.output.find("Finished!"), std::string::npos) << run.output;
  expect_same_modes(session.modes(), session.first_modes());
}

// Opens the FIFO for writing once a reader has it open; -1 if none comes.
int open_fifo_writer(const std::string& path) {
  int fifo = -1;
  wait_until([&] { return (fifo = open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
  return fifo;
}

TEST(Interrupt, CtrlZAndFgWhileWaitingForAFifoWriterStillConverts) {
  if (windows_program) GTEST_SKIP() << "FIFOs are POSIX's";
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "game.fifo").c_str(), 0600), 0);
  ChildSetup shell;
  shell.program = "/bin/bash";
  TerminalSession session({"--norc", "--noprofile", "-i"}, {}, shell);
  const std::string job = start_job(session, (directory / "game.fifo") + " " + (directory / "game.bin"));
  ASSERT_FALSE(job.empty()) << session.output;
  // Ctrl-Z must land inside the open that waits for a writer.
  const CallSeen open_seen = wait_until_blocked_in(std::stoi(job), SYS_openat);
  if (open_seen == CallSeen::cannot_tell) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  ASSERT_EQ(open_seen, CallSeen::blocked_in_it);
  session.type("\x1a");
  ASSERT_TRUE(session.wait_for("Stopped"));
  session.type("fg\r");
  const int writer = open_fifo_writer(directory / "game.fifo");
  ASSERT_GE(writer, 0) << session.output;
  ASSERT_EQ(write(writer, "BADC", 4), 4);
  close(writer);
  EXPECT_TRUE(session.wait_for("Finished!")) << session.output;
  EXPECT_EQ(session.output.find("Ioresult"), std::string::npos) << session.output;
  session.type("exit\r");
  session.finish();
  EXPECT_EQ(read_file(directory / "game.bin"), (std::vector<unsigned char>{'A', 'B', 'C', 'D'}));
}

TEST(Interrupt, CtrlCLetsGoOfAFifoThatNoOneWrites) {
  if (windows_program) GTEST_SKIP() << "FIFOs are POSIX's";
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "game.fifo").c_str(), 0600), 0);
  TerminalSession session({directory / "game.fifo", directory / "game.bin"});
  // Ctrl-C must come while the program waits in its open for a writer.
  const CallSeen open_seen = wait_until_blocked_in(session.pid(), SYS_openat);
  if (open_seen == CallSeen::cannot_tell) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  ASSERT_EQ(open_seen, CallSeen::blocked_in_it) << session.output;
  session.type("\x03");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_FALSE(std::filesystem::exists(directory / "game.bin"));
  expect_same_modes(session.modes(), session.first_modes());
}

// dash keeps no modes of its own for a job, as bash does, so what the
// terminal has while a job is stopped or in the background is what the
// program left it.
struct UnderDash : Question {
  ChildSetup shell;
  struct termios shell_modes {};

  void SetUp() override {
    Question::SetUp();
    if (IsSkipped()) return;
    shell.program = "/bin/dash";
  }
  // Once the shell has run a command, its terminal is as it keeps it.
  testing::AssertionResult shell_is_ready(TerminalSession& session) {
    session.type("echo rea\"dy\"\r");
    if (!session.wait_for("ready")) return testing::AssertionFailure() << "no shell:\n" << session.output;
    shell_modes = session.modes();
    return testing::AssertionSuccess();
  }
  static void ctrl_z(const TerminalSession& session, const std::string& job) {
    session.type("\x1a");
    ASSERT_TRUE(comes_to(job, true)) << session.output;
  }
  static void fg(const TerminalSession& session, const std::string& job) {
    session.type("fg\r");
    ASSERT_TRUE(comes_to(job, false)) << session.output;
  }
};

TEST_F(UnderDash, EveryCtrlZGivesTheShellItsModesAndFgTheQuestionsBack) {
  TerminalSession session({"-i"}, {}, shell);
  ASSERT_TRUE(shell_is_ready(session));
  const std::string job = start_job(session, arguments[0] + " " + arguments[1]);
  ASSERT_FALSE(job.empty()) << session.output;
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  for (int stop = 1; stop <= 2; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    ctrl_z(session, job);
    expect_same_modes(session.modes(), shell_modes);
    fg(session, job);
    // The question's modes again: a key answers at once, without a line end.
    press(session, stop == 1 ? "n" : "y", stop == 1 ? 'N' : 'Y');
  }
  session.type("\r");
  ASSERT_TRUE(session.wait_for("Finished!")) << session.output;
  expect_same_modes(session.modes(), shell_modes);
  session.type("exit\r");
  session.finish();
  EXPECT_TRUE(overwritten());
}

TEST_F(UnderDash, AJobSentToTheBackgroundLeavesTheTerminalToTheShell) {
  TerminalSession session({"-i"}, {}, shell);
  ASSERT_TRUE(shell_is_ready(session));
  const std::string job = start_job(session, arguments[0] + " " + arguments[1]);
  ASSERT_FALSE(job.empty()) << session.output;
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  ctrl_z(session, job);
  // Continued in the background, its read of the terminal stops it again;
  // the marker comes once it has.
  session.type("bg; until [ \"$(cut -d' ' -f3 /proc/" + job +
               "/stat)\" = T ]; do sleep 0.02; done; echo st\"opped\"\r");
  ASSERT_TRUE(session.wait_for("stopped")) << session.output;
  expect_same_modes(session.modes(), shell_modes);
  // The shell reads a line as ever.
  session.type("echo she\"ll-line\"\r");
  ASSERT_TRUE(session.wait_for("shell-line")) << session.output;
  fg(session, job);
  press(session, "y", 'Y');
  session.type("\r");
  ASSERT_TRUE(session.wait_for("Finished!")) << session.output;
  session.type("exit\r");
  session.finish();
  EXPECT_TRUE(overwritten());
}

// The README's `zcat game.v64.gz | kelvram /dev/stdin game.bin`: the program
// is the second process of the job, which it does not lead.
TEST_F(UnderDash, TheSecondProcessOfAPipelineStillTakesTheAnswerAfterCtrlZAndFg) {
  TerminalSession session({"-i"}, {}, shell);
  ASSERT_TRUE(shell_is_ready(session));
  session.type("cat " + arguments[0] + " | sh -c 'echo job-$((1))=$$; exec \"$0\" \"$@\"' " + KELVRAM_PROGRAM +
               " /dev/stdin " + arguments[1] + "\r");
  ASSERT_TRUE(session.wait_for("job-1=") && session.wait_for("\r\n")) << session.output;
  const std::size_t at = session.output.rfind("job-1=") + 6;
  const std::string job = session.output.substr(at, session.output.find('\r', at) - at);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  ctrl_z(session, job);
  expect_same_modes(session.modes(), shell_modes);
  fg(session, job);
  press(session, "y", 'Y');
  session.type("\r");
  ASSERT_TRUE(session.wait_for("Finished!")) << session.output;
  session.type("exit\r");
  session.finish();
  EXPECT_TRUE(overwritten());
}

// Past the question the terminal is the shell's: a stop and fg in the copy
// that follows must not bring the question's modes (no echo) back.
TEST_F(UnderDash, CtrlZAndFgDuringALongCopyLeaveTheShellsModes) {
  ASSERT_EQ(mkfifo((directory / "game.fifo").c_str(), 0600), 0);
  TerminalSession session({"-i"}, {}, shell);
  ASSERT_TRUE(shell_is_ready(session));
  const std::string job = start_job(session, (directory / "game.fifo") + " " + arguments[1]);
  ASSERT_FALSE(job.empty()) << session.output;
  const int writer = open_fifo_writer(directory / "game.fifo");
  ASSERT_GE(writer, 0) << session.output;
  fcntl(writer, F_SETFL, 0);  // the whole of each write
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  session.type("\r");
  ASSERT_TRUE(session.wait_for("Working ")) << session.output;
  const std::string blocks(60 * block, 'x');
  ASSERT_EQ(write(writer, blocks.data(), blocks.size()), static_cast<ssize_t>(blocks.size()));
  ASSERT_TRUE(session.wait_for(".")) << session.output;
  ctrl_z(session, job);
  fg(session, job);
  // Waiting for more of the source: whatever a continue does is done.
  ASSERT_TRUE(blocked_in_read(std::stoi(job), -1)) << session.output;
  expect_same_modes(session.modes(), shell_modes);
  close(writer);
  ASSERT_TRUE(session.wait_for("Finished!")) << session.output;
  session.type("exit\r");
  session.finish();
  EXPECT_EQ(read_file(directory / "game.bin").size(), blocks.size());
}

// A parent can leave the terminal non-blocking; a stop and a continue in the
// program's wait for a key must not end the wait.
TEST_F(Question, ANonBlockingTerminalStillWaitsAfterAStopAndAContinue) {
  ChildSetup careless;
  careless.nonblocking_input = true;
  TerminalSession session(arguments, {}, careless);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  ASSERT_TRUE(blocked_in_poll(session.pid())) << session.output;
  session.send_signal(SIGSTOP);
  ASSERT_TRUE(comes_to(std::to_string(session.pid()), true));
  session.send_signal(SIGCONT);
  ASSERT_TRUE(comes_to(std::to_string(session.pid()), false));
  ASSERT_TRUE(blocked_in_poll(session.pid())) << session.output;
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(overwritten());
}

// Over a slow link the bytes of one key come apart: Escape first, the rest
// while the program still waits to see whether more follows.
TEST_F(Question, AnArrowKeyWhoseBytesArriveApartLeavesTheLetter) {
  TerminalSession session(arguments);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  session.type("\x1b");
  ASSERT_TRUE(blocked_in_poll(session.pid())) << "no wait for the rest of a key";
  press(session, "[A", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find("Y\bY\bYes\r\n"), std::string::npos) << run.output;
  EXPECT_TRUE(overwritten());
}

// With igncr the terminal drops every carriage return, Enter's own byte.
TEST_F(Question, ATerminalThatIgnoresCarriageReturnsStillTakesEnter) {
  ChildSetup shell;
  shell.program = "/bin/sh";
  TerminalSession session({"-c", "stty igncr && exec \"$0\" \"$@\"", KELVRAM_PROGRAM, arguments[0], arguments[1]}, {},
                          shell);
  ASSERT_TRUE(session.wait_for(prompt + "N\b"));
  press(session, "y", 'Y');
  session.type("\r");
  const Finished run = session.finish();
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(session.modes().c_iflag & IGNCR, 0U) << "the modes it found are put back";
  EXPECT_TRUE(overwritten());
}

}  // namespace
