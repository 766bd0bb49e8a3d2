// The new file a conversion goes into beside its destination, until it
// takes the destination's name. It is removed on every way out of the run
// the program sees: its end, a fault, Ctrl-C and every handled signal.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvram {

// Creates path exclusively, remembered before any signal can end the run:
// the descriptor, or -1 with errno set.
int create_new_file(const std::string& path, mode_t mode);

// Gives the new file the name destination and forgets it in the same
// breath: 0, or the errno of the rename, the new file still remembered.
int rename_new_file(const std::string& destination);

// Removes the new file, if there is one; safe in a signal handler.
void remove_new_file();

}  // namespace kelvram
