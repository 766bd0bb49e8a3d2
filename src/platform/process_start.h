// What the host does before the run writes or opens anything.
#pragma once

namespace kelvram {

// Gives the process standard streams that can never turn out to be one of
// the image files, and takes over the signals that must put the console back.
void prepare_process();

}  // namespace kelvram
