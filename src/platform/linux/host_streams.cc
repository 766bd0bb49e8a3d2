// Where the messages go and the keys come from: the shared rules, applied
// to descriptors 0, 1 and 2.
#include <unistd.h>

#include <algorithm>

#include "platform/linux/file_identity.h"
#include "platform/linux/host_platform.h"
#include "platform/linux/standard_streams.h"
#include "platform/stream_rules.h"

namespace kelvram {
namespace {

// The stand-in for a closed stream is no image: output to it goes nowhere.
// A stream that cannot be told from an image still carries the messages:
// none of them is written where the image is known to be.
StandardStream standard_stream(int descriptor, const std::vector<std::string>& images) {
  if (was_closed_at_start(descriptor)) return {true, false};
  return {false, std::ranges::any_of(images, [descriptor](const std::string& path) {
            return !path.empty() && sameness_of(descriptor, path) == Sameness::same;
          })};
}

}  // namespace

void HostPlatform::keep_streams_off_the_images() {
  // Without a destination there is no conversion, only the help screen or
  // the version, which must not look at any file: a name on a dead network
  // mount would hang them.
  std::vector<std::string> images;
  if (argument_count() >= 2) images = {argument(1), argument(2)};
  const StreamChoice choice =
      choose_streams(standard_stream(STDIN_FILENO, images), standard_stream(STDOUT_FILENO, images),
                     standard_stream(STDERR_FILENO, images));
  switch (choice.messages) {
    case MessagesTo::standard_output: messages_to_ = STDOUT_FILENO; break;
    case MessagesTo::standard_error: messages_to_ = STDERR_FILENO; break;
    case MessagesTo::nowhere: break;
  }
  switch (choice.keys) {
    case KeysFrom::standard_input: keys_from_ = STDIN_FILENO; break;
    case KeysFrom::console_device: standard_input_is_an_image_ = true; break;
    case KeysFrom::nowhere: break;
  }
}

}  // namespace kelvram
