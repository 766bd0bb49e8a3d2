#include "platform/fake_platform.h"

#include <algorithm>
#include <utility>

#include "platform/error_status.h"
#include "platform/wildcard_name.h"

namespace kelvram {

void FakePlatform::write_console_bytes(std::string_view text) { console += text; }

void FakePlatform::end_run(int status) {
  if (!new_file_.empty()) files.erase(new_file_);
  new_file_.clear();
  throw RunEnded{status};
}

// Only calls of the chosen kind advance the counter, because the first comparison short-circuits
// the increment. With read and number 3, writes and closes in between do not count and the third
// read stops the run.
void FakePlatform::count_call(FailingCall call) {
  if (call != failing_call || ++failing_kind_calls_ != failing_call_number) return;
  switch (call) {
    case FailingCall::read: stop_with(*this, read_fault);
    case FailingCall::write: stop_with(*this, write_fault);
    case FailingCall::close: stop_with(*this, close_fault);
    case FailingCall::none: break;
  }
}

void FakePlatform::begin_key_input() {
  in_key_input = true;
  // The hook runs once key input is open but before any key is read, so a test can change the
  // platform's state at that moment.
  if (during_question) during_question();
}
void FakePlatform::end_key_input() { in_key_input = false; }

bool FakePlatform::key_waiting() { return !keys_typed_ahead.empty(); }

// Typed-ahead keys drain first. With both queues empty this returns end_of_input on every call and
// never waits.
int FakePlatform::next_key() {
  std::deque<int>& source = keys_typed_ahead.empty() ? keys : keys_typed_ahead;
  if (source.empty()) return end_of_input;
  const int key = source.front();
  source.pop_front();
  return key;
}

std::string FakePlatform::seen_identity_of(const std::string& path) const {
  const auto link = links.find(path);
  return link == links.end() ? path : link->second;
}

std::string FakePlatform::identity_of(const std::string& path) const {
  const auto unseen = unseen_links.find(path);
  return unseen == unseen_links.end() ? seen_identity_of(path) : unseen->second;
}

OpenFile FakePlatform::open_handle(const std::string& path) {
  handles_.push_back({identity_of(path), seen_identity_of(path), 0, {}});
  return {static_cast<std::intptr_t>(handles_.size() - 1)};
}

Status FakePlatform::open_existing(const std::string& path, OpenFile& file) {
  const auto found = files.find(identity_of(path));
  if (found == files.end()) return dos_error::file_not_found;
  if (found->second.read_only || found->second.directory) return dos_error::access_denied;
  file = open_handle(path);
  return 0;
}

Status FakePlatform::open_destination(const std::string& path, OpenFile& file) {
  if (path.empty()) return dos_error::file_not_found;  // no file has an empty name
  // Only the last element is a pattern; a name with wildcards is never made.
  if (has_wildcard(path.substr(path.rfind('/') + 1))) return dos_error::path_not_found;
  const std::string target = identity_of(path);
  const auto found = files.find(target);
  if (found != files.end() && (found->second.read_only || found->second.directory)) return dos_error::access_denied;
  const bool in_place = folder_takes_no_new_file || (found != files.end() && found->second.hard_linked);
  if (in_place) {
    files[target];
    file = open_handle(path);
    return 0;
  }
  new_file_ = target + ".kelvram-new";
  files[new_file_] = {};
  file = open_handle(new_file_);
  handle_of(file).replaces = target;
  return 0;
}

bool FakePlatform::writes_in_place(OpenFile destination) { return handle_of(destination).replaces.empty(); }

Status FakePlatform::reset_destination(OpenFile source, OpenFile destination) {
  const FakeFile& read = files.at(handle_of(source).path);
  FakeFile& file = files.at(handle_of(destination).path);
  if (file.bytes.empty()) return 0;
  const std::size_t start = std::min<std::size_t>(file.bytes.size(), 8192);
  const bool cannot_be_the_source =
      !read.seekable || read.bytes.size() != file.bytes.size() ||
      !std::equal(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(start), read.bytes.begin());
  if (!cannot_be_the_source) return 0;
  if (file.cannot_shrink) return dos_error::access_denied;
  file.bytes.clear();
  return 0;
}

Status FakePlatform::replace_destination(OpenFile destination) {
  close_file(destination);
  const Handle& handle = handle_of(destination);
  if (handle.replaces.empty()) {
    std::vector<std::uint8_t>& bytes = files.at(handle.path).bytes;
    bytes.resize(std::min(bytes.size(), handle.position));
    return 0;
  }
  FakeFile converted = std::move(files.at(handle.path));
  files.erase(handle.path);
  new_file_.clear();
  if (rename_status != 0) return rename_status;
  files[handle.replaces] = std::move(converted);
  return 0;
}

void FakePlatform::discard_destination(OpenFile destination) {
  close_file(destination);
  if (!writes_in_place(destination)) files.erase(handle_of(destination).path);
  new_file_.clear();
}

std::int64_t FakePlatform::file_size(OpenFile file) {
  const FakeFile& opened = files.at(handle_of(file).path);
  return opened.seekable ? static_cast<std::int64_t>(opened.bytes.size()) : -1;
}

std::size_t FakePlatform::read_block(OpenFile file, std::span<std::uint8_t> buffer) {
  count_call(FailingCall::read);
  Handle& handle = handle_of(file);
  const std::vector<std::uint8_t>& bytes = files.at(handle.path).bytes;
  std::size_t count = std::min(buffer.size(), bytes.size() - handle.position);
  if (!read_limits.empty()) {
    count = std::min(count, read_limits.front());
    read_limits.pop_front();
  }
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(handle.position), count, buffer.begin());
  handle.position += count;
  if (after_first_read) std::exchange(after_first_read, nullptr)();
  return count;
}

