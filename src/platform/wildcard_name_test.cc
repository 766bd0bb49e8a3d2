/*
 * Checks the wildcard test and the matcher against tables of literal names, and prints the name,
 * with its pattern where there is one, when a row fails.
 */
#include "platform/wildcard_name.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(HasWildcard, StarAndQuestionMarkAnywhereAndNothingElse) {
  for (const char* name : {"*", "?", "a*", "*.BIN", "M?RIO64.V64", "game.v6?"}) EXPECT_TRUE(has_wildcard(name)) << name;
  // Brackets, dots and backslashes are plain characters of a name.
  for (const char* name : {"", "plain[1].bin", "MARIO64.V64", "a\\b", "~!@#$%^&()"}) {
    EXPECT_FALSE(has_wildcard(name)) << name;
  }
}

// The row with "*a*a*a*b" makes the matcher fall back again and again before it gives up at the
// missing b. Brackets match only themselves, and "out.bin**" shows that stars left over at the end
// of a pattern may match nothing.
TEST(MatchesWildcard, StarAndQuestionMarkOnly) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // clang-format off
  const Case cases[] = {
      {"*", "MARIO64.BIN", true},   {"*", ".hidden", true},      {"*.BIN", "MARIO64.BIN", true},
      {"*.BIN", "MARIO64.V64", false}, {"M?RIO*", "MARIO64", true}, {"M?RIO*", "MRIO64", false},
      {"a*b*c", "axxbyyc", true},   {"a*b*c", "axxbyy", false},  {"*a*a*a*b", "aaaaaaaaaaaaac", false},
      {"??", "ab", true},           {"??", "a", false},          {"[ab]", "a", false},
      {"[ab]", "[ab]", true},       {"", "", true},              {"*", "", true},
      {"out.bin**", "out.bin", true}, {"?", "", false},          {"?", "ab", false},
      {"out.bi?", "out.bin", true}, {"out.bin?", "out.bin", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(matches_wildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace kelvram
