// Runs the built kelvram as a user would: through pipes, or on a
// pseudo-terminal that the test types at.
#pragma once

#include <sys/resource.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The program under test is kelvram.exe, run under Wine.
inline const bool windows_program = std::string_view(KELVRAM_HOST) == "windows";

struct Finished {
  int exit_status;  // -1 when a signal ended it
  std::string output;
  int signal_number = 0;  // the signal that ended it; 0 when it exited
};

struct ChildSetup {
  std::string program = KELVRAM_PROGRAM;  // another, such as a shell to type kelvram at
  std::string working_directory;          // empty: the test's own
  rlim_t file_size_limit = RLIM_INFINITY;
  // Root ignores permission bits, so a test run as root drops to nobody.
  bool unprivileged = false;
  // Every other signal starts with its default action and unblocked, as a
  // shell starts a command, whatever the test runner itself has set.
  // These are ignored instead, as nohup and a shell's background jobs leave them.
  std::vector<int> ignored_signals;
  // On a terminal: run in a process group of its own, not the terminal's
  // foreground one, as a shell's background job.
  bool in_background = false;
  // Standard input left non-blocking, as a careless parent can leave a terminal.
  bool nonblocking_input = false;
  // close() of this descriptor and every higher one fails with EIO (a
  // seccomp filter), as a network file system can report a write-back fault.
  int failing_close_from = -1;
  // Traced by the test (ptrace), stopped at its start until the test goes on;
  // it exits with 125 where this system allows no tracing.
  bool traced = false;
  // NAME=value entries added to the program's environment.
  std::vector<std::string> environment;
  // How long the program may stay silent before it is taken to hang.
  int patience_ms = 20000;
};

// Standard input is the given bytes, then end of input; output and errors
// are captured together. The program has no controlling terminal, as under cron.
// The Windows program's lines must end in CR LF; they come back as LF, so
// that both programs are held to the same texts.
Finished run_with_input(const std::vector<std::string>& arguments, std::string_view input,
                        const ChildSetup& setup = {});

// The program with standard input from input_file, standard output to a
// pipe that the caller reads at its own pace, and standard error into error_file. The pipe holds only
// pipe_capacity bytes, so the program waits in a write until it is read.
struct StreamingChild {
  int pid = -1;
  int output = -1;  // the read end
};
StreamingChild start_streaming(const std::vector<std::string>& arguments, const std::string& input_file,
                               const std::string& error_file, int pipe_capacity, const ChildSetup& setup = {});
// The program in a session of its own, with these descriptors as its
// standard input, output and error; gives its process id.
int start_program(const std::vector<std::string>& arguments, int input, int output, int errors,
                  const ChildSetup& setup = {});
// The exit status, or -1 when a signal ended it.
int wait_for_exit(int pid);

class TerminalSession {
 public:
  // typed_ahead is in the terminal's input queue before the program starts.
  explicit TerminalSession(const std::vector<std::string>& arguments, std::string_view typed_ahead = {},
                           const ChildSetup& setup = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until text has appeared after everything seen so far was matched;
  // false if the program fell silent or ended first.
  bool wait_for(std::string_view text);
  void type(std::string_view keys) const;
  // Nothing typed is waiting on the program's side of the terminal: its
  // reader has taken it (a whole line, while the terminal is canonical).
  bool typed_keys_taken() const;
  void send_signal(int signal_number) const;
  // The process started on the terminal: the program, or the shell that types it.
  int pid() const { return child_; }
  struct termios modes() const;
  // The modes the terminal had before the program started.
  const struct termios& first_modes() const { return first_modes_; }
  Finished finish();

  std::string output;

 private:
  enum class Read { got_output, ended, timed_out };
  Read read_some();

  struct termios first_modes_ {};
  int terminal_ = -1;
  int child_ = -1;
  std::size_t matched_up_to_ = 0;
  int patience_ms_;
};
