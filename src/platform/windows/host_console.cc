// Console output and the fatal report, written straight to the handle so
// nothing waits in a buffer while the program waits for a key. Lines end
// in CR LF, as on DOS; a console is given UTF-16, anything else UTF-8.
#include "platform/exit.h"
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

}  // namespace

void HostPlatform::write_text(std::string_view text) {
  if (text.empty()) return;
  at_line_start_ = text.back() == '\n';
  if (console_ == nullptr) return;
  const std::string bytes = with_dos_line_ends(text);
  // A console or pipe that has gone away must not stop the conversion.
  if (console_is_screen_) {
    const std::wstring wide = utf16_from_utf8(bytes);
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD put = 0;
      if (!WriteConsoleW(console_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &put, nullptr) ||
          put == 0) {
        return;
      }
      done += put;
    }
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    if (!WriteFile(console_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put, nullptr) || put == 0) {
      return;
    }
    done += put;
  }
}

void HostPlatform::stop_with(const FatalFault& fault) {
  write_text(fatal_report_line(fault, at_line_start_));
  end_run(fault.number);
}

}  // namespace kelvram
