// Win32 files, with errors as the DOS numbers that Windows still speaks.
#include "platform/error_status.h"
#include "platform/wildcard_name.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/host_error_status.h"
#include "platform/windows/host_platform.h"
#include "platform/windows/long_path.h"

namespace kelvram {
namespace {

// OpenFile keeps the HANDLE as an integer, so that one type serves both hosts.
HANDLE handle_of(OpenFile file) {
  return reinterpret_cast<HANDLE>(file.handle);  // NOLINT(performance-no-int-to-ptr)
}

Status open_with(const std::string& path, DWORD access, DWORD disposition, OpenFile& file) {
  const HANDLE handle = CreateFileW(win32_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return status_from_host_error(GetLastError());
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  return 0;
}

// A pipe whose writer has gone has ended, as a file ends.
bool is_end_of_input(DWORD error) { return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF; }

DWORD chunk_of(std::size_t size) { return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size); }

std::string_view last_element(std::string_view path) {
  const auto separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

Status HostPlatform::open_existing(const std::string& path, OpenFile& file) {
  // Read and write, as the DOS tool opened it: a read-only file is refused
  // with 5, and so is a directory.
  return open_with(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, file);
}

Status HostPlatform::open_destination(const std::string& path, OpenFile& file) {
  // Windows refuses such a name, but only where the volume is asked; the
  // rule holds for every host.
  if (has_wildcard(last_element(path))) return dos_error::path_not_found;
  // OPEN_ALWAYS keeps an existing file as it is, until reset_destination
  // empties it through this handle. CreateFileW's documentation:
  // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL fails with access denied on a
  // file that has FILE_ATTRIBUTE_HIDDEN or FILE_ATTRIBUTE_SYSTEM.
  return open_with(path, GENERIC_WRITE, OPEN_ALWAYS, file);
}

Status HostPlatform::reset_destination(OpenFile file) {
  // Devices, pipes and the console have no old bytes to lose, and neither
  // has an empty file, which may not take a cut at all (Linux's /proc files
  // under Wine). SetEndOfFile cuts at the file pointer, put at the start first.
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || (GetFileSizeEx(handle, &size) && size.QuadPart == 0)) return 0;
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    return status_from_host_error(GetLastError());
  }
  return 0;
}

std::size_t HostPlatform::read_block(OpenFile file, std::span<std::uint8_t> buffer) {
  // Pipes hand over less than asked; only the end stops a block.
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    DWORD got = 0;
    if (!ReadFile(handle_of(file), buffer.data() + filled, chunk_of(buffer.size() - filled), &got, nullptr)) {
      if (is_end_of_input(GetLastError())) break;
      stop_with(*this, read_fault);
    }
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

std::size_t HostPlatform::read_start(OpenFile file, std::span<std::uint8_t> buffer) {
  // Only a file on a disk is looked at: from a pipe or a device, these
  // bytes would be gone before the copy. A positioned read on a handle
  // opened for synchronous use moves the position, so it is put back.
  const HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return 0;
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(filled);
    DWORD got = 0;
    if (!ReadFile(handle, buffer.data() + filled, chunk_of(buffer.size() - filled), &got, &at) || got == 0) break;
    filled += got;
  }
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return filled;
}

std::size_t HostPlatform::write_block(OpenFile file, std::span<const std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    DWORD put = 0;
    if (!WriteFile(handle_of(file), buffer.data() + done, chunk_of(buffer.size() - done), &put, nullptr)) {
      if (means_no_room_left(GetLastError())) break;
      stop_with(*this, write_fault);
    }
    if (put == 0) break;
    done += put;
  }
  return done;
}

void HostPlatform::close_file(OpenFile file) {
  if (!CloseHandle(handle_of(file))) stop_with(*this, close_fault);
}

Status HostPlatform::find_entry(const std::string& path) {
  // A name that ends in a separator (out\ or out/) names a folder, which the
  // search below never finds: it exists when it is one, as on POSIX.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
    const DWORD attributes = GetFileAttributesW(win32_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return status_from_host_error(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : dos_error::path_not_found;
  }
  // Every kind of entry is found; the wildcards are Windows' own, the DOS
  // ones. A pattern must match something in the folder, not the folder's
  // own "." and "..".
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(win32_path(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return status_from_host_error(GetLastError());
  Status status = 0;
  if (has_wildcard(last_element(path))) {
    status = dos_error::file_not_found;  // what Windows says when nothing matches
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") status = 0;
    } while (status != 0 && FindNextFileW(search, &found));
  }
  FindClose(search);
  return status;
}

bool HostPlatform::is_same_file(OpenFile file, const std::string& path) {
  return names_the_open_file(handle_of(file), path);
}

bool HostPlatform::is_same_open_file(OpenFile first, OpenFile second) {
  return are_the_same_open_file(handle_of(first), handle_of(second));
}

}  // namespace kelvram
