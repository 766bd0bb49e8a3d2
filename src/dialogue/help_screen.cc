/*
 * Prints the help screen, putting a logo row in front of each line while rows remain.
 * show_help_screen hands nine lines to print_logo_line, which takes the row from the shared
 * counter logo_line_number and advances it; the usage text then goes out in one piece, without a
 * logo. A screen drawn while the counter is past 7 has no logo.
 */
#include "dialogue/help_screen.h"

namespace kelvram {

std::int16_t logo_line_number = 1;

void print_logo_line(Platform& platform, std::string_view text) {
  // The counter runs from 1 and indexes row counter - 1; it stops at 8, so logo[7] is never read.
  if (logo_line_number <= logo_rows) {
    platform.write_text(logo[logo_line_number - 1]);
    ++logo_line_number;
  }
  platform.write_text(text);
  platform.write_text("\n");
}

void show_help_screen(Platform& platform) {
  platform.write_text("\n");
  for (std::string_view text : {
           std::string_view(),
           title_line,
           std::string_view(),
           std::string_view("This program will reverse Doctor V64 N64 low/high words to"),
           std::string_view("normal byte order expected by most PCs.  This will allow you"),
           std::string_view("to read embedded ASCII easier."),
           std::string_view(),
           std::string_view("This will also convert the BIN files back to the V64 format."),
           std::string_view(),
       }) {
    print_logo_line(platform, text);
  }
  platform.write_text(
      "  To run:    KELVRAM {source file} {destination file}\n"
      "\n"
      "  ex.        KELVRAM MARIO64.V64 MARIO64.BIN\n"
      "        (or) KELVRAM MARIO64.BIN MARIO64.V64\n"
      "\n");
}

}  // namespace kelvram
