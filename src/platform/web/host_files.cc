// Files in the page: the source is the file the user chose, which the page
// reads in large pieces for the worker to hand out a block at a time; the
// destination is written back over those pieces on the JavaScript side, so
// the wasm heap holds no more than a block of either. The page's results are
// the only other files there are, and a result of the same name is replaced
// only by a run that finishes: a declined or failed one leaves it as it was.
#include <emscripten.h>

#include <string>
#include <string_view>

#include "platform/error_status.h"
#include "platform/web/host_platform.h"
#include "platform/wildcard_name.h"

namespace kelvram {
namespace {

// clang-format off
EM_JS(int, open_source, (const char* path), {
  return kelvramHost.openSource(UTF8ToString(path));
});
EM_JS(int, open_destination_named, (const char* path), {
  return kelvramHost.openDestination(UTF8ToString(path));
});
// The page words the ending by what the host refused, not by the console's text.
EM_JS(void, note_pattern_refused, (), {
  kelvramHost.patternRefused();
});
// The count read, -1 when the file can no longer be read, or not_in_hand.
EM_JS(int, read_source, (std::uint8_t* buffer, std::size_t size), {
  return kelvramHost.readSource(HEAPU8.subarray(buffer, buffer + size));
});
EM_JS(int, read_source_start, (std::uint8_t* buffer, std::size_t size), {
  return kelvramHost.readSourceStart(HEAPU8.subarray(buffer, buffer + size));
});
EM_ASYNC_JS(void, wait_for_source, (), {
  await kelvramHost.waitForSource();
});
EM_JS(int, write_destination, (const std::uint8_t* buffer, std::size_t size), {
  return kelvramHost.writeDestination(HEAPU8.subarray(buffer, buffer + size));
});
// 0, or -1 when the file could not be closed. The destination's close waits
// for the page, which makes the result from it.
EM_ASYNC_JS(int, close_handle, (std::intptr_t handle), {
  return kelvramHost.close(handle);
});
EM_JS(int, result_exists, (const char* path), {
  return kelvramHost.resultExists(UTF8ToString(path)) ? 1 : 0;
});
// The results' names, each ended by a slash (which no file name holds),
// into text (of size bytes) when they fit; gives the size they need.
EM_JS(int, copy_result_names, (char* text, int size), {
  const names = kelvramHost.resultNameList().map((name) => name + "/").join("");
  const needed = lengthBytesUTF8(names) + 1;
  if (needed <= size) stringToUTF8(names, text, size);
  return needed;
});
// clang-format on

// The bytes asked for are on their way from the page. Only then does a read
// wait, once a piece and not once a block. Held to programNumbers.notInHand
// of worker_messages.js by its test.
constexpr int not_in_hand = -2;

// Reads with read (read_source or read_source_start), waiting while the
// bytes are on their way: the count, or -1 for a fault.
template <typename Read>
int read_when_in_hand(Read read, std::span<std::uint8_t> buffer) {
  int got;
  while ((got = read(buffer.data(), buffer.size())) == not_in_hand) wait_for_source();
  return got;
}

// The handle, or a negative DOS error number.
Status opened(int answer, OpenFile& file) {
  if (answer < 0) return static_cast<Status>(-answer);
  file.handle = answer;
  return 0;
}

}  // namespace

Status HostPlatform::open_existing(const std::string& path, OpenFile& file) {
  return opened(open_source(path.c_str()), file);
}

Status HostPlatform::open_destination(const std::string& path, OpenFile& file) {
  // A pattern names no one file: a result of that name would be matched by
  // every later pattern.
  if (has_wildcard(path)) {
    note_pattern_refused();
    return dos_error::path_not_found;
  }
  return opened(open_destination_named(path.c_str()), file);
}

// A result is gathered afresh by every run that opens it, and the page
// keeps it only once the run has finished: an older result of the name
// stays as it was until then, as a new file beside it would.
bool HostPlatform::writes_in_place(OpenFile /*destination*/) { return false; }

Status HostPlatform::reset_destination(OpenFile /*source*/, OpenFile /*destination*/) { return 0; }

Status HostPlatform::replace_destination(OpenFile destination) {
  close_file(destination);
  return 0;
}

void HostPlatform::discard_destination(OpenFile destination) { close_file(destination); }

// The source is asked for no size: it is read in pieces the page hands over.
std::int64_t HostPlatform::file_size(OpenFile /*file*/) { return -1; }

std::size_t HostPlatform::read_block(OpenFile /*file*/, std::span<std::uint8_t> buffer) {
  const int got = read_when_in_hand(read_source, buffer);
  if (got < 0) stop_with(*this, read_fault);
  return static_cast<std::size_t>(got);
}

std::size_t HostPlatform::read_start(OpenFile /*file*/, std::span<std::uint8_t> buffer) {
  // A fault here is the copy's to report.
  const int got = read_when_in_hand(read_source_start, buffer);
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::size_t HostPlatform::write_block(OpenFile /*file*/, std::span<const std::uint8_t> buffer) {
  const int put = write_destination(buffer.data(), buffer.size());
  if (put < 0) stop_with(*this, write_fault);
  return static_cast<std::size_t>(put);
}

void HostPlatform::close_file(OpenFile file) {
  if (close_handle(file.handle) != 0) stop_with(*this, close_fault);
}

Status HostPlatform::find_entry(const std::string& path) {
  if (!has_wildcard(path)) return result_exists(path.c_str()) != 0 ? 0 : dos_error::file_not_found;
  // A pattern matches the page's results as DOS's search matches a folder.
  std::string names(static_cast<std::size_t>(copy_result_names(nullptr, 0)), '\0');
  copy_result_names(names.data(), static_cast<int>(names.size()));
  names.pop_back();  // the terminating NUL
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = names.find('/', start);
    if (matches_wildcard(path, std::string_view(names).substr(start, end - start))) return 0;
    start = end + 1;
  }
  return dos_error::no_more_files;
}

// The source is a file from the user's disk and the destination one of the
// page's results: never the same file.
bool HostPlatform::is_same_file(OpenFile /*file*/, const std::string& /*path*/) { return false; }

bool HostPlatform::is_same_open_file(OpenFile /*first*/, OpenFile /*second*/) { return false; }

}  // namespace kelvram
