// One file under two names: the same volume and the same file id, which
// also catches another spelling or case of the name and hard links.
#pragma once

#include <windows.h>

#include <string>

namespace kelvram {

bool names_the_open_file(HANDLE open, const std::string& path);
bool are_the_same_open_file(HANDLE first, HANDLE second);

}  // namespace kelvram
