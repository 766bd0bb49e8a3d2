#include "platform/new_file_name.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(NewFileName, TheDestinationsNameThenTheProgramAndItsProcess) {
  struct Case {
    const char* destination;
    unsigned long process_id;
    int attempt;
    const char* expected;
  };
  const Case cases[] = {
      {"GAME.BIN", 4242, 0, "GAME.BIN.kelvram-4242"},
      {"out/GAME.BIN", 4242, 2, "out/GAME.BIN.kelvram-4242-2"},
      {"C:\\roms\\mario.z64", 7, 1, "C:\\roms\\mario.z64.kelvram-7-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(new_file_name(c.destination, c.process_id, c.attempt), c.expected);
  }
}

}  // namespace
}  // namespace kelvram
