// The built program with its standard input from a pipe, as in scripts.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "expected_help_screen.h"
#include "process_state.h"
#include "program_fixtures.h"

namespace {

TEST(Program, FewerThanTwoArgumentsShowTheHelpScreenLineForLineAndVersionItsOwnLine) {
  TempDirectory directory;
  const std::string help = expected_help_screen(KELVRAM_PROJECT_VERSION);
  struct Case {
    std::vector<std::string> arguments;
    int status;  // asked for, or a destination missing
  };
  const Case cases[] = {{{}, 0}, {{"--help"}, 0}, {{"MARIO64.V64"}, 1}};
  for (const Case& c : cases) {
    const Finished run = run_with_input(c.arguments, "", in(directory));
    EXPECT_EQ(run.exit_status, c.status) << c.arguments.size();
    EXPECT_EQ(run.output, help);
  }
  EXPECT_TRUE(std::filesystem::is_empty(directory.path));

  const Finished version = run_with_input({"--version"}, "", in(directory));
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "kelvram " KELVRAM_PROJECT_VERSION "\n");
}

TEST(Program, ConvertsLikeDdSwabWithADotPerFiftyReads) {
  struct Case {
    std::size_t size;
    int dots;
  };
  const Case cases[] = {{0, 0}, {3, 0}, {49 * block, 1}, {50 * block, 1}, {50 * block + 1, 1}, {100 * block - 1, 2}};
  for (const Case& c : cases) {
    TempDirectory directory;
    const std::vector<unsigned char> original = random_bytes(c.size);
    write_file(directory / "game.v64", original);
    const Finished run = run_with_input({directory / "game.v64", directory / "game.bin", "extra"}, "");
    EXPECT_EQ(run.exit_status, 0) << c.size;
    EXPECT_EQ(run.output,
              "\nSource opened...\nDestination opened\nWorking " + std::string(c.dots, '.') + "\nFinished!\a\n")
        << c.size;
    EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original)) << c.size;

    const Finished back = run_with_input({directory / "game.bin", directory / "again.v64"}, "");
    EXPECT_EQ(back.exit_status, 0);
    EXPECT_EQ(read_file(directory / "again.v64"), original) << c.size;
  }
}

TEST(Program, SourceThatCannotBeOpenedIsReportedAndNothingIsCreated) {
  TempDirectory directory;
  std::filesystem::create_directory(directory / "folder");
  struct Case {
    std::string source;
    std::string output;
  };
  const Case cases[] = {
      {"X.V64", "\nIoresult 2 trying to open X.V64\n"},
      {"nowhere/X.V64", "\nIoresult 3 trying to open nowhere/X.V64\n"},
      {"folder",
       "\nKELVRAM refuses a read-only source, as its DOS tool chain opened every source for writing.\n"
       "You must ATTRIB -r folder\n"},
  };
  for (const Case& c : cases) {
    const Finished run = run_with_input({c.source, "out.bin"}, "y\n", in(directory));
    EXPECT_EQ(run.exit_status, 1) << c.source;
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_FALSE(std::filesystem::exists(directory / "out.bin"));
}

// No file has an empty name: refused at once, before any byte is read,
// and nothing is made in the working folder.
TEST(Program, AnEmptyDestinationNameIsRefusedAtOnce) {
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(3 * block));
  const Finished run = run_with_input({"game.v64", ""}, "", in(directory));
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\nError creating/resetting destination\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 1);
}

