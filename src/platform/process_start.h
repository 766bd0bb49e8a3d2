// What the host does before the run writes or opens anything.
#pragma once

namespace kelvram {

// Readies the process before anything is opened: standard streams that can
// never turn out to be one of the image files, and the signals or console
// events that must put the console back.
void prepare_process();

}  // namespace kelvram
