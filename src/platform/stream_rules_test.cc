/*
 * Runs choose_streams over a table of stream states and checks both the message and the key choice
 * for each row.
 */
#include "platform/stream_rules.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(ChooseStreams, KeepsMessagesAndKeysOffTheImagesAndClosedStreamsClosed) {
  // The braces fill closed first, then is_an_image, so reordering those two bools would still
  // compile but swap image and closed.
  const StandardStream plain{false, false};
  const StandardStream image{false, true};
  const StandardStream closed{true, false};
  struct Case {
    const char* what;
    StandardStream input, output, error;
    MessagesTo messages;
    KeysFrom keys;
  };
  // Error matters only while output is an image: a closed output gives nowhere even beside an open
  // error stream.
  const Case cases[] = {
      {"all plain", plain, plain, plain, MessagesTo::standard_output, KeysFrom::standard_input},
      {"output an image", plain, image, plain, MessagesTo::standard_error, KeysFrom::standard_input},
      {"output and error images", plain, image, image, MessagesTo::nowhere, KeysFrom::standard_input},
      {"output an image, error closed", plain, image, closed, MessagesTo::nowhere, KeysFrom::standard_input},
      {"output closed, error open", plain, closed, plain, MessagesTo::nowhere, KeysFrom::standard_input},
      {"error closed alone", plain, plain, closed, MessagesTo::standard_output, KeysFrom::standard_input},
      {"input an image", image, plain, plain, MessagesTo::standard_output, KeysFrom::console_device},
      {"input closed", closed, plain, plain, MessagesTo::standard_output, KeysFrom::nowhere},
  };
  for (const Case& c : cases) {
    const StreamChoice choice = choose_streams(c.input, c.output, c.error);
    // EXPECT lets the later rows run after a mismatch, and c.what names the row that failed.
    EXPECT_EQ(choice.messages, c.messages) << c.what;
    EXPECT_EQ(choice.keys, c.keys) << c.what;
  }
}

}  // namespace
}  // namespace kelvram
