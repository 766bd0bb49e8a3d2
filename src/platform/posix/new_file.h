// The new file a conversion goes into beside its destination, until it
// takes the destination's name. Where the file system can, it has no name
// at all until the conversion is whole (O_TMPFILE): however the process
// ends before, even by kill -9 or a power cut, the system drops it. Where
// it has a name, it is removed on every way out of the run the program
// sees: its end, a fault, Ctrl-C and every handled signal.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvram {

// Makes the new file for destination, remembered before any signal can
// end the run: the descriptor, or -1 with errno set.
int create_new_file(const std::string& destination, mode_t mode);

// Gives a new file made without a name the name of its own beside the
// destination, before its descriptor is closed: 0, or the errno.
int name_new_file();

// Gives the new file the name destination and forgets it in the same
// breath: 0, or the errno of the rename, the new file still remembered.
int rename_new_file(const std::string& destination);

// Removes the new file, if it has a name; safe in a signal handler.
void remove_new_file();

}  // namespace kelvram
