// Whether a name is a DOS pattern: "*" and "?" are its wildcards on every host.
#pragma once

#include <string_view>

namespace kelvram {

inline bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// DOS-style matching: "*" matches any run of characters, "?" any one.
bool matches_wildcard(std::string_view pattern, std::string_view name);

}  // namespace kelvram
