#include "platform/posix/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kelvram {
namespace {

struct termios saved_modes;
struct termios key_modes;
volatile std::sig_atomic_t saved_terminal = -1;

constexpr int user_break_status = 255;

// Touches the terminal only while this process is in its foreground: a
// background job's modes are not in force, and with SIGTTOU blocked a
// stopped job that is being ended is not stopped again by its own tcsetattr.
void set_modes(int terminal, const struct termios& modes) {
  sigset_t quiet;
  sigset_t previous;
  sigemptyset(&quiet);
  sigaddset(&quiet, SIGTTOU);
  sigprocmask(SIG_BLOCK, &quiet, &previous);
  if (tcgetpgrp(terminal) == getpgrp()) tcsetattr(terminal, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void on_user_break(int /*signal_number*/) {
  restore_terminal();
  _exit(user_break_status);
}

void on_ending_signal(int signal_number) {
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// A signal ignored when the program started stays ignored: nohup's hang-up,
// a background job's Ctrl-C.
void handle_unless_ignored(int signal_number, void (*handler)(int)) {
  struct sigaction inherited {};
  if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  handle(signal_number, handler);
}

// Ctrl-Z at the question: hand the shell a sane terminal while stopped,
// and take the key modes back on continuing in the foreground, or the
// answer could never settle.
void on_stop(int /*signal_number*/) {
  const int terminal = saved_terminal;
  if (terminal >= 0) set_modes(terminal, saved_modes);
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  std::raise(SIGTSTP);  // stops here until continued
  // cppcheck-suppress unreachableCode ; raise returns once the shell continues us
  handle(SIGTSTP, on_stop);
  if (terminal >= 0 && saved_terminal == terminal) set_modes(terminal, key_modes);
}

}  // namespace

void install_signal_handlers() {
  handle_unless_ignored(SIGINT, on_user_break);
  for (int signal_number : {SIGHUP, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
    handle_unless_ignored(signal_number, on_ending_signal);
  }
  handle_unless_ignored(SIGTSTP, on_stop);
  handle(SIGXFSZ, SIG_IGN);
  handle(SIGPIPE, SIG_IGN);
}

void enter_key_mode(int terminal) {
  if (tcgetattr(terminal, &saved_modes) != 0) return;
  key_modes = saved_modes;
  key_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key_modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  key_modes.c_cc[VMIN] = 1;
  key_modes.c_cc[VTIME] = 0;
  saved_terminal = terminal;
  tcsetattr(terminal, TCSANOW, &key_modes);
}

void restore_terminal() {
  // With Ctrl-Z held off, no stop can fall between putting the modes back
  // and forgetting them, where continuing would bring the key modes back.
  sigset_t no_stop;
  sigset_t previous;
  sigemptyset(&no_stop);
  sigaddset(&no_stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &no_stop, &previous);
  const int terminal = saved_terminal;
  saved_terminal = -1;
  if (terminal >= 0) set_modes(terminal, saved_modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace kelvram
