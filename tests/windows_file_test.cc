// What kelvram.exe makes of Windows names and of a read-only source.
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

struct TmpfsDrive {
  char letter;
  std::string mount_options;
};

// A script that lays a Wine prefix over the build's, makes each drive a
// fresh tmpfs at drives/LETTER, and then runs `then`, in which `kelvram`
// runs the program in the new prefix. It exits 77 where tmpfs or overlay
// cannot be mounted.
std::string with_tmpfs_drives(const std::vector<TmpfsDrive>& drives, const std::string& then) {
  const std::string wine_run = std::string("'") + KELVRAM_WINE_RUN + "'";
  std::string script = "builds=$(" + wine_run +
                       " --print-prefix) && mkdir drives && mount -t tmpfs tmpfs drives && "
                       "mkdir drives/upper drives/work drives/prefix && mount -t overlay overlay -o "
                       "\"lowerdir=$builds,upperdir=$PWD/drives/upper,workdir=$PWD/drives/work\" drives/prefix";
  for (const TmpfsDrive& drive : drives) {
    script += std::string(" && mkdir drives/") + drive.letter;
    script += " && mount -t tmpfs " + drive.mount_options + " tmpfs drives/" + drive.letter;
  }
  script += " || exit 77; prefix=\"$PWD/drives/prefix\"; kelvram() { " + wine_run + " --prefix \"$prefix\" '" +
            KELVRAM_WINDOWS_EXE + "' \"$@\"; }; true";
  for (const TmpfsDrive& drive : drives) {
    script +=
        std::string(" && ln -s \"$PWD/drives/") + drive.letter + "\" \"$prefix/dosdevices/" + drive.letter + ":\"";
  }
  script += " && ";
  script += then;
  return script;
}

TEST(WindowsFiles, NamesWindowsRejectsOrFoldsAreTreatedAsWindowsDoes) {
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A'});
  std::filesystem::create_symlink("loop.v64", directory / "loop.v64");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  };
  const Case cases[] = {
      {{"bad<name.v64", "out.bin"}, 1, "\nIoresult 3 trying to open bad<name.v64\n"},
      // Wine reports the loop as Windows does, ERROR_CANT_RESOLVE_FILENAME.
      {{"loop.v64", "out.bin"}, 1, "\nIoresult 3 trying to open loop.v64\n"},
      // A name from UTF-16 and back: through a pipe the message is UTF-8.
      {{"caf\xc3\xa9 \xe6\x97\xa5.v64", "out.bin"}, 1, "\nIoresult 2 trying to open caf\xc3\xa9 \xe6\x97\xa5.v64\n"},
      {{"game.v64", "out|bin"}, 1, "\nSource opened...\nError creating/resetting destination\n"},
      // Another case and the other slash name the same file.
      {{"game.v64", "GAME.V64"}, 1, "\nSource opened...\nSource and destination are the same file\n"},
      {{"game.v64", ".\\game.v64"}, 1, "\nSource opened...\nSource and destination are the same file\n"},
  };
  for (const Case& c : cases) {
    const Finished run = run_with_input(c.arguments, "", in(directory));
    EXPECT_EQ(run.exit_status, c.status) << c.arguments[1];
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_EQ(read_file(directory / "game.v64"), (std::vector<unsigned char>{'B', 'A'}));
  EXPECT_FALSE(std::filesystem::exists(directory / "out.bin"));
}

