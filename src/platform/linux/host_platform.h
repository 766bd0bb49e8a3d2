// The real platform: POSIX console, keyboard and files.
#pragma once

#include <string>

#include "platform/command_line.h"
#include "platform/fatal_report.h"
#include "platform/linux/destination.h"
#include "platform/linux/new_file.h"
#include "platform/platform.h"
#include "platform/stream_keys.h"

namespace kelvram {

class HostPlatform : public Platform {
 public:
  HostPlatform(int argc, char** argv);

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
  void keep_streams_off_the_images();

  CommandLine command_line_;
  int messages_to_ = -1;  // -1: the messages go nowhere
  int keys_from_ = -1;    // -1: every read is the end of input
  // Its bytes are the image's: the keys come from /dev/tty, opened when asked.
  bool standard_input_is_an_image_ = false;
  bool keys_from_console_ = false;  // a terminal: decoded keys, key modes set
  int pending_scan_code_ = -1;
  StreamKeys stream_keys_;  // keys from a pipe or a file
  Destination destination_ = Destination::in_place;
  NewFile new_file_;  // where the destination is not written in place
};

// OpenFile keeps the descriptor as an integer, so that one type serves every host.
inline int descriptor_of(OpenFile file) { return static_cast<int>(file.handle); }

}  // namespace kelvram
