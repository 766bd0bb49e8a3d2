// What the program tests share: synthetic images, the independent exchange
// by dd, and the run's working directory.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_directory.h"

// The program under test is a cross build, which KELVRAM_PROGRAM starts under an emulator.
inline const bool emulated_program = !std::string_view(KELVRAM_EMULATOR).empty();

// The environment entry that preloads library into the program. Under an
// emulator it must not reach the shell and the emulator, programs of this
// machine: the launcher hands it to the program.
inline std::string preload_into_program(const std::string& library) {
  return (emulated_program ? "KELVRAM_TEST_PRELOAD=" : "LD_PRELOAD=") + library;
}

inline constexpr std::size_t block = 8192;
inline const std::string prompt = "Destination exists.  Overwrite [Y/N]? ";

inline ChildSetup in(const TempDirectory& directory) {
  ChildSetup setup;
  setup.working_directory = directory.path.string();
  return setup;
}

// For another user: locked.v64, which can only be read, and open.v64, which
// can be written too, in a directory open to everyone.
inline void write_locked_and_open_sources(const TempDirectory& directory) {
  using std::filesystem::perms;
  std::filesystem::permissions(directory.path, perms::all);
  write_file(directory / "locked.v64", {'B', 'A'});
  write_file(directory / "open.v64", {'B', 'A'});
  std::filesystem::permissions(directory / "locked.v64", perms::owner_read | perms::group_read | perms::others_read);
  std::filesystem::permissions(directory / "open.v64", perms::all);
}

inline bool private_mounts_available() { return geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0; }

// Skips the test where it cannot have a mount namespace of its own. A macro,
// as only the test's own body can return from it.
#define SKIP_WITHOUT_PRIVATE_MOUNTS()                                             \
  do {                                                                            \
    if (!private_mounts_available()) GTEST_SKIP() << "needs root and unshare -m"; \
  } while (false)

// sh -c SCRIPT in a mount namespace of its own, in directory, with the
// program as $0: its mounts go away with it.
inline Finished run_with_private_mounts(const TempDirectory& directory, const std::string& script) {
  ChildSetup unshared = in(directory);
  unshared.program = "/usr/bin/unshare";
  return run_with_input({"-m", "sh", "-c", script, KELVRAM_PROGRAM}, "", unshared);
}

inline std::vector<unsigned char> random_bytes(std::size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size) + 1);
  std::vector<unsigned char> bytes(size);
  std::ranges::generate(bytes, [&] { return static_cast<unsigned char>(generator()); });
  return bytes;
}

// The same exchange by an independent tool.
inline std::vector<unsigned char> swapped_by_dd(const std::vector<unsigned char>& bytes) {
  TempDirectory scratch;
  write_file(scratch / "in", bytes);
  const std::string command =
      "dd if='" + scratch / "in" + "' of='" + scratch / "out" + "' conv=swab bs=8192 status=none";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "dd failed";
  return read_file(scratch / "out");
}
