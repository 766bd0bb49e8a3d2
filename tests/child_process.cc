/*
 * Starts programs in forked children under controlled conditions and gathers their output and the
 * way they ended. Each start goes from fork through wiring the standard streams to become_program,
 * which applies the ChildSetup and replaces the process. Children lead a session and process group
 * of their own, so a negative process id in kill reaches the group. run_with_input and
 * TerminalSession wait for their child themselves; after start_streaming or start_program the
 * caller has to do it, once, with the process id it was given.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

constexpr uid_t nobody_id = 65534;

// Plain BPF: close(n) for n >= lowest gives EIO, every other call is allowed.
void fail_close_from(int lowest) {
  // Jump offsets count the instructions to skip. Another system call skips three, to the final
  // ALLOW; a close below lowest skips one, to the same place; a close at or above it falls through
  // to the EIO.
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, static_cast<unsigned>(lowest), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
  // Without no_new_privs the kernel accepts a filter only from a privileged process. The filter
  // stays in force across execv, which is how it reaches the program.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    _exit(126);
  }
}

// Runs only in a forked child. It leaves through _exit and not exit, so that the buffers and exit
// handlers copied from the test are not run a second time. Status 125 means that tracing was
// refused, 126 that a checked setup step failed and 127 that execv failed.
[[noreturn]] void become_program(const std::vector<std::string>& arguments, const ChildSetup& setup) {
  // Only the standard streams, so that the program's own descriptors are numbered as in a shell.
  close_range(STDERR_FILENO + 1, ~0U, 0);
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // Ignored signals stay ignored across execv, so the SIGPIPE that run_with_input ignores would
  // otherwise be passed on to the program. The calls for SIGKILL and SIGSTOP fail without effect,
  // as those two cannot be changed.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  for (int signal_number : setup.ignored_signals) signal(signal_number, SIG_IGN);
  sigset_t nothing;
  sigemptyset(&nothing);
  sigprocmask(SIG_SETMASK, &nothing, nullptr);
  if (setup.nonblocking_input) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
  // This precedes execv, so a relative setup.program is looked up from the new directory.
  if (!setup.working_directory.empty() && chdir(setup.working_directory.c_str()) != 0) _exit(126);
  if (setup.file_size_limit != RLIM_INFINITY) {
    const struct rlimit limit = {setup.file_size_limit, setup.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The user id goes last: once it is given up, the process may no longer change its groups.
  if (setup.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(nobody_id) != 0 || setuid(nobody_id) != 0)) {
    _exit(126);
  }
  // putenv keeps the pointer it is given, so each entry needs a copy that is not freed.
  for (const std::string& entry : setup.environment) putenv(strdup(entry.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(setup.program.c_str()));
  std::ranges::transform(arguments, std::back_inserter(argv),
                         [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
  argv.push_back(nullptr);
  // Installed late, so that the close_range and other setup above are done before close starts to
  // fail.
  if (setup.failing_close_from >= 0) fail_close_from(setup.failing_close_from);
  // Once tracing is requested, a successful execv stops the child with SIGTRAP before the
  // program's first instruction.
  if (setup.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
  execv(setup.program.c_str(), argv.data());
  _exit(127);
}

std::string without_carriage_returns(const std::string& output) {
  std::string lines;
  for (std::size_t at = 0; at < output.size(); ++at) {
    const bool after_carriage_return = at > 0 && output[at - 1] == '\r';
    if (output[at] == '\n' && !after_carriage_return) ADD_FAILURE() << "a line that ends in LF alone: " << output;
    // The CR was already copied in the step before and is taken back here: "a\r\nb" becomes
    // "a\nb". A CR without an LF after it stays.
    if (output[at] == '\n' && after_carriage_return) lines.pop_back();
    lines.push_back(output[at]);
  }
  return lines;
}

int wait_status_of(int pid) {
  int wait_status = 0;
  // A signal can interrupt the wait; only that case is tried again.
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return wait_status;
}

void end_as(int wait_status, Finished& finished) {
  finished.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  finished.signal_number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
}

// Runs the program in a process group of its own and ends as it ended.
[[noreturn]] void become_background_job(const std::vector<std::string>& arguments, const ChildSetup& setup) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    become_program(arguments, setup);
  }
  const int wait_status = wait_status_of(job);
  if (WIFSIGNALED(wait_status)) {
    // The test may have left this signal ignored, and then raise would do nothing. With the
    // default action back, this process dies of the same signal as the job, and its parent sees
    // that.
    signal(WTERMSIG(wait_status), SIG_DFL);
    raise(WTERMSIG(wait_status));
  }
  _exit(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 126);
}

}  // namespace

int wait_for_exit(int pid) {
  Finished finished{0, ""};
  end_as(wait_status_of(pid), finished);
  return finished.signal_number != 0 ? -1 : finished.exit_status;
}

StreamingChild start_streaming(const std::vector<std::string>& arguments, const std::string& input_file,
                               const std::string& error_file, int pipe_capacity, const ChildSetup& setup) {
  int from_child[2];
  // The kernel rounds the size up and returns what it set: 5000 would become 8192 and abort here.
  // Pass a size that it grants exactly, such as 4096.
  if (pipe(from_child) != 0 || fcntl(from_child[1], F_SETPIPE_SZ, pipe_capacity) != pipe_capacity) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int errors = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int input = open(input_file.c_str(), O_RDONLY);
    if (errors < 0 || input < 0) _exit(126);
    dup2(input, STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    become_program(arguments, setup);
  }
  // While the parent held this write end, reading the pipe would never come to an end of file.
  close(from_child[1]);
  return {child, from_child[0]};
}

int start_program(const std::vector<std::string>& arguments, int input, int output, int errors,
                  const ChildSetup& setup) {
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    // Through free numbers first, so that no stream is closed by the next one's dup2.
    const int streams[] = {fcntl(input, F_DUPFD, 10), fcntl(output, F_DUPFD, 10), fcntl(errors, F_DUPFD, 10)};
    // With input 1 and output 0, copying directly would replace descriptor 0 before it had been
    // used as the output. The copies from 10 up are closed by become_program.
    for (int descriptor = 0; descriptor < 3; ++descriptor) dup2(streams[descriptor], descriptor);
    become_program(arguments, setup);
  }
  return child;
}

Finished run_with_input(const std::vector<std::string>& arguments, std::string_view input, const ChildSetup& setup) {
  // A program that ends without reading its input must not take the test with it.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    dup2(from_child[1], STDERR_FILENO);
    close(to_child[1]);
    close(from_child[0]);
    become_program(arguments, setup);
  }
  close(to_child[0]);
  close(from_child[1]);

  // Feed and drain together, so neither side can block the other.
  Finished finished{0, ""};
  struct pollfd ends[2] = {{from_child[0], POLLIN, 0}, {to_child[1], POLLOUT, 0}};
  if (input.empty()) {
    close(to_child[1]);
    // poll skips an entry whose descriptor is negative, and the same -1 marks the end as closed
    // for the checks below.
    ends[1].fd = -1;
  }
  while (ends[0].fd >= 0) {
    // The patience starts afresh with each poll, so it limits a silence and not the length of the
    // whole run.
    if (poll(ends, 2, setup.patience_ms) <= 0) {
      kill(-child, SIGKILL);  // silent for the whole patience: it hangs, with all it started
      break;
    }
    // POLLERR means that nobody reads the input any more. The write then fails, as SIGPIPE is
    // ignored, and this end is closed.
    if (ends[1].fd >= 0 && (ends[1].revents & (POLLOUT | POLLERR))) {
      const ssize_t put = write(to_child[1], input.data(), input.size());
      if (put > 0) input.remove_prefix(static_cast<std::size_t>(put));
      if (put <= 0 || input.empty()) {
        close(to_child[1]);
        ends[1].fd = -1;
      }
    }
    // After a hang-up, output may still be waiting in the pipe, so reading goes on until read
    // gives 0.
    if (ends[0].revents & (POLLIN | POLLHUP)) {
      char buffer[4096];
      const ssize_t got = read(from_child[0], buffer, sizeof buffer);
      if (got <= 0) {
        close(from_child[0]);
        ends[0].fd = -1;
      } else {
        finished.output.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  if (ends[0].fd >= 0) close(from_child[0]);
  if (ends[1].fd >= 0) close(to_child[1]);
  end_as(wait_status_of(child), finished);
  if (windows_program) finished.output = without_carriage_returns(finished.output);
  return finished;
}

TerminalSession::TerminalSession(const std::vector<std::string>& arguments, std::string_view typed_ahead,
                                 const ChildSetup& setup)
    : patience_ms_(setup.patience_ms) {
  int program_side = -1;
  if (openpty(&terminal_, &program_side, nullptr, nullptr, nullptr) != 0) std::abort();
  // Taken before the fork, while the program cannot yet have changed the modes.
  first_modes_ = modes();
  if (!typed_ahead.empty() && write(terminal_, typed_ahead.data(), typed_ahead.size()) < 0) std::abort();
  child_ = fork();
  if (child_ == 0) {
    close(terminal_);
    // Makes the child a session leader with this terminal as its controlling one and its three
    // standard streams.
    if (login_tty(program_side) != 0) _exit(126);
    if (setup.in_background) become_background_job(arguments, setup);
    become_program(arguments, setup);
  }
  // Were this copy kept open, read_some would not see the end when the program closes its side.
  close(program_side);
}

TerminalSession::~TerminalSession() {
  // finish() sets child_ to -1 once it has waited. Without this test the kill would then go to
  // process 1.
  if (child_ > 0) {
    kill(-child_, SIGKILL);  // it leads its own session: all it started goes too
    wait_for_exit(child_);
  }
  close(terminal_);
}

TerminalSession::Read TerminalSession::read_some() {
  struct pollfd readable = {terminal_, POLLIN, 0};
  if (poll(&readable, 1, patience_ms_) <= 0) return Read::timed_out;
  char buffer[4096];
  const ssize_t got = read(terminal_, buffer, sizeof buffer);
  if (got <= 0) return Read::ended;  // EIO: the program has closed its side
  output.append(buffer, static_cast<std::size_t>(got));
  return Read::got_output;
}

bool TerminalSession::wait_for(std::string_view text) {
  for (;;) {
    // The search starts after the last match, so a text expected twice must appear twice: in
    // "abab", waiting for "ab" matches up to 2 and then up to 4. Text split between two reads is
    // found too, as the search runs over all the output gathered.
    const auto at = output.find(text, matched_up_to_);
    if (at != std::string::npos) {
      matched_up_to_ = at + text.size();
      return true;
    }
    if (read_some() != Read::got_output) return false;
  }
}

void TerminalSession::type(std::string_view keys) const {
  if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

bool TerminalSession::typed_keys_taken() const {
  // Opened anew, since the constructor closed the test's copy; O_NOCTTY keeps it from becoming the
  // test's controlling terminal. If the open or the query fails, the answer is false.
  const int program_side = open(ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  int waiting = -1;
  const bool taken = program_side >= 0 && ioctl(program_side, TIOCINQ, &waiting) == 0 && waiting == 0;
  if (program_side >= 0) close(program_side);
  return taken;
}

// Reaches only the process that was started, unlike the kills with a negative id, which go to its
// group.
void TerminalSession::send_signal(int signal_number) const { kill(child_, signal_number); }

struct termios TerminalSession::modes() const {
  struct termios current {};
  tcgetattr(terminal_, &current);
  return current;
}

Finished TerminalSession::finish() {
  Read last;
  // Output is drained before the wait, because a program blocked on a full terminal would never
  // exit.
  do {
    last = read_some();
  } while (last == Read::got_output);
  // Silent for the whole patience yet still running: it hangs, so end it.
  if (last == Read::timed_out) kill(-child_, SIGKILL);
  Finished finished{0, output};
  end_as(wait_status_of(child_), finished);
  child_ = -1;
  return finished;
}
