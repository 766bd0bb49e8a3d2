#include "convert/swap_copy.h"

#include <cstring>

namespace kelvram {

void swap_byte_pairs(std::span<std::uint8_t> bytes) {
  // Whole words through memcpy and a rotate, a shape that the optimizer
  // vectorizes where the target has vector registers (SSE2 shifts on x86-64,
  // NEON on 64-bit ARM); on ARMv5 and on Debian's s390x baseline it stays a
  // loop of rotates. The odd last byte, if any, is simply not touched.
  // Unrolling the vector loop roughly doubles its speed on a block.
  std::uint8_t* data = bytes.data();
  const std::size_t word_count = bytes.size() / 2;
#pragma GCC unroll 8
  for (std::size_t k = 0; k < word_count; ++k) {
    std::uint16_t word;
    std::memcpy(&word, data + 2 * k, 2);
    word = static_cast<std::uint16_t>((word << 8) | (word >> 8));
    std::memcpy(data + 2 * k, &word, 2);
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
