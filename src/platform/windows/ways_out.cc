#include "platform/windows/ways_out.h"

#include <windows.h>

#include "platform/exit_status.h"
#include "platform/windows/key_modes.h"
#include "platform/windows/new_file.h"

namespace kelvram {
namespace {

// Windows runs this on a thread of its own. Closing the console window,
// logging off and shutting down end the process after the handler too, so
// they get the same ending as a break.
BOOL WINAPI on_break(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  clean_up_on_the_way_out();
  ExitProcess(exit_status::user_break);
}

}  // namespace

void clean_up_on_the_way_out() {
  restore_modes();
  remove_new_file();
}

void install_way_out_handlers() { SetConsoleCtrlHandler(on_break, TRUE); }

}  // namespace kelvram
