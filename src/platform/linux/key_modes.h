// The terminal's modes while the question is asked, put back while the
// process is stopped and on every way out (ways_out.h).
#pragma once

namespace kelvram {

// Non-canonical, no echo, Enter as 13; output processing and signals stay.
void enter_key_mode(int terminal);

// Puts back the modes enter_key_mode found, in the foreground or not; safe
// to call at any time, including from a signal handler.
void restore_modes();

// The handlers of a stop (Ctrl-Z), which hands the shell the terminal as it
// was while stopped, and of a continue, which takes the key modes again in
// the foreground, however the process was stopped.
void on_stop(int signal_number);
void on_continue(int signal_number);

}  // namespace kelvram
