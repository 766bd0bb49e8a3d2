// One file under two names, as far as the kernel itself can tell: the same
// device and inode, which also catches hard and symbolic links; a file an
// overlay shows and the file of its upper layer that holds it; a loop
// device, or a partition of one, and the file behind it, followed through
// loop devices over loop devices and into an overlay's upper layer. What
// cannot be asked (no descriptor left, no /proc where an overlay's file
// must be looked up, a loop's file named in another mount namespace) is
// taken for the same file, so that the run is refused. A mirror file system
// (FUSE, an NFS export mounted back) gives its files numbers of their own,
// and no answer of the kernel ties them to the files they show.
#pragma once

#include <string>

namespace kelvram {

bool names_the_open_file(int descriptor, const std::string& path);
bool are_the_same_open_file(int first, int second);

}  // namespace kelvram
