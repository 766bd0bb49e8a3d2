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

}  // namespace
}  // namespace kelvram
