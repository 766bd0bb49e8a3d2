#include "platform/windows/host_error_status.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

// Only what Wine cannot make: the numbers that pass through as they stand
// are caused for real in the host's file tests. The device faults' numbers
// are DOS's own: 150 write-protected, 152 drive not ready, 154 data error
// (CRC), 162 hardware failure.
TEST(StatusFromHostError, DeviceFaultsFrom150AndNamesTooLongAsPathNotFound) {
  struct Case {
    DWORD error;
    Status status;
  };
  // Wine reports a name too long as not found, and a number too wide for a
  // status must not be cut short to another (0x80070005 to access denied).
  // clang-format off
  const Case cases[] = {
      {ERROR_WRITE_PROTECT, 150}, {ERROR_NOT_READY, 152}, {ERROR_CRC, 154}, {ERROR_GEN_FAILURE, 162},
      {ERROR_FILENAME_EXCED_RANGE, 3}, {0x80070005, 162},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(status_from_host_error(c.error), c.status) << c.error;
}

}  // namespace
}  // namespace kelvram