// Copies from byte 0 without moving the handle's position, so a later read_block still starts
// where it would have. It uses up no read limit and does not count as a read that can fail.
std::size_t FakePlatform::read_start(OpenFile file, std::span<std::uint8_t> buffer) {
  const FakeFile& source = files.at(handle_of(file).path);
  if (!source.seekable) return 0;
  const std::size_t count = std::min(buffer.size(), source.bytes.size());
  std::copy_n(source.bytes.begin(), count, buffer.begin());
  return count;
}

std::size_t FakePlatform::write_block(OpenFile file, std::span<const std::uint8_t> buffer) {
  Handle& handle = handle_of(file);
  count_call(FailingCall::write);
  std::vector<std::uint8_t>& bytes = files.at(handle.path).bytes;
  // Room is shared by all files and shrinks with each write. With 10 bytes left, a block of 8192
  // stores 10 and returns 10, which the caller sees as a full destination.
  const std::size_t count = std::min(buffer.size(), room_left);
  // Grows the file only when the write passes its end: 4 bytes at position 6 of an 8-byte file
  // make it 10 long, while a write inside it overwrites in place.
  if (bytes.size() < handle.position + count) bytes.resize(handle.position + count);
  std::copy_n(buffer.begin(), count, bytes.begin() + static_cast<std::ptrdiff_t>(handle.position));
  handle.position += count;
  room_left -= count;
  return count;
}

void FakePlatform::close_file(OpenFile file) {
  // Comes before the path is recorded, so a close that fails does not appear in closed.
  count_call(FailingCall::close);
  closed.push_back(handle_of(file).path);
}

Status FakePlatform::find_entry(const std::string& path) {
  return files.contains(identity_of(path)) ? 0 : dos_error::file_not_found;
}

bool FakePlatform::is_same_file(OpenFile file, const std::string& path) {
  return handle_of(file).seen == seen_identity_of(path);
}

bool FakePlatform::is_same_open_file(OpenFile first, OpenFile second) {
  return handle_of(first).seen == handle_of(second).seen;
}

bool FakePlatform::can_tell_apart(OpenFile source, OpenFile destination, const std::string& /*destination_path*/) {
  return !files.at(handle_of(source).path).cannot_tell && !files.at(handle_of(destination).path).cannot_tell;
}

std::string FakePlatform::argument(int n) { return command_line.argument(n); }

int FakePlatform::argument_count() { return command_line.argument_count(); }

}  // namespace kelvram
