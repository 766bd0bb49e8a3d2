// The new file a conversion goes into beside its destination, until it
// takes the destination's name. Until its close it is marked for deletion,
// so that the system removes it however the process ends; it is removed on
// every way out of the run after that too: its end, a fault, a break.
#pragma once

#include <windows.h>

#include <string>

namespace kelvram {

// Creates path, which must not exist, for writing, marked for deletion, and
// remembers it: the handle, or INVALID_HANDLE_VALUE with the last error set.
HANDLE create_new_file(const std::string& path);

// Clears the mark and closes the new file: false when the close failed.
// It is still remembered.
bool close_new_file();

// Gives the open new file these attributes (hidden, system...), those of
// the file it is to replace; false when it could not.
bool give_new_file_attributes(DWORD attributes);

// Gives the closed new file the name destination, replacing a file there:
// 0, or the Windows error, the new file still remembered.
DWORD rename_new_file(const std::string& destination);

// Removes the new file, if there is one: marked for deletion while open,
// deleted once closed. Safe from the break handler's thread.
void remove_new_file();

}  // namespace kelvram
