#include "platform/windows/host_error_status.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(StatusFromHostError, WindowsNumbersAreDosNumbers) {
  struct Case {
    DWORD error;
    Status status;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 32},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_INVALID_NAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_LOCK_VIOLATION, 33},
      {ERROR_DIRECTORY, 267},
      {0x80070005, 162},  // too wide for a status
  };
  for (const Case& c : cases) EXPECT_EQ(status_from_host_error(c.error), c.status) << c.error;
}

}  // namespace
}  // namespace kelvram
