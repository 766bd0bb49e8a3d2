// One file under two names: the same device and inode, which also catches
// hard and symbolic links. An overlay file system shows a file of its upper
// layer under a device of its own, while the layer's own path shows the
// real one: the same inode number, size and modification time, with one of
// the two on an overlay, is taken for the same file too.
#pragma once

#include <string>

namespace kelvram {

bool names_the_open_file(int descriptor, const std::string& path);
bool are_the_same_open_file(int first, int second);

}  // namespace kelvram
