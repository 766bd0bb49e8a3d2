#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// Long enough for a slow machine; it only stops a broken test from hanging.
constexpr int patience_ms = 20000;
constexpr uid_t nobody_id = 65534;

[[noreturn]] void become_program(const std::vector<std::string>& arguments, const ChildSetup& setup) {
  if (!setup.working_directory.empty() && chdir(setup.working_directory.c_str()) != 0) _exit(126);
  if (setup.file_size_limit != RLIM_INFINITY) {
    const struct rlimit limit = {setup.file_size_limit, setup.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (setup.unprivileged && geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setgid(nobody_id) != 0 || setuid(nobody_id) != 0)) {
    _exit(126);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(setup.program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(setup.program.c_str(), argv.data());
  _exit(127);
}

int exit_status_of(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

int wait_for_child(int child) {
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return exit_status_of(wait_status);
}

}  // namespace

Finished run_with_input(const std::vector<std::string>& arguments, std::string_view input, const ChildSetup& setup) {
  // A program that ends without reading its input must not take the test with it.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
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
    ends[1].fd = -1;
  }
  while (ends[0].fd >= 0) {
    if (poll(ends, 2, patience_ms) <= 0) {
      kill(child, SIGKILL);  // silent for the whole patience: it hangs
      break;
    }
    if (ends[1].fd >= 0 && (ends[1].revents & (POLLOUT | POLLERR))) {
      const ssize_t put = write(to_child[1], input.data(), input.size());
      if (put > 0) input.remove_prefix(static_cast<std::size_t>(put));
      if (put <= 0 || input.empty()) {
        close(to_child[1]);
        ends[1].fd = -1;
      }
    }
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
  finished.exit_status = wait_for_child(child);
  return finished;
}

TerminalSession::TerminalSession(const std::vector<std::string>& arguments, std::string_view typed_ahead,
                                 const ChildSetup& setup) {
  int program_side = -1;
  if (openpty(&terminal_, &program_side, nullptr, nullptr, nullptr) != 0) std::abort();
  first_modes_ = modes();
  if (!typed_ahead.empty() && write(terminal_, typed_ahead.data(), typed_ahead.size()) < 0) std::abort();
  child_ = fork();
  if (child_ == 0) {
    close(terminal_);
    if (login_tty(program_side) != 0) _exit(126);
    become_program(arguments, setup);
  }
  close(program_side);
}

TerminalSession::~TerminalSession() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    wait_for_child(child_);
  }
  close(terminal_);
}

TerminalSession::Read TerminalSession::read_some() {
  struct pollfd readable = {terminal_, POLLIN, 0};
  if (poll(&readable, 1, patience_ms) <= 0) return Read::timed_out;
  char buffer[4096];
  const ssize_t got = read(terminal_, buffer, sizeof buffer);
  if (got <= 0) return Read::ended;  // EIO: the program has closed its side
  output.append(buffer, static_cast<std::size_t>(got));
  return Read::got_output;
}

bool TerminalSession::wait_for(std::string_view text) {
  for (;;) {
    const auto at = output.find(text, matched_up_to_);
    if (at != std::string::npos) {
      matched_up_to_ = at + text.size();
      return true;
    }
    if (read_some() != Read::got_output) return false;
  }
}

void TerminalSession::type(std::string_view keys) {
  if (write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

void TerminalSession::send_signal(int signal_number) { kill(child_, signal_number); }

struct termios TerminalSession::modes() const {
  struct termios current {};
  tcgetattr(terminal_, &current);
  return current;
}

Finished TerminalSession::finish() {
  Read last;
  do {
    last = read_some();
  } while (last == Read::got_output);
  // Silent for the whole patience yet still running: it hangs, so end it.
  if (last == Read::timed_out) kill(child_, SIGKILL);
  const int status = wait_for_child(child_);
  child_ = -1;
  return {status, output};
}
