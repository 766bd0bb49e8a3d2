#include "platform/posix/destination.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error_status.h"
#include "temp_directory.h"

namespace kelvram {
namespace {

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
    InPlaceFor why;
  };
  const Case cases[] = {
      {directory / "missing", Destination::new_name, InPlaceFor::nothing},
      {directory / "plain", Destination::replaced_whole, InPlaceFor::nothing},
      {directory / "link", Destination::replaced_whole, InPlaceFor::nothing},
      {directory / "linked", Destination::in_place, InPlaceFor::what_it_is},
      {directory / "fifo", Destination::in_place, InPlaceFor::what_it_is},
      {"/dev/null", Destination::in_place, InPlaceFor::what_it_is},
      {"/proc/self/fd/0", Destination::in_place, InPlaceFor::what_it_is},
      {directory / longest, Destination::in_place, InPlaceFor::its_folder},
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
      {0666, 10 * static_cast<int>(Destination::in_place) + static_cast<int>(InPlaceFor::what_it_keeps)},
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

}  // namespace
}  // namespace kelvram
