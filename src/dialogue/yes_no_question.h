// The yes/no question asked before an existing destination is replaced.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace kelvram {

enum class DefaultAnswer { yes = 1, no = 2, none = 3 };

// The questions KELVRAM asks: before it replaces a destination, and before
// it converts a source that the swap would not put in plain order.
inline constexpr std::string_view overwrite_prompt = "Destination exists.  Overwrite [Y/N]? ";
inline constexpr std::string_view little_endian_warning =
    "Source looks like a little-endian .N64 image: the word swap will not give plain byte order.";
inline constexpr std::string_view convert_anyway_prompt = "Convert anyway [Y/N]? ";

// Shows the prompt with the answer letter under the cursor and settles on
// Enter over "Y" or "N". Keys typed before the prompt appeared do not count;
// the end of the input answers no.
bool ask_yes_no(Platform& platform, std::string_view prompt, DefaultAnswer default_answer);

}  // namespace kelvram
