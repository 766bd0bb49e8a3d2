// Standard handles that are the source or the destination themselves
// (`kelvram A B <B`, `kelvram A B >>A`) must neither answer the question
// with image bytes nor mix messages into them. A missing handle reads as
// the end of input and takes what is written nowhere.
#include <algorithm>

#include "platform/windows/console_modes.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/host_platform.h"

namespace kelvram {
namespace {

HANDLE standard_handle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool is_one_of(HANDLE stream, const std::vector<std::string>& paths) {
  return std::ranges::any_of(
      paths, [stream](const std::string& path) { return !path.empty() && names_the_open_file(stream, path); });
}

}  // namespace

void HostPlatform::keep_streams_off_the_images() {
  const std::vector<std::string> images = {argument(1), argument(2)};
  const HANDLE output = standard_handle(STD_OUTPUT_HANDLE);
  const HANDLE error = standard_handle(STD_ERROR_HANDLE);
  if (!is_one_of(output, images)) {
    console_ = output;
  } else if (!is_one_of(error, images)) {
    console_ = error;
  }
  console_is_screen_ = is_console(console_);

  const HANDLE input = standard_handle(STD_INPUT_HANDLE);
  if (is_one_of(input, images)) {
    keyboard_is_console_input_ = true;  // opened when the question needs it
  } else {
    keyboard_ = input;
  }
}

}  // namespace kelvram
