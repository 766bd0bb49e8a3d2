// The test double: files in memory, scripted keys, the console captured.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/fatal_report.h"
#include "platform/platform.h"

namespace kelvram {

// What end_run throws here, so that a test sees how the run ended.
struct RunEnded {
  int status;
};

enum class FailingCall { none, read, write, close };

struct FakeFile {
  std::vector<std::uint8_t> bytes;
  bool read_only = false;
  bool directory = false;
  bool seekable = true;        // false: a pipe, never read twice
  bool cannot_shrink = false;  // sealed against shrinking, as a memory file can be
  bool hard_linked = false;    // has other names, which must see the conversion: written in place
  bool cannot_tell = false;    // a file behind it cannot be looked at: it may be any other
};

class FakePlatform : public Platform {
 public:
  std::string console;
  CommandLine command_line{{"kelvram"}};  // as a host splits it: the program name first
  std::map<std::string, FakeFile> files;
  // Paths that name the same file as another (a link): path -> target.
  std::map<std::string, std::string> links;
  // Paths that name the same file as another where no check can tell, as
  // through a FUSE mirror: path -> target.
  std::map<std::string, std::string> unseen_links;
  // Runs when the question starts, as another program might meanwhile.
  std::function<void()> during_question;
  // Runs once, after the first read of the copy, as another program might.
  std::function<void()> after_first_read;
  std::deque<int> keys_typed_ahead;       // waiting before the question shows
  std::deque<int> keys;                   // pressed once it shows; then end of input
  std::size_t room_left = SIZE_MAX;       // bytes the destination can still take
  bool folder_takes_no_new_file = false;  // the destination is then written in place
  Status rename_status = 0;               // what giving the new file its name fails with
  // The most each read gives, as a source still being written can; then no limit.
  std::deque<std::size_t> read_limits;
  bool in_key_input = false;
  std::vector<std::string> closed;  // paths, in the order closed
  // The call that fails as a host's does, with the fatal report and the
  // end of the run: the failing_call_number-th of its kind, counted from 1.
  FailingCall failing_call = FailingCall::none;
  int failing_call_number = 1;

  void begin_key_input() override;
  void end_key_input() override;
  bool key_waiting() override;
  int next_key() override;
  Status open_existing(const std::string& path, OpenFile& file) override;
  Status open_destination(const std::string& path, OpenFile& file) override;
  bool writes_in_place(OpenFile destination) override;
  Status reset_destination(OpenFile source, OpenFile destination) override;
  Status replace_destination(OpenFile destination) override;
  void discard_destination(OpenFile destination) override;
  std::int64_t file_size(OpenFile file) override;
  std::size_t read_block(OpenFile file, std::span<std::uint8_t> buffer) override;
  std::size_t read_start(OpenFile file, std::span<std::uint8_t> buffer) override;
  std::size_t write_block(OpenFile file, std::span<const std::uint8_t> buffer) override;
  void close_file(OpenFile file) override;
  Status find_entry(const std::string& path) override;
  bool is_same_file(OpenFile file, const std::string& path) override;
  bool is_same_open_file(OpenFile first, OpenFile second) override;
  bool can_tell_apart(OpenFile source, OpenFile destination, const std::string& destination_path) override;
  std::string argument(int n) override;
  int argument_count() override;
  [[noreturn]] void end_run(int status) override;

 private:
  void write_console_bytes(std::string_view text) override;
  struct Handle {
    std::string path;  // the file, links followed
    std::string seen;  // the file as the checks see it: unseen links not followed
    std::size_t position = 0;
    std::string replaces;  // a new file: the path it takes once complete
  };

  std::string identity_of(const std::string& path) const;  // links followed, unseen ones too
  std::string seen_identity_of(const std::string& path) const;
  OpenFile open_handle(const std::string& path);
  Handle& handle_of(OpenFile file) { return handles_.at(static_cast<std::size_t>(file.handle)); }
  // Stops the run when this call is the one that is to fail.
  void count_call(FailingCall call);
  std::vector<Handle> handles_;
  int failing_kind_calls_ = 0;  // calls so far of failing_call's kind
  std::string new_file_;        // the new file not yet renamed, removed by end_run
};

}  // namespace kelvram