TEST(Program, AnswersFromAPipeAreReadByteForByte) {
  struct Case {
    std::string input;
    bool overwritten;
    std::string answer_echo;
  };
  const Case cases[] = {
      {"y\n", true, "N\bY\bY\bYes\n"},
      {"Y\r\n", true, "N\bY\bY\bYes\n"},
      {"\n", false, "N\bN\bNo\n"},
      {"", false, "N\bN\bNo\n"},                   // no input at all
      {"y", false, "N\bY\bN\bNo\n"},               // input ends before Enter
      {"yes\n", false, "N\bY\b \b \b \bN\bNo\n"},  // e and s blank the letter
      {"y\ny\n", true, "N\bY\bY\bYes\n"},          // nothing is read past the answer
      // No scan codes in a stream: a NUL is a key that blanks, and the key after it counts.
      {std::string("y\0n\n", 4), false, "N\bY\b \bN\bN\bNo\n"},
      {std::string("n\0y\n", 4), true, "N\bN\b \bY\bY\bYes\n"},
      {std::string("y\0\n", 3), false, "N\bY\b \b \bN\bNo\n"},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    write_file(directory / "game.v64", {'B', 'A'});
    write_file(directory / "game.bin", {'o', 'l', 'd'});
    const Finished run = run_with_input({directory / "game.v64", directory / "game.bin"}, c.input);
    EXPECT_EQ(run.exit_status, c.overwritten ? 0 : 1) << c.input;
    const std::string after = c.overwritten ? "Destination opened\nWorking \nFinished!\a\n" : "Exiting...\n";
    EXPECT_EQ(run.output, std::string("\nSource opened...\n").append(prompt).append(c.answer_echo).append(after))
        << c.input;
    const std::vector<unsigned char> expected =
        c.overwritten ? std::vector<unsigned char>{'A', 'B'} : std::vector<unsigned char>{'o', 'l', 'd'};
    EXPECT_EQ(read_file(directory / "game.bin"), expected);
  }
}

// cmd's "echo y" gives y CR LF: the LF must not answer the next question.
TEST(Program, CarriageReturnAndLineFeedFromAPipeAreOneEnter) {
  TempDirectory directory;
  write_file(directory / "game.n64", {0x40, 0x12, 0x37, 0x80});
  write_file(directory / "game.bin", {'o', 'l', 'd'});
  const Finished run = run_with_input({directory / "game.n64", directory / "game.bin"}, "y\r\ny\r\n");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find(prompt + "N\bY\bY\bYes\nDestination opened\n"), std::string::npos) << run.output;
  EXPECT_EQ(read_file(directory / "game.bin"), (std::vector<unsigned char>{0x12, 0x40, 0x80, 0x37}));
}

TEST(Program, ExistingEntriesOfAnyKindAreAskedAbout) {
  TempDirectory directory;
  write_file(directory / "game.v64", {1, 2});
  std::filesystem::create_directory(directory / "folder");
  std::filesystem::create_symlink(directory / "nowhere", directory / "dangling");
  write_file(directory / "OLD.BIN", {});

  const Finished into_folder = run_with_input({directory / "game.v64", directory / "folder"}, "y\n");
  EXPECT_EQ(into_folder.exit_status, 1);
  EXPECT_EQ(into_folder.output,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n");

  // Wine does not list a symbolic link that points nowhere; Windows has no such links in its own files.
  for (const char* name : {"dangling", "*.BIN"}) {
    if (windows_program && std::string_view(name) == "dangling") continue;
    const Finished declined = run_with_input({directory / "game.v64", directory / name}, "\n");
    EXPECT_EQ(declined.output, "\nSource opened...\n" + prompt + "N\bN\bNo\nExiting...\n") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(directory / "nowhere"));
}

TEST(Program, SourceAndDestinationTheSameFileIsRefusedUntouched) {
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block);
  write_file(directory / "game.v64", original);
  std::filesystem::create_hard_link(directory / "game.v64", directory / "hard.v64");
  std::filesystem::create_symlink("game.v64", directory / "soft.v64");
  for (const char* destination : {"game.v64", "./game.v64", "hard.v64", "soft.v64"}) {
    const Finished run = run_with_input({"game.v64", destination}, "y\n", in(directory));
    EXPECT_EQ(run.exit_status, 1) << destination;
    EXPECT_EQ(run.output, "\nSource opened...\nSource and destination are the same file\n") << destination;
    EXPECT_EQ(read_file(directory / "game.v64"), original) << destination;
  }
}

