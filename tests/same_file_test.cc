// One file under two names, where the names alone cannot tell: a name
// changed while the question waits, two views of an overlay, a loop device,
// and a mirror that gives each open file numbers of its own.
#include <linux/loop.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_fixtures.h"

namespace {

const std::string same_file = "\nSource opened...\nSource and destination are the same file\n";

// The name comes to mean the source while the user reads the question;
// and where the shim moves that name away once the destination is open
// (another file renamed over it), the file opened is still the source.
TEST(SameFile, DestinationLinkedToTheSourceDuringTheQuestionIsRefused) {
  if (windows_program) GTEST_SKIP() << "the terminal is POSIX's; Wine's console sessions are WindowsConsole's";
  for (const bool name_moved : {false, true}) {
    SCOPED_TRACE(name_moved ? "its name moved once opened" : "linked");
    // A static program takes no preloaded library.
    if (name_moved && std::string_view(KELVRAM_FAULT_SHIM).empty()) continue;
    TempDirectory directory;
    const std::vector<unsigned char> original = random_bytes(3 * block + 1);
    write_file(directory / "game.v64", original);
    write_file(directory / "game.bin", {'o', 'l', 'd'});
    write_file(directory / "other.bin", random_bytes(3 * block + 1));
    ChildSetup setup;
    if (name_moved) {
      setup.environment = {preload_into_program(KELVRAM_FAULT_SHIM),
                           "KELVRAM_SHIM_SWAP_AT_OPEN=" + directory / "game.bin" + ":" + directory / "other.bin"};
    }
    TerminalSession session({directory / "game.v64", directory / "game.bin"}, {}, setup);
    ASSERT_TRUE(session.wait_for(prompt + "N\b")) << session.output;
    std::filesystem::remove(directory / "game.bin");
    std::filesystem::create_hard_link(directory / "game.v64", directory / "game.bin");
    session.type("y\r");
    const Finished run = session.finish();
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.output.find("Yes\r\nSource and destination are the same file\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(directory / "game.v64"), original);
    EXPECT_EQ(std::filesystem::exists(directory / "other.bin"), !name_moved) << "the name was not moved";
  }
}

// The layers of an overlay mounted in layers/, where game.v64 starts out
// only in the upper layer, only in the lower one, or copied up from it.
std::string overlay_with_the_source(const std::string& state) {
  const std::string layers = "lowerdir=$PWD/layers/lower,upperdir=$PWD/layers/upper,workdir=$PWD/layers/work";
  std::string script = "mkdir layers && mount -t tmpfs tmpfs layers && ";
  script += "mkdir layers/lower layers/upper layers/work layers/merged && ";
  script += std::string("cp game.v64 layers/") + (state == "only upper" ? "upper" : "lower") + "/ && ";
  script += "mount -t overlay overlay -o " + layers + " layers/merged";
  if (state == "copied up") script += " && touch layers/merged/game.v64";
  return script + " || exit 77; ";
}

// A container's merged path and its upper layer's path: two devices, one
// file, in every state of it. The merged file is the lower one's inode
// number until it is copied up, and the upper file its own.
TEST(SameFile, TheMergedViewOfAnOverlayAndItsUpperLayerAreTheSameFile) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  struct Case {
    std::string state, source, destination;
  };
  const Case cases[] = {
      {"only upper", "merged", "upper"},
      {"only upper", "upper", "merged"},
      {"copied up", "merged", "upper"},
      {"copied up", "upper", "merged"},
  };
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state + ": " + c.source + " to " + c.destination);
    TempDirectory directory;
    write_file(directory / "game.v64", original);
    // Each run would be asked, and would say yes; what the merged view
    // holds is copied out before the mounts go away with the namespace.
    const Finished run = run_with_private_mounts(
        directory, overlay_with_the_source(c.state) + "echo y | \"$0\" layers/" + c.source + "/game.v64 layers/" +
                       c.destination + "/game.v64; echo \"status $?\"; cp layers/merged/game.v64 landed.v64");
    if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
    EXPECT_EQ(run.output, same_file + "status 1\n");
    EXPECT_EQ(read_file(directory / "landed.v64"), original);
  }
}

