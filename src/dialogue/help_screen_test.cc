/*
 * Checks the logo table stroke by stroke, then the text that the help screen and print_logo_line
 * leave in the fake platform's console. The logo counter is a global that outlives each test, so
 * the tests that print set it first and do not depend on the order they run in.
 */
#include "dialogue/help_screen.h"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace kelvram {
namespace {

// Splits at newlines. A final newline adds no empty last line: "a\n\n" gives "a" and "", and "a\n"
// gives the same as "a".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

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
  // show_help_screen starts from whatever row the counter holds; without this, rows used up by an
  // earlier test would be missing.
  logo_line_number = 1;
  show_help_screen(platform);
  const std::vector<std::string> expected = {
      "",
      "        /\\   ",
      " /\\  /\\/ /   " + std::string(title_line),
      " \\/ /  \\/    ",
      "   / /\\ \\    This program will reverse Doctor V64 N64 low/high words to",
      "  / /\\/\\/    normal byte order expected by most PCs.  This will allow you",
      "  \\/         to read embedded ASCII easier.",
      "             ",
      "This will also convert the BIN files back to the V64 format.",
      "",
      "  To run:    KELVRAM {source file} {destination file}",
      "",
      "  ex.        KELVRAM MARIO64.V64 MARIO64.BIN",
      "        (or) KELVRAM MARIO64.BIN MARIO64.V64",
      "",
  };
  EXPECT_EQ(lines_of(platform.console), expected);
  // lines_of gives the same list with or without the last newline, so that newline is checked
  // separately.
  EXPECT_EQ(platform.console.back(), '\n');
  EXPECT_NE(title_line.find("KELVRAM"), std::string_view::npos);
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
