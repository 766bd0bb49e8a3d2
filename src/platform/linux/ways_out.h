// Every way out of the run and what each does before the process ends: its
// end, a fault's report, Ctrl-C and every signal that ends a process.
#pragma once

#include <csignal>

namespace kelvram {

// The terminal's modes put back and a new file that has a name removed;
// safe in a signal handler, and so the first thing every way out does.
void clean_up_on_the_way_out();

// Ctrl-C ends the run with status 255; every other signal that ends a
// process by default (hang-up, termination, a fault, a real-time signal)
// still ends it by that signal. Each cleans up first. A stop (Ctrl-Z) and a
// continue get key_modes' handlers. A signal that was ignored when the
// program started stays ignored. Size-limit and broken-pipe signals are
// ignored, so those faults arrive as failed writes.
void install_way_out_handlers();

// Every signal given a handler above: each handler runs with all of them
// held off, and so is the terminal's every change of modes, so that no
// handler runs in the middle of another's work on the terminal.
const sigset_t& handled_signals();

}  // namespace kelvram
