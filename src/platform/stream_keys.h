// Keys from a pipe or a file, on every host: each byte is a key, and there
// are neither scan codes nor type-ahead.
#pragma once

#include <functional>

namespace kelvram {

// Gives the next byte of the input, or -1 at its end.
using NextByte = std::function<int()>;

class StreamKeys {
 public:
  // A line feed is Enter, and so is a carriage return; a line feed right
  // after a carriage return is part of that Enter (CR LF from Windows'
  // echo). A NUL is a key of its own, never the start of an extended key.
  int next_key(const NextByte& next_byte);

 private:
  bool after_carriage_return_ = false;
};

}  // namespace kelvram