// The mount table writes a space, a tab, a new line and a backslash in a
// name as octal digits, and the overlay shows its upper folder as its
// mounter wrote it, where a backslash is doubled. Folders whose names end in
// each: the merged one and the upper one, and a folder of the overlay
// mounted elsewhere (the table names that folder as the mount's root).
TEST(SameFile, AnOverlayWhoseFolderNamesEndInAnEscapedCharacterIsSeenThrough) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  struct Case {
    std::string ending, as_printf_makes_it, as_the_mounter_writes_it;
  };
  const Case cases[] = {
      {"space", " ", " "}, {"tab", "\\t", "\\t"}, {"new line", "\\n", "\\n"}, {"backslash", "\\\\", "\\\\\\\\"}};
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  const std::string both_refused = same_file + "status 1\n" + same_file + "status 1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    TempDirectory directory;
    write_file(directory / "game.v64", original);
    // printf makes the characters; the dot keeps a new line from being cut off.
    std::string script = "e=$(printf '" + c.as_printf_makes_it + ".'); e=${e%.}; ";
    script += "w=$(printf '" + c.as_the_mounter_writes_it + ".'); w=${w%.}; ";
    script += "mkdir layers && mount -t tmpfs tmpfs layers && mkdir layers/lower layers/work bound && ";
    script += "mkdir \"layers/merged$e\" \"layers/upper$e\" \"layers/upper$e/saves$e\" && ";
    script += "cp game.v64 \"layers/upper$e/\" && cp game.v64 \"layers/upper$e/saves$e/\" && ";
    script += "mount -t overlay overlay -o \"lowerdir=$PWD/layers/lower,upperdir=$PWD/layers/upper$w,";
    script += "workdir=$PWD/layers/work\" \"layers/merged$e\" && ";
    script += "mount --bind \"layers/merged$e/saves$e\" bound || exit 77; ";
    script += "echo y | \"$0\" \"layers/merged$e/game.v64\" \"layers/upper$e/game.v64\"; echo \"status $?\"; ";
    script += "echo y | \"$0\" bound/game.v64 \"layers/upper$e/saves$e/game.v64\"; echo \"status $?\"; ";
    script += "cp \"layers/merged$e/game.v64\" landed.v64 && cp bound/game.v64 bound.v64";
    const Finished run = run_with_private_mounts(directory, script);
    if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
    EXPECT_EQ(run.output, both_refused);
    EXPECT_EQ(read_file(directory / "landed.v64"), original);
    EXPECT_EQ(read_file(directory / "bound.v64"), original);
  }
}

// A live system whose root is an overlay: the program runs with the merged
// folder as its root, where the table shows the overlay mounted at /, and
// the upper folder is bound where the table names it. The merged root holds
// what the program needs to start: /usr and the links beside it, /proc, and
// the program's folder where it is.
TEST(SameFile, AnOverlayMountedAtTheRootIsSeenThrough) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  const Finished run = run_with_private_mounts(
      directory,
      "here=$PWD; program=$(cd \"$(dirname \"$0\")\" && pwd); mkdir layers && mount -t tmpfs tmpfs layers && "
      "mkdir layers/lower layers/upper layers/work layers/merged && cp game.v64 layers/upper/ && "
      "mount -t overlay overlay -o lowerdir=$here/layers/lower,upperdir=$here/layers/upper,workdir=$here/layers/work "
      "layers/merged || exit 77; cd layers/merged && for top in bin lib lib32 lib64 libx32 sbin; do "
      "if [ -L /$top ]; then cp -P /$top .; elif [ -d /$top ]; then mkdir $top && mount --rbind /$top $top; fi; "
      "done && mkdir usr proc && mount --rbind /usr usr && mount --bind /proc proc && "
      "mkdir -p \".$program\" \".$here/layers/upper\" && mount --bind \"$program\" \".$program\" && "
      "mount --bind \"$here/layers/upper\" \".$here/layers/upper\" && "
      "chroot . sh -c 'echo y | \"$1\" /game.v64 \"$0/layers/upper/game.v64\"; echo \"status $?\"; "
      "echo y | \"$1\" \"$0/layers/upper/game.v64\" /game.v64; echo \"status $?\"' "
      "\"$here\" \"$program/${0##*/}\"; cp game.v64 \"$here/landed.v64\"");
  if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
  EXPECT_EQ(run.output, same_file + "status 1\n" + same_file + "status 1\n");
  EXPECT_EQ(read_file(directory / "landed.v64"), original);
}

