#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/error_status.h"
#include "platform/linux/destination.h"
#include "platform/linux/host_platform.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace kelvram {
namespace {

struct HostFiles : testing::Test {
  TempDirectory directory;
  HostPlatform host{0, nullptr};
  OpenFile file;

  void TearDown() override {
    if (file.handle >= 0) host.close_file(file);
  }
};

TEST_F(HostFiles, OpenExistingReportsDosNumbers) {
  write_file(directory / "plain", {1});
  std::filesystem::create_directory(directory / "folder");
  std::filesystem::create_symlink("loop", directory / "loop");
  struct Case {
    std::string path;
    Status status;
  };
  const Case cases[] = {
      {directory / "missing", 2},
      {directory / "no-such-folder/file", 3},
      {directory / "plain/file", 3},  // a file where a directory is needed
      {directory / "folder", 5},
      {directory / std::string(300, 'x'), 3},  // longer than a name may be
      {directory / "loop", 3},                 // a symbolic link to itself
      {"", 2},
  };
  for (const Case& c : cases) {
    OpenFile refused;
    EXPECT_EQ(host.open_existing(c.path, refused), c.status) << c.path;
    EXPECT_EQ(refused.handle, -1) << c.path;
  }
  EXPECT_EQ(host.open_existing(directory / "plain", file), 0);
}

TEST_F(HostFiles, NoDescriptorLeftIsTooManyOpenFiles) {
  write_file(directory / "plain", {1});
  // The lowest free descriptor, made the limit: the next open has none left.
  const int lowest_free = dup(STDIN_FILENO);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  struct rlimit lowered = limit;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  OpenFile refused;
  const Status status = host.open_existing(directory / "plain", refused);
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(refused.handle, -1);
}

// The names in directory, sorted.
std::vector<std::string> names_in(const TempDirectory& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

void close_descriptor(int descriptor) { close(descriptor); }

TEST(Destination, EachNameGetsItsKindAndAWriteInPlaceItsReason) {
  TempDirectory directory;
  const std::string longest(255, 'x');  // no room left in the name for the new file's suffix
  for (const std::string& name : {std::string("plain"), std::string("linked"), longest}) {
    write_file(directory / name, {1, 2});
  }
  std::filesystem::create_hard_link(directory / "linked", directory / "other");
  std::filesystem::create_symlink("plain", directory / "link");
  ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
  const std::vector<std::string> before = names_in(directory);
  struct Case {
    std::string path;
    Destination kind;
    WhyInPlace why;
  };
  const Case cases[] = {
      {directory / "missing", Destination::new_name, WhyInPlace::not_in_place},
      {directory / "plain", Destination::replaced_whole, WhyInPlace::not_in_place},
      {directory / "link", Destination::replaced_whole, WhyInPlace::not_in_place},
      {directory / "linked", Destination::in_place, WhyInPlace::what_it_is},
      {directory / "fifo", Destination::in_place, WhyInPlace::what_it_is},
      {"/dev/null", Destination::in_place, WhyInPlace::what_it_is},
      {"/proc/self/fd/0", Destination::in_place, WhyInPlace::what_it_is},
      {directory / longest, Destination::in_place, WhyInPlace::its_folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NewFile new_file;
    const DestinationChoice choice = choose_destination(c.path, new_file);
    EXPECT_EQ(choice.refusal, 0);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.why, c.why);
    EXPECT_EQ(new_file.descriptor() >= 0, c.kind != Destination::in_place);
    if (new_file.descriptor() >= 0) new_file.abandon(close_descriptor);
  }
  EXPECT_EQ(names_in(directory), before) << "a new file was left or a name taken";
}

// Another user's file, in a folder open to all: one it may write is
// written in place, as no new file of its own can have the old owner; one
// it may not is refused.
TEST(Destination, AnOwnerTheNewFileCannotHaveIsKeptInPlaceAndAFileNotToBeWrittenIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  TempDirectory directory;
  std::filesystem::permissions(directory.path, std::filesystem::perms::all);
  struct Case {
    mode_t mode;
    int outcome;  // the kind and reason as 10 * kind + why, or 100 + the refusal
  };
  const Case cases[] = {
      {0666, 10 * static_cast<int>(Destination::in_place) + static_cast<int>(WhyInPlace::what_it_keeps)},
      {0644, 100 + dos_error::access_denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string old = directory / "old";
    write_file(old, {1, 2});
    ASSERT_EQ(chmod(old.c_str(), c.mode), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
      NewFile new_file;
      const DestinationChoice choice = choose_destination(old, new_file);
      _exit(choice.refusal != 0 ? 100 + choice.refusal
                                : 10 * static_cast<int>(choice.kind) + static_cast<int>(choice.why));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.outcome);
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"old"});
  }
}

TEST_F(HostFiles, ARegularFileIsReplacedWholeWithItsModeAndOwnerAndALinkStaysALink) {
  write_file(directory / "old", {1, 2, 3});
  // Root can give the file away; the new one must follow it, and keep the
  // set-id bits that a change of owner clears.
  const bool give_away = geteuid() == 0 && chown((directory / "old").c_str(), 65534, 65534) == 0;
  ASSERT_EQ(chmod((directory / "old").c_str(), 06751), 0);
  std::filesystem::create_symlink("old", directory / "link");
  const mode_t previous = umask(077);  // the old mode whole, whatever the umask
  const Status status = host.open_destination(directory / "link", file);
  umask(previous);
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(host.writes_in_place(file));
  ASSERT_EQ(host.reset_destination({}, file), 0);
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  // In the folder of the file the link names, with no name until it is whole.
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"link", "old"}));
  EXPECT_EQ(read_file(directory / "old"), (std::vector<unsigned char>{1, 2, 3}));
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"link", "old"}));
  EXPECT_TRUE(std::filesystem::is_symlink(directory / "link"));
  EXPECT_EQ(read_file(directory / "old"), (std::vector<unsigned char>{9, 8}));
  struct stat replaced;
  ASSERT_EQ(stat((directory / "old").c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 06751u);
  if (give_away) {
    EXPECT_EQ(replaced.st_uid, 65534u);
    EXPECT_EQ(replaced.st_gid, 65534u);
  }
}

