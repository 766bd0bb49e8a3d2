/*
 * Compares the report's text and line with whole expected strings, so a change in padding, case or
 * newlines shows.
 */
#include "platform/fatal_report.h"

#include <gtest/gtest.h>

namespace kelvram {
namespace {

TEST(FatalReport, ThreeDigitsAndAnUpperCaseHexLocation) {
  EXPECT_EQ(fatal_report_text(read_fault), "Runtime error 100 at 0002:0002.");
  EXPECT_EQ(fatal_report_text(close_fault), "Runtime error 102 at 0001:000A.");
  // A one-digit number shows the zero padding, and 0xbeef a segment that fills its four places.
  EXPECT_EQ(fatal_report_text(FatalFault{7, 0xbeef, 0x1}), "Runtime error 007 at BEEF:0001.");
}

TEST(FatalReport, EndsTheLineInProgressFirst) {
  EXPECT_EQ(fatal_report_line(write_fault, true), "Runtime error 101 at 0002:0005.\n");
  EXPECT_EQ(fatal_report_line(write_fault, false), "\nRuntime error 101 at 0002:0005.\n");
}

}  // namespace
}  // namespace kelvram
