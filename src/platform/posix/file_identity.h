// One file under two names: the same device and inode, which also catches
// hard and symbolic links.
#pragma once

#include <string>

namespace kelvram {

bool names_the_open_file(int descriptor, const std::string& path);

}  // namespace kelvram