// out\ names the folder out, which exists: asked about, then refused as
// out would be. A file named with a trailing backslash is no folder.
TEST(WindowsFiles, AFolderWrittenWithATrailingBackslashExists) {
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A'});
  write_file(directory / "other.bin", {'o', 'l', 'd'});
  std::filesystem::create_directory(directory / "out");
  struct Case {
    std::string destination;
    std::string answer;
    std::string output;
  };
  const Case cases[] = {
      {"out\\", "y\r\n", "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n"},
      {"out\\", "\r\n", "\nSource opened...\n" + prompt + "N\bN\bNo\nExiting...\n"},
      {"out/", "y\r\n", "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n"},
      {"other.bin\\", "y\r\n", "\nSource opened...\nError creating/resetting destination\n"},
  };
  for (const Case& c : cases) {
    const Finished run = run_with_input({"game.v64", c.destination}, c.answer, in(directory));
    EXPECT_EQ(run.exit_status, 1) << c.destination;
    EXPECT_EQ(run.output, c.output) << c.destination;
  }
  EXPECT_TRUE(std::filesystem::is_empty(directory / "out"));
  EXPECT_EQ(read_file(directory / "other.bin"), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

// Paths past MAX_PATH go to Windows in their long form. Wine does not
// enforce the limit, so this shows that form working end to end: the
// open, the search for the destination and the question, the creation.
TEST(WindowsFiles, PathsLongerThanMaxPathConvert) {
  TempDirectory directory;
  std::string deep;
  for (char level = 'a'; level < 'e'; ++level) deep += std::string(80, level) + "\\";
  std::string unix_deep = deep;
  std::replace(unix_deep.begin(), unix_deep.end(), '\\', '/');
  std::filesystem::create_directories(directory / unix_deep);
  const std::vector<unsigned char> original = random_bytes(block + 3);
  write_file(directory / (unix_deep + "game.v64"), original);
  write_file(directory / (unix_deep + "game.bin"), {'o', 'l', 'd'});
  const Finished run = run_with_input({deep + "game.v64", deep + "game.bin"}, "y\r\n", in(directory));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(read_file(directory / (unix_deep + "game.bin")), swapped_by_dd(original));
}

TEST(WindowsFiles, AFullDiskLeavesTheDestinationIncomplete) {
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(3 * block));
  const Finished run = run_with_input({"game.v64", "Z:\\dev\\full"}, "y\r\n", in(directory));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt +
                            "N\bY\bY\bYes\nDestination opened\nWorking \nDisk full: destination incomplete\n");
}

// Two FAT sticks number their files alike: files on two volumes with the
// same file id are two files. Wine gives a file its inode number as its id,
// so two fresh tmpfs, each a drive of its own, hold two such files. The
// drives are added in a prefix laid over the build's, with a Wine server of
// its own that sees these mounts; both go away with the mount namespace.
TEST(WindowsFiles, FilesOnTwoVolumesWithTheSameIdAreTwoFiles) {
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  std::vector<unsigned char> other = random_bytes(original.size() + 1);
  other.pop_back();  // as long as the source, other bytes
  write_file(directory / "game.v64", original);
  write_file(directory / "other.bin", other);
  const Finished run = run_with_private_mounts(
      directory, with_tmpfs_drives({{'d', ""}, {'e', ""}},
                                   "cp game.v64 drives/d/ && cp other.bin drives/e/game.bin && "
                                   "stat -c %i drives/d/game.v64 drives/e/game.bin >ids && "
                                   "printf 'y\\r\\n' | kelvram 'D:\\game.v64' 'E:\\game.bin'; "
                                   "status=$?; cp drives/d/game.v64 source.v64 && cp drives/e/game.bin landed.bin; "
                                   "exit $status"));
  if (run.exit_status == 77) GTEST_SKIP() << "no tmpfs and overlay file systems here: " << run.output;
  const std::vector<unsigned char> ids = read_file(directory / "ids");
  const std::string both(ids.begin(), ids.end());
  ASSERT_EQ(both.substr(0, both.size() / 2), both.substr(both.size() / 2)) << "the fixture needs one id: " << both;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(read_file(directory / "landed.bin"), swapped_by_dd(original));
  EXPECT_EQ(read_file(directory / "source.v64"), original);
}

