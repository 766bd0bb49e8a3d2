// kelvram: exchanges the two bytes of every 16-bit word of an N64 image,
// turning a Doctor V64 file into plain byte order or back.
#include "host_platform.h"
#include "platform/process_start.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  kelvram::prepare_process();
  kelvram::HostPlatform host(argc, argv);
  host.end_run(kelvram::run_kelvram(host));
}
