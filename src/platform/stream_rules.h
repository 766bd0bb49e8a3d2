// Which standard streams carry the messages and the keys. A stream that is
// the source or the destination itself (`kelvram A B <B`, `kelvram A
// /dev/stdout | ...`) must neither answer the question with image bytes nor
// mix messages into them, and one that was closed at the start stays closed.
#pragma once

namespace kelvram {

// What a host found out about one of its standard streams.
struct StandardStream {
  bool closed = false;       // closed, or missing, when the program started
  bool is_an_image = false;  // names the source or the destination
};

enum class MessagesTo { standard_output, standard_error, nowhere };
enum class KeysFrom { standard_input, console_device, nowhere };  // the device: /dev/tty, CONIN$

struct StreamChoice {
  MessagesTo messages;
  KeysFrom keys;
};

// Closed output goes nowhere and closed input answers no; messages that
// would land in an image go to standard error instead, or nowhere, and keys
// that would come from one come from the console device.
StreamChoice choose_streams(StandardStream input, StandardStream output, StandardStream error);

}  // namespace kelvram
