// One file under two names, as far as the kernel itself can tell: the same
// device and inode, which also catches hard and symbolic links; a file an
// overlay shows and the file of its upper layer, or of a lower layer, that
// holds it; a loop device, or a partition of one, and the file behind it,
// followed through loop devices over loop devices and into an overlay's
// layers. What cannot be asked (no descriptor left, no /proc where an
// overlay's file must be looked up, a loop's file named in another mount
// namespace, an overlay whose table names its layers relative to where it
// was mounted, a file in none of its layers, an upper folder renamed since)
// cannot be told, never known to differ. A mirror file system
// (FUSE, an NFS export mounted back) gives its files numbers of their own,
// and no answer of the kernel ties them to the files they show.
#pragma once

#include <string>

namespace kelvram {

enum class Sameness { different, same, cannot_tell };

Sameness sameness_of(int descriptor, const std::string& path);
Sameness sameness_of(int first, int second);

}  // namespace kelvram
