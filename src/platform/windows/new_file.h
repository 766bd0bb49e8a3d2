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

// Gives the open new file what the old file (open with READ_CONTROL) has
// and a rename would not keep: its attributes (hidden, system...), its
// creation time and its own access-list entries. False where it could not,
// and where the old file has what only a write in place can keep for sure:
// named streams, or compression or encryption that this folder does not
// give a new file.
bool new_file_takes_on(HANDLE old_file);

// Gives the closed new file the name destination: over a file there with
// ReplaceFileW, which keeps the rest of what the old file had, and where
// that fails (or there is none) by a rename. 0, or the Windows error, the
// new file still remembered.
DWORD rename_new_file(const std::string& destination, bool over_a_file);

// Removes the new file, if there is one: marked for deletion while open,
// deleted once closed. Safe from the break handler's thread.
void remove_new_file();

}  // namespace kelvram
