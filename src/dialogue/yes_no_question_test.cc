/*
 * Runs the yes/no question against scripted keys and compares both the answer and the exact
 * console text. The helper ask builds a new FakePlatform for each question, so no key or output
 * carries over. The console shows one letter and backspace for the default and one more after each
 * key handled, which lets the tests count how many keys the question acted on.
 */
#include "dialogue/yes_no_question.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace kelvram {
namespace {

constexpr int enter = 13;
constexpr int escape = 27;

struct Asked {
  bool answer;
  std::string console;
};

// Keys in typed_ahead are served before those in keys. When both queues are empty the platform
// reports the end of the input, so a script without a settling Enter still finishes, with the
// answer no.
Asked ask(DefaultAnswer default_answer, std::deque<int> keys, std::deque<int> typed_ahead = {}) {
  FakePlatform platform;
  platform.keys = std::move(keys);
  platform.keys_typed_ahead = std::move(typed_ahead);
  const bool answer = ask_yes_no(platform, "Q? ", default_answer);
  EXPECT_FALSE(platform.in_key_input) << "key input left open";
  return {answer, platform.console};
}

// Enter redraws the letter too. For 'y', enter with default no, the console gets N at the start, Y
// for the key, Y again for Enter, and then the word "Yes".
TEST(AskYesNo, SettlesOnlyOnEnterOverALetter) {
  struct Case {
    const char* name;
    DefaultAnswer default_answer;
    std::deque<int> keys;
    bool answer;
    std::string console;
  };
  // clang-format off
  const Case cases[] = {
      {"enter at once takes the default no", DefaultAnswer::no, {enter}, false, "Q? N\bN\bNo\n"},
      {"enter at once takes the default yes", DefaultAnswer::yes, {enter}, true, "Q? Y\bY\bYes\n"},
      {"lower case y shows and settles as Y", DefaultAnswer::no, {'y', enter}, true, "Q? N\bY\bY\bYes\n"},
      {"lower case n", DefaultAnswer::yes, {'n', enter}, false, "Q? Y\bN\bN\bNo\n"},
      {"enter on a blank does nothing", DefaultAnswer::none, {enter, 'N', enter}, false,
       "Q?  \b \bN\bN\bNo\n"},
      {"escape blanks, enter is ignored, y then settles", DefaultAnswer::no,
       {'y', escape, enter, 'y', enter}, true, "Q? N\bY\b \b \bY\bY\bYes\n"},
      {"any other key blanks", DefaultAnswer::yes, {'x', enter, 'Y', enter}, true,
       "Q? Y\b \b \bY\bY\bYes\n"},
      {"a NUL byte from a stream blanks, and the key after it counts", DefaultAnswer::no,
       {'y', nul_byte_key, 'n', enter}, false, "Q? N\bY\b \bN\bN\bNo\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Asked asked = ask(c.default_answer, c.keys);
    EXPECT_EQ(asked.answer, c.answer) << c.name;
    EXPECT_EQ(asked.console, c.console) << c.name;
  }
}

TEST(AskYesNo, ScanCodeOfAnExtendedKeyIsNeverAnAnswer) {
  // 21 is Alt-Y and 49 Alt-N on a PC; 'Y' and 'N' as scan codes must not answer either.
  for (int scan_code : {21, 49, 72, int{'Y'}, int{'y'}, int{'N'}, enter}) {
    // The 0 and its scan code are taken in one step, so three letters show: the default, one after
    // the pair, one after Enter. A 'Y' read as a key of its own would change the letter and add a
    // fourth.
    const Asked asked = ask(DefaultAnswer::no, {0, scan_code, enter});
    EXPECT_FALSE(asked.answer) << scan_code;
    EXPECT_EQ(asked.console, "Q? N\bN\bN\bNo\n") << scan_code;
  }
}

TEST(AskYesNo, KeysTypedBeforeThePromptDoNotCount) {
  // Were the typed-ahead 'y' and Enter not discarded, they would settle the question as yes before
  // the Enter in keys was reached.
  const Asked asked = ask(DefaultAnswer::no, {enter}, {'y', enter});
  EXPECT_FALSE(asked.answer);
  EXPECT_EQ(asked.console, "Q? N\bN\bNo\n");
}

TEST(AskYesNo, EndOfInputAnswersNoEvenOverAYes) {
  EXPECT_FALSE(ask(DefaultAnswer::no, {}).answer);
  // The 'y' shows Y but no Enter follows; the end of the input then replaces it with N, which is
  // drawn before "No".
  const Asked asked = ask(DefaultAnswer::no, {'y'});
  EXPECT_FALSE(asked.answer);
  EXPECT_EQ(asked.console, "Q? N\bY\bN\bNo\n");
  // The first end of input is swallowed as the scan code; the next read reports it again, and that
  // one ends the question.
  EXPECT_FALSE(ask(DefaultAnswer::none, {0}).answer);  // input ends inside an extended key
}

}  // namespace
}  // namespace kelvram
