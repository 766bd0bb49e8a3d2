// One file under two names: the same volume and the same file id, which
// also catches another spelling or case of the name and hard links.
#pragma once

#include <windows.h>

#include <string>

namespace kelvram {

bool names_the_open_file(HANDLE open, const std::string& path);
bool are_the_same_open_file(HANDLE first, HANDLE second);

// A file id is only unique on its volume: two FAT sticks number their files
// alike, so the volume's serial number is part of what names a file.
struct FileIdentity {
  ULONGLONG volume = 0;
  BYTE id[16] = {};
};

bool identity_of(HANDLE file, FileIdentity& identity);
bool same_identity(const FileIdentity& first, const FileIdentity& second);
bool names_the_file(const FileIdentity& identity, const std::string& path);

}  // namespace kelvram
