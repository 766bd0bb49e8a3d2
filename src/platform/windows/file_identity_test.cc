#include "platform/windows/file_identity.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

namespace kelvram {
namespace {

FileIdentity identity(ULONGLONG volume, BYTE first_byte, BYTE last_byte) {
  FileIdentity made;
  made.volume = volume;
  made.id[0] = first_byte;
  made.id[15] = last_byte;
  return made;
}

// The comparison alone, for what Wine cannot show: its ids are inode
// numbers, so none differ only past their first 64 bits (as on ReFS). Two
// volumes with one id are a program case too (windows_file_test.cc).
TEST(SameIdentity, TheVolumeAndAllSixteenBytesOfTheIdCount) {
  struct Case {
    FileIdentity other;
    bool same;
  };
  const FileIdentity file = identity(0x1234abcd, 3, 0);
  const Case cases[] = {
      {identity(0x1234abcd, 3, 0), true},
      {identity(0x5678ef01, 3, 0), false},  // two FAT sticks, each with its file 3
      {identity(0x1234abcd, 4, 0), false},
      {identity(0x1234abcd, 3, 1), false},  // ReFS: the same 64-bit index, another 128-bit id
  };
  for (const Case& c : cases) EXPECT_EQ(same_identity(file, c.other), c.same) << std::hex << c.other.volume;
}

// The identity read from a file names its volume by the serial number the
// volume itself reports.
TEST(IdentityOf, NamesTheVolumeByItsSerialNumber) {
  const std::filesystem::path name =
      std::filesystem::temp_directory_path() / ("kelvram-identity-" + std::to_string(std::random_device{}()));
  std::ofstream(name).put('x');
  const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  FileIdentity read;
  const bool known = identity_of(file, read);
  CloseHandle(file);
  std::filesystem::remove(name);
  ASSERT_NE(serial, 0U) << "the fixture needs a volume with a serial number";
  ASSERT_TRUE(known);
  // A 64-bit serial (NTFS, ReFS) ends in the 32 bits that the volume reports.
  EXPECT_EQ(static_cast<DWORD>(read.volume), serial) << std::hex << read.volume;
}

}  // namespace
}  // namespace kelvram
