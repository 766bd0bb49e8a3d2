#include "platform/posix/key_modes.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <vector>

#include "platform/exit_status.h"
#include "platform/posix/new_file.h"

namespace kelvram {
namespace {

struct termios saved_modes;
struct termios key_modes;
volatile std::sig_atomic_t saved_terminal = -1;

// Every signal whose default action ends the process and that the program
// does not treat otherwise (broken pipe and file size are ignored, the
// job-control signals stop it). KILL and STOP cannot be caught.
constexpr int ending_signals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Every signal given a handler here. They are held off while any modes are
// written, and each handler runs with all of them held off, so that no
// handler runs in the middle of another's work on the terminal: a stop
// between a continue's foreground check and its write would otherwise hand
// the shell a terminal in the question's modes.
sigset_t handled_signals;

// With SIGTTOU blocked too, a call from the background goes through instead
// of stopping the process: a stopped job that is being ended must not be
// stopped again, and a terminal changed from the background must be put back.
void set_modes(int terminal, const struct termios& modes) {
  sigset_t quiet = handled_signals;
  sigset_t previous;
  sigaddset(&quiet, SIGTTOU);
  sigprocmask(SIG_BLOCK, &quiet, &previous);
  tcsetattr(terminal, TCSANOW, &modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool in_foreground(int terminal) { return tcgetpgrp(terminal) == getpgrp(); }

void on_user_break(int /*signal_number*/) {
  restore_modes();
  remove_new_file();
  _exit(exit_status::user_break);
}

// Ends the process by the signal itself, so that its parent sees what ended
// it. Where that does not end it (PID 1, whose signals' default actions do
// nothing), the status a shell gives a process ended by the signal.
void on_ending_signal(int signal_number) {
  restore_modes();
  remove_new_file();
  std::signal(signal_number, SIG_DFL);
  sigset_t this_one;
  sigemptyset(&this_one);
  sigaddset(&this_one, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_one, nullptr);
  std::raise(signal_number);  // delivered at once, and ends the process but as PID 1
  // cppcheck-suppress unreachableCode ; raise returns where the signal's default action does nothing
  _exit(128 + signal_number);
}

// handled_signals must be complete first: it is every handler's mask.
void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals;
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// A signal ignored when the program started stays ignored: nohup's hang-up,
// a background job's Ctrl-C.
bool ignored_at_start(int signal_number) {
  struct sigaction inherited {};
  return sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

// Ctrl-Z at the question: hand the shell a sane terminal while stopped.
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
}

// However the process was stopped (Ctrl-Z, SIGSTOP) and moved (bg, fg), the
// question can only be answered with its modes in force: take them again
// whenever it goes on in the foreground. In the background its read stops it
// until fg, which continues it once more.
void on_continue(int /*signal_number*/) {
  const int terminal = saved_terminal;
  if (terminal >= 0 && in_foreground(terminal)) set_modes(terminal, key_modes);
}

}  // namespace

void install_mode_restoring_handlers() {
  struct Handled {
    int signal_number;
    void (*handler)(int);
  };
  std::vector<Handled> handlers;
  const auto unless_ignored = [&handlers](int signal_number, void (*handler)(int)) {
    if (!ignored_at_start(signal_number)) handlers.push_back({signal_number, handler});
  };
  unless_ignored(SIGINT, on_user_break);
  for (int signal_number : ending_signals) unless_ignored(signal_number, on_ending_signal);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    unless_ignored(signal_number, on_ending_signal);
  }
  unless_ignored(SIGTSTP, on_stop);
  handlers.push_back({SIGCONT, on_continue});

  sigemptyset(&handled_signals);
  for (const Handled& handled : handlers) sigaddset(&handled_signals, handled.signal_number);
  for (const Handled& handled : handlers) handle(handled.signal_number, handled.handler);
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
  // Remembered and written with the signals held off: a signal from here on
  // finds the terminal to put back, however far the write has come.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals, &previous);
  saved_terminal = terminal;
  tcsetattr(terminal, TCSANOW, &key_modes);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void restore_modes() {
  // Put back first and forget after, with every handled signal held off:
  // an ending signal in between would leave the terminal raw, a continue
  // would bring the key modes back.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals, &previous);
  const int terminal = saved_terminal;
  if (terminal >= 0) set_modes(terminal, saved_modes);
  saved_terminal = -1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace kelvram
