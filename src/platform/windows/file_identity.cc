#include "platform/windows/file_identity.h"

#include "platform/windows/long_path.h"

namespace kelvram {

bool names_the_open_file(HANDLE open, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION open_information;
  if (open == nullptr || !GetFileInformationByHandle(open, &open_information)) return false;
  // No access is asked for: a file that cannot be read can still be named.
  // Backup semantics let a directory be opened too.
  const HANDLE named = CreateFileW(win32_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named_information;
  const bool known = GetFileInformationByHandle(named, &named_information);
  CloseHandle(named);
  return known && open_information.dwVolumeSerialNumber == named_information.dwVolumeSerialNumber &&
         open_information.nFileIndexHigh == named_information.nFileIndexHigh &&
         open_information.nFileIndexLow == named_information.nFileIndexLow;
}

}  // namespace kelvram
