// DOS-style name patterns: "*" matches any run of characters, "?" any one.
#pragma once

#include <string_view>

namespace kelvram {

bool has_wildcard(std::string_view name);
bool matches_wildcard(std::string_view pattern, std::string_view name);

}  // namespace kelvram
