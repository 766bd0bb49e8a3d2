// The new file a conversion goes into beside its destination, until it
// takes the destination's name. Where the file system can, it has no name
// at all until the conversion is whole (O_TMPFILE): however the process
// ends before, even by kill -9 or a power cut, the system drops it. Where
// it has a name, it is removed on every way out of the run the program
// sees: its end, a fault, Ctrl-C and every handled signal.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace kelvram {

class NewFile {
 public:
  // Makes the new file that is to take the name replaces (a file there, or
  // a name not yet taken), in its folder, with mode: 0, or the errno.
  int make_beside(const std::string& replaces, mode_t mode);

  // True for the new file's own descriptor while it is open.
  bool holds(int descriptor) const { return descriptor_ >= 0 && descriptor == descriptor_; }
  int descriptor() const { return descriptor_; }

  // Gives the new file a name of its own if it has none, closes it with
  // close (which ends the run on a fault, the named file then removed) and
  // renames it over the name it replaces: 0, or the errno of the naming or
  // of the rename, nothing then left beside.
  int commit(const std::function<void(int)>& close);

  // Closes the new file with close and removes it: what it was to replace
  // is left as it was.
  void abandon(const std::function<void(int)>& close);

 private:
  int give_a_name();

  int descriptor_ = -1;
  bool unnamed_ = false;  // made with O_TMPFILE and not yet given a name
  std::string replaces_;
};

// Removes the new file, if it has a name: the one thing a signal's handler
// needs of it, kept apart from the object for that. Safe in a handler.
void remove_new_file();

}  // namespace kelvram
