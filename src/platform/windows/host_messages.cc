// Console output, written straight to the handle so
// nothing waits in a buffer while the program waits for a key. Lines end
// in CR LF, as on DOS; a console is given UTF-16, anything else UTF-8.
#include "platform/windows/host_platform.h"
#include "platform/windows/wide_text.h"

namespace kelvram {
namespace {

std::string with_dos_line_ends(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + 2);
  for (const char c : text) {
    if (c == '\n') converted.push_back('\r');
    converted.push_back(c);
  }
  return converted;
}

// Hands text to a write call until all of it is out, or the call fails.
// A full pipe in no-wait mode takes nothing and still succeeds (WriteFile,
// on pipes): its reader catches up, so give it a moment rather than lose
// the message. Windows has no wait for room in a pipe.
template <typename Unit, typename Write>
void write_all(std::basic_string_view<Unit> text, Write write) {
  while (!text.empty()) {
    DWORD put = 0;
    if (!write(text.data(), static_cast<DWORD>(text.size()), &put)) return;
    if (put == 0) Sleep(1);
    text.remove_prefix(put);
  }
}

}  // namespace

void HostPlatform::write_console_bytes(std::string_view text) {
  if (messages_to_ == nullptr) return;
  const std::string bytes = with_dos_line_ends(text);
  // A console or pipe that has gone away must not stop the conversion.
  if (messages_to_screen_) {
    const std::wstring wide = utf16_from_utf8(bytes);
    write_all(std::wstring_view(wide), [this](const wchar_t* units, DWORD count, DWORD* put) {
      return WriteConsoleW(messages_to_, units, count, put, nullptr);
    });
  } else {
    write_all(std::string_view(bytes), [this](const char* units, DWORD count, DWORD* put) {
      return WriteFile(messages_to_, units, count, put, nullptr);
    });
  }
}

}  // namespace kelvram
