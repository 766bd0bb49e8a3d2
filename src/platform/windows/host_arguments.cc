// The command line as Windows programs split it (quotes allow spaces),
// in UTF-8 for the logic.
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include "platform/windows/host_platform.h"
#include "platform/windows/wide_text.h"

namespace kelvram {

HostPlatform::HostPlatform(int /*argc*/, char** /*argv*/) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words != nullptr) {
    for (int n = 0; n < count; ++n) command_line_.words.push_back(utf8_from_utf16(words[n]));
    LocalFree(static_cast<HLOCAL>(words));
  }
  keep_streams_off_the_images();
}

std::string HostPlatform::argument(int n) { return command_line_.argument(n); }

int HostPlatform::argument_count() { return command_line_.argument_count(); }

}  // namespace kelvram
