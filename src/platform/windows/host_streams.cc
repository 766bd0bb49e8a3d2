// Where the messages go and the keys come from: the shared rules, applied
// to the standard handles. A missing handle counts as closed.
#include <algorithm>

#include "platform/stream_rules.h"
#include "platform/windows/console_modes.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/host_platform.h"

namespace kelvram {
namespace {

HANDLE standard_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

StandardStream standard_stream(HANDLE stream, const std::vector<std::string>& images) {
  if (stream == nullptr) return {true, false};
  return {false, std::ranges::any_of(images, [stream](const std::string& path) {
            return !path.empty() && names_the_open_file(stream, path);
          })};
}

}  // namespace

void HostPlatform::keep_streams_off_the_images() {
  // Without a destination there is no conversion, only the help screen or
  // the version, which must not look at any file: a name on a dead network
  // share would hang them.
  std::vector<std::string> images;
  if (argument_count() >= 2) images = {argument(1), argument(2)};
  const HANDLE input = standard_handle(STD_INPUT_HANDLE);
  const HANDLE output = standard_handle(STD_OUTPUT_HANDLE);
  const HANDLE error = standard_handle(STD_ERROR_HANDLE);
  const StreamChoice choice =
      choose_streams(standard_stream(input, images), standard_stream(output, images), standard_stream(error, images));
  switch (choice.messages) {
    case MessagesTo::standard_output: console_ = output; break;
    case MessagesTo::standard_error: console_ = error; break;
    case MessagesTo::nowhere: break;
  }
  console_is_screen_ = is_console(console_);
  switch (choice.keys) {
    case KeysFrom::standard_input: keyboard_ = input; break;
    case KeysFrom::console_device: standard_input_is_an_image_ = true; break;
    case KeysFrom::nowhere: break;
  }
}

}  // namespace kelvram
