// Where an overlay keeps the file it shows: the same relative path under
// its upper layer, as the mount table (/proc/self/mountinfo) names it.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace kelvram {

// path is where the file is seen (absolute, in this mount namespace), on the
// mount with this id. Nothing when that mount is no overlay, has no upper
// layer, or names it relative to a directory that only its mounter knew.
std::optional<std::string> upper_layer_path(std::istream& mount_table, std::uint64_t mount_id, const std::string& path);

}  // namespace kelvram
