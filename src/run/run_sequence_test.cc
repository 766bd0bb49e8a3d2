#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include "convert/swap_copy.h"
#include "dialogue/help_screen.h"
#include "dialogue/yes_no_question.h"
#include "expected_help_screen.h"
#include "platform/fake_platform.h"
#include "version.h"

namespace kelvram {
namespace {

constexpr int enter = 13;
const std::vector<std::uint8_t> image = {0x37, 0x80, 0x40, 0x12, 'E', 'H', 'L', 'L', 'O'};
// Each pair of bytes changes places: 37 80 becomes 80 37 and "EH" becomes "HE". The image has nine
// bytes, so the final 'O' has no partner and must come through unchanged.
const std::vector<std::uint8_t> converted = {0x80, 0x37, 0x12, 0x40, 'H', 'E', 'L', 'L', 'O'};
const std::string prompt(overwrite_prompt);

const std::string help_screen = expected_help_screen(KELVRAM_VERSION);

// The first count bytes with each byte taken from its partner's place: byte
// i of the result is byte i XOR 1 of the source.
std::vector<std::uint8_t> exchanged(const std::vector<std::uint8_t>& source, std::size_t count) {
  // An odd count reads one byte past it: with count 3, place 2 takes source[3]. The source must
  // therefore hold that partner too; the caller here passes whole blocks. A count of 0 gives an
  // empty vector, the expected file when nothing was written.
  std::vector<std::uint8_t> result(count);
  for (std::size_t at = 0; at < count; ++at) result[at] = source[at ^ 1];
  return result;
}

// GoogleTest builds a new fixture for each test, so no file, key or link carries over from one
// test to another.
struct RunFixture : testing::Test {
  FakePlatform platform;

