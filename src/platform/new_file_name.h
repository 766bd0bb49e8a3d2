// The name of the new file a conversion goes into beside its destination.
#pragma once

#include <string>

namespace kelvram {

// A name a person can tell for this program's, beside the destination: its
// name, ".kelvram-" and the process id, numbered on where an earlier run of
// the same id left one (attempt 1, 2, ...).
std::string new_file_name(const std::string& destination, unsigned long process_id, int attempt);

}  // namespace kelvram
