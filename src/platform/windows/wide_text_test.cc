#include "platform/windows/wide_text.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(WideText, EveryNameWindowsCanGiveComesBackUnchanged) {
  const std::wstring names[] = {
      L"GAME.V64",
      L"caf\u00e9 \u65e5\u672c.v64",      // two and three bytes in UTF-8
      std::wstring(L"\xd83c\xdfae.bin"),  // a pair of surrogates: four bytes
      std::wstring(L"lone \xd800 high"),  // no UTF-8 can hold these
      std::wstring(L"lone \xdc00 low"),
      std::wstring(L"\xdc00\xd800"),  // a pair in the wrong order is two lone ones
      L"",
  };
  for (const std::wstring& name : names) EXPECT_EQ(utf16_from_utf8(utf8_from_utf16(name)), name);
  EXPECT_EQ(utf8_from_utf16(L"caf\u00e9"), "caf\xc3\xa9");
  EXPECT_EQ(utf8_from_utf16(std::wstring(L"\xd83c\xdfae")), "\xf0\x9f\x8e\xae");
}

TEST(WideText, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  };
  const Case cases[] = {
      {"\xff", L"\ufffd"},
      {"a\xc3", L"a\ufffd"},                              // cut off
      {"\xc3(", L"\ufffd("},                              // the next byte is no continuation
      {"\xc0\xaf", L"\ufffd\ufffd"},                      // an overlong slash
      {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(utf16_from_utf8(c.bytes), c.wide) << c.bytes;
}

}  // namespace
}  // namespace kelvram
