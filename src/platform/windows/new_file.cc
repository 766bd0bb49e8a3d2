#include "platform/windows/new_file.h"

#include <atomic>

#include "platform/windows/long_path.h"

namespace kelvram {
namespace {

std::wstring held_path;
std::atomic<HANDLE> open_new_file{nullptr};
std::atomic<bool> closed_new_file{false};  // closed, not yet renamed

}  // namespace

HANDLE create_new_file(const std::string& path) {
  held_path = win32_path(path);
  // DELETE access and sharing, so that the break handler's thread can mark
  // it for deletion through this very handle while a write is under way.
  const HANDLE handle = CreateFileW(held_path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) open_new_file = handle;
  return handle;
}

bool close_new_file() {
  const HANDLE handle = open_new_file.load();
  closed_new_file = true;
  open_new_file = nullptr;
  return CloseHandle(handle) != 0;
}

bool give_new_file_attributes(DWORD attributes) {
  FILE_BASIC_INFO information{};  // times of 0 are left as they are
  information.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(open_new_file.load(), FileBasicInfo, &information, sizeof information) != 0;
}

DWORD rename_new_file(const std::string& destination) {
  if (!MoveFileExW(held_path.c_str(), win32_path(destination).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return GetLastError();
  }
  closed_new_file = false;
  return 0;
}

void remove_new_file() {
  const HANDLE handle = open_new_file.exchange(nullptr);
  if (handle != nullptr) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  } else if (closed_new_file.exchange(false)) {
    DeleteFileW(held_path.c_str());
  }
}

}  // namespace kelvram