// A link with an absolute target, and a chain of links: the file at its
// end is replaced, and every link stays a link.
TEST_F(HostFiles, AFileReachedThroughAnyLinksIsReplacedAndTheLinksStayLinks) {
  write_file(directory / "old", {1, 2, 3});
  std::filesystem::create_symlink(directory / "old", directory / "absolute");
  std::filesystem::create_symlink("absolute", directory / "chained");
  for (const char* link : {"absolute", "chained"}) {
    SCOPED_TRACE(link);
    ASSERT_EQ(host.open_destination(directory / link, file), 0);
    EXPECT_FALSE(host.writes_in_place(file));
    const std::uint8_t two[] = {9, 8};
    ASSERT_EQ(host.write_block(file, two), 2u);
    ASSERT_EQ(host.replace_destination(file), 0);
    file.handle = -1;
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "absolute"));
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "chained"));
    EXPECT_EQ(read_file(directory / "old"), (std::vector<unsigned char>{9, 8}));
    write_file(directory / "old", {1, 2, 3});
  }
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"absolute", "chained", "old"}));
}

TEST_F(HostFiles, ADiscardedNewFileLeavesTheOldOneAndNothingBeside) {
  write_file(directory / "old", {1, 2, 3});
  for (const char* name : {"old", "new"}) {
    ASSERT_EQ(host.open_destination(directory / name, file), 0) << name;
    const std::uint8_t two[] = {9, 8};
    ASSERT_EQ(host.write_block(file, two), 2u);
    host.discard_destination(file);
    file.handle = -1;
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"old"}) << name;
    EXPECT_EQ(read_file(directory / "old"), (std::vector<unsigned char>{1, 2, 3}));
  }
}

// An access ACL as the kernel takes it: a version, then tag, permissions
// and id of each entry, little-endian.
std::vector<char> access_list(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::vector<char> bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int byte = 0; byte < size; ++byte) bytes.push_back(static_cast<char>(value >> (8 * byte)));
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

// The access ACL of path: its bytes, or nothing where it has none.
std::vector<char> access_list_of(const std::string& path) {
  std::vector<char> bytes(4096);
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
  bytes.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return bytes;
}