// Over an existing destination on a full drive (a small tmpfs as D:, in a
// prefix laid over the build's as above), the old file is left whole and
// the new one removed.
TEST(WindowsFiles, AFullDiskOverAnExistingDestinationLeavesItAsItWas) {
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  const std::vector<unsigned char> old = random_bytes(std::size_t{12} * 4096);  // 12 of the drive's 16 pages
  write_file(directory / "game.v64", random_bytes(3 * block + 1));
  write_file(directory / "old.bin", old);
  const Finished run = run_with_private_mounts(
      directory, with_tmpfs_drives({{'d', "-o size=64k"}},
                                   "cp old.bin drives/d/game.bin && "
                                   "printf 'y\\r\\n' | kelvram game.v64 'D:\\game.bin'; "
                                   "status=$?; cp drives/d/game.bin landed.bin && ls -A drives/d >left; exit $status"));
  if (run.exit_status == 77) GTEST_SKIP() << "no tmpfs and overlay file systems here: " << run.output;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_TRUE(run.output.starts_with("\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking "))
      << run.output;
  EXPECT_TRUE(run.output.ends_with("\nDisk full: destination not written\n")) << run.output;
  EXPECT_TRUE(read_file(directory / "landed.bin") == old);
  const std::vector<unsigned char> left = read_file(directory / "left");
  EXPECT_EQ(std::string(left.begin(), left.end()), "game.bin\n");
}

// A link as destination stays a link: the file it leads to is replaced
// (Wine shows a Unix symbolic link as that file). A name typed in another
// case leaves the name as it stands on disk.
TEST(WindowsFiles, ALinkStaysALinkAndANameKeepsTheCaseItHasOnDisk) {
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(block + 2);
  write_file(directory / "game.v64", original);
  std::filesystem::create_directory(directory / "real");
  std::filesystem::create_symlink("real/target.bin", directory / "relative.bin");
  std::filesystem::create_symlink(directory / "real/target.bin", directory / "absolute.bin");
  std::filesystem::create_symlink("relative.bin", directory / "chain.bin");
  struct Case {
    std::string destination;
    std::string written;  // what holds the conversion
  };
  const Case cases[] = {
      {"relative.bin", "real/target.bin"},
      {"absolute.bin", "real/target.bin"},
      {"chain.bin", "real/target.bin"},
      {"PLAIN.BIN", "plain.bin"},
  };
  for (const Case& c : cases) {
    write_file(directory / c.written, {'o', 'l', 'd'});
    const Finished run = run_with_input({"game.v64", c.destination}, "y\r\n", in(directory));
    EXPECT_EQ(run.exit_status, 0) << c.destination << ": " << run.output;
    EXPECT_TRUE(read_file(directory / c.written) == swapped_by_dd(original)) << c.destination;
  }
  EXPECT_EQ(std::filesystem::read_symlink(directory / "relative.bin"), "real/target.bin");
  EXPECT_EQ(std::filesystem::read_symlink(directory / "absolute.bin"), directory / "real/target.bin");
  EXPECT_EQ(std::filesystem::read_symlink(directory / "chain.bin"), "relative.bin");
  std::vector<std::string> names;
  std::ranges::transform(
      std::filesystem::directory_iterator(directory.path), std::back_inserter(names),
      [](const std::filesystem::directory_entry& entry) { return entry.path().filename().string(); });
  std::ranges::sort(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"absolute.bin", "chain.bin", "game.v64", "plain.bin", "real", "relative.bin"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory / "real"), {}), 1);
}

// Unix's name of a file as Windows programs under Wine see it.
std::string windows_path(std::string path) {
  std::ranges::replace(path, '/', '\\');
  return "Z:" + path;
}

// A destination another program holds open (tests/windows_file_holder.cc,
// built beside the console probe) is decided before the work: converted in
// place where the holder shares writing, and the holder reads the
// conversion; refused at once where it does not, the file as it was.
TEST(WindowsFiles, ADestinationHeldOpenIsConvertedInPlaceOrRefusedAtOnce) {
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A', 'D', 'C'});
  const std::string holder_program =
      (std::filesystem::path(KELVRAM_CONSOLE_PROBE).parent_path() / "kelvram_file_holder.exe").string();
  struct Case {
    std::string sharing;
    int status;
    std::string output;
  };
  const std::string asked = "\nSource opened...\n" + prompt + "N\bY\bY\bYes\n";
  const Case cases[] = {
      {"read-write", 0, asked + "Destination opened\nWorking \nFinished!\a\nholder:saw=ABCD\n"},
      {"read", 1, asked + "Error creating/resetting destination\nholder:saw=old\n"},
  };
  for (const Case& c : cases) {
    write_file(directory / "held.bin", {'o', 'l', 'd'});
    ChildSetup holder = in(directory);
    holder.program = KELVRAM_WINE_RUN;
    const Finished run = run_with_input(
        {holder_program, c.sharing, "held.bin", windows_path(KELVRAM_WINDOWS_EXE), "game.v64", "held.bin"}, "y\r\n",
        holder);
    EXPECT_EQ(run.exit_status, c.status) << c.sharing;
    EXPECT_EQ(run.output, c.output) << c.sharing;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 2) << c.sharing;
  }
}

