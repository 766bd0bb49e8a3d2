// A Windows program of the tests' own that holds a file open, as an
// emulator reading an image would, while kelvram.exe runs beside it:
//   kelvram_file_holder SHARING FILE PROGRAM ARGUMENT...
// SHARING: "read" shares only reading with others, "read-write" writing too.
// It opens FILE for reading, runs PROGRAM with its own standard handles,
// waits for it, and ends with its exit status; then, on standard error,
// "holder:saw=" and the bytes FILE held by then, read through its handle.
#include <windows.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  const DWORD sharing = std::strcmp(argv[1], "read-write") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  const HANDLE held = CreateFileA(argv[2], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 124;
  std::string command_line;
  for (int n = 3; n < argc; ++n) {
    if (!command_line.empty()) command_line += ' ';
    command_line += '"';
    command_line += argv[n];
    command_line += '"';
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return 126;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  std::string report = "holder:saw=";
  char bytes[64];
  DWORD got = 0;
  if (ReadFile(held, bytes, sizeof bytes, &got, nullptr)) report.append(bytes, got);
  DWORD written = 0;
  report += "\r\n";
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  return static_cast<int>(status);
}
