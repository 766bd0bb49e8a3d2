// What prepare_process found of the standard streams.
#pragma once

namespace kelvram {

// True for a standard stream that was closed when the program started. It
// has an empty stand-in in its place now, but stays closed to the program:
// output to it goes nowhere, and it answers no question.
bool was_closed_at_start(int descriptor);

// True when an open file is the stand-in of such a stream, reached through
// a name of the stream (/dev/stdout, /dev/fd/1): still that closed stream.
bool is_a_closed_standard_stream(int descriptor);

}  // namespace kelvram
