// Console output, posted to the page's console pane as it is written, with
// no line buffering: a prompt without a line end is shown at once.
#include <emscripten.h>

#include "platform/web/host_platform.h"

namespace kelvram {
namespace {

// clang-format off
EM_JS(void, post_console_bytes, (const char* text, std::size_t size), {
  kelvramHost.writeConsole(HEAPU8.slice(text, text + size));
});
// clang-format on

}  // namespace

void HostPlatform::write_console_bytes(std::string_view text) { post_console_bytes(text.data(), text.size()); }

}  // namespace kelvram