// The new file has the old one's ACL, and no more: a named user the old
// file let in is let in, and one a folder's default ACL names is not.
TEST_F(HostFiles, AReplacedFileKeepsItsAccessListAndGainsNone) {
  constexpr std::uint32_t unnamed = 0xffffffff;
  constexpr std::uint32_t user_object = 1, user = 2, group_object = 4, mask = 0x10, other = 0x20;
  std::filesystem::create_directory(directory / "listed");
  std::filesystem::create_directory(directory / "unlisted");
  write_file(directory / "listed/old", {1, 2, 3});
  write_file(directory / "unlisted/old", {1, 2, 3});
  const std::vector<char> lets_in_1234 = access_list({{user_object, 6, unnamed},
                                                      {user, 6, 1234},
                                                      {group_object, 4, unnamed},
                                                      {mask, 6, unnamed},
                                                      {other, 0, unnamed}});
  const std::vector<char> lets_in_4321 = access_list({{user_object, 6, unnamed},
                                                      {user, 6, 4321},
                                                      {group_object, 4, unnamed},
                                                      {mask, 6, unnamed},
                                                      {other, 0, unnamed}});
  if (setxattr((directory / "listed/old").c_str(), "system.posix_acl_access", lets_in_1234.data(), lets_in_1234.size(),
               0) != 0) {
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  }
  ASSERT_EQ(setxattr((directory / "unlisted").c_str(), "system.posix_acl_default", lets_in_4321.data(),
                     lets_in_4321.size(), 0),
            0);
  ASSERT_EQ(chmod((directory / "unlisted/old").c_str(), 0640), 0);
  const std::vector<char> listed = access_list_of(directory / "listed/old");
  ASSERT_FALSE(listed.empty());
  ASSERT_TRUE(access_list_of(directory / "unlisted/old").empty());
  for (const char* folder : {"listed", "unlisted"}) {
    SCOPED_TRACE(folder);
    const std::string old = directory / (folder + std::string("/old"));
    OpenFile replacing;
    ASSERT_EQ(host.open_destination(old, replacing), 0);
    EXPECT_FALSE(host.writes_in_place(replacing));
    ASSERT_EQ(host.replace_destination(replacing), 0);
    EXPECT_EQ(access_list_of(old), folder == std::string("listed") ? listed : std::vector<char>{});
    struct stat replaced;
    ASSERT_EQ(stat(old.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, folder == std::string("listed") ? 0660u : 0640u);
  }
}

// What cp keeps by writing in place, a replace keeps too: the old file's
// extended attributes and its inode flags (chattr +d).
TEST_F(HostFiles, AReplacedFileKeepsItsExtendedAttributesAndInodeFlags) {
  write_file(directory / "old", {1, 2, 3});
  const std::string old = directory / "old";
  if (setxattr(old.c_str(), "user.origin", "cartridge", 9, 0) != 0) {
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  }
  const int flagged = open(old.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(flagged, 0);
  int flags = 0;
  const bool has_flags = ioctl(flagged, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= FS_NODUMP_FL;
  const bool flag_set = has_flags && ioctl(flagged, FS_IOC_SETFLAGS, &flags) == 0;
  close(flagged);
  ASSERT_EQ(host.open_destination(old, file), 0);
  EXPECT_FALSE(host.writes_in_place(file));
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_EQ(read_file(old), (std::vector<unsigned char>{9, 8}));
  char value[16] = {};
  EXPECT_EQ(getxattr(old.c_str(), "user.origin", value, sizeof value), 9);
  EXPECT_STREQ(value, "cartridge");
  if (!flag_set) GTEST_SKIP() << "no inode flags here";
  const int replaced = open(old.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(replaced, 0);
  int kept = 0;
  EXPECT_EQ(ioctl(replaced, FS_IOC_GETFLAGS, &kept), 0);
  close(replaced);
  EXPECT_NE(kept & FS_NODUMP_FL, 0) << "chattr +d was lost";
}

// An earlier run's file of the same process id is neither opened nor
// replaced: the new file takes the next number.
TEST_F(HostFiles, AnEarlierRunsNewFileIsLeftAlone) {
  write_file(directory / "old", {1, 2, 3});
  const std::string left_over = "old.kelvram-" + std::to_string(getpid());
  write_file(directory / left_over, {7, 7});
  ASSERT_EQ(host.open_destination(directory / "old", file), 0);
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  ASSERT_EQ(host.replace_destination(file), 0);
  file.handle = -1;
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"old", left_over}));
  EXPECT_EQ(read_file(directory / "old"), (std::vector<unsigned char>{9, 8}));
  EXPECT_EQ(read_file(directory / left_over), (std::vector<unsigned char>{7, 7}));
}

// A rename that fails (the name taken by a folder meanwhile) removes the
// new file and reports the host's error.
TEST_F(HostFiles, AFailedRenameRemovesTheNewFile) {
  write_file(directory / "old", {1, 2, 3});
  ASSERT_EQ(host.open_destination(directory / "old", file), 0);
  const std::uint8_t two[] = {9, 8};
  ASSERT_EQ(host.write_block(file, two), 2u);
  std::filesystem::remove(directory / "old");
  std::filesystem::create_directory(directory / "old");
  EXPECT_EQ(host.replace_destination(file), 5);
  file.handle = -1;
  EXPECT_EQ(names_in(directory), std::vector<std::string>{"old"});
  EXPECT_TRUE(std::filesystem::is_directory(directory / "old"));
}

// Written in place, a destination that cannot be the source (another
// length) is emptied before the first write; one that may be (the source's
// length and first bytes) is cut only after the last.
TEST_F(HostFiles, AFileWithOtherLinksIsWrittenInPlaceAndCutOnlyWhereItCannotBeTheSource) {
  struct Case {
    std::vector<unsigned char> source, after_reset, after_write;
  };
  const Case cases[] = {
      {{8, 9}, {}, {9, 8}},
      {{1, 2, 3}, {1, 2, 3}, {9, 8, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.size());
    TempDirectory folder;
    write_file(folder / "old", {1, 2, 3});
    write_file(folder / "source", c.source);
    std::filesystem::create_hard_link(folder / "old", folder / "other");
    OpenFile source;
    ASSERT_EQ(host.open_existing(folder / "source", source), 0);
    OpenFile in_place;
    ASSERT_EQ(host.open_destination(folder / "old", in_place), 0);
    EXPECT_TRUE(host.writes_in_place(in_place));
    ASSERT_EQ(host.reset_destination(source, in_place), 0);
    EXPECT_EQ(read_file(folder / "old"), c.after_reset);
    const std::uint8_t two[] = {9, 8};
    ASSERT_EQ(host.write_block(in_place, two), 2u);
    EXPECT_EQ(read_file(folder / "old"), c.after_write);
    ASSERT_EQ(host.replace_destination(in_place), 0);
    host.close_file(source);
    EXPECT_EQ(read_file(folder / "other"), (std::vector<unsigned char>{9, 8}));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"old", "other", "source"}));
  }

  // ftruncate refuses a device; it has no old bytes to lose.
  OpenFile device;
  ASSERT_EQ(host.open_destination("/dev/null", device), 0);
  EXPECT_TRUE(host.writes_in_place(device));
  EXPECT_EQ(host.reset_destination({}, device), 0);
  host.close_file(device);
}

