#include "platform/process_start.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

// A drive that is not ready must come back as a status, not as a box that
// waits for someone to press a button.
TEST(PrepareProcess, DeviceFaultsAndMissingFilesAskNoOne) {
  SetErrorMode(0);
  prepare_process();
  const UINT mode = GetErrorMode();
  EXPECT_NE(mode & SEM_FAILCRITICALERRORS, 0u);
  EXPECT_NE(mode & SEM_NOOPENFILEERRORBOX, 0u);
}

}  // namespace
}  // namespace kelvram
