#include "platform/windows/host_error_status.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(StatusFromHostError, OnlyTheNumbersPosixReportsToo) {
  struct Case {
    DWORD error;
    Status status;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_INVALID_DRIVE, 3},
      {ERROR_BAD_PATHNAME, 3},
      {ERROR_INVALID_NAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {1921, 3},  // ERROR_CANT_RESOLVE_FILENAME: a loop of symbolic links
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32},
      {ERROR_LOCK_VIOLATION, 32},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_DEV_NOT_EXIST, 152},
      // Not in the table: a general failure, whatever their own number.
      {ERROR_GEN_FAILURE, 162},
      {ERROR_BAD_UNIT, 162},
      {ERROR_CRC, 162},
      {ERROR_DIRECTORY, 162},
      {ERROR_NOT_ENOUGH_MEMORY, 162},
      {0x80070005, 162},
  };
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
