#include "platform/stream_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace kelvram {
namespace {

// Every key the bytes give, up to and including the end of input.
std::vector<int> keys_of(const std::string& bytes) {
  StreamKeys stream;
  std::size_t next = 0;
  const NextByte next_byte = [&] { return next < bytes.size() ? static_cast<unsigned char>(bytes[next++]) : -1; };
  std::vector<int> keys;
  do {
    keys.push_back(stream.next_key(next_byte));
  } while (keys.back() != end_of_input);
  return keys;
}

TEST(StreamKeys, EveryByteIsAKeyAndEachLineEndOneEnter) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  };
  const int enter = enter_key;
  const int nul = nul_byte_key;
  const int end = end_of_input;
  const Case cases[] = {
      {"", {end}},
      {"y\n", {'y', enter, end}},
      {"y\r", {'y', enter, end}},
      {"y\r\ny\r\n", {'y', enter, 'y', enter, end}},
      {"\n\r", {enter, enter, end}},    // LF then CR: two line ends
      {"\r\r\n", {enter, enter, end}},  // only the LF right after a CR joins it
      {"\r\n\n", {enter, enter, end}},
      {"y\r\x1b[A", {'y', enter, 27, '[', 'A', end}},  // no escape sequences in a stream
      {std::string("y\0n\n", 4), {'y', nul, 'n', enter, end}},
      {std::string("\0\0", 2), {nul, nul, end}},
      {"\xff", {0xff, end}},
  };
  for (const Case& c : cases) EXPECT_EQ(keys_of(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace kelvram
