#include "platform/windows/long_path.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace kelvram {

std::wstring long_path_form(std::wstring_view path, std::wstring_view full_path) {
  // MAX_PATH counts the terminating null. A path already in the \\?\ or
  // \\.\ form is past the limit's reach.
  const bool in_device_form = path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
  if (in_device_form || full_path.size() < MAX_PATH) return std::wstring(path);
  if (full_path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + std::wstring(full_path.substr(2));  // \\server\share
  return L"\\\\?\\" + std::wstring(full_path);
}

std::wstring win32_path(const std::string& path) {
  std::wstring wide = utf16_from_utf8(path);
  if (wide.empty()) return wide;
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD length =
      full.empty() ? 0 : GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length < full.size() ? length : 0);
  return long_path_form(wide, full);
}

}  // namespace kelvram
