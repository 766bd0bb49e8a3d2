// How a destination is written, decided once, when it is opened.
#pragma once

#include <string>

#include "platform/linux/new_file.h"
#include "platform/platform.h"

namespace kelvram {

enum class Destination {
  new_name,        // no file has the name: a new file beside takes it
  replaced_whole,  // a plain file of one name: a new file beside replaces it
  in_place,        // the destination itself is written, for a reason below
};

// Why a destination is written in place.
enum class WhyInPlace {
  not_in_place,  // a new file takes its name
  // A device, a FIFO, a terminal, a socket or a standard stream, a file
  // with other hard links (they must see the conversion too), a file
  // mounted over its name, or what a name in /proc leads to (its link's
  // text is no path to the file, and whoever holds the descriptor must see
  // the conversion).
  what_it_is,
  // Its folder takes no new file: no write permission, read-only, chattr
  // +i, no room in a name for the new file's suffix.
  its_folder,
  // What it has that a new file could not be given: an owner, an ACL, an
  // extended attribute, an inode flag.
  what_it_keeps,
};

struct DestinationChoice {
  Destination kind = Destination::in_place;
  WhyInPlace why = WhyInPlace::what_it_is;
  Status refusal = 0;  // not 0: the destination is not written at all
};

// Decides how the destination at path is written, and makes the new file
// where it goes into one. A destination its user may not write is refused,
// as an open to write it would be and as cp refuses it (root may, as with
// cp); so is one whose new file cannot be made for a reason no folder rule
// gives (a full disk, no inode left, a fault), the old file whole.
DestinationChoice choose_destination(const std::string& path, NewFile& new_file);

}  // namespace kelvram
