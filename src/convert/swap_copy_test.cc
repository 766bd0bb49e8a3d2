#include "convert/swap_copy.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "swapped_by_hand.h"

namespace kelvram {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size));
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

TEST(SwapBytePairs, MatchesTheObviousExchangeOnEverySizeAndAlignment) {
  // Every size through a few strides of the unrolled vector loop, from an
  // aligned and a misaligned start, so that no tail or head path is missed.
  std::vector<std::size_t> sizes = {8191, 8192};
  for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (std::size_t size : sizes) {
    for (std::size_t offset : {0, 1}) {
      std::vector<std::uint8_t> bytes = random_bytes(size + offset);
      const std::vector<std::uint8_t> expected = swapped_by_hand({bytes.begin() + offset, bytes.end()});
      swap_byte_pairs(std::span(bytes).subspan(offset));
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + offset, bytes.end()), expected)
          << "size " << size << " offset " << offset;
      if (offset == 1) {
        EXPECT_EQ(bytes[0], random_bytes(size + offset)[0]) << "byte before the span, size " << size;
      }
    }
  }
}

TEST(SwapBytePairs, ThreeBytesKeepTheLoneLastByte) {
  std::vector<std::uint8_t> bytes = {'A', 'B', 'C'};
  swap_byte_pairs(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'B', 'A', 'C'}));
}

struct CopyFixture {
  FakePlatform platform;
  OpenFile source, destination;

  explicit CopyFixture(std::vector<std::uint8_t> source_bytes) {
    platform.files["in"].bytes = std::move(source_bytes);
    platform.folder_takes_no_new_file = true;  // written in place: the bytes are at "out"
    platform.open_existing("in", source);
    platform.open_destination("out", destination);
  }
  const std::vector<std::uint8_t>& output() { return platform.files["out"].bytes; }
};

TEST(SwapCopy, DotsComeWithEveryFiftiethReadCountingTheFinalEmptyOne) {
  struct Case {
    std::size_t size;
    std::string console;
  };
  const Case cases[] = {
      {0, "Working "},
      {49 * block_size, "Working ."},      // the 50th read is the empty one
      {49 * block_size + 1, "Working ."},  // 50 reads of data, then an empty 51st
      {50 * block_size, "Working ."},
      {99 * block_size, "Working .."},
      {1024 * block_size, "Working " + std::string(20, '.')},
  };
  for (const Case& c : cases) {
    CopyFixture copy(random_bytes(c.size));
    EXPECT_EQ(swap_copy(copy.platform, copy.source, copy.destination), CopyResult::complete);
    EXPECT_EQ(copy.platform.console, c.console) << "size " << c.size;
    EXPECT_EQ(copy.output().size(), c.size);
  }
}

TEST(SwapCopy, ConvertingTwiceRestoresTheSourceAcrossBlocks) {
  const std::vector<std::uint8_t> original = random_bytes(3 * block_size + 5);
  CopyFixture first(original);
  swap_copy(first.platform, first.source, first.destination);
  EXPECT_EQ(first.output(), swapped_by_hand(original));

  CopyFixture second(first.output());
  swap_copy(second.platform, second.source, second.destination);
  EXPECT_EQ(second.output(), original);
}

TEST(SwapCopy, SourceThatStopsShortAtOddLengthsStillPairsEveryWord) {
  // A source still being written: reads end wherever the writer has got to.
  const std::vector<std::uint8_t> original = random_bytes(3 * block_size + 3);
  CopyFixture copy(original);
  copy.platform.read_limits = {3, block_size, 5, 1, 1, 2, 7};
  EXPECT_EQ(swap_copy(copy.platform, copy.source, copy.destination), CopyResult::complete);
  EXPECT_EQ(copy.output(), swapped_by_hand(original));
}

TEST(SwapCopy, ShortWriteStopsAfterThatBlock) {
  CopyFixture copy(random_bytes(100 * block_size));
  copy.platform.room_left = block_size + 10;
  EXPECT_EQ(swap_copy(copy.platform, copy.source, copy.destination), CopyResult::destination_full);
  EXPECT_EQ(copy.output().size(), block_size + 10);
  EXPECT_EQ(copy.platform.console, "Working ");  // stopped at the second read, long before a dot
}

TEST(SwapCopy, CompleteOnlyWhenEveryByteFoundRoom) {
  struct Case {
    std::size_t size;
    std::size_t room;
    CopyResult result;
  };
  const Case cases[] = {
      {2 * block_size, 2 * block_size, CopyResult::complete},  // full exactly at the end
      {1025, 1025, CopyResult::complete},
      {1025, 1024, CopyResult::destination_full},  // only the odd last byte finds no room
  };
  for (const Case& c : cases) {
    CopyFixture copy(random_bytes(c.size));
    copy.platform.room_left = c.room;
    EXPECT_EQ(swap_copy(copy.platform, copy.source, copy.destination), c.result) << c.size << " into " << c.room;
  }
}

}  // namespace
}  // namespace kelvram