TEST(Program, DestinationThatRunsOutOfRoomIsReportedWithWhatIsLeft) {
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(120 * block));
  const std::string disk_full_end = "\nDisk full: destination incomplete\n";

  const Finished full_device = run_with_input({directory / "game.v64", "/dev/full"}, "y\n");
  EXPECT_EQ(full_device.exit_status, 1);
  EXPECT_EQ(full_device.output,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking " + disk_full_end);

  if (windows_program) return;  // a file size limit would stop Wine's own server too
  ChildSetup limited;
  limited.file_size_limit = 60 * block + 100;
  // A new file that found no room is removed: nothing is left but the sources.
  const std::string not_written_end = "\nDisk full: destination not written\n";
  const Finished size_limit = run_with_input({directory / "game.v64", directory / "game.bin"}, "", limited);
  EXPECT_EQ(size_limit.exit_status, 1);
  EXPECT_EQ(size_limit.output, "\nSource opened...\nDestination opened\nWorking ." + not_written_end);
  EXPECT_FALSE(std::filesystem::exists(directory / "game.bin"));

  // Only the odd last byte finds no room: the copy is still incomplete.
  write_file(directory / "odd.v64", random_bytes(1025));
  limited.file_size_limit = 1024;
  const Finished last_byte = run_with_input({directory / "odd.v64", directory / "odd.bin"}, "", limited);
  EXPECT_EQ(last_byte.exit_status, 1);
  EXPECT_EQ(last_byte.output, "\nSource opened...\nDestination opened\nWorking " + not_written_end);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 2);
}

TEST(Program, ANewFileOnAFullFileSystemIsRemoved) {
  if (windows_program) GTEST_SKIP() << "a POSIX mount; Wine's Z:\\dev\\full stands for a full disk";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  std::filesystem::create_directory(directory / "small");
  const std::vector<unsigned char> original = random_bytes(30 * block + 1);
  write_file(directory / "game.v64", original);
  // A 64 KiB tmpfs that only this run sees; what is left on it is listed
  // before the mount goes away with the namespace.
  const Finished run =
      run_with_private_mounts(directory,
                              "mount -t tmpfs -o size=64k tmpfs small && \"$0\" game.v64 small/game.bin; status=$?; "
                              "ls -A small >left; exit $status");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\nDestination opened\nWorking \nDisk full: destination not written\n");
  EXPECT_TRUE(read_file(directory / "left").empty()) << "the new file was left";
}

// No inode left for the new file is no reason to write in place: the run
// ends as on a full disk, the old file whole, before any work.
TEST(Program, NoInodeLeftForTheNewFileEndsTheRunWithTheOldFileWhole) {
  if (windows_program) GTEST_SKIP() << "a POSIX mount";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  std::filesystem::create_directory(directory / "small");
  write_file(directory / "game.v64", random_bytes(3 * block + 1));
  const std::vector<unsigned char> old = random_bytes(5 * block);
  write_file(directory / "old.bin", old);
  // The folder and the old file take the tmpfs's two inodes.
  const Finished run = run_with_private_mounts(
      directory,
      "mount -t tmpfs -o size=1m,nr_inodes=2 tmpfs small && cp old.bin small/game.bin || exit 77; "
      "echo y | \"$0\" game.v64 small/game.bin; status=$?; cp small/game.bin left.bin; ls -A small >left; "
      "exit $status");
  if (run.exit_status == 77) GTEST_SKIP() << "no tmpfs with nr_inodes here: " << run.output;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDisk full: destination not written\n");
  EXPECT_TRUE(read_file(directory / "left.bin") == old) << "the old file was changed";
  const std::vector<unsigned char> left = read_file(directory / "left");
  EXPECT_EQ(std::string(left.begin(), left.end()), "game.bin\n");
}

TEST(Program, FilesOnTwoFileSystemsWithTheSameInodeNumberAreNotTheSame) {
  if (windows_program) GTEST_SKIP() << "POSIX mounts; Wine's volume serials cannot be made to clash";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  // The first file on a fresh tmpfs has the same inode number on each.
  const Finished run = run_with_private_mounts(
      directory,
      "mkdir a b && mount -t tmpfs tmpfs a && mount -t tmpfs tmpfs b && printf BADC >a/game.v64 && "
      "printf old >b/game.bin && stat -c %i a/game.v64 b/game.bin >inodes && "
      "echo y | \"$0\" a/game.v64 b/game.bin; status=$?; cp b/game.bin landed.bin; exit $status");
  std::ifstream inodes(directory / "inodes");
  std::string source_inode;
  std::string destination_inode;
  inodes >> source_inode >> destination_inode;
  ASSERT_FALSE(source_inode.empty()) << run.output;
  ASSERT_EQ(source_inode, destination_inode) << "the fixture needs one inode number on both";
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(read_file(directory / "landed.bin"), (std::vector<unsigned char>{'A', 'B', 'C', 'D'}));
}

