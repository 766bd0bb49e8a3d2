#include "platform/windows/new_file.h"

#include <atomic>

#include "platform/windows/long_path.h"

namespace kelvram {
namespace {

std::wstring held_path;
std::atomic<HANDLE> open_new_file{nullptr};
std::atomic<bool> closed_new_file{false};  // closed, not yet renamed

// While marked, the system deletes the file when its last handle closes,
// which every end of the process does, TerminateProcess included.
bool mark_for_deletion(HANDLE handle, bool marked) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(marked)};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

HANDLE create_new_file(const std::string& path) {
  held_path = win32_path(path);
  // DELETE access and sharing, so that the mark can be set and cleared
  // through this very handle, from the break handler's thread too.
  const HANDLE handle = CreateFileW(held_path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  if (!mark_for_deletion(handle, true)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    DeleteFileW(held_path.c_str());
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  open_new_file = handle;
  return handle;
}

bool close_new_file() {
  // Unmarked only now that it is whole; a mark that will not clear lets
  // the close delete it, and the rename then fails with the old file whole.
  const HANDLE handle = open_new_file.load();
  closed_new_file = true;
  mark_for_deletion(handle, false);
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
    mark_for_deletion(handle, true);
  } else if (closed_new_file.exchange(false)) {
    DeleteFileW(held_path.c_str());
  }
}

}  // namespace kelvram
