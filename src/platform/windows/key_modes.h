// The console input mode while the question is asked, and its restoring
// on every way out, Ctrl-C and Ctrl-Break included.
#pragma once

#include <windows.h>

namespace kelvram {

// Ctrl-C and Ctrl-Break end the run with status 255 (a Ctrl-C that was
// ignored when the program started stays ignored, as Windows keeps it), and
// so do the console window's close, a logoff and a shutdown.
void install_mode_restoring_handlers();

// True for a console handle, input or screen; false for a pipe, a file or none.
bool is_console(HANDLE handle);

// Keys one at a time without echo; Ctrl-C still breaks.
void enter_key_mode(HANDLE console_input);

// Puts back the mode enter_key_mode found; safe from the break handler.
void restore_modes();

}  // namespace kelvram