// Where the new file cannot be given the old one's attributes (a bindfs
// view that refuses every chmod, on a drive of its own as above), the
// destination is written in place and nothing is left beside it.
TEST(WindowsFiles, AttributesThatCannotBeSetLeaveNoNewFile) {
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  if (std::system("command -v bindfs >/dev/null") != 0) GTEST_SKIP() << "needs bindfs";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(2 * block + 2);
  write_file(directory / "game.v64", original);
  const Finished run = run_with_private_mounts(
      directory, with_tmpfs_drives({{'d', ""}},
                                   "mkdir drives/d/store drives/d/view && printf old >drives/d/store/game.bin && "
                                   "bindfs --chmod-deny drives/d/store drives/d/view && "
                                   "printf 'y\\r\\n' | kelvram game.v64 'D:\\view\\game.bin'; "
                                   "status=$?; cp drives/d/store/game.bin landed.bin && ls -A drives/d/store >left; "
                                   "exit $status"));
  if (run.exit_status == 77) GTEST_SKIP() << "no tmpfs and overlay file systems here: " << run.output;
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(read_file(directory / "landed.bin") == swapped_by_dd(original));
  const std::vector<unsigned char> left = read_file(directory / "left");
  EXPECT_EQ(std::string(left.begin(), left.end()), "game.bin\n");
}

// Wine run as root opens a read-only file anyway, so the run is another
// user's, with a Wine prefix of that user's own beside the images.
TEST(WindowsFiles, ReadOnlySourceIsRefusedForAnOrdinaryUser) {
  TempDirectory directory;
  write_locked_and_open_sources(directory);
  // Copies, as the build tree may be closed to other users.
  std::filesystem::copy_file(KELVRAM_WINE_RUN, directory / "wine-run");
  std::filesystem::copy_file(KELVRAM_WINDOWS_EXE, directory / "kelvram.exe");
  ChildSetup ordinary_user = in(directory);
  ordinary_user.program = "/bin/sh";
  ordinary_user.unprivileged = true;
  const std::string run_kelvram = "exec ./wine-run --prefix \"$PWD/prefix\" kelvram.exe \"$@\"";

  // Making the prefix takes a while, with nothing to show.
  ChildSetup making_prefix = ordinary_user;
  making_prefix.patience_ms = 300000;
  ASSERT_EQ(run_with_input({"-c", run_kelvram, "sh", "--help"}, "", making_prefix).exit_status, 0);

  const Finished refused = run_with_input({"-c", run_kelvram, "sh", "locked.v64", "locked.bin"}, "", ordinary_user);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output,
            "\nKELVRAM refuses a read-only source, as its DOS tool chain opened every source for writing.\n"
            "You must ATTRIB -r locked.v64\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "locked.bin"));

  // The same user with a writable source: the refusal above was the bits.
  const Finished converted = run_with_input({"-c", run_kelvram, "sh", "open.v64", "open.bin"}, "", ordinary_user);
  EXPECT_EQ(converted.exit_status, 0) << converted.output;
  EXPECT_EQ(read_file(directory / "open.bin"), (std::vector<unsigned char>{'A', 'B'}));
  struct stat created;
  ASSERT_EQ(stat((directory / "open.bin").c_str(), &created), 0);
  EXPECT_NE(created.st_uid, 0U) << "the run was not unprivileged";
}

}  // namespace
