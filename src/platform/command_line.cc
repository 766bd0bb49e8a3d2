/*
 * Looks up arguments by position; words[0] is the program name, so argument n is simply words[n].
 */
#include "platform/command_line.h"

namespace kelvram {

std::string CommandLine::argument(int n) const {
  return n >= 1 && static_cast<std::size_t>(n) < words.size() ? words[n] : std::string();
}

int CommandLine::argument_count() const { return words.empty() ? 0 : static_cast<int>(words.size()) - 1; }

}  // namespace kelvram
