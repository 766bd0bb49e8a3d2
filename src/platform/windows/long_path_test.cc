/*
 * Tests the long-path rule in two steps: long_path_form on made-up strings, without touching the
 * disk, then win32_path on a real folder tree deeper than the limit. The second test changes the
 * current folder of the whole process, from which relative paths are completed, and puts it back
 * before deleting the tree.
 */
#include "platform/windows/long_path.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "platform/windows/wide_text.h"

namespace kelvram {
namespace {

TEST(LongPathForm, FromMaxPathCharactersOnTheFullPathInTheVerbatimForm) {
  // The drive prefix is 3 characters, so 3 + 256 = 259 is the longest path that leaves room for
  // the null within MAX_PATH, 260.
  const std::wstring at_259 = L"C:\\" + std::wstring(256, L'a');
  const std::wstring at_260 = L"C:\\" + std::wstring(257, L'a');
  // 15 characters of server and share plus 250 make 265, past the limit.
  const std::wstring share = L"\\\\server\\share\\" + std::wstring(250, L'b');
  struct Case {
    std::wstring path;
    std::wstring full_path;
    std::wstring form;
  };
  const Case cases[] = {
      {L"game.v64", L"C:\\roms\\game.v64", L"game.v64"},
      {at_259, at_259, at_259},
      {at_260, at_260, L"\\\\?\\" + at_260},
      // Short, but not once the current folder is put before it.
      {L"game.v64", at_260, L"\\\\?\\" + at_260},
      {L"a/b/../" + std::wstring(300, L'c'), L"C:\\a\\" + std::wstring(300, L'c'),
       L"\\\\?\\C:\\a\\" + std::wstring(300, L'c')},
      {share, share, L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L'b')},
      {L"\\\\?\\" + at_260, at_260, L"\\\\?\\" + at_260},
      {L"\\\\.\\pipe\\" + std::wstring(300, L'p'), L"\\\\.\\pipe\\" + std::wstring(300, L'p'),
       L"\\\\.\\pipe\\" + std::wstring(300, L'p')},
      {L"x", L"", L"x"},  // no full path to be had
  };
  for (const Case& c : cases) {
    EXPECT_EQ(long_path_form(c.path, c.full_path), c.form) << utf8_from_utf16(c.path);
  }
}

// Under Wine the long form must open what the short one names; the limit
// itself is not enforced there.
TEST(Win32Path, ALongRelativePathOpensInItsLongForm) {
  namespace fs = std::filesystem;
  // The random number keeps runs that share the temporary folder apart.
  const fs::path directory = fs::temp_directory_path() / ("kelvram-test-" + std::to_string(std::random_device{}()));
  fs::path deep = directory;
  // Four names of 80 characters with their separators make 324, so the relative path alone passes
  // 260, while no single name nears the usual limit of 255.
  for (int level = 0; level < 4; ++level) deep /= std::wstring(80, static_cast<wchar_t>(L'd' + level));
  ASSERT_TRUE(fs::create_directories(deep));
  std::ofstream(deep / L"game.v64", std::ios::binary) << "BA";
  const fs::path first_folder = fs::current_path();
  fs::current_path(directory);
  const std::wstring relative = fs::relative(deep / L"game.v64", directory).wstring();

  const std::wstring form = win32_path(utf8_from_utf16(relative));
  EXPECT_TRUE(form.starts_with(L"\\\\?\\")) << utf8_from_utf16(form);
  EXPECT_TRUE(form.ends_with(L"\\" + relative)) << utf8_from_utf16(form);
  const HANDLE opened = CreateFileW(form.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(opened, INVALID_HANDLE_VALUE);
  if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
  // Its full path is short here, so the name comes back as given, not made absolute.
  EXPECT_EQ(win32_path("game.v64"), L"game.v64");

  // Windows does not delete a folder that is a process's current one, so it is left first.
  fs::current_path(first_folder);
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

}  // namespace
}  // namespace kelvram
