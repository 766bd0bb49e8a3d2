// The terminal's modes while the question is asked, and their restoring
// on every way out, the signals included.
#pragma once

namespace kelvram {

// Ctrl-C ends the run with status 255; every other signal that ends a
// process by default (hang-up, termination, a fault, a real-time signal)
// still ends it by that signal. Each restores the terminal first, and so does
// a stop (Ctrl-Z); continuing in the foreground takes the key modes back,
// however the process was stopped. A signal that was ignored when the
// program started stays ignored. Size-limit and broken-pipe signals are
// ignored, so those faults arrive as failed writes.
void install_mode_restoring_handlers();

// Non-canonical, no echo, Enter as 13; output processing and signals stay.
void enter_key_mode(int terminal);

// Puts back the modes enter_key_mode found, in the foreground or not; safe
// to call at any time, including from a signal handler.
void restore_modes();

}  // namespace kelvram
