// A Windows program that runs kelvram.exe on its own console the way a test
// needs to watch it: with the console's input mode set first, a Ctrl-Break
// sent when the test asks for one, and the exit status and the input mode
// after the run written out as one line.
//   kelvram_console_probe MODE GO_FILE PROGRAM ARGUMENT...
// MODE: the input mode to start with, in hexadecimal; "-" keeps the console's.
// GO_FILE: once this file exists, the program gets a Ctrl-Break; "-" never.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A Ctrl-C is meant for kelvram.exe; the probe must live to report.
BOOL WINAPI outlive_breaks(DWORD /*event*/) { return TRUE; }

void append_quoted(std::string& command_line, const char* argument) {
  if (!command_line.empty()) command_line += ' ';
  command_line += '"';
  command_line.append(argument);
  command_line += '"';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (std::strcmp(argv[1], "-") != 0) SetConsoleMode(input, std::strtoul(argv[1], nullptr, 16));
  DWORD before = 0;
  GetConsoleMode(input, &before);
  SetConsoleCtrlHandler(outlive_breaks, TRUE);

  std::string command_line;
  for (int n = 3; n < argc; ++n) append_quoted(command_line, argv[n]);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return 126;
  }
  if (std::strcmp(argv[2], "-") != 0) {
    // Looks for the file while the program runs, then breaks once.
    while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES &&
           WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    }
    // As Windows delivers a break: a thread in the program that runs the
    // system's control routine. Wine's console cannot send a Ctrl-Break.
    const auto control_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    const HANDLE breaking = control_routine == nullptr
                                ? nullptr
                                : CreateRemoteThread(process.hProcess, nullptr, 0, control_routine,
                                                     reinterpret_cast<void*>(CTRL_BREAK_EVENT), 0, nullptr);
    if (breaking == nullptr) {
      TerminateProcess(process.hProcess, 127);
      return 127;
    }
    CloseHandle(breaking);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  DWORD after = 0;
  GetConsoleMode(input, &after);
  // One write, so that the console draws the line as one.
  char report[96];
  const int length =
      std::snprintf(report, sizeof report, "probe:status=%lu,before=%lx,after=%lx\r\n", status, before, after);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report, static_cast<DWORD>(length), &written, nullptr);
  return 0;
}
