#include "platform/fake_platform.h"

#include <algorithm>

#include "platform/error_status.h"

namespace kelvram {

void FakePlatform::write_console_bytes(std::string_view text) { console += text; }

void FakePlatform::end_run(int status) { throw RunEnded{status}; }

void FakePlatform::count_call(FailingCall call) {
  if (call != failing_call || ++failing_kind_calls_ != failing_call_number) return;
  switch (call) {
    case FailingCall::read: stop_with(*this, read_fault);
    case FailingCall::write: stop_with(*this, write_fault);
    case FailingCall::close: stop_with(*this, close_fault);
    case FailingCall::none: break;
  }
}

void FakePlatform::begin_key_input() { in_key_input = true; }
void FakePlatform::end_key_input() { in_key_input = false; }

bool FakePlatform::key_waiting() { return !keys_typed_ahead.empty(); }

int FakePlatform::next_key() {
  std::deque<int>& source = keys_typed_ahead.empty() ? keys : keys_typed_ahead;
  if (source.empty()) return end_of_input;
  const int key = source.front();
  source.pop_front();
  return key;
}

std::string FakePlatform::resolve(const std::string& path) const {
  const auto link = links.find(path);
  return link == links.end() ? path : link->second;
}

Status FakePlatform::open_existing(const std::string& path, OpenFile& file) {
  const auto found = files.find(resolve(path));
  if (found == files.end()) return dos_error::file_not_found;
  if (found->second.read_only || found->second.directory) return dos_error::access_denied;
  file.handle = static_cast<std::intptr_t>(handles_.size());
  handles_.push_back({found->first});
  return 0;
}

Status FakePlatform::create_file(const std::string& path, OpenFile& file) {
  if (path.empty()) return dos_error::file_not_found;  // no file has an empty name
  FakeFile& created = files[resolve(path)];
  if (created.read_only || created.directory) return dos_error::access_denied;
  created.bytes.clear();
  file.handle = static_cast<std::intptr_t>(handles_.size());
  handles_.push_back({resolve(path)});
  return 0;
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
  return count;
}

std::size_t FakePlatform::read_start(OpenFile file, std::span<std::uint8_t> buffer) {
  const FakeFile& source = files.at(handle_of(file).path);
  if (!source.seekable) return 0;
  const std::size_t count = std::min(buffer.size(), source.bytes.size());
  std::copy_n(source.bytes.begin(), count, buffer.begin());
  return count;
}

std::size_t FakePlatform::write_block(OpenFile file, std::span<const std::uint8_t> buffer) {
  count_call(FailingCall::write);
  std::vector<std::uint8_t>& bytes = files.at(handle_of(file).path).bytes;
  const std::size_t count = std::min(buffer.size(), room_left);
  bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  room_left -= count;
  return count;
}

void FakePlatform::close_file(OpenFile file) {
  count_call(FailingCall::close);
  closed.push_back(handle_of(file).path);
}

Status FakePlatform::find_entry(const std::string& path) {
  return files.contains(resolve(path)) ? 0 : dos_error::file_not_found;
}

bool FakePlatform::is_same_file(OpenFile file, const std::string& path) {
  return handle_of(file).path == resolve(path);
}

std::string FakePlatform::argument(int n) { return command_line.argument(n); }

int FakePlatform::argument_count() { return command_line.argument_count(); }

}  // namespace kelvram