// A source only in the lower layer is only read: it is not copied up, so it
// is not the file its upper path names, which gets the conversion beside it
// and shadows it in the merged view; the lower file stays as it was.
TEST(SameFile, AnOverlaySourceInTheLowerLayerIsNotCopiedUp) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  for (const std::string destination : {"outside.bin", "layers/upper/game.v64"}) {
    SCOPED_TRACE(destination);
    TempDirectory directory;
    write_file(directory / "game.v64", original);
    std::string script = overlay_with_the_source("only lower");
    script += "echo y | \"$0\" layers/merged/game.v64 " + destination;
    script += "; echo \"status $?\"; ls -A layers/upper >upper; cp layers/lower/game.v64 lower.v64; cp ";
    script += destination + " landed.bin";
    const Finished run = run_with_private_mounts(directory, script);
    if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
    EXPECT_EQ(run.output, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\nstatus 0\n");
    const std::vector<unsigned char> upper = read_file(directory / "upper");
    EXPECT_EQ(std::string(upper.begin(), upper.end()), destination == "outside.bin" ? "" : "game.v64\n");
    EXPECT_EQ(read_file(directory / "lower.v64"), original);
    EXPECT_TRUE(read_file(directory / "landed.bin") == swapped_by_dd(original)) << "not the exchange of the source";
  }
}

// A source only in an overlay's lower layer is found there: onto another
// file written in place (it has another hard link) it converts, and onto
// its own lower file it is refused before the question.
TEST(SameFile, AnOverlaySourceInTheLowerLayerIsToldFromOtherFiles) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "other.bin", random_bytes(5 * block));
  std::filesystem::create_hard_link(directory / "other.bin", directory / "other.link");
  const Finished run = run_with_private_mounts(
      directory, overlay_with_the_source("only lower") +
                     "echo y | \"$0\" layers/merged/game.v64 other.bin; echo \"status $?\"; "
                     "echo y | \"$0\" layers/merged/game.v64 layers/lower/game.v64; echo \"status $?\"; "
                     "cp layers/lower/game.v64 lower.v64");
  if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt +
                            "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\nstatus 0\n" + same_file +
                            "status 1\n");
  EXPECT_TRUE(read_file(directory / "other.link") == swapped_by_dd(original));
  EXPECT_TRUE(read_file(directory / "lower.v64") == original);
}

// Without /proc an overlay file cannot be looked up in its upper layer,
// so whatever holds bytes is taken for it; but the new file made for the
// run is no other file, and a new name is converted.
TEST(SameFile, WithoutProcAnOverlaySourceStillConvertsToANewName) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  if (KELVRAM_PROGRAM_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime cannot start without /proc";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  const Finished run =
      run_with_private_mounts(directory, overlay_with_the_source("only lower") +
                                             "mount -t tmpfs tmpfs /proc && \"$0\" layers/merged/game.v64 "
                                             "game.bin; status=$?; cp layers/lower/game.v64 lower.v64; "
                                             "exit $status");
  if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(read_file(directory / "lower.v64"), original);
  EXPECT_TRUE(read_file(directory / "game.bin") == swapped_by_dd(original));
}

// Without /proc an overlay's file cannot be told from its upper-layer
// twin: written in place (the twin has another hard link), that is refused,
// the image as it was under every name.
TEST(SameFile, WithoutProcAnOverlaySourceOntoItsUpperTwinInPlaceIsRefused) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  if (KELVRAM_PROGRAM_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime cannot start without /proc";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  const Finished run = run_with_private_mounts(
      directory, overlay_with_the_source("only upper") +
                     "ln layers/upper/game.v64 layers/upper/link.v64 && mount -t tmpfs tmpfs /proc && "
                     "echo y | \"$0\" layers/merged/game.v64 layers/upper/game.v64; echo \"status $?\"; "
                     "cp layers/upper/link.v64 landed.v64");
  if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
  EXPECT_EQ(run.output,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nSource and destination are the same file\nstatus 1\n");
  EXPECT_TRUE(read_file(directory / "landed.v64") == original);
}

