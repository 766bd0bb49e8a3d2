// kelvram: exchanges the two bytes of every 16-bit word of an N64 image,
// turning a Doctor V64 file into plain byte order or back.
#include "platform/exit.h"
#include "platform/host_platform.h"
#include "platform/terminal.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  kelvram::install_signal_handlers();
  kelvram::HostPlatform host(argc, argv);
  kelvram::end_run(kelvram::run_kelvram(host));
}
