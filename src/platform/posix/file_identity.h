// One file under two names, as far as the kernel itself can tell: the same
// device and inode, which also catches hard and symbolic links; a file an
// overlay shows and the file of its upper layer that holds it; a loop
// device and the file behind it. A mirror file system (FUSE, an NFS export
// mounted back) gives its files numbers of their own, and no answer of the
// kernel ties them to the files they show.
#pragma once

#include <string>

namespace kelvram {

bool names_the_open_file(int descriptor, const std::string& path);
bool are_the_same_open_file(int first, int second);

}  // namespace kelvram
