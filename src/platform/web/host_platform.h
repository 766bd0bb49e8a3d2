// The real platform in a browser: the program runs in a Web Worker, and
// the page's console pane, key buttons, chosen file and results stand in
// for the console, the keyboard and the files.
#pragma once

#include <string>

#include "platform/command_line.h"
#include "platform/fatal_report.h"
#include "platform/platform.h"
#include "platform/web/key_decoder.h"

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

  std::string argument(int n) override;
  int argument_count() override;

  [[noreturn]] void end_run(int status) override;

 private:
  void write_console_bytes(std::string_view text) override;

  CommandLine command_line_;
  KeyCodes held_;  // the codes of the press being handed out
  std::size_t held_next_ = 0;
};

}  // namespace kelvram