// A name no new file can take: a file mounted over it is written in place
// (the file behind the mount gets the conversion), and one that may not be
// written (an immutable file) is refused before the conversion, the old
// file as it was, nothing beside.
TEST(Program, ADestinationNoNewFileCanReplace) {
  if (windows_program) GTEST_SKIP() << "POSIX mounts and file attributes";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  struct Case {
    const char* what;
    const char* set_up;
    const char* undo;
    int exit_status;
    const char* ending;
    bool held_converted;
  };
  const Case cases[] = {
      {"mounted over", "mount --bind held game.bin", "umount game.bin", 0,
       "Destination opened\nWorking \nFinished!\a\n", true},
      {"immutable", "chattr +i game.bin", "chattr -i game.bin", 1, "Error creating/resetting destination\n", false},
  };
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  const std::vector<unsigned char> old = random_bytes(5 * block);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory directory;
    write_file(directory / "game.v64", original);
    write_file(directory / "game.bin", old);
    write_file(directory / "held", old);
    const Finished run = run_with_private_mounts(
        directory, std::string(c.set_up) + " 2>/dev/null || exit 77; echo y | \"$0\" game.v64 game.bin; status=$?; " +
                       c.undo + "; LC_ALL=C ls -A >left; exit $status");
    if (run.exit_status == 77) GTEST_SKIP() << c.set_up << " is not to be had here";
    EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
    EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\n" + c.ending);
    EXPECT_TRUE(read_file(directory / "game.bin") == old);
    EXPECT_TRUE(read_file(directory / "held") == (c.held_converted ? swapped_by_dd(original) : old));
    const std::vector<unsigned char> names = read_file(directory / "left");
    EXPECT_EQ(std::string(names.begin(), names.end()), "game.bin\ngame.v64\nheld\nleft\n");
  }
}

TEST(Program, SourceOnAReadOnlyFileSystemGives150) {
  if (windows_program) GTEST_SKIP() << "a POSIX mount";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  const Finished run = run_with_private_mounts(
      directory,
      "mkdir ro && mount -t tmpfs tmpfs ro && printf BA >ro/game.v64 && mount -o remount,ro ro && "
      "exec \"$0\" ro/game.v64 game.bin");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "\nIoresult 150 trying to open ro/game.v64\n");
}

// Host errors of opening, made for real, each with the DOS number it stands for.
TEST(Program, ASocketAndARunningProgramAreRefusedWithTheirNumbers) {
  if (windows_program) GTEST_SKIP() << "sockets in the file system and busy programs are POSIX's";
  TempDirectory directory;
  // A socket has a name but cannot be opened: no device there (152).
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = directory / "game.sock";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const Finished no_device = run_with_input({"game.sock", "out.bin"}, "", in(directory));
  close(listener);
  EXPECT_EQ(no_device.exit_status, 1);
  EXPECT_EQ(no_device.output, "\nIoresult 152 trying to open game.sock\n");

  // A program while it runs cannot be written, but it is only read: converted.
  std::filesystem::copy_file("/bin/sleep", directory / "busy");
  const pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    execl((directory / "busy").c_str(), "busy", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(runs_program(running, directory / "busy"));
  const Finished in_use = run_with_input({"busy", "out.bin"}, "", in(directory));
  kill(running, SIGKILL);
  wait_for_exit(running);
  EXPECT_EQ(in_use.exit_status, 0) << in_use.output;
  EXPECT_TRUE(read_file(directory / "out.bin") == swapped_by_dd(read_file(directory / "busy")));
}

// A closed standard stream gets an empty stand-in before anything is
// opened; where none can be made, nothing is safe to open.
TEST(Program, AClosedStreamThatCannotBeStoodInForEndsTheRunBeforeAnyFileIsOpened) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  TempDirectory directory;
  write_file(directory / "game.v64", {'B', 'A', 'D', 'C'});
  ChildSetup shell = in(directory);
  shell.program = "/bin/sh";
  // Preloaded by env into the program alone: a sanitizer's shim cannot load into sh.
  const std::string program_with_shim =
      "exec env '" + preload_into_program(KELVRAM_FAULT_SHIM) + "' KELVRAM_SHIM_NO_MEMFD=1 \"$0\" game.v64 game.bin ";
  const std::string streams[] = {"<&-", ">&-", "2>&-"};
  for (const std::string& closed : streams) {
    SCOPED_TRACE(closed);
    const Finished run = run_with_input({"-c", program_with_shim + closed, KELVRAM_PROGRAM}, "", shell);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(std::filesystem::exists(directory / "game.bin"));
    EXPECT_EQ(read_file(directory / "game.v64"), (std::vector<unsigned char>{'B', 'A', 'D', 'C'}));
  }
}