// Where no new file can be made beside it, the destination itself is written.
TEST_F(HostFiles, AFolderThatTakesNoNewFileOrANameWithNoRoomForTheSuffixIsWrittenInPlace) {
  const std::string longest(255, 'x');  // the longest name a folder holds here
  write_file(directory / longest, {1, 2, 3});
  ASSERT_EQ(host.open_destination(directory / longest, file), 0);
  EXPECT_TRUE(host.writes_in_place(file));
  host.close_file(file);
  file.handle = -1;

  std::filesystem::create_directory(directory / "fixed");
  write_file(directory / "fixed/old", {1, 2, 3});
  const std::string fixed = "chattr +i '" + directory / "fixed" + "' 2>/dev/null";
  if (geteuid() != 0 || std::system(fixed.c_str()) != 0)
    GTEST_SKIP() << "chattr +i needs root and ext2/3/4 or the like";
  OpenFile in_place;
  const Status status = host.open_destination(directory / "fixed/old", in_place);
  const bool written_in_place = status == 0 && host.writes_in_place(in_place);
  if (status == 0) host.close_file(in_place);
  EXPECT_EQ(std::system(("chattr -i '" + directory / "fixed" + "'").c_str()), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(written_in_place);
  EXPECT_EQ(names_in(directory), (std::vector<std::string>{"fixed", longest}));
}

TEST_F(HostFiles, DestinationIsCreatedWithTheUmaskButNeverWithAWildcardName) {
  // A new file is 0666 less the umask, as every file a user's tools make.
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{027, 0640}, {002, 0664}, {0, 0666}}) {
    const std::string name = directory / ("new-" + std::to_string(mask));
    const mode_t previous = umask(mask);
    OpenFile fresh;
    const Status status = host.open_destination(name, fresh);
    umask(previous);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(host.replace_destination(fresh), 0);
    struct stat created;
    ASSERT_EQ(stat(name.c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 0777, mode) << "umask " << mask;
  }

  std::filesystem::create_directory(directory / "folder");
  OpenFile refused;
  EXPECT_EQ(host.open_destination(directory / "folder", refused), 5);
  for (const char* pattern : {"*.BIN", "out?.z64", "*"}) {
    EXPECT_NE(host.open_destination(directory / pattern, refused), 0) << pattern;
    EXPECT_FALSE(std::filesystem::exists(directory / pattern)) << pattern;
  }
  // Only the last element is a pattern: a folder may have any name here.
  std::filesystem::create_directory(directory / "odd*folder");
  ASSERT_EQ(host.open_destination(directory / "odd*folder/out", file), 0);
}

