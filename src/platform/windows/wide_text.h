// The logic speaks UTF-8; Windows names files in UTF-16. A name may hold a
// lone surrogate, which no UTF-8 can: it is carried as its three-byte form
// (WTF-8), so that every name Windows can give comes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace kelvram {

std::string utf8_from_utf16(std::wstring_view wide);
// Bytes that are no UTF-8 become U+FFFD.
std::wstring utf16_from_utf8(std::string_view text);

}  // namespace kelvram
