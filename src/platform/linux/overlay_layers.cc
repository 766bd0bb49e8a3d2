#include "platform/linux/overlay_layers.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace kelvram {
namespace {

// The table writes a space, a tab, a new line, a backslash and, in the
// options, a comma as a backslash and three octal digits.
std::string unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool octal = text[at] == '\\' && at + 3 < text.size() &&
                       text.substr(at + 1, 3).find_first_not_of("01234567") == std::string::npos;
    if (octal) {
      plain += static_cast<char>(std::stoi(text.substr(at + 1, 3), nullptr, 8));
      at += 3;
    } else {
      plain += text[at];
    }
  }
  return plain;
}

// The overlay shows a layer's folder as its mounter wrote it, where a
// backslash takes the next character as it is: the folder "up\" is written
// "up\\", and "u\p" means "up".
std::string layer_folder(const std::string& written) {
  std::string folder;
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] == '\\' && at + 1 < written.size()) ++at;
    folder += written[at];
  }
  return folder;
}

std::optional<std::string> layer_option(const std::string& options, const std::string& name) {
  std::istringstream list(options);
  std::string option;
  while (std::getline(list, option, ',')) {
    if (option.starts_with(name + "=")) return layer_folder(unescaped(option.substr(name.size() + 1)));
  }
  return std::nullopt;
}

// The part of path below mount_point, "" for the mount point itself.
std::optional<std::string> below(const std::string& path, const std::string& mount_point) {
  if (mount_point == "/") return path.starts_with('/') ? std::optional(path) : std::nullopt;
  if (!path.starts_with(mount_point)) return std::nullopt;
  const std::string rest = path.substr(mount_point.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return rest;
}

// The mount with this id, where it is an overlay: its options, and the
// path of a file seen at path below the overlay's root.
// cppcheck does not see the members read through the optional that holds them.
struct OverlayMount {
  // cppcheck-suppress unusedStructMember
  std::string options;
  // cppcheck-suppress unusedStructMember
  std::string inside;  // from the overlay's root, "" for the root itself
};

std::optional<OverlayMount> overlay_mount(std::istream& mount_table, std::uint64_t mount_id, const std::string& path) {
  const std::string id = std::to_string(mount_id);
  std::string line;
  while (std::getline(mount_table, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    const auto separator = std::ranges::find(fields, "-");
    if (fields.size() < 5 || fields[0] != id || fields.end() - separator < 4) continue;
    if (separator[1] != "overlay") return std::nullopt;
    const std::optional<std::string> inside = below(path, unescaped(fields[4]));
    if (!inside) return std::nullopt;
    // A mount of a folder inside the overlay starts at that folder.
    const std::string mounted_root = unescaped(fields[3]);
    return OverlayMount{separator[3], (mounted_root == "/" ? "" : mounted_root) + *inside};
  }
  return std::nullopt;
}

// A list of layers as the mounter wrote it: folders parted by ":", where
// a backslash takes the next character as it is ("a\:b" is one folder).
std::vector<std::string> layer_folders(const std::string& written) {
  std::vector<std::string> folders(1);
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] == '\\' && at + 1 < written.size()) {
      folders.back() += written[++at];
    } else if (written[at] == ':') {
      folders.emplace_back();
    } else {
      folders.back() += written[at];
    }
  }
  return folders;
}

}  // namespace

std::optional<std::string> upper_layer_path(std::istream& mount_table, std::uint64_t mount_id,
                                            const std::string& path) {
  const std::optional<OverlayMount> mount = overlay_mount(mount_table, mount_id, path);
  if (!mount) return std::nullopt;
  const auto& [options, inside] = *mount;
  const std::optional<std::string> upper = layer_option(options, "upperdir");
  if (!upper || !upper->starts_with('/')) return std::nullopt;
  return *upper + inside;
}

std::optional<LowerLayers> lower_layer_paths(std::istream& mount_table, std::uint64_t mount_id,
                                             const std::string& path) {
  const std::optional<OverlayMount> mount = overlay_mount(mount_table, mount_id, path);
  if (!mount) return std::nullopt;
  const auto& [options, inside] = *mount;
  std::istringstream list(options);
  std::optional<std::string> written;
  for (std::string option; std::getline(list, option, ',');) {
    if (option.starts_with("lowerdir=")) written = unescaped(option.substr(9));
  }
  const std::string upper = layer_option(options, "upperdir").value_or("");
  if (!written || (!upper.empty() && !upper.starts_with('/'))) return std::nullopt;
  LowerLayers lowers{upper, layer_folders(*written)};
  for (std::string& folder : lowers.paths) {
    if (!folder.starts_with('/')) return std::nullopt;
    folder += inside;
  }
  return lowers;
}

}  // namespace kelvram
