// The key asked for before a console window of the program's own closes.
#pragma once

#include <windows.h>

namespace kelvram {

// Explorer (a double click, a file dropped onto kelvram.exe) gives the
// program a console that is its alone and closes with it, so the last
// lines would vanish unread. A console shared with cmd, PowerShell or a
// script, or a pipe or file on either side, stays as it is.
bool waits_for_a_key_at_the_end(DWORD processes_on_the_console, bool input_is_console, bool output_is_console);

// The program's console from a new window: the line that asks for the key.
inline constexpr const char* closing_prompt = "Press a key to close this window.";

}  // namespace kelvram
