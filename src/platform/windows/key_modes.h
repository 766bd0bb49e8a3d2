// The console input mode while the question is asked, put back on every
// way out (ways_out.h).
#pragma once

#include <windows.h>

namespace kelvram {

// True for a console handle, input or screen; false for a pipe, a file or none.
bool is_console(HANDLE handle);

// Keys one at a time without echo; Ctrl-C still breaks.
void enter_key_mode(HANDLE console_input);

// Puts back the mode enter_key_mode found; safe from the break handler.
void restore_modes();

}  // namespace kelvram
