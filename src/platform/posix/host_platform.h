// The real platform: POSIX console, keyboard and files.
#pragma once

#include <string>
#include <vector>

#include "platform/fatal_report.h"
#include "platform/platform.h"
#include "platform/stream_keys.h"

namespace kelvram {

class HostPlatform : public Platform {
 public:
  HostPlatform(int argc, char** argv);

  void write_text(std::string_view text) override;

  void begin_key_input() override;
  void end_key_input() override;
  bool key_waiting() override;
  int next_key() override;

  Status open_existing(const std::string& path, OpenFile& file) override;
  Status create_file(const std::string& path, OpenFile& file) override;
  std::size_t read_block(OpenFile file, std::span<std::uint8_t> buffer) override;
  std::size_t read_start(OpenFile file, std::span<std::uint8_t> buffer) override;
  std::size_t write_block(OpenFile file, std::span<const std::uint8_t> buffer) override;
  void close_file(OpenFile file) override;
  Status find_entry(const std::string& path) override;
  bool is_same_file(OpenFile file, const std::string& path) override;

  std::string argument(int n) override;
  int argument_count() override;

 private:
  [[noreturn]] void stop_with(const FatalFault& fault);
  void keep_streams_off_the_images();

  std::vector<std::string> arguments_;
  int console_ = -1;   // -1: the messages go nowhere
  int keyboard_ = -1;  // -1: every read is the end of input
  bool keyboard_is_controlling_terminal_ = false;
  bool at_line_start_ = true;
  bool keys_from_terminal_ = false;
  int pending_scan_code_ = -1;
  StreamKeys stream_keys_;  // keys from a pipe or a file
};

}  // namespace kelvram
