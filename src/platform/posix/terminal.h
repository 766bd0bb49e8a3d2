// Terminal modes and the signals that must put them back.
#pragma once

namespace kelvram {

// Ctrl-C ends the run with status 255; hang-up, quit, termination and the
// other signals that end a process by default end it as the signal would.
// Each restores the terminal first, and so does a stop (Ctrl-Z), which takes
// the key modes back on continuing in the foreground. A signal that was
// ignored when the program started stays ignored. Size-limit and broken-pipe
// signals are ignored, so those faults arrive as failed writes.
void install_signal_handlers();

// Non-canonical, no echo, Enter as 13; output processing and signals stay.
void enter_key_mode(int terminal);

// Puts back the modes enter_key_mode found; safe to call at any time,
// including from a signal handler.
void restore_terminal();

}  // namespace kelvram
