#include "platform/windows/new_file.h"

#include <aclapi.h>

#include <atomic>
#include <vector>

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

// The attributes that a file that replaces another takes from it.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// NTFS gives these to every file made in a folder that has them; no call
// gives them to one open file.
constexpr DWORD attributes_from_the_folder = FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED;

// True where the file has a stream beside its data ("::$DATA"), which a
// rename would drop, or where that cannot be told. A volume that keeps none
// (FAT, Wine) says so.
bool has_named_streams(HANDLE file) {
  std::vector<char> listing(4096);
  for (;;) {
    if (GetFileInformationByHandleEx(file, FileStreamInfo, listing.data(), static_cast<DWORD>(listing.size()))) break;
    switch (GetLastError()) {
      case ERROR_MORE_DATA:
        if (listing.size() >= std::size_t{1} << 20) return true;
        listing.resize(listing.size() * 2);
        continue;
      case ERROR_HANDLE_EOF:
      case ERROR_INVALID_FUNCTION:
      case ERROR_INVALID_PARAMETER:
      case ERROR_NOT_SUPPORTED: return false;
      default: return true;
    }
  }
  const char* entry = listing.data();
  for (;;) {
    const auto* stream = reinterpret_cast<const FILE_STREAM_INFO*>(entry);
    if (std::wstring_view(stream->StreamName, stream->StreamNameLength / sizeof(WCHAR)) != L"::$DATA") return true;
    if (stream->NextEntryOffset == 0) return false;
    entry += stream->NextEntryOffset;
  }
}

enum class OwnAccess { none, some, unknown };

// Whether the file's access list has entries of its own, not inherited
// from its folder (which gives a new file there the same), or inherits
// nothing. Under Wine every entry is its own: Wine makes them from the
// file's Unix mode. A volume that keeps no lists (FAT) has none.
OwnAccess own_access_of(HANDLE file) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr, &descriptor);
  if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return OwnAccess::none;
  if (error != ERROR_SUCCESS) return OwnAccess::unknown;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool own = GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
  for (DWORD n = 0; list != nullptr && n < list->AceCount && !own; ++n) {
    void* entry = nullptr;
    if (GetAce(list, n, &entry)) own = (static_cast<const ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0;
  }
  LocalFree(descriptor);
  return own ? OwnAccess::some : OwnAccess::none;
}

// The old file has access entries of its own: only ReplaceFileW keeps
// them, so no plain rename may stand in for it.
bool only_a_replace_keeps_its_access = false;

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

bool new_file_takes_on(HANDLE old_file) {
  const HANDLE made = open_new_file.load();
  BY_HANDLE_FILE_INFORMATION old;
  BY_HANDLE_FILE_INFORMATION taken;
  if (!GetFileInformationByHandle(old_file, &old) || !GetFileInformationByHandle(made, &taken)) return false;
  if ((old.dwFileAttributes & attributes_from_the_folder & ~taken.dwFileAttributes) != 0) return false;
  if (has_named_streams(old_file)) return false;
  const OwnAccess own_access = own_access_of(old_file);
  if (own_access == OwnAccess::unknown) return false;
  only_a_replace_keeps_its_access = own_access == OwnAccess::some;
  FILE_BASIC_INFO basic{};  // the times of 0 are left as they are
  basic.CreationTime.LowPart = old.ftCreationTime.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(old.ftCreationTime.dwHighDateTime);
  const DWORD attributes = old.dwFileAttributes & kept_attributes;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(made, FileBasicInfo, &basic, sizeof basic) != 0;
}

DWORD rename_new_file(const std::string& destination, bool over_a_file) {
  const std::wstring target = win32_path(destination);
  if (!over_a_file || !ReplaceFileW(target.c_str(), held_path.c_str(), nullptr, 0, nullptr, nullptr)) {
    // The old file is still there under its name, or already gone from it
    // (ERROR_UNABLE_TO_MOVE_REPLACEMENT), when the new one must take it. A
    // rename keeps what new_file_takes_on gave the new file, but not an
    // access list of the old one's own: that file then stays as it was.
    const DWORD error = GetLastError();
    const bool old_file_gone = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    if (over_a_file && only_a_replace_keeps_its_access && !old_file_gone) return error;
    if (!MoveFileExW(held_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return GetLastError();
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
