// Paths for Win32 calls: a path of MAX_PATH characters or more works only
// as \\?\ and its full path, unless the program is long-path aware and the
// system's setting allows it; this form works on every Windows.
#pragma once

#include <string>
#include <string_view>

namespace kelvram {

// The rule alone: path as it is, or the long form of full_path, the full
// path that GetFullPathNameW makes of it (empty if it could not).
std::wstring long_path_form(std::wstring_view path, std::wstring_view full_path);

// A UTF-8 path as a Win32 call should be given it.
std::wstring win32_path(const std::string& path);

}  // namespace kelvram
