// The help screen, drawn with a 13-column line-art logo beside its first
// seven lines.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "version.h"

namespace kelvram {

inline constexpr int logo_rows = 7;
inline constexpr int logo_width = 13;

// clang-format off
inline constexpr std::array<std::string_view, logo_rows> logo = {
    "        /\\   ",
    " /\\  /\\/ /   ",
    " \\/ /  \\/    ",
    "   / /\\ \\    ",
    "  / /\\/\\/    ",
    "  \\/         ",
    "             ",
};
// clang-format on

inline constexpr std::string_view title_line = "KELVRAM " KELVRAM_VERSION " - Doctor V64 word swapper";

// The logo row the next help line gets; the run sets it to 1 before any output.
extern std::int16_t logo_line_number;

// Writes one help line, with the next logo row in front while rows remain.
void print_logo_line(Platform& platform, std::string_view text);

void show_help_screen(Platform& platform);

}  // namespace kelvram
