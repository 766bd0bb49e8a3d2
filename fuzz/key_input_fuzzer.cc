// Arbitrary bytes as a terminal would send them, through the key decoder and
// into the overwrite question. The input's first byte says how many of the
// decoded keys were typed ahead; the rest are pressed once the prompt shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialogue/yes_no_question.h"
#include "platform/fake_platform.h"
#include "platform/posix/key_decoder.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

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

  // The console reads: prompt, then a letter and a backspace for every key
  // seen, then the answer word, which agrees with the last letter shown.
  check(platform.keys_typed_ahead.empty());
  check(!platform.in_key_input);
  std::string_view console = platform.console;
  check(console.starts_with(kelvram::overwrite_prompt));
  console.remove_prefix(kelvram::overwrite_prompt.size());
  const std::string_view answer = yes ? "Yes\n" : "No\n";
  check(console.ends_with(answer));
  console.remove_suffix(answer.size());
  check(console.size() >= 4 && console.size() % 2 == 0);
  for (std::size_t i = 0; i < console.size(); i += 2) {
    check(console[i] == 'Y' || console[i] == 'N' || console[i] == ' ');
    check(console[i + 1] == '\b');
  }
  check(console[console.size() - 2] == (yes ? 'Y' : 'N'));
  return 0;
}
