// The real platform on Windows: the console, console input events and
// Win32 files, with paths in UTF-16 for every call.
#pragma once

#include <windows.h>

#include <string>

#include "platform/command_line.h"
#include "platform/fatal_report.h"
#include "platform/platform.h"
#include "platform/stream_keys.h"
#include "platform/windows/file_identity.h"
#include "platform/windows/key_decoder.h"

namespace kelvram {

class HostPlatform : public Platform {
 public:
  // The arguments come from the UTF-16 command line, not from argv.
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
  void keep_streams_off_the_images();
  // The next press that gives codes, waiting for it; false at the end.
  bool read_key_event();

  CommandLine command_line_;
  HANDLE messages_to_ = nullptr;  // null: the messages go nowhere
  bool messages_to_screen_ = false;
  HANDLE keys_from_ = nullptr;  // null: every read is the end of input
  // Its bytes are the image's: the keys come from CONIN$, opened when asked.
  bool standard_input_is_an_image_ = false;
  bool keys_from_console_ = false;  // a console: key events, key mode set
  KeyCodes held_;                   // the codes of the press being handed out
  std::size_t held_next_ = 0;
  unsigned presses_left_ = 0;     // a held key repeats
  StreamKeys stream_keys_;        // keys from a pipe or a file
  HANDLE new_file_ = nullptr;     // the new file the conversion goes into, if any
  std::string replaces_;          // the name it takes once complete
  bool replaces_a_file_ = false;  // a file of that name, whose properties it keeps
  FileIdentity replaced_;         // that file
};

}  // namespace kelvram
