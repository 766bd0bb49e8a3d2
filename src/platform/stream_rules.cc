/*
 * Picks the message and key streams from flags alone, doing no input or output itself.
 */
#include "platform/stream_rules.h"

namespace kelvram {

StreamChoice choose_streams(StandardStream input, StandardStream output, StandardStream error) {
  StreamChoice choice{MessagesTo::nowhere, KeysFrom::nowhere};
  if (!output.closed && !output.is_an_image) {
    choice.messages = MessagesTo::standard_output;
  } else if (!output.closed && !error.closed && !error.is_an_image) {
    // Reached only when output is open but an image; closed output never diverts to standard
    // error.
    choice.messages = MessagesTo::standard_error;
  }
  if (!input.closed) choice.keys = input.is_an_image ? KeysFrom::console_device : KeysFrom::standard_input;
  return choice;
}

}  // namespace kelvram
