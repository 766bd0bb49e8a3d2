/*
 * Runs a table of errno values through the mapping and compares each result with a literal DOS
 * number, so a wrong constant fails too.
 */
#include "platform/posix/host_error_status.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(StatusFromHostError, MapsHostErrorsOntoDosNumbers) {
  struct Case {
    int error_number;
    bool directory_missing;
    // EIO has no case in the switch, so its 162 checks the default; ENOENT appears twice, once for
    // each directory_missing.
    Status status;
  };
  // clang-format off
  const Case cases[] = {
      {ENOENT, false, 2}, {ENOENT, true, 3}, {ENOTDIR, false, 3}, {ENAMETOOLONG, false, 3},
      {EMFILE, false, 4}, {ENFILE, false, 4}, {EACCES, false, 5}, {EPERM, false, 5},
      {EISDIR, false, 5}, {ETXTBSY, false, 32}, {EROFS, false, 150}, {ENXIO, false, 152},
      {ELOOP, false, 3}, {EBUSY, false, 32}, {ENODEV, false, 152}, {EIO, false, 162},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(status_from_host_error(c.error_number, c.directory_missing), c.status) << c.error_number;
}

}  // namespace
}  // namespace kelvram
