// A destination written in place: whether it may be emptied first, and its
// cut to what was written at the end.
#pragma once

#include <sys/stat.h>

namespace kelvram {

// True where the destination (whose stat is written) cannot be the source,
// whatever name it has: the source is no file (a pipe, a terminal), or the
// destination has another length or other first bytes, or none.
bool cannot_be_the_source(int source, int destination, const struct stat& written);

// Cuts a regular file longer than what was written to that length: its
// offset, as it was opened at its start and every write went on from the
// last. False when the cut failed.
bool cut_to_what_was_written(int descriptor);

}  // namespace kelvram