// Overlays the mount table cannot be read for: layers named by paths
// relative to where it was mounted, a layer folder whose name holds a ":",
// an empty source name, an upper folder renamed after the mount. Whichever
// of the merged and upper names is the destination, the run converts the
// image exactly (the source is only read, and the destination replaced
// whole) or refuses it with the image as it was: never an emptied image.
// The destination is read by its own name: an overlay may go on showing a
// file changed beneath it in its upper folder as it was.
TEST(SameFile, AnOverlayTheTableCannotTellIsConvertedExactlyOrRefused) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  struct Case {
    std::string what, mount, upper;  // upper: the upper folder's name once mounted
  };
  const std::string relative =
      "(cd layers && mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged)";
  const std::string absolute = "-o lowerdir=$PWD/layers/lower,upperdir=$PWD/layers/upper,workdir=$PWD/layers/work";
  const Case cases[] = {
      {"relative layer paths", relative, "upper"},
      {"a ':' in the upper folder's name",
       "mv layers/upper layers/up:per && mount -t overlay overlay -o "
       "lowerdir=$PWD/layers/lower,upperdir=$PWD/layers/up\\:per,workdir=$PWD/layers/work layers/merged",
       "up:per"},
      {"an empty source name", "mount -t overlay '' " + absolute + " layers/merged", "upper"},
      {"the upper folder renamed after the mount",
       "mount -t overlay overlay " + absolute + " layers/merged && mv layers/upper layers/moved", "moved"},
  };
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  for (const Case& c : cases) {
    for (const bool from_merged : {true, false}) {
      SCOPED_TRACE(c.what + (from_merged ? ": merged to upper" : ": upper to merged"));
      TempDirectory directory;
      write_file(directory / "game.v64", original);
      const std::string upper = "layers/" + c.upper + "/game.v64";
      const std::string source = from_merged ? "layers/merged/game.v64" : upper;
      const std::string destination = from_merged ? upper : "layers/merged/game.v64";
      std::string script = "mkdir layers && mount -t tmpfs tmpfs layers && ";
      script += "mkdir layers/lower layers/upper layers/work layers/merged && cp game.v64 layers/upper/ && ";
      script += c.mount + " || exit 77; ";
      script += "echo y | \"$0\" ";
      script += source;
      script += ' ';
      script += destination;
      script += "; echo \"status $?\"; cp ";
      script += destination;
      script += " landed.v64; ls -A layers/";
      script += c.upper;
      script += " >left";
      const Finished run = run_with_private_mounts(directory, script);
      if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
      const std::vector<unsigned char> landed = read_file(directory / "landed.v64");
      if (run.output == same_file + "status 1\n") {
        EXPECT_TRUE(landed == original) << "refused, and the image as it was";
      } else {
        EXPECT_EQ(run.output, "\nSource opened...\n" + prompt +
                                  "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\nstatus 0\n");
        EXPECT_TRUE(landed == swapped_by_dd(original)) << "converted, exactly";
      }
      const std::vector<unsigned char> left = read_file(directory / "left");
      EXPECT_EQ(std::string(left.begin(), left.end()), "game.v64\n") << "nothing left beside it";
    }
  }
}

// Only what the kernel says counts: a file of another file system that
// merely has the overlay file's inode number, size and time is converted.
TEST(SameFile, AFileThatOnlyLooksLikeAnOverlayFileIsConverted) {
  if (windows_program) GTEST_SKIP() << "an overlay mount is Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  write_file(directory / "game.v64", original);
  std::vector<unsigned char> other = random_bytes(original.size() + 1);
  other.pop_back();  // as long as the source, other bytes
  write_file(directory / "other.bin", other);
  // Two fresh tmpfs number their files alike: the second entry on each is 3.
  const Finished run = run_with_private_mounts(
      directory,
      "mkdir a b && mount -t tmpfs tmpfs a && mount -t tmpfs tmpfs b && mkdir a/upper b/upper && "
      "cp game.v64 a/upper/ && cp other.bin b/upper/game.bin && "
      "touch -d @1000000000 a/upper/game.v64 b/upper/game.bin && mkdir a/lower a/work a/merged && "
      "mount -t overlay overlay -o lowerdir=$PWD/a/lower,upperdir=$PWD/a/upper,workdir=$PWD/a/work a/merged "
      "|| exit 77; stat -c '%i %s %Y' a/merged/game.v64 b/upper/game.bin >alike; "
      "echo y | \"$0\" a/merged/game.v64 b/upper/game.bin; status=$?; cp b/upper/game.bin landed.bin; exit $status");
  if (run.exit_status == 77) GTEST_SKIP() << "no overlay file system here: " << run.output;
  const std::vector<unsigned char> alike = read_file(directory / "alike");
  const std::string both(alike.begin(), alike.end());
  ASSERT_EQ(both.substr(0, both.size() / 2), both.substr(both.size() / 2)) << "the fixture needs them alike: " << both;
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(read_file(directory / "landed.bin"), swapped_by_dd(original));
}

