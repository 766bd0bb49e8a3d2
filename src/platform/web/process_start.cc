#include "platform/process_start.h"

namespace kelvram {

// A worker has no standard streams that could turn out to be an image, and
// no signals: the page stops a run by ending its worker.
void prepare_process() {}

}  // namespace kelvram
