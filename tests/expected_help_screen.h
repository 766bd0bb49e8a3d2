// The whole screen of a run without a destination, as a user sees it, byte
// for byte: the unit tests and the program tests hold the tool to it.
#pragma once

#include <string>
#include <string_view>

inline std::string expected_help_screen(std::string_view version) {
  return std::string(
             "\n"
             "\n"
             "        /\\   \n"
             " /\\  /\\/ /   KELVRAM ") +
         std::string(version) +
         " - Doctor V64 word swapper\n"
         " \\/ /  \\/    \n"
         "   / /\\ \\    This program will reverse Doctor V64 N64 low/high words to\n"
         "  / /\\/\\/    normal byte order expected by most PCs.  This will allow you\n"
         "  \\/         to read embedded ASCII easier.\n"
         "             \n"
         "This will also convert the BIN files back to the V64 format.\n"
         "\n"
         "  To run:    KELVRAM {source file} {destination file}\n"
         "\n"
         "  ex.        KELVRAM MARIO64.V64 MARIO64.BIN\n"
         "        (or) KELVRAM MARIO64.BIN MARIO64.V64\n"
         "\n";
}