// A loop device reads and writes the file behind it.
TEST(SameFile, ALoopDeviceAndItsFileAreTheSameFile) {
  if (windows_program) GTEST_SKIP() << "loop devices are Linux's";
  if (geteuid() != 0) GTEST_SKIP() << "losetup needs root";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(8 * block);
  write_file(directory / "game.v64", original);
  ChildSetup shell = in(directory);
  shell.program = "/bin/sh";
  const Finished run = run_with_input(
      {"-c",
       "device=$(losetup --find --show game.v64) || exit 77; trap 'losetup -d $device' EXIT; "
       "echo y | \"$0\" game.v64 $device; echo \"status $?\"; echo y | \"$0\" $device game.v64; echo \"status $?\"",
       KELVRAM_PROGRAM},
      "", shell);
  if (run.exit_status == 77) GTEST_SKIP() << "no loop device to be had: " << run.output;
  EXPECT_EQ(run.output, same_file + "status 1\n" + same_file + "status 1\n");
  EXPECT_EQ(read_file(directory / "game.v64"), original);
}

// An image whose first sector is a DOS partition table with one partition,
// from sector 64 to the end: a loop device over it gets a partition device.
std::vector<unsigned char> image_with_a_partition(std::size_t sectors) {
  std::vector<unsigned char> image = random_bytes(sectors * 512);
  std::fill_n(image.begin() + 446, 64, 0);
  const auto put32 = [&image](std::size_t at, std::uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) image[at + byte] = static_cast<unsigned char>(value >> (8 * byte));
  };
  image[446 + 4] = 0x83;  // a Linux partition
  put32(446 + 8, 64);
  put32(446 + 12, static_cast<std::uint32_t>(sectors - 64));
  image[510] = 0x55;
  image[511] = 0xAA;
  return image;
}

