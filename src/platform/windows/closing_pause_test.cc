#include "platform/windows/closing_pause.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(WaitsForAKeyAtTheEnd, OnlyAloneOnAConsoleOnBothSides) {
  struct Case {
    DWORD processes;  // what GetConsoleProcessList counts
    bool input_is_console;
    bool output_is_console;
    bool waits;
  };
  const Case cases[] = {
      {1, true, true, true},    // started from Explorer
      {2, true, true, false},   // from cmd or PowerShell
      {3, true, true, false},   // from a batch file in cmd, itself from cmd
      {0, true, true, false},   // the count failed: no console
      {1, false, true, false},  // keys from a pipe or a file
      {1, true, false, false},  // messages to a pipe or a file
      {1, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waits_for_a_key_at_the_end(c.processes, c.input_is_console, c.output_is_console), c.waits)
        << c.processes << c.input_is_console << c.output_is_console;
  }
}

}  // namespace
}  // namespace kelvram