// Errors no test can make for real, from a shim preloaded into the program.
TEST(Program, QuotaExceededAndBusyFilesGiveTheirMessages) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(3 * block));
  const std::string preload = preload_into_program(KELVRAM_FAULT_SHIM);

  ChildSetup over_quota = in(directory);
  over_quota.environment = {preload, "KELVRAM_SHIM_WRITE_ERRNO=" + std::to_string(EDQUOT)};
  const Finished full = run_with_input({"game.v64", "game.bin"}, "", over_quota);
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_EQ(full.output, "\nSource opened...\nDestination opened\nWorking \nDisk full: destination not written\n");
  EXPECT_EQ(std::filesystem::directory_iterator(directory.path)->path().filename(), "game.v64");

  ChildSetup busy = in(directory);
  busy.environment = {preload, "KELVRAM_SHIM_OPEN_ERRNO=" + std::to_string(EBUSY) + ":game.v64"};
  const Finished refused = run_with_input({"game.v64", "other.bin"}, "", busy);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output, "\nIoresult 32 trying to open game.v64\n");
}

// The program's messages to a reader that has gone: as with `| head -n 2`,
// the conversion must finish and say so in its status, not die of SIGPIPE.
TEST(Program, AReaderThatStopsReadingDoesNotStopTheConversion) {
  if (windows_program) GTEST_SKIP() << "SIGPIPE is POSIX's";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(20 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "no-answers", {});
  const StreamingChild child = start_streaming({directory / "game.v64", directory / "game.bin"},
                                               directory / "no-answers", directory / "errors", 4096);
  close(child.output);  // before the program writes its first line
  EXPECT_EQ(wait_for_exit(child.pid), 0);
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
}

namespace full_pipe {

// A pipe that another program left non-blocking, already full.
struct FullPipe {
  int read_end = -1;
  int write_end = -1;
  std::size_t filler = 0;  // bytes in it before the program writes
};

FullPipe make() {
  FullPipe pipe_ends;
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  pipe_ends.read_end = ends[0];
  pipe_ends.write_end = ends[1];
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, '#');
  for (;;) {
    const ssize_t put = write(ends[1], chunk.data(), chunk.size());
    if (put <= 0) break;
    pipe_ends.filler += static_cast<std::size_t>(put);
  }
  return pipe_ends;
}

std::string state_line(int pid, const char* name) {
  std::ifstream state("/proc/" + std::to_string(pid) + "/" + name);
  std::string line;
  std::getline(state, line);
  return line;
}

// Until the program has either ended or is asleep in a wait for room.
void wait_until_ended_or_polling(int pid) {
  for (;;) {
    const std::string stat = state_line(pid, "stat");
    const auto after_name = stat.rfind(')');
    if (after_name == std::string::npos || stat.compare(after_name, 3, ") Z") == 0) return;
    if (state_line(pid, "wchan").find("poll") != std::string::npos) return;
    sched_yield();
  }
}

// Everything the pipe gets until every writer has closed it, the filler left out.
std::string drained(const FullPipe& pipe_ends) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends.read_end, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() < pipe_ends.filler) return "(the filler came back short)";
  return text.substr(pipe_ends.filler);
}

}  // namespace full_pipe

