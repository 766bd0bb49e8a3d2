#include "platform/linux/ways_out.h"

#include <unistd.h>

#include <vector>

#include "platform/exit_status.h"
#include "platform/linux/key_modes.h"
#include "platform/linux/new_file.h"

namespace kelvram {
namespace {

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

sigset_t handled;

void on_user_break(int /*signal_number*/) {
  clean_up_on_the_way_out();
  _exit(exit_status::user_break);
}

// Ends the process by the signal itself, so that its parent sees what ended
// it. Where that does not end it (PID 1, whose signals' default actions do
// nothing), the status a shell gives a process ended by the signal.
void on_ending_signal(int signal_number) {
  clean_up_on_the_way_out();
  std::signal(signal_number, SIG_DFL);
  sigset_t this_one;
  sigemptyset(&this_one);
  sigaddset(&this_one, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_one, nullptr);
  std::raise(signal_number);  // delivered at once, and ends the process but as PID 1
  // cppcheck-suppress unreachableCode ; raise returns where the signal's default action does nothing
  _exit(128 + signal_number);
}

// handled must be complete first: it is every handler's mask.
void handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled;
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// A signal ignored when the program started stays ignored: nohup's hang-up,
// a background job's Ctrl-C.
bool ignored_at_start(int signal_number) {
  struct sigaction inherited {};
  return sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

}  // namespace

void clean_up_on_the_way_out() {
  restore_modes();
  remove_new_file();
}

void install_way_out_handlers() {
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

  sigemptyset(&handled);
  for (const Handled& one : handlers) sigaddset(&handled, one.signal_number);
  for (const Handled& one : handlers) handle(one.signal_number, one.handler);
  handle(SIGXFSZ, SIG_IGN);
  handle(SIGPIPE, SIG_IGN);
}

const sigset_t& handled_signals() { return handled; }

}  // namespace kelvram
