/*
 * Matches a whole name against a pattern in one loop, going back to the latest star when a
 * character fails.
 */
#include "platform/wildcard_name.h"

namespace kelvram {

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  // Greedy match that falls back to the last "*": linear, no recursion.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // The star takes one more character: "*b" on "abb" retries at 1, then at 2, and matches.
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace kelvram
