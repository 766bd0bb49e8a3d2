#include "dialogue/yes_no_question.h"

namespace kelvram {
namespace {

constexpr int extended_key = 0;

char starting_letter(DefaultAnswer default_answer) {
  switch (default_answer) {
    case DefaultAnswer::yes: return 'Y';
    case DefaultAnswer::no: return 'N';
    case DefaultAnswer::none: break;
  }
  return ' ';
}

void show_letter(Platform& platform, char letter) {
  const char letter_then_backspace[] = {letter, '\b'};
  platform.write_text(std::string_view(letter_then_backspace, 2));
}

}  // namespace

bool ask_yes_no(Platform& platform, std::string_view prompt, DefaultAnswer default_answer) {
  // Type-ahead goes before the prompt shows, so that no key pressed after
  // it can be mistaken for type-ahead.
  platform.begin_key_input();
  while (platform.key_waiting()) platform.next_key();

  char letter = starting_letter(default_answer);
  platform.write_text(prompt);
  show_letter(platform, letter);

  for (bool settled = false; !settled;) {
    const int key = platform.next_key();
    if (key == end_of_input) {
      letter = 'N';
      settled = true;
    } else if (key == 'Y' || key == 'y') {
      letter = 'Y';
    } else if (key == 'N' || key == 'n') {
      letter = 'N';
    } else if (key == enter_key) {
      settled = letter != ' ';
    } else if (key == extended_key) {
      // The scan code that follows must never be taken for a letter.
      platform.next_key();
    } else {
      letter = ' ';
    }
    show_letter(platform, letter);
  }
  platform.end_key_input();

  platform.write_text(letter == 'Y' ? "Yes\n" : "No\n");
  return letter == 'Y';
}

}  // namespace kelvram
