#include "platform/windows/host_error_status.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

// Only what Wine cannot make: the numbers that pass through as they stand,
// a symbolic-link loop and a locked file are caused for real in the host's
// file tests. Out of handles is 4, as POSIX reports EMFILE. Of the device
// faults only write-protected (150) and not ready (152) have numbers of their
// own; any other error is a general failure (162).
TEST(StatusFromHostError, OutOfHandlesDeviceFaultsNamesTooLongAndEveryOtherErrorAsAGeneralFailure) {
  struct Case {
    DWORD error;
    Status status;
  };
  // Wine reports a name too long as not found, and a number too wide for a
  // status must not be cut short to another (0x80070005 to access denied).
  // clang-format off
  const Case cases[] = {
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_DEV_NOT_EXIST, 152},
      {ERROR_INVALID_DRIVE, 3},
      {ERROR_BAD_PATHNAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_LOCK_VIOLATION, 32},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_BAD_UNIT, 162},
      {ERROR_CRC, 162},
      {ERROR_DIRECTORY, 162},
      {ERROR_NOT_ENOUGH_MEMORY, 162},
      {0x80070005, 162},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(status_from_host_error(c.error), c.status) << c.error;
}

TEST(MeansNoRoomLeft, FullDiskQuotaAndSizeLimitButNoOtherFault) {
  struct Case {
    DWORD error;
    bool no_room;
  };
  const Case cases[] = {
      {112, true},   // ERROR_DISK_FULL
      {39, true},    // ERROR_HANDLE_DISK_FULL
      {1295, true},  // ERROR_DISK_QUOTA_EXCEEDED
      {223, true},   // ERROR_FILE_TOO_LARGE
      {ERROR_ACCESS_DENIED, false},
      {ERROR_GEN_FAILURE, false},
      {ERROR_WRITE_FAULT, false},
      {ERROR_INVALID_HANDLE, false},
  };
  for (const Case& c : cases) EXPECT_EQ(means_no_room_left(c.error), c.no_room) << c.error;
}

}  // namespace
}  // namespace kelvram