// Where the destination is a device, it is written in place, and the file
// whose bytes it holds must be found behind it: a partition of a loop
// device, a loop device over another, a loop device over an overlay's file.
// Where that cannot be asked, the run is refused too: no descriptor or no
// /sys to look behind a loop, a loop's file whose name is mounted over, a
// device that cannot be opened to be asked, a chain of loops deeper than is
// followed. An unrelated file onto a loop device, a loop over a loop, a
// partition, or a device whose driver answers no loop question converts
// into the file behind.
TEST(SameFile, ALoopDeviceFollowedToTheFileThatHoldsItsBytes) {
  if (windows_program) GTEST_SKIP() << "loop devices are Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  if (!std::filesystem::exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices";
  const std::string detach_at_exit = "trap 'for d in $made; do losetup -d $d; done' EXIT; ";
  // The partition is scanned as the device is set up, or by partx where the
  // kernel reads no partition table itself; its node may come a moment later.
  const std::string partition =
      "partition() { p=${d}p1; [ -e /sys/class/block/${d#/dev/}p1 ] || partx -a $d 2>/dev/null; "
      "[ -e /sys/class/block/${d#/dev/}p1 ] || exit 78; until [ -b $p ]; do :; done; }; ";
  const std::string attach = "attach() { d=$(losetup --find --show \"$@\") || exit 77; made=\"$d $made\"; }; ";
  const auto chain = [](int loops) {
    return "attach game.img; for loop in $(seq 2 " + std::to_string(loops) + "); do attach $d; done; ";
  };
  const std::string loop_over_a_loop = "attach game.img; inner=$d; attach $inner; ";
  enum class Seen { same, cannot_tell, different };
  struct Case {
    std::string what, setup, source, destination;
    std::string shim;  // what the fault shim makes of the program's calls, if anything
    Seen seen;
    std::size_t destination_at = 0;  // where the destination's bytes start in game.img
  };
  const std::string loop_question = std::to_string(LOOP_GET_STATUS64);
  const Case cases[] = {
      {"a partition, from its image", "attach -P game.img; partition; ", "game.img", "$p", "", Seen::same},
      {"an image, to its partition", "attach -P game.img; partition; ", "$p", "game.img", "", Seen::same},
      {"a loop over a loop, from the image", loop_over_a_loop, "game.img", "$d", "", Seen::same},
      {"an overlay's file behind a loop, from its upper file",
       overlay_with_the_source("only upper") + "attach layers/merged/game.v64; ", "layers/upper/game.v64", "$d", "",
       Seen::same},
      {"a chain of nine loops, from the image", chain(9), "game.img", "$d", "", Seen::same},
      {"no descriptor to look behind a loop over a loop", loop_over_a_loop, "game.img", "$d",
       "KELVRAM_SHIM_OPEN_ERRNO=24:$inner", Seen::cannot_tell},
      {"without /sys, a loop over a loop, from the image", loop_over_a_loop + "mount -t tmpfs tmpfs /sys; ", "game.img",
       "$d", "", Seen::cannot_tell},
      // The name the kernel gives for the loop's file now leads to another
      // file, whose layers are not the loop's file's.
      {"an overlay's file behind a loop, its name mounted over, from its upper file",
       overlay_with_the_source("only upper") +
           "attach layers/merged/game.v64; mount --bind other.v64 layers/merged/game.v64; ",
       "layers/upper/game.v64", "$d", "", Seen::cannot_tell},
      {"a loop that cannot be opened to be asked, from an unrelated file", "attach game.img; ", "other.v64", "$d",
       "KELVRAM_SHIM_READ_OPEN_ERRNO=13:$d", Seen::cannot_tell},
      {"a chain of ten loops, from the image", chain(10), "game.img", "$d", "", Seen::cannot_tell},
      {"an unrelated file, to a loop", "attach game.img; ", "other.v64", "$d", "", Seen::different},
      {"an unrelated file, to a loop over a loop", loop_over_a_loop, "other.v64", "$d", "", Seen::different},
      {"an unrelated file, to a partition", "attach -P game.img; partition; ", "other.v64", "$p", "", Seen::different,
       std::size_t{64} * 512},
      {"an unrelated file, to a device whose driver answers EINVAL to the loop question", "attach game.img; ",
       "other.v64", "$d", "KELVRAM_SHIM_IOCTL_ERRNO=22:" + loop_question, Seen::different},
  };
  bool not_scanned = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A static program takes no preloaded library.
    if (!c.shim.empty() && std::string_view(KELVRAM_FAULT_SHIM).empty()) continue;
    TempDirectory directory;
    const std::vector<unsigned char> image = image_with_a_partition(2048);
    write_file(directory / "game.img", image);
    write_file(directory / "game.v64", image);
    // As long as the destination, of another length first, as random_bytes
    // gives one size the same bytes.
    const std::vector<unsigned char> other = random_bytes(image.size() + 1);
    const auto other_size = static_cast<std::ptrdiff_t>(image.size() - c.destination_at);
    write_file(directory / "other.v64", {other.begin(), other.begin() + other_size});
    const std::string program =
        c.shim.empty() ? "\"$0\"" : "env '" + preload_into_program(KELVRAM_FAULT_SHIM) + "' " + c.shim + " \"$0\"";
    std::string script = detach_at_exit;
    script += attach;
    script += partition;
    script += c.setup;
    script += "echo y | " + program + " " + c.source + " " + c.destination + "; echo \"status $?\"; ";
    script += "cp layers/upper/game.v64 game.v64 2>/dev/null; sync";
    const Finished run = run_with_private_mounts(directory, script);
    if (run.exit_status == 77) GTEST_SKIP() << "no loop device or overlay to be had: " << run.output;
    if (run.exit_status == 78) {
      not_scanned = true;
      continue;
    }
    if (c.seen == Seen::different) {
      EXPECT_EQ(run.output, "\nSource opened...\n" + prompt +
                                "N\bY\bY\bYes\nDestination opened\nWorking ..\nFinished!\a\n" + "status 0\n");
      std::vector<unsigned char> expected(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.destination_at));
      const std::vector<unsigned char> converted = swapped_by_dd(read_file(directory / "other.v64"));
      expected.insert(expected.end(), converted.begin(), converted.end());
      EXPECT_TRUE(read_file(directory / "game.img") == expected) << "not converted into the file behind";
      continue;
    }
    // What cannot be told is refused only once the destination is known to
    // be written in place, after the question.
    const std::string asked =
        "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nSource and destination are the same file\n";
    EXPECT_EQ(run.output, (c.seen == Seen::same ? same_file : asked) + "status 1\n");
    EXPECT_TRUE(read_file(directory / "game.img") == image);
    EXPECT_TRUE(read_file(directory / "game.v64") == image);
  }
  if (not_scanned) GTEST_SKIP() << "the partition cases: no partition could be had on the loop device";
}

