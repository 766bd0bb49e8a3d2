#include "platform/linux/key_modes.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/linux/ways_out.h"

namespace kelvram {
namespace {

struct termios saved_modes;
struct termios key_modes;
volatile std::sig_atomic_t saved_terminal = -1;

// With SIGTTOU blocked too, a call from the background goes through instead
// of stopping the process: a stopped job that is being ended must not be
// stopped again, and a terminal changed from the background must be put back.
void set_modes(int terminal, const struct termios& modes) {
  sigset_t quiet = handled_signals();
  sigset_t previous;
  sigaddset(&quiet, SIGTTOU);
  sigprocmask(SIG_BLOCK, &quiet, &previous);
  tcsetattr(terminal, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool in_foreground(int terminal) { return tcgetpgrp(terminal) == getpgrp(); }

}  // namespace

void enter_key_mode(int terminal) {
  if (tcgetattr(terminal, &saved_modes) != 0) return;
  key_modes = saved_modes;
  key_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  key_modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  key_modes.c_cc[VMIN] = 1;
  key_modes.c_cc[VTIME] = 0;
  // Remembered and written with the signals held off: a signal from here on
  // finds the terminal to put back, however far the write has come.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals(), &previous);
  saved_terminal = terminal;
  tcsetattr(terminal, TCSANOW, &key_modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void restore_modes() {
  // Put back first and forget after, with every handled signal held off:
  // an ending signal in between would leave the terminal raw, a continue
  // would bring the key modes back.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals(), &previous);
  const int terminal = saved_terminal;
  if (terminal >= 0) set_modes(terminal, saved_modes);
  saved_terminal = -1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Ctrl-Z at the question: hand the shell a sane terminal while stopped.
void on_stop(int /*signal_number*/) {
  const int terminal = saved_terminal;
  if (terminal >= 0) set_modes(terminal, saved_modes);
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  struct sigaction this_handler {};
  sigaction(SIGTSTP, &by_default, &this_handler);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  std::raise(SIGTSTP);  // stops here until continued
  // cppcheck-suppress unreachableCode ; raise returns once the shell continues us
  sigaction(SIGTSTP, &this_handler, nullptr);
}

// However the process was stopped (Ctrl-Z, SIGSTOP) and moved (bg, fg), the
// question can only be answered with its modes in force: take them again
// whenever it goes on in the foreground. In the background its read stops it
// until fg, which continues it once more.
void on_continue(int /*signal_number*/) {
  const int terminal = saved_terminal;
  if (terminal >= 0 && in_foreground(terminal)) set_modes(terminal, key_modes);
}

}  // namespace kelvram
