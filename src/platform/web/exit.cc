#include <emscripten.h>

#include <cstdlib>

#include "platform/web/host_platform.h"

namespace kelvram {
namespace {

// clang-format off
EM_JS(void, post_exit_status, (int status), {
  kelvramHost.finish(status);
});
// clang-format on

}  // namespace

void HostPlatform::end_run(int status) {
  // The page hears of the end here: after a key wait the runtime no longer
  // hands main's result or its exit to the worker's own code.
  post_exit_status(status);
  std::exit(status);
}

}  // namespace kelvram