// A source that cannot be checked (a loop device over a file whose name
// is gone from this mount namespace) harms no alias where the destination
// is replaced whole: into a new name and over an unrelated file it
// converts, with every message, its output a file too.
TEST(SameFile, ASourceThatCannotBeCheckedConvertsWhereReplacedWhole) {
  if (windows_program) GTEST_SKIP() << "loop devices are Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  if (!std::filesystem::exists("/dev/loop-control")) GTEST_SKIP() << "no loop devices";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(8 * block);
  write_file(directory / "game.v64", original);
  write_file(directory / "other.bin", random_bytes(2 * block));
  const Finished run = run_with_private_mounts(
      directory,
      "mkdir hidden && mount -t tmpfs tmpfs hidden && cp game.v64 hidden/ && "
      "d=$(losetup --find --show hidden/game.v64) || exit 77; trap 'losetup -d $d' EXIT; umount -l hidden; "
      "\"$0\" $d new.bin >messages; echo \"status $?\"; cat messages; "
      "echo y | \"$0\" $d other.bin; echo \"status $?\"");
  if (run.exit_status == 77) GTEST_SKIP() << "no loop device to be had: " << run.output;
  EXPECT_EQ(run.output,
            "status 0\n\nSource opened...\nDestination opened\nWorking \nFinished!\a\n"
            "\nSource opened...\n" +
                prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\nstatus 0\n");
  EXPECT_TRUE(read_file(directory / "new.bin") == swapped_by_dd(original));
  EXPECT_TRUE(read_file(directory / "other.bin") == swapped_by_dd(original));
}

// Without /proc the source is asked whether it could be written by its
// name; a name that has come to mean another file after the one open is
// no matter: the file opened is the one converted, and the file the name
// now means is left alone.
TEST(SameFile, WithoutProcASourceRenamedAfterItsOpenIsTheFileConverted) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  if (KELVRAM_PROGRAM_SANITIZED) GTEST_SKIP() << "the sanitizers' runtime cannot start without /proc";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(3 * block + 1);
  const std::vector<unsigned char> other = random_bytes(2 * block + 1);
  write_file(directory / "game.v64", original);
  write_file(directory / "other.v64", other);
  const std::string without_proc = "mount -t tmpfs tmpfs /proc && ";
  const Finished plain = run_with_private_mounts(directory, without_proc + "exec \"$0\" game.v64 game.bin");
  EXPECT_EQ(plain.exit_status, 0) << plain.output;
  EXPECT_EQ(plain.output, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));

  std::filesystem::remove(directory / "game.bin");
  const std::string swap_at_open = "' KELVRAM_SHIM_SWAP_AT_OPEN=game.v64:other.v64 ";
  const Finished swapped =
      run_with_private_mounts(directory, without_proc + "exec env '" + preload_into_program(KELVRAM_FAULT_SHIM) +
                                             swap_at_open + "\"$0\" game.v64 game.bin");
  EXPECT_EQ(swapped.exit_status, 0) << swapped.output;
  EXPECT_FALSE(std::filesystem::exists(directory / "other.v64")) << "the name was not swapped";
  EXPECT_EQ(read_file(directory / "game.v64"), other);
  EXPECT_EQ(read_file(directory / "game.bin"), swapped_by_dd(original));
}

// Where no check can tell (the shim's mirror, whose names show other
// numbers than lstat does, so the name is no plain file of one name and is
// written in place), nothing is cut before it is written and each block
// goes back where it was read from: the image converts exactly, as it does
// replaced whole.
TEST(SameFile, AnAliasNoCheckCanTellWrittenInPlaceConvertsExactly) {
  if (windows_program) GTEST_SKIP() << "the shim is preloaded into the POSIX program";
  if (std::string_view(KELVRAM_FAULT_SHIM).empty()) GTEST_SKIP() << "a static program takes no preloaded library";
  TempDirectory directory;
  const std::vector<unsigned char> original = random_bytes(60 * block + 1);
  write_file(directory / "game.v64", original);
  ChildSetup mirror = in(directory);
  mirror.environment = {preload_into_program(KELVRAM_FAULT_SHIM), "KELVRAM_SHIM_MIRROR=1"};
  const Finished run = run_with_input({"game.v64", "./game.v64"}, "y\n", mirror);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking .\nFinished!\a\n");
  EXPECT_TRUE(read_file(directory / "game.v64") == swapped_by_dd(original)) << "not the exchange of the image";
}

