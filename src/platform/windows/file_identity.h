// One file under two names: the same volume and the same file index, which
// also catches another spelling or case of the name and hard links.
#pragma once

#include <windows.h>

#include <string>

namespace kelvram {

bool names_the_open_file(HANDLE open, const std::string& path);

}  // namespace kelvram
