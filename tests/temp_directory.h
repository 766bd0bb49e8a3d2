// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Lends a test a scratch directory, whose operator/ builds the path strings that write_file and
// read_file take.
struct TempDirectory {
  std::filesystem::path path;

  TempDirectory() {
    std::string name = (std::filesystem::temp_directory_path() / "kelvram-test-XXXXXX").string();
    // mkdtemp replaces the X's inside name itself, so path is set only afterwards.
    if (mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
  }
  ~TempDirectory() {
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}
