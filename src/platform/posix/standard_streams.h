// What prepare_process found of the standard streams.
#pragma once

namespace kelvram {

// True for a standard stream that was closed when the program started. It
// has /dev/null in its place now, but stays closed to the program: output
// to it goes nowhere, and it answers no question.
bool was_closed_at_start(int descriptor);

}  // namespace kelvram