  int run(const std::vector<std::string>& arguments) {
    // Assigned and not appended to, so a second run in the same test does not see the arguments of
    // the first.
    platform.command_line.words = {"kelvram"};
    platform.command_line.words.insert(platform.command_line.words.end(), arguments.begin(), arguments.end());
    logo_line_number = 99;  // the run must reset it
    return run_kelvram(platform);
  }
};

TEST_F(RunFixture, FewerThanTwoArgumentsShowTheHelpAndTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // Asked for, it is success; a missing destination is not.
  const Case cases[] = {{{}, exit_status::success},
                        {{"--help"}, exit_status::success},
                        {{"missing.v64"}, exit_status::failure},
                        {{""}, exit_status::failure}};
  // An empty string still counts as one argument, so {""} fails like a lone source name, while no
  // argument at all succeeds like --help.
  for (const Case& c : cases) {
    platform.console.clear();
    EXPECT_EQ(run(c.arguments), c.status) << c.arguments.size();
    EXPECT_EQ(platform.console, help_screen);
  }
  // Files are not cleared between the cases, so this one check covers all four runs.
  EXPECT_TRUE(platform.files.empty());
}

TEST_F(RunFixture, VersionAloneIsOneLineAndTouchesNoFile) {
  EXPECT_EQ(run({"--version"}), exit_status::success);
  EXPECT_EQ(platform.console, "kelvram " KELVRAM_VERSION "\n");
  // With more it is a file name like any other.
  platform.console.clear();
  EXPECT_EQ(run({"--version", "out.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\nIoresult 2 trying to open --version\n");
  EXPECT_TRUE(platform.files.empty());
}

TEST_F(RunFixture, EmptyDestinationIsANameThatCannotBeCreated) {
  platform.files["game.v64"].bytes = image;
  EXPECT_EQ(run({"game.v64", ""}), exit_status::failure);
  // The source is opened before the destination is tried, and no question appears because nothing
  // exists under the empty name.
  EXPECT_EQ(platform.console, "\nSource opened...\nError creating/resetting destination\n");
  EXPECT_EQ(platform.files.size(), 1u);
}

TEST_F(RunFixture, ConvertsToANewFileWithEveryMessageInOrder) {
  platform.files["game.v64"].bytes = image;
  EXPECT_EQ(run({"game.v64", "game.bin", "ignored", "also ignored"}), exit_status::success);
  EXPECT_EQ(platform.console, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(platform.files["game.bin"].bytes, converted);
  // Written into a new file, which then took the name.
  EXPECT_EQ(platform.closed, (std::vector<std::string>{"game.v64", "game.bin.kelvram-new"}));
  EXPECT_EQ(platform.files.size(), 2u);
}

// Other names of the file must see the conversion, and a folder that takes
// no new file leaves no other way.
TEST_F(RunFixture, AFileWithOtherLinksOrInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  for (const bool linked : {true, false}) {
    FakePlatform in_place;
    in_place.files["game.v64"].bytes = image;
    in_place.files["game.bin"].bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    in_place.files["game.bin"].hard_linked = linked;
    in_place.folder_takes_no_new_file = !linked;
    in_place.keys = {'y', enter};
    in_place.command_line.words = {"kelvram", "game.v64", "game.bin"};
    EXPECT_EQ(run_kelvram(in_place), exit_status::success) << linked;
    EXPECT_EQ(in_place.files["game.bin"].bytes, converted) << linked;
    EXPECT_EQ(in_place.closed, (std::vector<std::string>{"game.v64", "game.bin"})) << linked;
    EXPECT_EQ(in_place.files.size(), 2u) << linked;
  }
}

TEST_F(RunFixture, ANewFileThatCannotTakeTheNameIsRemovedAndTheOldOneKept) {
  platform.files["game.v64"].bytes = image;
  platform.files["game.bin"].bytes = {1, 2, 3};
  platform.rename_status = 5;
  platform.keys = {'y', enter};
  EXPECT_EQ(run({"game.v64", "game.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console,
            "\nSource opened...\n" + prompt +
                "N\bY\bY\bYes\nDestination opened\nWorking \nIoresult 5 trying to rename to game.bin\n");
  EXPECT_EQ(platform.files["game.bin"].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(platform.files.size(), 2u);
}

// A name no check ties to the source: replaced whole, the source is read to
// its end first; written in place, each block goes back where it was read
// from and nothing is cut before, so the image converts exactly either way.
TEST_F(RunFixture, AnAliasNoCheckCanTellConvertsExactlyEitherWay) {
  for (const bool in_place : {false, true}) {
    FakePlatform aliased;
    aliased.files["game.v64"].bytes.assign(3 * block_size + 1, 0);
    for (std::size_t at = 0; at < aliased.files["game.v64"].bytes.size(); ++at) {
      aliased.files["game.v64"].bytes[at] = static_cast<std::uint8_t>(at * 5 + at / 4099);
    }
    const std::vector<std::uint8_t> original = aliased.files["game.v64"].bytes;
    aliased.unseen_links["mirror/game.v64"] = "game.v64";
    aliased.folder_takes_no_new_file = in_place;
    aliased.keys = {'y', enter};
    aliased.command_line.words = {"kelvram", "game.v64", "mirror/game.v64"};
    EXPECT_EQ(run_kelvram(aliased), exit_status::success) << in_place;
    EXPECT_EQ(aliased.console,
              "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
    std::vector<std::uint8_t> expected = exchanged(original, original.size() - 1);
    expected.push_back(original.back());  // the odd last byte stays
    EXPECT_EQ(aliased.files["game.v64"].bytes, expected) << in_place;
    EXPECT_EQ(aliased.files.size(), 1u) << in_place;
  }
}

// A source or destination a check cannot see behind: replaced whole, no
// alias can be harmed, so it converts; written in place, it may be the
// source, and is refused before a byte is written.
TEST_F(RunFixture, WhatTheChecksCannotTellIsRefusedOnlyWhereWrittenInPlace) {
  for (const bool source_untold : {true, false}) {
    for (const bool in_place : {false, true}) {
      FakePlatform untold;
      untold.files["game.v64"].bytes = image;
      untold.files["game.bin"].bytes = {1, 2, 3};
      untold.files[source_untold ? "game.v64" : "game.bin"].cannot_tell = true;
      untold.folder_takes_no_new_file = in_place;
      untold.keys = {'y', enter};
      untold.command_line.words = {"kelvram", "game.v64", "game.bin"};
      const std::string what = std::string(source_untold ? "source" : "destination") + (in_place ? " in place" : "");
      EXPECT_EQ(run_kelvram(untold), in_place ? exit_status::failure : exit_status::success) << what;
      const std::string end =
          in_place ? "Source and destination are the same file\n" : "Destination opened\nWorking \nFinished!\a\n";
      EXPECT_EQ(untold.console, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\n" + end) << what;
      const std::vector<std::uint8_t> old = {1, 2, 3};
      EXPECT_EQ(untold.files["game.bin"].bytes, in_place ? old : converted) << what;
      EXPECT_EQ(untold.files["game.v64"].bytes, image) << what;
    }
  }
}

// Another program cuts the source short during the copy: what was read is
// neither the image it was nor the one it became, which is a read fault.
TEST_F(RunFixture, ASourceThatShrinksUnderTheCopyIsAReadFault) {
  for (const bool in_place : {false, true}) {
    FakePlatform shrinking;
    shrinking.files["game.v64"].bytes.assign(3 * block_size, 0x55);
    shrinking.files["game.bin"].bytes.assign(4 * block_size, 0xEE);
    shrinking.folder_takes_no_new_file = in_place;
    shrinking.after_first_read = [&shrinking] { shrinking.files["game.v64"].bytes.resize(block_size + 2); };
    shrinking.keys = {'y', enter};
    shrinking.command_line.words = {"kelvram", "game.v64", "game.bin"};
    try {
      run_kelvram(shrinking);
      ADD_FAILURE() << "the run went on to its end";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.status, 100);
    }
    EXPECT_EQ(shrinking.console, "\nSource opened...\n" + prompt +
                                     "N\bY\bY\bYes\nDestination opened\nWorking \nRuntime error 100 at 0002:0002.\n");
    EXPECT_EQ(shrinking.files["game.bin"].bytes,
              std::vector<std::uint8_t>(in_place ? block_size + 2 : 4 * block_size, in_place ? 0x55 : 0xEE));
    EXPECT_EQ(shrinking.files.size(), 2u);
  }
}

// Written in place, an early end cuts the destination to what was written
// only where it cannot be the source: one of the source's length and first
// bytes keeps every byte it held beyond the blocks written.
TEST_F(RunFixture, AnEarlyEndInPlaceCutsOnlyWhatCannotBeTheSource) {
  struct Case {
    const char* what;
    bool same_start, same_size;
    bool cut;
  };
  const Case cases[] = {
      {"another size", true, false, true},
      {"other first bytes", false, true, true},
      {"the source's size and first bytes", true, true, false},
  };
  std::vector<std::uint8_t> source(4 * block_size);
  for (std::size_t at = 0; at < source.size(); ++at) source[at] = static_cast<std::uint8_t>(at * 3 + at / 8192);
  for (const Case& c : cases) {
    FakePlatform failing;
    failing.files["game.v64"].bytes = source;
    std::vector<std::uint8_t> old = source;
    if (!c.same_start) old[5] ^= 1;
    if (!c.same_size) old.push_back(7);
    failing.files["game.bin"].bytes = old;
    failing.files["game.bin"].hard_linked = true;
    failing.keys = {'y', enter};
    failing.command_line.words = {"kelvram", "game.v64", "game.bin"};
    failing.failing_call = FailingCall::write;
    failing.failing_call_number = 3;
    EXPECT_THROW(run_kelvram(failing), RunEnded) << c.what;
    std::vector<std::uint8_t> left = exchanged(source, 2 * block_size);
    if (!c.cut) left.insert(left.end(), old.begin() + 2 * block_size, old.end());
    EXPECT_EQ(failing.files["game.bin"].bytes, left) << c.what;
  }
}

TEST_F(RunFixture, SourceThatCannotBeOpenedEndsBeforeTheDestinationIsLookedAt) {
  platform.files["locked.v64"] = {image, true, false};
  platform.files["out.bin"].bytes = {9};
  EXPECT_EQ(run({"locked.v64", "out.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\n" + std::string(read_only_remark) + "\nYou must ATTRIB -r locked.v64\n");

  // The name in the message must keep the case it was given in. No keys are scripted in this test,
  // and neither console text holds a question.
  platform.console.clear();
  EXPECT_EQ(run({"X.V64", "out.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\nIoresult 2 trying to open X.V64\n");
  EXPECT_EQ(platform.files["out.bin"].bytes, std::vector<std::uint8_t>{9});
}

TEST_F(RunFixture, DeclinedOverwriteLeavesTheDestinationAlone) {
  platform.files["game.v64"].bytes = image;
  platform.files["game.bin"].bytes = {1, 2, 3};
  // Enter alone takes the default. The console shows "N\b" with the question, then Enter repeats
  // the choice as "N\b" and spells it out as "No".
  platform.keys = {enter};
  EXPECT_EQ(run({"game.v64", "game.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\nSource opened...\n" + prompt + "N\bN\bNo\nExiting...\n");
  EXPECT_EQ(platform.files["game.bin"].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(RunFixture, AcceptedOverwriteConvertsAndLeavesNoOldBytesBehind) {
  platform.files["game.v64"].bytes = image;
  // Twelve old bytes against nine converted ones: were the file not emptied first, 10, 11 and 12
  // would remain at its end.
  platform.files["game.bin"].bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The 'y' puts "Y\b" over the default N, and Enter then adds "Y\b" and "Yes", which gives
  // "N\bY\bY\bYes" in full.
  platform.keys = {'y', enter};
  EXPECT_EQ(run({"game.v64", "game.bin"}), exit_status::success);
  EXPECT_EQ(platform.console,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(platform.files["game.bin"].bytes, converted);
}

TEST_F(RunFixture, DirectoryDestinationIsAskedAboutThenFailsToCreate) {
  platform.files["game.v64"].bytes = image;
  // The entry exists, so the question comes first; only after the yes does creating it fail.
  platform.files["folder"].directory = true;
  platform.keys = {'y', enter};
  EXPECT_EQ(run({"game.v64", "folder"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n");
}

TEST_F(RunFixture, DestinationThatCannotBeEmptiedIsRefusedWithNothingWritten) {
  platform.files["game.v64"].bytes = image;
  platform.files["sealed.bin"] = {std::vector<std::uint8_t>(image.size() + 1, 7), false, false, true, true};
  platform.folder_takes_no_new_file = true;  // replaced whole, it would never be emptied
  platform.keys = {'y', enter};
  EXPECT_EQ(run({"game.v64", "sealed.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nError creating/resetting destination\n");
  EXPECT_EQ(platform.files["sealed.bin"].bytes, std::vector<std::uint8_t>(image.size() + 1, 7));
  EXPECT_EQ(platform.files["game.v64"].bytes, image);
}

TEST_F(RunFixture, SameFileIsRefusedBeforeTheQuestion) {
  platform.files["game.v64"].bytes = image;
  // The second destination has a different name but leads to the same file, so comparing the two
  // names would not be enough to catch it.
  platform.links["link.v64"] = "game.v64";
  for (const char* destination : {"game.v64", "link.v64"}) {
    platform.console.clear();
    // A yes is ready although no question is expected: if one were asked, it would show in the
    // console text and the run would go on.
    platform.keys = {'y', enter};
    EXPECT_EQ(run({"game.v64", destination}), exit_status::failure);
    EXPECT_EQ(platform.console, "\nSource opened...\nSource and destination are the same file\n");
    EXPECT_EQ(platform.files["game.v64"].bytes, image);
  }
}

TEST_F(RunFixture, WildcardDestinationIsNeverCreated) {
  platform.files["game.v64"].bytes = image;
  for (const char* destination : {"out?.z64", "*.BIN", "folder/*"}) {
    platform.console.clear();
    EXPECT_EQ(run({"game.v64", destination}), exit_status::failure) << destination;
    EXPECT_EQ(platform.console, "\nSource opened...\nError creating/resetting destination\n") << destination;
  }
  // One entry after three runs means that none of the wildcard names was created.
  EXPECT_EQ(platform.files.size(), 1u);
}

// The name is checked before the question; what it names may change while
// the user reads it.
TEST_F(RunFixture, DestinationRenamedOntoTheSourceDuringTheQuestionIsRefused) {
  platform.files["game.v64"].bytes = image;
  platform.files["game.bin"].bytes = {1, 2, 3};
  // The link appears while the question is open, after the first check has passed. Only a second
  // check, made after the answer, can notice it.
  platform.during_question = [this] { platform.links["game.bin"] = "game.v64"; };
  platform.keys = {'y', enter};
  EXPECT_EQ(run({"game.v64", "game.bin"}), exit_status::failure);
  EXPECT_EQ(platform.console,
            "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nSource and destination are the same file\n");
  EXPECT_EQ(platform.files["game.v64"].bytes, image);
  // This looks in files directly and does not follow links, so it sees the entry that game.bin had
  // before the link was made.
  EXPECT_EQ(platform.files["game.bin"].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

struct LittleEndian : RunFixture {
  const std::vector<std::uint8_t> little_endian = {0x40, 0x12, 0x37, 0x80, 'L', 'E', 'H', 'L'};
  const std::string warning = std::string(little_endian_warning) + "\n" + std::string(convert_anyway_prompt);
};

TEST_F(LittleEndian, DeclinedLeavesEverythingAsItWas) {
  platform.files["game.n64"].bytes = little_endian;
  platform.files["old.bin"].bytes = {1};
  for (const char* destination : {"new.bin", "old.bin"}) {
    platform.console.clear();
    // One Enter is enough for either destination: declining here ends the run before the overwrite
    // question, even for old.bin, which exists.
    platform.keys = {enter};
    EXPECT_EQ(run({"game.n64", destination}), exit_status::failure);
    EXPECT_EQ(platform.console, "\nSource opened...\n" + warning + "N\bN\bNo\nExiting...\n");
  }
  // Indexing with [] would create the entry whose absence is being checked.
  EXPECT_FALSE(platform.files.contains("new.bin"));
  EXPECT_EQ(platform.files["old.bin"].bytes, std::vector<std::uint8_t>{1});
}

TEST_F(LittleEndian, AcceptedGoesOnToTheOverwriteQuestionAndConvertsEveryByte) {
  platform.files["game.n64"].bytes = little_endian;
  platform.files["old.bin"].bytes = {1};
  // Two answers for two questions, the byte order first and the overwrite second.
  platform.keys = {'y', enter, 'y', enter};
  EXPECT_EQ(run({"game.n64", "old.bin"}), exit_status::success);
  EXPECT_EQ(platform.console, "\nSource opened...\n" + warning + "N\bY\bY\bYes\n" + prompt +
                                  "N\bY\bY\bYes\nDestination opened\nWorking \nFinished!\a\n");
  // Accepting changes nothing in the conversion: pairs are still exchanged, so 40 12 37 80 becomes
  // 12 40 80 37 and not 80 37 12 40.
  EXPECT_EQ(platform.files["old.bin"].bytes, (std::vector<std::uint8_t>{0x12, 0x40, 0x80, 0x37, 'E', 'L', 'L', 'H'}));
}

TEST_F(LittleEndian, SameFileIsRefusedBeforeAnythingIsAsked) {
  platform.files["le.n64"].bytes = little_endian;
  platform.keys = {'y', enter, 'y', enter};
  EXPECT_EQ(run({"le.n64", "le.n64"}), exit_status::failure);
  EXPECT_EQ(platform.console, "\nSource opened...\nSource and destination are the same file\n");
  EXPECT_EQ(platform.files["le.n64"].bytes, little_endian);
}

TEST_F(LittleEndian, OtherStartsAndPipesAreNotQuestioned) {
  // Two other byte orders, a start that is one byte short, and then four starts with one wrong
  // byte each, in the fourth, second, first and third place. All four bytes must match before the
  // warning appears.
  const std::vector<std::vector<std::uint8_t>> starts = {
      {0x80, 0x37, 0x12, 0x40}, {0x37, 0x80, 0x40, 0x12}, {0x40, 0x12, 0x37},      {0x40, 0x12, 0x37, 0x81},
      {0x40, 0x00, 0x37, 0x80}, {0x41, 0x12, 0x37, 0x80}, {0x40, 0x12, 0x36, 0x80}};
  for (const std::vector<std::uint8_t>& start : starts) {
    platform.console.clear();
    // This also removes the out.bin of the previous pass, which would otherwise bring up the
    // overwrite question with no key to answer it.
    platform.files.clear();
    platform.files["game.v64"].bytes = start;
    EXPECT_EQ(run({"game.v64", "out.bin"}), exit_status::success);
    EXPECT_EQ(platform.console, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n");
  }
  platform.console.clear();
  platform.files["pipe"] = {little_endian, false, false, false};
  // A new destination name, since out.bin is still there from the last pass. Equal sizes show that
  // no byte of the pipe was lost.
  EXPECT_EQ(run({"pipe", "piped.bin"}), exit_status::success);
  EXPECT_EQ(platform.console, "\nSource opened...\nDestination opened\nWorking \nFinished!\a\n");
  EXPECT_EQ(platform.files["piped.bin"].bytes.size(), little_endian.size());
}

// A host stops the run from inside the failing call: what is left is the
// messages up to it, the report on a line of its own, and the bytes written.
TEST_F(RunFixture, ReadWriteAndCloseFaultsEndTheRunWhereTheyHappen) {
  struct Case {
    const char* what;
    FailingCall call;
    int number;
    int status;
    std::string console_end;  // after "Destination opened\n"
    std::size_t blocks_written;
    std::vector<std::string> closed;
  };
  const std::string working = "Working ";
  const Case cases[] = {
      {"first read", FailingCall::read, 1, 100, working + "\nRuntime error 100 at 0002:0002.\n", 0, {}},
      {"read after a dot", FailingCall::read, 52, 100, working + ".\nRuntime error 100 at 0002:0002.\n", 51, {}},
      {"first write", FailingCall::write, 1, 101, working + "\nRuntime error 101 at 0002:0005.\n", 0, {}},
      {"second write", FailingCall::write, 2, 101, working + "\nRuntime error 101 at 0002:0005.\n", 1, {}},
      {"closing the source", FailingCall::close, 1, 102, working + ".\nRuntime error 102 at 0001:000A.\n", 60, {}},
      {"closing the destination",
       FailingCall::close,
       2,
       102,
       working + ".\nRuntime error 102 at 0001:000A.\n",
       60,
       {"game.v64"}},
  };
  std::vector<std::uint8_t> source(60 * block_size);
  for (std::size_t at = 0; at < source.size(); ++at) source[at] = static_cast<std::uint8_t>(at * 7 + at / 8192);
  // Longer than what is written, so that old bytes left behind would show:
  // written in place, the destination is cut to what was written, as it
  // cannot be the source;
  // replaced whole, it is left as it was, with no new file beside it.
  const std::vector<std::uint8_t> old(70 * block_size, 0xEE);
  for (const bool in_place : {false, true}) {
    for (const Case& c : cases) {
      FakePlatform failing;
      failing.files["game.v64"].bytes = source;
      failing.files["game.bin"].bytes = old;
      failing.folder_takes_no_new_file = in_place;
      failing.keys = {'y', enter};
      failing.command_line.words = {"kelvram", "game.v64", "game.bin"};
      failing.failing_call = c.call;
      failing.failing_call_number = c.number;
      try {
        run_kelvram(failing);
        ADD_FAILURE() << c.what << ": the run went on to its end";
      } catch (const RunEnded& ended) {
        EXPECT_EQ(ended.status, c.status) << c.what;
      }
      EXPECT_EQ(failing.console, "\nSource opened...\n" + prompt + "N\bY\bY\bYes\nDestination opened\n" + c.console_end)
          << c.what;
      EXPECT_EQ(failing.files["game.bin"].bytes, in_place ? exchanged(source, c.blocks_written * block_size) : old)
          << c.what << (in_place ? " in place" : "");
      EXPECT_EQ(failing.files.size(), 2u) << c.what;
      EXPECT_EQ(failing.closed, c.closed) << c.what;
    }
  }
}

TEST_F(RunFixture, ShortWriteReportsDiskFullWithWhatIsLeft) {
  for (const bool in_place : {false, true}) {
    FakePlatform full;
    full.files["game.v64"].bytes.assign(3 * block_size, 0x55);
    full.files["game.bin"].bytes.assign(4 * block_size, 0xEE);
    full.folder_takes_no_new_file = in_place;
    full.room_left = block_size + 2;
    full.keys = {'y', enter};
    full.command_line.words = {"kelvram", "game.v64", "game.bin"};
    EXPECT_EQ(run_kelvram(full), exit_status::failure);
    const std::string end = in_place ? "incomplete" : "not written";
    EXPECT_EQ(full.console, "\nSource opened...\n" + prompt +
                                "N\bY\bY\bYes\nDestination opened\nWorking \nDisk full: destination " + end + "\n");
    EXPECT_EQ(full.closed.size(), 2u);
    EXPECT_EQ(full.files["game.bin"].bytes,
              std::vector<std::uint8_t>(in_place ? block_size + 2 : 4 * block_size, in_place ? 0x55 : 0xEE));
    EXPECT_EQ(full.files.size(), 2u);
  }
}

}  // namespace
}  // namespace kelvram
