// A copy that stays in the middle for as long as a test likes: the source
// is a FIFO that the test feeds, the destination an older, longer file,
// replaced whole or, with another hard link, written in place.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process_state.h"
#include "program_fixtures.h"

inline constexpr std::size_t blocks_written = 5;
// Whole blocks and a piece of the next, which the program holds unwritten:
// the piece leaves the FIFO only in the read after the last whole block's write.
inline constexpr std::size_t fed_first = blocks_written * block + 1001;

// The source is a FIFO that the test feeds from the image; the destination
// an older file of other bytes, longer than the image.
struct FedCopy {
  std::string source;
  std::string destination;
  std::vector<unsigned char> image = random_bytes(40 * block);
  std::vector<unsigned char> old = random_bytes(48 * block + 1);
  int fifo = -1;
  std::size_t fed = 0;

  FedCopy(std::string source_path, std::string destination_path, bool in_place = false)
      : source(std::move(source_path)), destination(std::move(destination_path)) {
    if (mkfifo(source.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << source;
    write_file(destination, old);
    if (in_place && link(destination.c_str(), (destination + ".link").c_str()) != 0) ADD_FAILURE() << "link";
    // Read and write: neither the program's open nor the test's waits for the other.
    fifo = open(source.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~FedCopy() { close(fifo); }
  FedCopy(const FedCopy&) = delete;
  FedCopy& operator=(const FedCopy&) = delete;

  void feed(std::size_t count) {
    if (write(fifo, image.data() + fed, count) != static_cast<ssize_t>(count)) ADD_FAILURE() << "feeding the FIFO";
    fed += count;
  }
  // Every byte fed is out of the FIFO, read by the program.
  bool all_taken() const {
    return wait_until([&] {
      int waiting = -1;
      return ioctl(fifo, FIONREAD, &waiting) == 0 && waiting == 0;
    });
  }
  // The whole blocks written, as dd exchanges what was fed.
  std::vector<unsigned char> expected() const {
    std::vector<unsigned char> swapped =
        swapped_by_dd({image.begin(), image.begin() + static_cast<std::ptrdiff_t>(fed)});
    swapped.resize(blocks_written * block);
    return swapped;
  }
  // The old destination byte for byte, and beside it nothing but the
  // source, after kill -9 too: the new file has no name until it is whole.
  void expect_left_as_it_was(const std::string& what) const {
    EXPECT_TRUE(read_file(destination) == old) << what << ": the old destination was changed";
    const std::filesystem::path folder = std::filesystem::path(destination).parent_path();
    const std::string name = std::filesystem::path(destination).filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string seen = entry.path().filename().string();
      EXPECT_TRUE(entry.path() == source || seen == name) << what << ": left " << seen;
    }
  }
  void expect_only_what_was_written(const std::string& what) const {
    const std::vector<unsigned char> left = read_file(destination);
    const std::vector<unsigned char> written = expected();
    EXPECT_LT(left.size(), image.size()) << what;
    // Where they part, rather than megabytes of bytes.
    const auto [left_at, written_at] = std::ranges::mismatch(left, written);
    EXPECT_TRUE(left_at == left.end() && written_at == written.end())
        << what << ": " << left.size() << " bytes left, " << written.size() << " written, the first "
        << (left_at - left.begin()) << " alike";
  }
};
