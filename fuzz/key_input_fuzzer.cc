// Arbitrary bytes as a terminal would send them, through the key decoder and
// into the overwrite question. The input's first byte says how many of the
// decoded keys were typed ahead; the rest are pressed once the prompt shows.
#include <cstddef>
#include <cstdint>

#include "platform/linux/key_decoder.h"
#include "question_check.h"

using kelvram::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t typed_ahead_count = data[0];
  std::size_t position = 1;

  kelvram::FakePlatform platform;
  std::size_t keys_decoded = 0;
  while (position < size) {
    const std::size_t start = position++;
    const kelvram::Key key = kelvram::decode_key(data[start], [&] { return position < size ? data[position++] : -1; });
    check(position > start && position <= size);
    auto& queue = keys_decoded++ < typed_ahead_count ? platform.keys_typed_ahead : platform.keys;
    queue.push_back(key.code);
    if (key.code == 0) queue.push_back(key.scan_code);
  }
  check(position == size);

  const bool yes = kelvram::ask_yes_no(platform, kelvram::overwrite_prompt, kelvram::DefaultAnswer::no);

  kelvram::check_question_console(platform, yes);
  return 0;
}
