// What a file that replaces another keeps of it, as cp keeps it by writing
// in place: owner and group, mode, access ACL, extended attributes and the
// inode flags that say how to keep it.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kelvram {

// Gives the new file at descriptor what old_file (whose stat is old) has:
// false when one of these cannot be given, and the old file must then be
// written in place.
bool takes_on_what_it_had(const std::string& old_file, const struct stat& old, int descriptor);

}  // namespace kelvram
