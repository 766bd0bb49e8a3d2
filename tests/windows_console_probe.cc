// A Windows program that runs kelvram.exe on its own console the way a test
// needs to watch it: with the console's input mode set first, a Ctrl-Break
// sent when the test asks for one, and the exit status and the input mode
// after the run written out as one line.
//   kelvram_console_probe MODE GO_FILE PROGRAM ARGUMENT...
// MODE: the input mode to start with, in hexadecimal; "-" keeps the console's.
// GO_FILE: once this file exists, the program gets a Ctrl-Break; "-" never.
// A GO_FILE that holds "close", "logoff" or "shutdown" sends that console
// event instead, and one that holds "terminate" ends the program with
// TerminateProcess (status 9); it must appear whole, renamed into place.
// MODE "alone" instead leaves the console to the program, alone there as in
// a window of its own; once GO_FILE exists the probe attaches to it again,
// makes GO_FILE.attached, and after the run reports how many key presses
// the program left unread in the console's input.
// MODE "held" does as "alone", but first, once GO_FILE exists, attaches to
// the program's console, puts in one press of Enter held down (an event with
// a repeat count of 3), leaves the console again and makes GO_FILE.held;
// from there on GO_FILE.again stands for GO_FILE.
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

// Key presses waiting in the console's input, key releases aside.
unsigned long presses_waiting(HANDLE input) {
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!PeekConsoleInputW(input, records, 64, &count)) return ~0UL;
  unsigned long presses = 0;
  for (DWORD n = 0; n < count; ++n) {
    if (records[n].EventType == KEY_EVENT && records[n].Event.KeyEvent.bKeyDown) ++presses;
  }
  return presses;
}

void make_file(const std::string& name) {
  CloseHandle(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// What GO_FILE holds: how the program is to be ended.
std::string contents_of(const char* name) {
  const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  char text[32];
  DWORD got = 0;
  if (file == INVALID_HANDLE_VALUE || !ReadFile(file, text, sizeof text, &got, nullptr)) got = 0;
  CloseHandle(file);
  return std::string(text, got);
}

// As Windows delivers a console event: a thread in the program that runs
// the system's control routine. Wine's console cannot send a Ctrl-Break.
bool send_event(const PROCESS_INFORMATION& process, DWORD event) {
  const auto control_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
  // The routine takes the event as its thread's parameter.
  void* const parameter = reinterpret_cast<void*>(static_cast<DWORD_PTR>(event));  // NOLINT(performance-no-int-to-ptr)
  const HANDLE sending = control_routine == nullptr
                             ? nullptr
                             : CreateRemoteThread(process.hProcess, nullptr, 0, control_routine, parameter, 0, nullptr);
  if (sending == nullptr) return false;
  CloseHandle(sending);
  return true;
}

bool end_as_asked(const PROCESS_INFORMATION& process, const std::string& how) {
  if (how == "terminate") return TerminateProcess(process.hProcess, 9) != 0;
  const DWORD event = how == "close"      ? CTRL_CLOSE_EVENT
                      : how == "logoff"   ? CTRL_LOGOFF_EVENT
                      : how == "shutdown" ? CTRL_SHUTDOWN_EVENT
                                          : CTRL_BREAK_EVENT;
  return send_event(process, event);
}

// Until the file exists or the program has ended.
void wait_for_file(const std::string& name, const PROCESS_INFORMATION& process) {
  while (GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES &&
         WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
  }
}

// Enter held down: Windows reports the key's repeats as one event.
bool put_in_a_held_enter(DWORD process_id) {
  if (!AttachConsole(process_id)) return false;
  const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD presses[2] = {};
  for (INPUT_RECORD& record : presses) {
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    record.Event.KeyEvent.wVirtualScanCode = 0x1c;
    record.Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  presses[0].Event.KeyEvent.bKeyDown = TRUE;
  presses[0].Event.KeyEvent.wRepeatCount = 3;
  DWORD written = 0;
  const bool put_in = WriteConsoleInputW(input, presses, 2, &written) && written == 2;
  CloseHandle(input);
  FreeConsole();
  return put_in;
}

int run_alone(const std::string& go_file, const PROCESS_INFORMATION& process) {
  FreeConsole();
  wait_for_file(go_file, process);
  const bool attached = AttachConsole(process.dwProcessId);
  make_file(go_file + ".attached");
  WaitForSingleObject(process.hProcess, INFINITE);
  if (!attached) return 124;  // the program and its console were gone
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  const HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  char report[96];
  const int length =
      std::snprintf(report, sizeof report, "probe:status=%lu,presses_left=%lu\r\n", status, presses_waiting(input));
  DWORD written = 0;
  WriteFile(output, report, static_cast<DWORD>(length), &written, nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  const bool held = std::strcmp(argv[1], "held") == 0;
  const bool alone = held || std::strcmp(argv[1], "alone") == 0;
  const HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (!alone && std::strcmp(argv[1], "-") != 0) SetConsoleMode(input, std::strtoul(argv[1], nullptr, 16));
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
  if (held) {
    FreeConsole();
    wait_for_file(argv[2], process);
    if (!put_in_a_held_enter(process.dwProcessId)) return 123;
    make_file(std::string(argv[2]) + ".held");
    return run_alone(std::string(argv[2]) + ".again", process);
  }
  if (alone) return run_alone(argv[2], process);
  if (std::strcmp(argv[2], "-") != 0) {
    // Looks for the file while the program runs, then ends it once.
    wait_for_file(argv[2], process);
    if (!end_as_asked(process, contents_of(argv[2]))) {
      TerminateProcess(process.hProcess, 127);
      return 127;
    }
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
