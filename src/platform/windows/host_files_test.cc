// The Windows host on real files (under Wine in this build's tests).
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows/host_platform.h"
#include "platform/windows/wide_text.h"

namespace kelvram {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder and a host. A test that leaves a handle in file has it closed by
// TearDown; the value -1 means that nothing is open.
struct HostFiles : testing::Test {
  fs::path directory;
  HostPlatform host{0, nullptr};
  OpenFile file;

  void SetUp() override {
    directory = fs::temp_directory_path() / ("kelvram-test-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(directory));
  }
  void TearDown() override {
    // Closed before the folder is removed, since the host opens files without delete sharing. A
    // test that closes file itself must put -1 back, or the second close would fail and stop the
    // whole test program.
    if (file.handle != -1) host.close_file(file);
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  // As UTF-8, the way the logic hands paths over.
  std::string at(const std::string& name) const {
    return utf8_from_utf16(directory.wstring() + L"\\" + utf16_from_utf8(name));
  }

  void write(const std::string& name, const std::vector<char>& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are on disk and no
    // handle is left when the host opens the file.
    std::ofstream(directory / utf16_from_utf8(name), std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
  }
};

TEST_F(HostFiles, OpenExistingReportsDosNumbers) {
  write("plain", {1});
  fs::create_directory(directory / "folder");
  struct Case {
    std::string path;
    Status status;
  };
  const Case cases[] = {
      {at("missing"), 2},
      {at("no-such-folder\\file"), 3},
      {at("folder"), 5},
      {at("bad<name"), 3},  // a name Windows rejects
  };
  for (const Case& c : cases) {
    OpenFile refused;
    EXPECT_EQ(host.open_existing(c.path, refused), c.status) << c.path;
    // A failed open returns its status before it stores a handle, so the default stays.
    EXPECT_EQ(refused.handle, -1) << c.path;
  }
  EXPECT_EQ(host.open_existing(at("plain"), file), 0);
}

TEST_F(HostFiles, AFileHeldWithoutSharingIsASharingViolation) {
  write("held", {1});
  // Share mode 0 refuses every other open that asks to read or write while this handle lives,
  // which gives the 32 below.
  const HANDLE held = CreateFileW((directory / "held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  OpenFile refused;
  EXPECT_EQ(host.open_existing(at("held"), refused), 32);
  CloseHandle(held);
}

std::string contents(const fs::path& path) {
  std::ifstream kept(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(kept), {});
}

TEST_F(HostFiles, AFileIsReplacedWholeAndKeepsItsAttributes) {
  write("old", {1, 2, 3});
  ASSERT_TRUE(SetFileAttributesW((directory / "old").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(host.open_destination(at("old"), file), 0);
  EXPECT_FALSE(host.writes_in_place(file));
  ASSERT_EQ(host.reset_destination({}, file), 0);
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  // Beside it, under a name that tells whose it is; the old one as it was.
  const fs::path new_file = directory / ("old.kelvram-" + std::to_string(GetCurrentProcessId()));
  EXPECT_TRUE(fs::exists(new_file));
  EXPECT_EQ(contents(directory / "old"), "\x01\x02\x03");
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_FALSE(fs::exists(new_file));
  EXPECT_EQ(contents(directory / "old"), "\x09\x08");
  EXPECT_NE(GetFileAttributesW((directory / "old").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  // Discarded, the new file goes and the old one stays.
  ASSERT_EQ(host.open_destination(at("old"), file), 0);
  ASSERT_EQ(host.write_block(file, two), 2u);
  host.discard_destination(file);
  file.handle = -1;
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
  EXPECT_EQ(contents(directory / "old"), "\x09\x08");
}

// A close of the new file that fails (its handle protected from closing)
// ends the run with the close fault, status 102, before any rename: the old
// file is as it was and nothing is left beside it. The end of the run ends
// the process, so it happens in a death test's child, which runs this test
// again from its start and finds the parent's folder named in the
// environment.
TEST(HostFilesClose, AFailedCloseOfTheNewFileStopsTheRunBeforeTheRename) {
  constexpr const wchar_t* named_in = L"KELVRAM_TEST_CLOSE_FOLDER";
  std::wstring folder(MAX_PATH, L'\0');
  folder.resize(GetEnvironmentVariableW(named_in, folder.data(), MAX_PATH));
  const bool parent = folder.empty();
  if (parent) {
    folder = (fs::temp_directory_path() / ("kelvram-close-" + std::to_string(std::random_device{}()))).wstring();
    ASSERT_TRUE(fs::create_directory(folder));
    std::ofstream(fs::path(folder) / "old", std::ios::binary).write("\x01\x02\x03", 3);
    SetEnvironmentVariableW(named_in, folder.c_str());
  }
  const auto close_fails = [&folder] {
    HostPlatform host{0, nullptr};
    OpenFile file;
    if (host.open_destination(utf8_from_utf16(folder + L"\\old"), file) != 0 || host.writes_in_place(file)) {
      ExitProcess(1);
    }
    const std::uint8_t two[] = {9, 8};
    host.write_block(file, two);
    SetHandleInformation(reinterpret_cast<HANDLE>(file.handle), HANDLE_FLAG_PROTECT_FROM_CLOSE,
                         HANDLE_FLAG_PROTECT_FROM_CLOSE);
    host.replace_destination(file);
    ExitProcess(0);
  };
  EXPECT_EXIT(close_fails(), testing::ExitedWithCode(102), "");
  SetEnvironmentVariableW(named_in, nullptr);
  EXPECT_EQ(contents(folder + L"\\old"), "\x01\x02\x03");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

// An earlier run's file of the same process id is neither opened nor
// replaced: the new file takes the next number.
TEST_F(HostFiles, AnEarlierRunsNewFileIsLeftAlone) {
  write("old", {1, 2, 3});
  const std::string left_over = "old.kelvram-" + std::to_string(GetCurrentProcessId());
  write(left_over, {7, 7});
  ASSERT_EQ(host.open_destination(at("old"), file), 0);
  EXPECT_TRUE(fs::exists(directory / (left_over + "-1")));
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_EQ(contents(directory / "old"), "\x09\x08");
  EXPECT_EQ(contents(directory / left_over), "\x07\x07");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 2);
}

// A rename that fails (the name taken by a folder meanwhile) removes the
// new file and reports the host's error.
TEST_F(HostFiles, AFailedRenameRemovesTheNewFile) {
  write("old", {1, 2, 3});
  ASSERT_EQ(host.open_destination(at("old"), file), 0);
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  fs::remove(directory / "old");
  fs::create_directory(directory / "old");
  EXPECT_EQ(host.replace_destination(file), 5);
  file.handle = -1;
  EXPECT_TRUE(fs::is_directory(directory / "old"));
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

// A destination another program holds open is decided before any work:
// written in place where the holder shares writing, and the holder reads
// the conversion; refused at once with 32 where it does not.
TEST_F(HostFiles, ADestinationHeldOpenIsWrittenInPlaceOrRefusedAtOnce) {
  struct Case {
    DWORD sharing;
    Status status;
  };
  const Case cases[] = {
      {FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
      {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
      {FILE_SHARE_READ, 32},
      {FILE_SHARE_READ | FILE_SHARE_DELETE, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sharing);
    write("held", {1, 2, 3});
    const HANDLE holder =
        CreateFileW((directory / "held").c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OpenFile destination;
    EXPECT_EQ(host.open_destination(at("held"), destination), c.status);
    if (c.status == 0) {
      EXPECT_TRUE(host.writes_in_place(destination));
      ASSERT_EQ(host.reset_destination({}, destination), 0);
      const std::uint8_t two[] = {9, 8};
      ASSERT_EQ(host.write_block(destination, two), 2u);
      EXPECT_EQ(host.replace_destination(destination), 0);
      char seen[4] = {};
      DWORD got = 0;
      ASSERT_TRUE(ReadFile(holder, seen, sizeof seen, &got, nullptr));
      EXPECT_EQ(std::string(seen, got), "\x09\x08");
    } else {
      EXPECT_EQ(destination.handle, -1);
      EXPECT_EQ(contents(directory / "held"), "\x01\x02\x03");
    }
    CloseHandle(holder);
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
  }
}

// Where ReplaceFileW refuses (here, the old file made read-only meanwhile),
// a plain rename, which would drop an access list of the old file's own,
// does not stand in for it: the old file stays as it was. Under Wine every
// file's list is its own, made from its Unix mode.
TEST_F(HostFiles, AReplaceThatReplaceFileRefusesLeavesTheOldFileAsItWas) {
  write("old", {1, 2, 3});
  ASSERT_EQ(host.open_destination(at("old"), file), 0);
  ASSERT_FALSE(host.writes_in_place(file));
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  ASSERT_TRUE(SetFileAttributesW((directory / "old").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(host.replace_destination(file), 5);
  file.handle = -1;
  EXPECT_EQ(contents(directory / "old"), "\x01\x02\x03");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
  SetFileAttributesW((directory / "old").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(HostFiles, AFileWithAnotherLinkIsWrittenInPlaceAndADeviceIsNeverCut) {
  write("old", {1, 2, 3});
  ASSERT_TRUE(CreateHardLinkW((directory / "other").c_str(), (directory / "old").c_str(), nullptr));
  ASSERT_EQ(host.open_destination(at("old"), file), 0);
  EXPECT_TRUE(host.writes_in_place(file));
  EXPECT_EQ(fs::file_size(directory / "old"), 3u);
  ASSERT_EQ(host.reset_destination({}, file), 0);
  EXPECT_EQ(fs::file_size(directory / "old"), 0u);
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_EQ(contents(directory / "other"), "\x09\x08");

  // Nor has a device or a pipe, which take no cut.
  OpenFile device;
  ASSERT_EQ(host.open_destination("NUL", device), 0);
  EXPECT_TRUE(host.writes_in_place(device));
  EXPECT_EQ(host.reset_destination({}, device), 0);
  host.close_file(device);
  HANDLE reading;
  HANDLE writing;
  ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
  EXPECT_EQ(host.reset_destination({}, {reinterpret_cast<std::intptr_t>(writing)}), 0);
  CloseHandle(reading);
  CloseHandle(writing);
}

// A read-only file is not replaced, which would drop its protection: it is
// written in place, where the open is refused (or, for root under Wine,
// granted). Wine shows a symbolic link made by CreateSymbolicLinkW as a
// missing name, so the rule for links cannot be seen here.
TEST_F(HostFiles, AReadOnlyFileIsNotReplaced) {
  write("locked", {1, 2, 3});
  ASSERT_TRUE(SetFileAttributesW((directory / "locked").c_str(), FILE_ATTRIBUTE_READONLY));
  const Status status = host.open_destination(at("locked"), file);
  if (status == 0) {
    EXPECT_TRUE(host.writes_in_place(file));
    host.close_file(file);
    file.handle = -1;
  } else {
    EXPECT_EQ(status, 5);
  }
  EXPECT_NE(GetFileAttributesW((directory / "locked").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(contents(directory / "locked"), "\x01\x02\x03");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST_F(HostFiles, DestinationNamesAnyCharacterButAWildcard) {
  const std::string unicode_name = "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.bin";
  ASSERT_EQ(host.open_destination(at(unicode_name), file), 0);
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_TRUE(fs::exists(directory / L"caf\u00e9 \u65e5\u672c.bin"));

  fs::create_directory(directory / "folder");
  OpenFile refused;
  EXPECT_EQ(host.open_destination(at("folder"), refused), 5);
  EXPECT_EQ(host.open_destination(at("no-such-folder\\new"), refused), 3);
  for (const char* pattern : {"*.BIN", "out?.z64"}) {
    EXPECT_NE(host.open_destination(at(pattern), refused), 0) << pattern;
  }
  EXPECT_TRUE(fs::is_empty(directory / "folder"));
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 2);
}

TEST_F(HostFiles, FindEntryCountsEveryKindAndMatchesDosPatterns) {
  write("GAME.V64", {});
  write("hidden", {});
  SetFileAttributesW((directory / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  fs::create_directory(directory / "folder");
  fs::create_directory(directory / "empty");
  for (const char* name :
       {"GAME.V64", "game.v64", "hidden", "folder", "folder\\", "folder/", "*.V64", "G?ME.*", "h*", "*"}) {
    // Names with a separator at the end are answered from their attributes, the others by a
    // search, which finds hidden files and folders as well.
    EXPECT_EQ(host.find_entry(at(name)), 0) << name;
  }
  EXPECT_NE(host.find_entry(at("GAME.V64\\")), 0);  // a file is no folder
  EXPECT_NE(host.find_entry(at("missing\\")), 0);
  EXPECT_EQ(host.find_entry(at("*.BIN")), 2);
  EXPECT_EQ(host.find_entry(at("empty\\*")), 2);  // its "." and ".." are no match
  EXPECT_EQ(host.find_entry(at("no-such-folder\\*")), 3);
}

// A check that compared only the file index and left out the volume serial
// would pass here too: two volumes whose files share an index cannot be
// made under Wine, so that fault cannot be told apart here.
TEST_F(HostFiles, SameFileUnderAnotherSpellingOrLinkButNotACopy) {
  write("image", {1, 2});
  write("copy", {1, 2});
  // A second name for one file, while "copy" has equal bytes but an identity of its own, so
  // comparing contents would give the wrong answer.
  ASSERT_TRUE(CreateHardLinkW((directory / "hard").c_str(), (directory / "image").c_str(), nullptr));
  ASSERT_EQ(host.open_existing(at("image"), file), 0);
  // Windows resolves ".." in the text of the path, so the folder "nowhere" need not exist.
  for (const char* name : {"image", "IMAGE", "hard", ".\\image", "nowhere\\..\\image"}) {
    EXPECT_TRUE(host.is_same_file(file, at(name))) << name;
  }
  EXPECT_FALSE(host.is_same_file(file, at("copy")));
  EXPECT_FALSE(host.is_same_file(file, at("missing")));

  for (const char* name : {"hard", "copy"}) {
    OpenFile other;
    // Opening keeps the bytes of an existing file, and the host's share mode lets "hard" be open
    // twice at once.
    ASSERT_EQ(host.open_destination(at(name), other), 0) << name;
    EXPECT_EQ(host.is_same_open_file(file, other), name == std::string("hard")) << name;
    host.close_file(other);
  }
}

TEST_F(HostFiles, ReadStartLeavesThePositionWhereItWas) {
  write("image", {'@', 0x12, '7', char(0x80), 'x'});
  ASSERT_EQ(host.open_existing(at("image"), file), 0);
  std::uint8_t start[4] = {};
  ASSERT_EQ(host.read_start(file, start), 4u);
  EXPECT_EQ(start[3], 0x80);
  std::uint8_t all[8] = {};
  // All five bytes arrive, though four were already looked at. Had the position stayed at 4, only
  // the last one would come.
  EXPECT_EQ(host.read_block(file, all), 5u);
  EXPECT_EQ(all[0], '@');
}

TEST_F(HostFiles, PipesFillWholeBlocksAndAreNeverLookedAt) {
  HANDLE reading;
  HANDLE writing;
  ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
  for (int piece = 0; piece < 3; ++piece) {
    DWORD put;
    ASSERT_TRUE(WriteFile(writing, "abcd", 4, &put, nullptr));
  }
  // With the writer gone, the emptied pipe reports its end; otherwise the second block would wait
  // for more bytes.
  CloseHandle(writing);
  file.handle = reinterpret_cast<std::intptr_t>(reading);
  std::uint8_t buffer[10];
  // Nothing is taken from the pipe here, or the counts below would fall short.
  EXPECT_EQ(host.read_start(file, buffer), 0u);
  // Three writes of four bytes make 12: a full block of 10, then the remaining 2, then 0 at the
  // end, with no read fault.
  EXPECT_EQ(host.read_block(file, buffer), 10u);
  EXPECT_EQ(host.read_block(file, buffer), 2u);
  EXPECT_EQ(host.read_block(file, buffer), 0u);
}

}  // namespace
}  // namespace kelvram
