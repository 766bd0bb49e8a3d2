#include "convert/swap_copy.h"

#include <cstring>

namespace kelvram {

void swap_byte_pairs(std::span<std::uint8_t> bytes) {
  // Four words at a time in a 64-bit integer, through memcpy and masks: the
  // same in either byte order, a quarter of the steps where there are no
  // vector registers (wasm without SIMD, ARMv5, Debian's s390x baseline),
  // and still vectorized where there are (SSE2 on x86-64, NEON on 64-bit
  // ARM). Unrolling the vector loop speeds it up by about a quarter on a
  // block. The odd last byte, if any, is simply not touched.
  std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  constexpr std::uint64_t low_bytes = 0x00ff00ff00ff00ffULL;
  std::size_t at = 0;
#pragma GCC unroll 8
  for (; at + 8 <= size; at += 8) {
    std::uint64_t words;
    std::memcpy(&words, data + at, 8);
    words = ((words & low_bytes) << 8) | ((words >> 8) & low_bytes);
    std::memcpy(data + at, &words, 8);
  }
  for (; at + 2 <= size; at += 2) {
    std::uint16_t word;
    std::memcpy(&word, data + at, 2);
    word = static_cast<std::uint16_t>((word << 8) | (word >> 8));
    std::memcpy(data + at, &word, 2);
  }
}

CopyResult swap_copy(Platform& platform, OpenFile source, OpenFile destination) {
  alignas(64) static std::uint8_t transfer_buffer[block_size];
  // Wider than a 32-bit count so that no stream is long enough to overflow it.
  std::int64_t block_count = 0;
  // A source still being written can stop short at an odd length in the
  // middle. Its last byte then waits at the front of the buffer for its
  // partner, so that every later word is still paired right.
  std::size_t carried = 0;

  platform.write_text("Working ");
  for (;;) {
    const std::size_t bytes_read =
        platform.read_block(source, std::span(transfer_buffer + carried, block_size - carried));
    ++block_count;
    if (block_count % blocks_per_dot == 0) platform.write_text(".");

    const std::size_t held = carried + bytes_read;
    const std::size_t paired = held - held % 2;
    swap_byte_pairs(std::span(transfer_buffer, paired));
    // After the final empty read a lone byte goes out as it is.
    const std::size_t ready = bytes_read == 0 ? held : paired;
    const std::size_t bytes_written = platform.write_block(destination, std::span(transfer_buffer, ready));

    if (bytes_written < ready) return CopyResult::destination_full;
    if (bytes_read == 0) return CopyResult::complete;
    carried = held - paired;
    if (carried != 0) transfer_buffer[0] = transfer_buffer[held - 1];
  }
}

}  // namespace kelvram
