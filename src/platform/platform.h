// The seam between KELVRAM's logic and the host. The run sequence, the
// copy and the dialogue see the console, keyboard and files only through
// this interface: HostPlatform is the real one, FakePlatform the test double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvram {

// 0 is success; anything else is a DOS error number (see error_status.h).
using Status = std::uint16_t;

// An open file; every count passed with it is a count of bytes. -1 (which
// is also INVALID_HANDLE_VALUE) is no file.
struct OpenFile {
  std::intptr_t handle = -1;  // a descriptor, or a Windows HANDLE
};

// next_key's answer when no key can ever come (a pipe or file ran out).
inline constexpr int end_of_input = -1;
inline constexpr int enter_key = 13;
// A NUL byte from a pipe or a file: no scan code follows it, so it is a
// key like any other (0 from a keyboard starts an extended key).
inline constexpr int nul_byte_key = 0x100;

class Platform {
 public:
  virtual ~Platform() = default;

  // Console: the text is on the screen when the call returns.
  void write_text(std::string_view text) {
    if (text.empty()) return;
    at_line_start_ = text.back() == '\n';
    write_console_bytes(text);
  }
  // False while a line is in progress (a row of dots, say), which a fatal
  // report must end first.
  bool at_line_start() const { return at_line_start_; }

  // Keyboard. The question brackets its key reads with begin_key_input and
  // end_key_input, so that a terminal is raw only while it is asked.
  virtual void begin_key_input() = 0;
  virtual void end_key_input() = 0;
  virtual bool key_waiting() = 0;
  // A character code; a key without one comes as 0 and then its scan code.
  virtual int next_key() = 0;

  // Files. Failures of open and search come back as a Status; failures of
  // read, write and close end the run with the fatal report.
  // Every question about the source is asked of the open file afterwards,
  // never of its path again.
  // Opens the source for reading only; a file that could not be written is
  // refused with access denied all the same, asked without opening it for
  // writing (an overlay's lower file is then not copied up).
  virtual Status open_existing(const std::string& path, OpenFile& file) = 0;
  // Opens where the conversion goes. For a regular file, or a name not yet
  // taken, that is a new file beside it, made for this run, with the old
  // file's mode, owner and what else the host keeps of it: the old
  // destination stays whole until replace_destination. Otherwise (a device,
  // a FIFO, a terminal, a socket, a standard stream, a file with other hard
  // links, what the host cannot give a new file, a folder that takes no new
  // file) it is the destination itself, opened for writing at its start,
  // created when missing, and not emptied, as it may yet turn out to be the
  // source. A name whose last element holds "*" or "?" is a pattern, never
  // created; a destination its user may not write is refused. A new file
  // that cannot be made for want of room is disk_full.
  virtual Status open_destination(const std::string& path, OpenFile& file) = 0;
  // True when open_destination opened the destination itself.
  virtual bool writes_in_place(OpenFile destination) = 0;
  // Readies a destination written in place, once it is known not to be the
  // source as far as the checks can tell. One that cannot be the source
  // whatever its name (a pipe for a source, another length, other first
  // bytes) is emptied here if it has bytes in it: however the run ends, it
  // then holds only what was written. Any other is not cut before it is
  // written: each block goes where it was read from in the source, so that
  // an alias no check can see still converts exactly, and an early end
  // leaves every byte it held. Either way replace_destination cuts it to
  // what was written. A destination that cannot be emptied (a memory file
  // sealed against shrinking) is refused here.
  virtual Status reset_destination(OpenFile source, OpenFile destination) = 0;
  // Closes the destination (a fault ends the run, as close_file's does) and
  // gives a new file the destination's name; a failed rename removes it.
  // One written in place is first cut to what was written.
  virtual Status replace_destination(OpenFile destination) = 0;
  // Closes the destination, and removes a new file: the old one, or none,
  // is then left as it was.
  virtual void discard_destination(OpenFile destination) = 0;
  // The size of a file on a disk, -1 for anything else.
  virtual std::int64_t file_size(OpenFile file) = 0;
  // Fills the buffer unless the input ends first. The copy does not count on
  // it: a source still being written may come up short and grow again.
  virtual std::size_t read_block(OpenFile file, std::span<std::uint8_t> buffer) = 0;
  // Reads the first bytes without moving the file's position: a positioned
  // read at offset 0. Gives 0 for a file that cannot seek (a pipe, a
  // terminal), whose bytes could not be read twice.
  virtual std::size_t read_start(OpenFile file, std::span<std::uint8_t> buffer) = 0;
  // Fewer bytes than asked only when the destination has no room left.
  virtual std::size_t write_block(OpenFile file, std::span<const std::uint8_t> buffer) = 0;
  virtual void close_file(OpenFile file) = 0;
  // Success when an entry of any kind matches; "*" and "?" in the last
  // element of the path match as patterns.
  virtual Status find_entry(const std::string& path) = 0;
  // True when path is known to name the very file that is open (another
  // name or a link included; a copy is another file).
  virtual bool is_same_file(OpenFile file, const std::string& path) = 0;
  // The same question of two open files: nothing can rename one under them.
  virtual bool is_same_open_file(OpenFile first, OpenFile second) = 0;
  // False when the two questions above could not be answered for these
  // files (a file behind one could not be looked at): written in place, the
  // destination may then be the source. A host that sees every file's
  // identity can always tell.
  virtual bool can_tell_apart(OpenFile /*source*/, OpenFile /*destination*/, const std::string& /*destination_path*/) {
    return true;
  }

  // The n-th command-line argument, counted from 1; empty when absent.
  virtual std::string argument(int n) = 0;
  // How many arguments follow the program name; an empty one counts.
  virtual int argument_count() = 0;

  // Ends the process with this status, the console's modes as they were
  // found and a new file of open_destination's removed.
  [[noreturn]] virtual void end_run(int status) = 0;

 private:
  // The host's own output; text is never empty.
  virtual void write_console_bytes(std::string_view text) = 0;

  bool at_line_start_ = true;
};

}  // namespace kelvram
