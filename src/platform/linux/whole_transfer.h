// The retry of a system call that a signal interrupted, and the loop that
// moves a whole buffer through calls that may move less (pipes, terminals).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvram {

// call() again for as long as a signal interrupts it.
template <typename Call>
auto unless_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// How far a transfer came. error_number is 0 where it came to the end of
// the buffer or of the input, the errno of the call that failed otherwise.
struct Transferred {
  std::size_t count = 0;
  int error_number = 0;
};

// step(done) moves bytes from done on and says how many, 0 at the end of
// the input, -1 with errno on a fault.
template <typename Step>
Transferred transfer_whole(std::size_t size, Step step) {
  Transferred transferred;
  while (transferred.count < size) {
    const ssize_t moved = unless_interrupted([&] { return step(transferred.count); });
    if (moved < 0) {
      transferred.error_number = errno;
      break;
    }
    if (moved == 0) break;
    transferred.count += static_cast<std::size_t>(moved);
  }
  return transferred;
}

// The first bytes of a file, read at offset 0 without moving its position:
// fewer than the buffer holds where the file is shorter or a read fails.
inline std::size_t read_from_start(int descriptor, std::span<std::uint8_t> buffer) {
  return transfer_whole(buffer.size(),
                        [&](std::size_t done) {
                          return pread(descriptor, buffer.data() + done, buffer.size() - done,
                                       static_cast<off_t>(done));
                        })
      .count;
}

}  // namespace kelvram
