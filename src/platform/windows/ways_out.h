// Every way out of the run and what each does before the process ends: its
// end, a fault's report, Ctrl-C and Ctrl-Break, and the console window's
// close, a logoff and a shutdown.
#pragma once

namespace kelvram {

// The console's input mode put back and the new file removed; safe from the
// break handler's thread, and so the first thing every way out does.
void clean_up_on_the_way_out();

// Ctrl-C and Ctrl-Break end the run with status 255 (a Ctrl-C that was
// ignored when the program started stays ignored, as Windows keeps it), and
// so do the console window's close, a logoff and a shutdown, each after the
// clean-up.
void install_way_out_handlers();

}  // namespace kelvram