// Messages to a pipe that is non-blocking and full for a moment wait for
// room: none is lost, the help screen included.
TEST(Program, AFullNonBlockingPipeGetsEveryMessage) {
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "yes", {'y', '\n'});
  const std::string converted = "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n";
  struct Case {
    std::vector<std::string> arguments;
    bool messages_on_standard_error;  // standard output holds the image
    int status;
    std::string messages;
  };
  const Case cases[] = {
      {{}, false, 0, "\n\n        /\\   \n"},
      {{"game.v64", "game.bin"}, false, 0, converted},
      {{"game.v64", "/dev/stdout"},
       true,
       0,
       "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n"},
  };
  for (const Case& c : cases) {
    if (windows_program && c.messages_on_standard_error) continue;  // no /dev/stdout there
    std::filesystem::remove(directory / "game.bin");
    const full_pipe::FullPipe pipe_ends = full_pipe::make();
    const int answers = open((directory / "yes").c_str(), O_RDONLY);
    const int output = c.messages_on_standard_error
                           ? open((directory / "game.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                           : pipe_ends.write_end;
    const int pid = start_program(c.arguments, answers, output, pipe_ends.write_end, in(directory));
    close(answers);
    if (output != pipe_ends.write_end) close(output);
    close(pipe_ends.write_end);
    full_pipe::wait_until_ended_or_polling(pid);
    std::string messages = full_pipe::drained(pipe_ends);
    close(pipe_ends.read_end);
    EXPECT_EQ(wait_for_exit(pid), c.status) << c.arguments.size();
    if (windows_program) std::erase(messages, '\r');
    if (c.arguments.empty()) {
      EXPECT_EQ(messages.substr(0, c.messages.size()), c.messages);
      EXPECT_NE(messages.find("KELVRAM MARIO64.BIN MARIO64.V64\n\n"), std::string::npos) << messages;
    } else {
      EXPECT_EQ(messages, c.messages);
      EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
    }
  }
}

// Fed 1 KiB at a time, a pipe source is still read in whole blocks: one dot
// for 50 blocks and the final empty read, not one for every 50 pieces.
TEST(Program, ASlowPipeIsReadInWholeBlocks) {
  if (windows_program) GTEST_SKIP() << "FIFOs are POSIX's";
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "game.fifo").c_str(), 0600), 0);
  const std::vector<unsigned char> original = random_bytes(50 * block);
  std::thread writer([&] {
    int fifo = -1;
    // Non-blocking, so that a program that never opens the FIFO cannot hang the test.
    if (!wait_until([&] { return (fifo = open((directory / "game.fifo").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) {
      return;
    }
    fcntl(fifo, F_SETFL, 0);
    // The next piece only once the program has taken the last out of the
    // pipe, so that each of its reads finds one piece.
    const auto pipe_empty = [&] {
      int waiting = -1;
      return ioctl(fifo, FIONREAD, &waiting) == 0 && waiting == 0;
    };
    for (std::size_t at = 0; at < original.size(); at += 1024) {
      if (write(fifo, original.data() + at, 1024) != 1024 || !wait_until(pipe_empty)) break;
    }
    close(fifo);
  });
  const Finished run = run_with_input({directory / "game.fifo", directory / "game.bin"}, "");
  writer.join();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\nDestination opened\nWorking .\nFinished!\a\n");
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
}

TEST(Program, ReadOnlySourceIsRefusedForAnOrdinaryUser) {
  if (windows_program) GTEST_SKIP() << "see WindowsFiles";
  TempDirectory directory;
  write_locked_and_open_sources(directory);
  // A copy of the program, as the build tree may be closed to other users;
  // under an emulator, of the cross-built program, with a launcher of its own.
  if (emulated_program) {
    std::filesystem::copy_file(KELVRAM_TARGET_PROGRAM, directory / "kelvram.target");
    std::ofstream(directory / "kelvram") << "#!/bin/sh\nexec " KELVRAM_EMULATOR " '" << (directory / "kelvram.target")
                                         << "' \"$@\"\n";
    std::filesystem::permissions(directory / "kelvram", std::filesystem::perms::all);
  } else {
    std::filesystem::copy_file(KELVRAM_PROGRAM, directory / "kelvram");
  }
  ChildSetup ordinary_user = in(directory);
  ordinary_user.program = directory / "kelvram";
  ordinary_user.unprivileged = true;

  const Finished refused = run_with_input({"locked.v64", "locked.bin"}, "", ordinary_user);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output,
            "\nKELVRAM refuses a read-only source, as its DOS tool chain opened every source for writing.\n"
            "You must ATTRIB -r locked.v64\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "locked.bin"));

  // The same user with a writable source: the refusal above was the bits.
  const Finished converted = run_with_input({"open.v64", "open.bin"}, "", ordinary_user);
  EXPECT_EQ(converted.exit_status, 0) << converted.output;
  EXPECT_EQ(read_file(directory / "open.bin"), (std::vector<unsigned char>{'A', 'B'}));
  struct stat created;
  ASSERT_EQ(stat((directory / "open.bin").c_str(), &created), 0);
  EXPECT_NE(created.st_uid, 0U) << "the run was not unprivileged";
}

// A folder open to everyone, with a copy of the program (the build tree may
// be closed to other users) and game.v64, which anyone may write, so that it
// is not refused as read-only: its bytes.
std::vector<unsigned char> ready_for_an_ordinary_user(const TempDirectory& directory) {
  using std::filesystem::perms;
  std::filesystem::permissions(directory.path, perms::all);
  std::filesystem::copy_file(KELVRAM_PROGRAM, directory / "kelvram");
  std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  std::filesystem::permissions(directory / "game.v64", perms::all);
  return original;
}

// An ordinary user cannot give a new file another user's ownership, nor
// make one in a folder closed to them: such a destination, writable to
// them, is written in place (the same file, converted), nothing beside it.
TEST(Program, AnOwnerThatCannotBeKeptOrAFolderThatTakesNoNewFileIsWrittenInPlace) {
  if (windows_program) GTEST_SKIP() << "POSIX owners and permissions";
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's files";
  if (emulated_program) GTEST_SKIP() << "the ordinary user's run of the program is ReadOnlySourceIsRefused...'s";
  using std::filesystem::perms;
  TempDirectory directory;
  const std::vector<unsigned char> original = ready_for_an_ordinary_user(directory);
  std::filesystem::create_directory(directory / "closed");
  // Root's file in a folder open to all; a file in root's folder that only root may add to.
  for (const std::string destination : {"root.bin", "closed/game.bin"}) {
    SCOPED_TRACE(destination);
    write_file(directory / destination, random_bytes(5 * block));
    std::filesystem::permissions(directory / destination, perms::owner_read | perms::owner_write | perms::group_read |
                                                              perms::group_write | perms::others_read |
                                                              perms::others_write);
    struct stat before;
    ASSERT_EQ(stat((directory / destination).c_str(), &before), 0);
    ChildSetup ordinary_user = in(directory);
    ordinary_user.program = directory / "kelvram";
    ordinary_user.unprivileged = true;
    const Finished run = run_with_input({"game.v64", destination}, "y\n", ordinary_user);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(read_file(directory / destination) == swapped_by_dd(original));
    struct stat after;
    ASSERT_EQ(stat((directory / destination).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written in place";
    EXPECT_EQ(after.st_uid, 0U);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory / "closed"), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 4);
}

// A file its owner made read-only (chmod 444), in a folder of their own, is
// refused for that owner before any work, as cp refuses it: the file as it
// was, nothing beside. Root converts it, as cp does, and keeps its mode.
TEST(Program, AWriteProtectedDestinationIsRefusedForItsOwnerButNotForRoot) {
  if (windows_program) GTEST_SKIP() << "POSIX owners and permissions";
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's files";
  if (emulated_program) GTEST_SKIP() << "the ordinary user's run of the program is ReadOnlySourceIsRefused...'s";
  TempDirectory directory;
  const std::vector<unsigned char> original = ready_for_an_ordinary_user(directory);
  std::filesystem::create_directory(directory / "own");
  const std::vector<unsigned char> old = random_bytes(5 * block);
  write_file(directory / "own/game.bin", old);
  const uid_t nobody = 65534;
  ASSERT_EQ(chown((directory / "own").c_str(), nobody, nobody), 0);
  ASSERT_EQ(chown((directory / "own/game.bin").c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod((directory / "own/game.bin").c_str(), 0444), 0);
  ChildSetup owner = in(directory);
  owner.program = directory / "kelvram";
  owner.unprivileged = true;
  const Finished refused = run_with_input({"game.v64", "own/game.bin"}, "y\n", owner);
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(refused.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n");
  EXPECT_TRUE(read_file(directory / "own/game.bin") == old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory / "own"), {}), 1);

  const Finished root = run_with_input({"game.v64", "own/game.bin"}, "y\n", in(directory));
  EXPECT_EQ(root.exit_status, 0) << root.output;
  EXPECT_TRUE(read_file(directory / "own/game.bin") == swapped_by_dd(original));
  struct stat replaced;
  ASSERT_EQ(stat((directory / "own/game.bin").c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0444U);
  EXPECT_EQ(replaced.st_uid, nobody);
}

// An extended attribute its owner could not give a new file (one of the
// security namespace, which only root may set) is kept by writing in place.
TEST(Program, AnAttributeTheOwnerCannotGiveANewFileIsKeptByWritingInPlace) {
  if (windows_program) GTEST_SKIP() << "POSIX extended attributes";
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to set the attribute";
  if (emulated_program) GTEST_SKIP() << "the ordinary user's run of the program is ReadOnlySourceIsRefused...'s";
  TempDirectory directory;
  const std::vector<unsigned char> original = ready_for_an_ordinary_user(directory);
  std::filesystem::create_directory(directory / "own");
  const std::string destination = directory / "own/game.bin";
  write_file(destination, random_bytes(5 * block));
  const uid_t nobody = 65534;
  ASSERT_EQ(chown((directory / "own").c_str(), nobody, nobody), 0);
  ASSERT_EQ(chown(destination.c_str(), nobody, nobody), 0);
  if (setxattr(destination.c_str(), "security.kelvram", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no security attributes here: " << std::strerror(errno);
  }
  struct stat before;
  ASSERT_EQ(stat(destination.c_str(), &before), 0);
  ChildSetup owner = in(directory);
  owner.program = directory / "kelvram";
  owner.unprivileged = true;
  const Finished run = run_with_input({"game.v64", "own/game.bin"}, "y\n", owner);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(read_file(destination) == swapped_by_dd(original));
  struct stat after;
  ASSERT_EQ(stat(destination.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written in place";
  char value[8] = {};
  EXPECT_EQ(getxattr(destination.c_str(), "security.kelvram", value, sizeof value), 4);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory / "own"), {}), 1);
}

// What a name in /proc leads to is written in place: whoever holds the
// descriptor sees the converted image, not the old bytes of a file renamed
// away beneath it.
TEST(Program, ADescriptorsNameInProcIsWrittenInPlace) {
  if (windows_program) GTEST_SKIP() << "/proc is Linux's";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "game.bin", random_bytes(5 * block));
  const int held = open((directory / "game.bin").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string name = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(held);
  const Finished run = run_with_input({directory / "game.v64", name}, "y\n");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::vector<unsigned char> seen(original.size() + 1);
  const ssize_t size = pread(held, seen.data(), seen.size(), 0);
  close(held);
  seen.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  EXPECT_TRUE(seen == swapped_by_dd(original)) << "the holder of the descriptor sees " << seen.size() << " bytes";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path), {}), 2);
}

// A destination that is the file standard error writes to is one of the
// program's standard streams: written through in place, not replaced.
TEST(Program, ADestinationThatIsStandardErrorIsWrittenInPlace) {
  if (windows_program) GTEST_SKIP() << "POSIX descriptors";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "game.bin", random_bytes(5 * block));
  write_file(directory / "answers", {'y', '\n'});
  struct stat before;
  ASSERT_EQ(stat((directory / "game.bin").c_str(), &before), 0);
  const int input = open((directory / "answers").c_str(), O_RDONLY | O_CLOEXEC);
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int errors = open((directory / "game.bin").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int pid = start_program({directory / "game.v64", directory / "game.bin"}, input, output, errors);
  close(input);
  close(output);
  close(errors);
  EXPECT_EQ(wait_for_exit(pid), 0);
  struct stat after;
  ASSERT_EQ(stat((directory / "game.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced, not written in place";
  EXPECT_TRUE(read_file(directory / "game.bin") == swapped_by_dd(original));
}

TEST(Program, ReadAndWriteFaultsEndWithTheRuntimeErrorReport) {
  TempDirectory directory;
  write_file(directory / "game.v64", random_bytes(block));
  // Reading a process's own memory at address 0 fails with an I/O error.
  const Finished read_fault = run_with_input({"/proc/self/mem", directory / "out.bin"}, "");
  EXPECT_EQ(read_fault.exit_status, 100);
  EXPECT_EQ(read_fault.output, "\nSource opened...\nDestination opened\nWorking \nRuntime error 100 at 0002:0002.\n");

  const Finished write_fault = run_with_input({directory / "game.v64", "/proc/self/mem"}, "y\n");
  EXPECT_EQ(write_fault.exit_status, 101);
  EXPECT_EQ(write_fault.output, "\nSource opened...\n" + prompt +
                                    "N\bY\bY\bYes\nDestination opened\nWorking \nRuntime error 101 at 0002:0005.\n");
}

}  // namespace
