// Win32 files, with errors as the DOS numbers that Windows still speaks.
#include <algorithm>

#include "platform/error_status.h"
#include "platform/new_file_name.h"
#include "platform/wildcard_name.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/host_error_status.h"
#include "platform/windows/host_platform.h"
#include "platform/windows/long_path.h"
#include "platform/windows/new_file.h"
#include "platform/windows/wide_text.h"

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
  // Only read; a file with the read-only attribute is refused with 5 all
  // the same, as DOS refused to open it for writing, and so is a directory.
  const Status status = open_with(path, GENERIC_READ, OPEN_EXISTING, file);
  if (status != 0) return status;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle_of(file)) == FILE_TYPE_DISK && GetFileInformationByHandle(handle_of(file), &information) &&
      (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(handle_of(file));
    file.handle = -1;
    return dos_error::access_denied;
  }
  return 0;
}

namespace {

bool is_a_standard_stream(HANDLE file) {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return std::ranges::any_of(streams, [file](DWORD stream) {
    const HANDLE standard = GetStdHandle(stream);
    return standard != nullptr && standard != INVALID_HANDLE_VALUE && are_the_same_open_file(standard, file);
  });
}

// What the destination is: a name not taken or a plain file of one name
// gets a new file beside it; anything else is written in place: a device,
// a pipe, the console, a standard stream, a file with other hard links (they
// must see the conversion too), a link or junction, a read-only file (which
// is refused there, as before), a file another program holds open.
enum class Destination { new_name, plain_file, in_place };

// Another program has it open (an emulator reading the image), which no
// rename over it would get past, at the end of the whole conversion. In
// place, the open there decides at once: granted where the holder shares
// writing, and it then sees the conversion; refused with 32 where not.
bool is_held_open(const std::wstring& name) {
  const HANDLE alone = CreateFileW(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (alone == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(alone);
  return false;
}

// The file a plain destination's name leads to, open to be read, and its
// path as it stands on disk: through links (Wine shows a Unix symbolic link
// as the file it names) and in the case it was made with. The new file goes
// beside it, so that a link stays a link and the name keeps its case.
struct PlainFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;
};

std::string path_on_disk(HANDLE file, const std::string& path) {
  std::wstring found(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(file, found.data(), static_cast<DWORD>(found.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path;
    if (length < found.size()) return utf8_from_utf16(found.substr(0, length));
    found.resize(length);
  }
  return path;
}

Destination kind_of_destination(const std::string& path, PlainFile& old) {
  const std::wstring name = win32_path(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Destination::new_name : Destination::in_place;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY)) != 0 ||
      is_held_open(name)) {
    return Destination::in_place;
  }
  // READ_CONTROL: its access list is read through this handle.
  const HANDLE named =
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (named == INVALID_HANDLE_VALUE) return Destination::in_place;
  BY_HANDLE_FILE_INFORMATION information;
  const bool plain = GetFileType(named) == FILE_TYPE_DISK && GetFileInformationByHandle(named, &information) &&
                     information.nNumberOfLinks == 1 && !is_a_standard_stream(named);
  if (!plain) {
    CloseHandle(named);
    return Destination::in_place;
  }
  old.handle = named;
  old.path = path_on_disk(named, path);
  return Destination::plain_file;
}

}  // namespace

Status HostPlatform::open_destination(const std::string& path, OpenFile& file) {
  // Windows refuses such a name, but only where the volume is asked; the
  // rule holds for every host.
  if (has_wildcard(last_element(path))) return dos_error::path_not_found;
  PlainFile old;
  const Destination kind = kind_of_destination(path, old);
  if (kind != Destination::in_place) {
    const std::string target = kind == Destination::plain_file ? old.path : path;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; made == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
      made = create_new_file(new_file_name(target, GetCurrentProcessId(), attempt));
      if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    // What the new file cannot take on, the old one keeps by being written in place.
    if (made != INVALID_HANDLE_VALUE && kind == Destination::plain_file && !new_file_takes_on(old.handle)) {
      remove_new_file();
      CloseHandle(made);
      made = INVALID_HANDLE_VALUE;
    }
    replaces_a_file_ = kind == Destination::plain_file && identity_of(old.handle, replaced_);
    if (old.handle != INVALID_HANDLE_VALUE) CloseHandle(old.handle);
    if (made != INVALID_HANDLE_VALUE) {
      file.handle = reinterpret_cast<std::intptr_t>(made);
      new_file_ = made;
      replaces_ = target;
      return 0;
    }
  }
  // OPEN_ALWAYS keeps an existing file as it is, until reset_destination
  // empties it through this handle. CreateFileW's documentation:
  // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL fails with access denied on a
  // file that has FILE_ATTRIBUTE_HIDDEN or FILE_ATTRIBUTE_SYSTEM.
  return open_with(path, GENERIC_WRITE, OPEN_ALWAYS, file);
}

bool HostPlatform::writes_in_place(OpenFile destination) { return handle_of(destination) != new_file_; }

Status HostPlatform::reset_destination(OpenFile /*source*/, OpenFile destination) {
  // Devices, pipes and the console have no old bytes to lose, and neither
  // has an empty file, which may not take a cut at all (Linux's /proc files
  // under Wine). SetEndOfFile cuts at the file pointer, put at the start first.
  const HANDLE handle = handle_of(destination);
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || (GetFileSizeEx(handle, &size) && size.QuadPart == 0)) return 0;
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    return status_from_host_error(GetLastError());
  }
  return 0;
}

Status HostPlatform::replace_destination(OpenFile destination) {
  if (writes_in_place(destination)) {
    close_file(destination);
    return 0;
  }
  new_file_ = nullptr;
  if (!close_new_file()) stop_with(*this, close_fault);
  // ReplaceFileW takes whatever has the name by now: under Wine, a folder
  // that took it is moved aside. Only the file looked at is replaced by it
  // (a folder made after it was removed may have its id, as Wine counts).
  const DWORD now = GetFileAttributesW(win32_path(replaces_).c_str());
  const bool still_the_file = replaces_a_file_ && now != INVALID_FILE_ATTRIBUTES &&
                              (now & FILE_ATTRIBUTE_DIRECTORY) == 0 && names_the_file(replaced_, replaces_);
  const DWORD error = rename_new_file(replaces_, still_the_file);
  if (error == 0) return 0;
  remove_new_file();
  return status_from_host_error(error);
}

void HostPlatform::discard_destination(OpenFile destination) {
  // Marked for deletion first, while the handle still names it.
  if (!writes_in_place(destination)) remove_new_file();
  new_file_ = nullptr;
  close_file(destination);
}

std::int64_t HostPlatform::file_size(OpenFile file) {
  LARGE_INTEGER size;
  if (GetFileType(handle_of(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handle_of(file), &size)) return -1;
  return size.QuadPart;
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