// Aliases a destination written in place (another hard link, a device)
// may be that no check ties to the source, or that a check cannot tell:
// overlays whose table cannot be read for them, the lower layer named
// against the merged name, a loop device over an overlay's file, a FUSE
// mirror (bindfs). Each is refused with every name of the image as it
// was, or converted exactly under every name: never an image emptied. What
// a check cannot tell is refused; what no check can see converts.
TEST(SameFile, AForcedInPlaceAliasIsRefusedOrConvertedExactlyUnderEveryName) {
  if (windows_program) GTEST_SKIP() << "overlays, loop devices and FUSE are Linux's";
  SKIP_WITHOUT_PRIVATE_MOUNTS();
  struct Case {
    std::string what, setup, source, destination;
    std::vector<std::string> names;  // every name of the image
    bool refused;
  };
  const std::string layers =
      "mkdir layers && mount -t tmpfs tmpfs layers && "
      "mkdir layers/lower layers/upper layers/work layers/merged && ";
  const std::string absolute =
      "mount -t overlay overlay -o lowerdir=$PWD/layers/lower,upperdir=$PWD/layers/upper,workdir=$PWD/layers/work "
      "layers/merged";
  const std::string relative =
      "(cd layers && mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=work merged)";
  const std::string in_upper = "cp game.v64 layers/upper/ && ln layers/upper/game.v64 layers/upper/link.v64 && ";
  const std::string in_lower = "cp game.v64 layers/lower/ && ln layers/lower/game.v64 layers/lower/link.v64 && ";
  const std::string attach = "trap 'losetup -d $d' EXIT; d=$(losetup --find --show layers/merged/game.v64) && ";
  const std::string mirror =
      "mkdir real mirror && cp game.v64 real/ && ln real/game.v64 real/link.v64 && "
      "bindfs -o dev real mirror && trap 'umount mirror' EXIT && ";
  const std::vector<std::string> upper_names = {"layers/merged/game.v64", "layers/upper/game.v64",
                                                "layers/upper/link.v64"};
  const std::vector<std::string> lower_names = {"layers/merged/game.v64", "layers/lower/game.v64",
                                                "layers/lower/link.v64"};
  const std::vector<std::string> moved_names = {"layers/merged/game.v64", "layers/moved/game.v64",
                                                "layers/moved/link.v64"};
  const std::vector<std::string> mirror_names = {"real/game.v64", "real/link.v64", "mirror/game.v64"};
  const Case cases[] = {
      {"relative layer paths, merged to upper", layers + in_upper + relative, "layers/merged/game.v64",
       "layers/upper/game.v64", upper_names, true},
      {"relative layer paths, upper to merged", layers + in_upper + relative, "layers/upper/game.v64",
       "layers/merged/game.v64", upper_names, true},
      {"the upper folder renamed, merged to upper", layers + in_upper + absolute + " && mv layers/upper layers/moved",
       "layers/merged/game.v64", "layers/moved/game.v64", moved_names, true},
      {"the lower layer against the merged name", layers + in_lower + absolute, "layers/merged/game.v64",
       "layers/lower/game.v64", lower_names, true},
      {"a loop over an overlay's file, to its upper file", layers + in_upper + absolute + " && " + attach + "true",
       "$d", "layers/upper/game.v64", upper_names, true},
      {"a loop over an overlay's file, from its merged name", layers + in_upper + absolute + " && " + attach + "true",
       "layers/merged/game.v64", "$d", upper_names, true},
      {"bindfs, from the mirror", mirror + "true", "mirror/game.v64", "real/game.v64", mirror_names, false},
      {"bindfs, to the mirror", mirror + "true", "real/game.v64", "mirror/game.v64", mirror_names, false},
  };
  const std::vector<unsigned char> original = random_bytes(16 * block);
  const std::vector<unsigned char> converted = swapped_by_dd(original);
  const bool have_bindfs = std::system("command -v bindfs >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setup.starts_with("mkdir real") && !have_bindfs) continue;  // bindfs is not installed here
    TempDirectory directory;
    write_file(directory / "game.v64", original);
    std::string script = c.setup + " || exit 77; echo y | \"$0\" " + c.source + " " + c.destination;
    script += "; echo \"status $?\"; sync; echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; ";
    for (std::size_t name = 0; name < c.names.size(); ++name) {
      script += "cp " + c.names[name] + " name" + std::to_string(name) + "; ";
    }
    const Finished run = run_with_private_mounts(directory, script);
    if (run.exit_status == 77) GTEST_SKIP() << "no overlay or loop device to be had: " << run.output;
    const bool refused = run.output.ends_with("Source and destination are the same file\nstatus 1\n");
    EXPECT_EQ(refused, c.refused) << run.output;
    if (!refused) {
      EXPECT_EQ(run.output, "\nSource opened...\n" + prompt +
                                "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\nstatus 0\n");
    }
    for (std::size_t name = 0; name < c.names.size(); ++name) {
      EXPECT_TRUE(read_file(directory / ("name" + std::to_string(name))) == (refused ? original : converted))
          << c.names[name] << (refused ? ": refused, and not as it was" : ": not converted exactly");
    }
  }
}

}  // namespace
