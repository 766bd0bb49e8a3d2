#include "platform/linux/key_decoder.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

struct Decoded {
  Key key;
  std::size_t consumed;
};

// Feeds bytes as if each arrived in time; past the end, nothing more comes.
Decoded decode(const std::string& bytes) {
  std::size_t next = 1;
  const Key key = decode_key(static_cast<std::uint8_t>(bytes[0]), [&]() -> int {
    return next < bytes.size() ? static_cast<std::uint8_t>(bytes[next++]) : -1;
  });
  return {key, next};
}

TEST(DecodeKey, PlainBytesAndALoneEscapeAreCharacterCodes) {
  for (const std::string& bytes :
       {std::string("y"), std::string("\r"), std::string("\x7f"), std::string("\xe9"), std::string("\x1b")}) {
    const Decoded decoded = decode(bytes);
    EXPECT_EQ(decoded.key.code, static_cast<std::uint8_t>(bytes[0]));
    EXPECT_EQ(decoded.consumed, 1u);
  }
}

TEST(DecodeKey, TerminalSequencesBecomeOnePcScanCode) {
  struct Case {
    std::string bytes;
    int scan_code;
  };
  // clang-format off
  const Case cases[] = {
      {"\x1b[A", 72},     {"\x1b[B", 80},     {"\x1b[D", 75},      {"\x1b[C", 77},
      {"\x1b[H", 71},     {"\x1b[F", 79},     {"\x1bOA", 72},      {"\x1bOH", 71},
      {"\x1b[1~", 71},    {"\x1b[4~", 79},    {"\x1b[2~", 82},     {"\x1b[3~", 83},
      {"\x1b[5~", 73},    {"\x1b[6~", 81},    {"\x1bOP", 59},      {"\x1bOS", 62},
      {"\x1b[11~", 59},   {"\x1b[15~", 63},   {"\x1b[17~", 64},    {"\x1b[21~", 68},
      {"\x1b[23~", 133},  {"\x1b[24~", 134},  {"\x1b[[A", 59},     {"\x1b[[E", 63},
      {"\x1b[1;2P", 84},  {"\x1b[24;2~", 136}, {"\x1b[1;5P", 94},  {"\x1b[15;5~", 98},
      {"\x1b[1;3P", 104}, {"\x1b[24;3~", 140}, {"\x1b[1;5A", 141}, {"\x1b[1;5D", 115},
      {"\x1b[1;3B", 160}, {"\x1b[3;5~", 147}, {"\x1b[1;2C", 77},   {"\x1bO5P", 94},
      {"\x1b[Z", 15},     {"\x1by", 21},      {"\x1bN", 49},       {"\x1b" "1", 120},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Decoded decoded = decode(c.bytes);
    EXPECT_EQ(decoded.key.code, 0) << c.bytes.substr(1);
    EXPECT_EQ(decoded.key.scan_code, c.scan_code) << c.bytes.substr(1);
    EXPECT_EQ(decoded.consumed, c.bytes.size()) << c.bytes.substr(1);
  }
}

TEST(DecodeKey, UnknownOrBrokenSequencesAreConsumedWhole) {
  for (const std::string& bytes : {std::string("\x1b[200~"), std::string("\x1b[?1;2;3;4;5;6;7;99999999c"),
                                   std::string("\x1b[99~"), std::string("\x1b[1;5"), std::string("\x1b[1\x07"),
                                   std::string("\x1bOx"), std::string("\x1b["), std::string("\x1b[[z")}) {
    const Decoded decoded = decode(bytes);
    EXPECT_EQ(decoded.key.code, 0) << bytes.substr(1);
    EXPECT_EQ(decoded.key.scan_code, 0) << bytes.substr(1);
    EXPECT_EQ(decoded.consumed, bytes.size()) << bytes.substr(1);
  }
}

TEST(DecodeKey, NulIsCtrlAtWithoutReadingFurther) {
  const Decoded decoded = decode(std::string("\0y", 2));
  EXPECT_EQ(decoded.key.code, 0);
  EXPECT_EQ(decoded.key.scan_code, 3);
  EXPECT_EQ(decoded.consumed, 1u);
}

}  // namespace
}  // namespace kelvram
