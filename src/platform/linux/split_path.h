// A path cut at its last slash, as the folder that holds it and its name.
#pragma once

#include <string>

namespace kelvram {

struct SplitPath {
  std::string directory;  // "." when the path has no slash
  std::string name;
};

inline SplitPath split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace kelvram