TEST_F(HostFiles, FindEntryCountsEveryKindAndMatchesPatterns) {
  write_file(directory / "GAME.V64", {});
  write_file(directory / ".hidden", {});
  std::filesystem::create_directory(directory / "folder");
  std::filesystem::create_symlink(directory / "nowhere", directory / "dangling");
  for (const char* name : {"GAME.V64", ".hidden", "folder", "dangling", "*.V64", "G?ME.*", ".h*", "*"}) {
    EXPECT_EQ(host.find_entry(directory / name), 0) << name;
  }
  EXPECT_EQ(host.find_entry("/dev/null"), 0);
  EXPECT_EQ(host.find_entry(directory / "game.v64"), 2);  // names are case-sensitive here
  EXPECT_EQ(host.find_entry(directory / "*.BIN"), 18);
  EXPECT_EQ(host.find_entry(directory / "no-such-folder/*"), 3);
  // "." and ".." are no entries that a pattern can match.
  std::filesystem::create_directory(directory / "empty");
  for (const char* pattern : {"empty/*", "empty/.*", "empty/?", "empty/.?"}) {
    EXPECT_EQ(host.find_entry(directory / pattern), 18) << pattern;
  }
}

TEST_F(HostFiles, SameFileThroughLinksButNotThroughACopy) {
  write_file(directory / "image", {1, 2});
  write_file(directory / "copy", {1, 2});
  std::filesystem::create_hard_link(directory / "image", directory / "hard");
  std::filesystem::create_symlink("image", directory / "soft");
  ASSERT_EQ(host.open_existing(directory / "image", file), 0);
  for (const char* name : {"image", "hard", "soft", "./image"}) {
    EXPECT_TRUE(host.is_same_file(file, directory / name)) << name;
  }
  EXPECT_FALSE(host.is_same_file(file, directory / "copy"));
  EXPECT_FALSE(host.is_same_file(file, directory / "missing"));
}

TEST_F(HostFiles, WriteToAFullDeviceGivesAShortCount) {
  ASSERT_EQ(host.open_destination("/dev/full", file), 0);
  const std::uint8_t bytes[16] = {};
  EXPECT_EQ(host.write_block(file, bytes), 0u);
  EXPECT_EQ(host.write_block(file, std::span<const std::uint8_t>()), 0u);
}

TEST_F(HostFiles, ReadBlockFillsWholeBlocksFromAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  for (int piece = 0; piece < 3; ++piece) ASSERT_EQ(::write(ends[1], "abcd", 4), 4);
  close(ends[1]);
  file.handle = ends[0];
  std::uint8_t buffer[10];
  EXPECT_EQ(host.read_block(file, buffer), 10u);
  EXPECT_EQ(host.read_block(file, buffer), 2u);
  EXPECT_EQ(host.read_block(file, buffer), 0u);
}

void on_signal(int /*signal_number*/) {}

// What /proc/PID/status says of process pid on the line that starts with
// field, or nothing once the process is gone.
std::string status_field(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return line.substr(field.size());
  }
  return {};
}

// A read that a signal breaks into before any byte came (its handler set
// without SA_RESTART) is asked again: no read fault, the block still fills.
TEST_F(HostFiles, AReadASignalInterruptsIsAskedAgain) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[1]);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGUSR1, &action, nullptr);
    std::uint8_t buffer[2];
    _exit(static_cast<int>(host.read_block(OpenFile{ends[0]}, buffer)));
  }
  close(ends[0]);
  // Asleep: in its read, the one call here that waits. Under qemu-user the
  // call's number is the emulator's, so it is not asked.
  EXPECT_TRUE(wait_until([&] { return status_field(child, "State:").find("S (sleeping)") != std::string::npos; }));
  ASSERT_EQ(kill(child, SIGUSR1), 0);
  // Taken: the read it broke into has ended.
  EXPECT_TRUE(wait_until([&] {
    const std::string pending = status_field(child, "ShdPnd:");
    return !pending.empty() && (std::stoull(pending, nullptr, 16) >> (SIGUSR1 - 1) & 1) == 0;
  }));
  ASSERT_EQ(::write(ends[1], "AB", 2), 2);
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
}  // namespace kelvram
