// DOS-style name patterns: "*" matches any run of characters, "?" any one.
#pragma once

#include <string_view>

#include "platform/wildcard_name.h"

namespace kelvram {

bool matches_wildcard(std::string_view pattern, std::string_view name);

}  // namespace kelvram
