// What every fuzzer of the keys checks once the overwrite question has had
// its keys: it read every key typed ahead, left key input, and drew the
// prompt, a letter and a backspace for every key it showed, then the answer
// word, which agrees with the last letter shown.
#pragma once

#include <cstdlib>
#include <string_view>

#include "dialogue/yes_no_question.h"
#include "platform/fake_platform.h"

namespace kelvram {

inline void check(bool holds) {
  if (!holds) std::abort();
}

inline void check_question_console(const FakePlatform& platform, bool yes) {
  check(platform.keys_typed_ahead.empty());
  check(!platform.in_key_input);
  std::string_view console = platform.console;
  check(console.starts_with(overwrite_prompt));
  console.remove_prefix(overwrite_prompt.size());
  const std::string_view answer = yes ? "Yes\n" : "No\n";
  check(console.ends_with(answer));
  console.remove_suffix(answer.size());
  check(console.size() >= 4 && console.size() % 2 == 0);
  for (std::size_t i = 0; i < console.size(); i += 2) {
    check(console[i] == 'Y' || console[i] == 'N' || console[i] == ' ');
    check(console[i + 1] == '\b');
  }
  check(console[console.size() - 2] == (yes ? 'Y' : 'N'));
}

}  // namespace kelvram
