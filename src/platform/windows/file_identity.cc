#include "platform/windows/file_identity.h"

#include <cstring>

#include "platform/windows/long_path.h"

namespace kelvram {

// The 128-bit id first: on ReFS and Dev Drive volumes two files can share a
// 64-bit file index. Volumes that do not answer it (FAT, older systems)
// still give the 64-bit one.
bool identity_of(HANDLE file, FileIdentity& identity) {
  FILE_ID_INFO id_information;
  if (GetFileInformationByHandleEx(file, FileIdInfo, &id_information, sizeof id_information)) {
    identity.volume = id_information.VolumeSerialNumber;
    std::memcpy(identity.id, &id_information.FileId, sizeof identity.id);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  const DWORD index[2] = {information.nFileIndexLow, information.nFileIndexHigh};
  std::memcpy(identity.id, index, sizeof index);
  return true;
}

bool same_identity(const FileIdentity& first, const FileIdentity& second) {
  return first.volume == second.volume && std::memcmp(first.id, second.id, sizeof first.id) == 0;
}

bool names_the_file(const FileIdentity& identity, const std::string& path) {
  // No access is asked for: a file that cannot be read can still be named.
  // Backup semantics let a directory be opened too.
  const HANDLE named = CreateFileW(win32_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  FileIdentity named_identity;
  const bool same = identity_of(named, named_identity) && same_identity(identity, named_identity);
  CloseHandle(named);
  return same;
}

bool names_the_open_file(HANDLE open, const std::string& path) {
  FileIdentity identity;
  return open != nullptr && identity_of(open, identity) && names_the_file(identity, path);
}

bool are_the_same_open_file(HANDLE first, HANDLE second) {
  FileIdentity first_identity;
  FileIdentity second_identity;
  return identity_of(first, first_identity) && identity_of(second, second_identity) &&
         same_identity(first_identity, second_identity);
}

}  // namespace kelvram
