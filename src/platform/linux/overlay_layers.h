// Where an overlay keeps the file it shows: the same relative path under
// its upper layer, or under one of its lower layers, as the mount table
// (/proc/self/mountinfo) names them.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace kelvram {

// path is where the file is seen (absolute, in this mount namespace), on the
// mount with this id. Nothing when that mount is no overlay, has no upper
// layer, or names it relative to a directory that only its mounter knew.
std::optional<std::string> upper_layer_path(std::istream& mount_table, std::uint64_t mount_id, const std::string& path);

// The same path under each lower layer, the topmost first: the file shown,
// when it is not in the upper layer, is the first of these that is there.
// With them, the upper layer's folder ("" where there is none), which must
// still be there for its file's absence to mean anything.
struct LowerLayers {
  std::string upper_folder;
  std::vector<std::string> paths;
};

// Nothing when that mount is no overlay, or names a layer relative to a
// directory that only its mounter knew.
std::optional<LowerLayers> lower_layer_paths(std::istream& mount_table, std::uint64_t mount_id,
                                             const std::string& path);

}  // namespace kelvram
