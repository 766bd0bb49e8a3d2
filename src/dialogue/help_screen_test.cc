#include "dialogue/help_screen.h"

#include <map>

#include <gtest/gtest.h>

#include "expected_help_screen.h"
#include "platform/fake_platform.h"
#include "version.h"

namespace kelvram {
namespace {

TEST(Logo, RowsHoldExactlyTheirListedStrokes) {
  // Column (from 1) of every stroke, row by row, as the logo is drawn.
  const std::vector<std::map<int, char>> strokes = {
      {{9, '/'}, {10, '\\'}},
      {{2, '/'}, {3, '\\'}, {6, '/'}, {7, '\\'}, {8, '/'}, {10, '/'}},
      {{2, '\\'}, {3, '/'}, {5, '/'}, {8, '\\'}, {9, '/'}},
      {{4, '/'}, {6, '/'}, {7, '\\'}, {9, '\\'}},
      {{3, '/'}, {5, '/'}, {6, '\\'}, {7, '/'}, {8, '\\'}, {9, '/'}},
      {{3, '\\'}, {4, '/'}},
      {},
  };
  for (int row = 0; row < logo_rows; ++row) {
    // An ASSERT, because the column loop below indexes the row up to logo_width and would run past
    // a shorter one.
    ASSERT_EQ(logo[row].size(), static_cast<std::size_t>(logo_width));
    for (int column = 1; column <= logo_width; ++column) {
      // A column absent from the map must be a blank, so a stray stroke fails just as a missing
      // one does.
      const auto stroke = strokes[row].find(column);
      const char expected = stroke == strokes[row].end() ? ' ' : stroke->second;
      EXPECT_EQ(logo[row][column - 1], expected) << "row " << row + 1 << " column " << column;
    }
  }
}

TEST(HelpScreen, ShowsFifteenLinesAfterTheRunsOwnEmptyLine) {
  FakePlatform platform;
  logo_line_number = 1;
  show_help_screen(platform);
  // The run writes the screen's first empty line itself.
  EXPECT_EQ(platform.console, expected_help_screen(KELVRAM_VERSION).substr(1));
}

TEST(PrintLogoLine, PastTheSeventhRowLinesComePlainAndTheCounterStays) {
  FakePlatform platform;
  // Starts at the last row: "a" gets row 7, which is 13 blanks, and moves the counter to 8; "b"
  // and "c" then come without any padding.
  logo_line_number = 7;
  print_logo_line(platform, "a");
  print_logo_line(platform, "b");
  print_logo_line(platform, "c");
  EXPECT_EQ(platform.console, std::string(logo[6]) + "a\nb\nc\n");
  EXPECT_EQ(logo_line_number, 8);
}

}  // namespace
}  // namespace kelvram
