#include <emscripten.h>

#include <cstdlib>

#include "platform/web/host_platform.h"

namespace kelvram {
namespace {

// The page ends the worker once it has the status. Waiting for that,
// instead of exiting, leaves the runtime no exit to throw through a key
// wait, which a worker can only report as an uncaught error.
// clang-format off
EM_ASYNC_JS(void, post_exit_status_and_wait_for_the_end, (int status), {
  kelvramHost.finish(status);
  await new Promise(() => {});
});
// clang-format on

}  // namespace

void HostPlatform::end_run(int status) {
  post_exit_status_and_wait_for_the_end(status);
  std::abort();  // never reached: the wait has no end
}

}  // namespace kelvram
