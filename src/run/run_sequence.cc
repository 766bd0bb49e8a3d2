#include "run/run_sequence.h"

#include <string>

#include "convert/swap_copy.h"
#include "dialogue/help_screen.h"
#include "dialogue/yes_no_question.h"
#include "platform/error_status.h"
#include "platform/fatal_report.h"
#include "version.h"

namespace kelvram {
namespace {

void write_line(Platform& platform, std::string_view text) {
  platform.write_text(text);
  platform.write_text("\n");
}

// A declined question: nothing was converted, so a script must not go on
// as if it had been.
int decline(Platform& platform) {
  write_line(platform, "Exiting...");
  return exit_status::failure;
}

// Writing would destroy the source's bytes before they are read.
int refuse_same_file(Platform& platform) {
  write_line(platform, "Source and destination are the same file");
  return exit_status::failure;
}

int report_disk_full(Platform& platform, bool in_place) {
  write_line(platform, in_place ? "Disk full: destination incomplete" : "Disk full: destination not written");
  return exit_status::failure;
}

int refuse_destination(Platform& platform) {
  write_line(platform, "Error creating/resetting destination");
  return exit_status::failure;
}

// The .N64 order keeps each 32-bit word reversed; swapping its 16-bit words
// gives an order nothing reads.
bool looks_little_endian(Platform& platform, OpenFile source) {
  std::uint8_t start[4];
  return platform.read_start(source, start) == sizeof start && start[0] == 0x40 && start[1] == 0x12 &&
         start[2] == 0x37 && start[3] == 0x80;
}

}  // namespace

bool path_exists(Platform& platform, const std::string& path) { return platform.find_entry(path) == 0; }

int run_kelvram(Platform& platform) {
  const int argument_count = platform.argument_count();
  // One line a script can read, so not after the empty line every run begins with.
  if (argument_count == 1 && platform.argument(1) == "--version") {
    write_line(platform, "kelvram " KELVRAM_VERSION);
    return exit_status::success;
  }

  logo_line_number = 1;
  platform.write_text("\n");

  // An empty argument is a name like any other; only a missing one brings
  // the help screen.
  if (argument_count < 2) {
    show_help_screen(platform);
    // Asked for, or a destination missing, which a script must not take for success.
    const bool asked_for = argument_count == 0 || platform.argument(1) == "--help";
    return asked_for ? exit_status::success : exit_status::failure;
  }
  const std::string source_path = platform.argument(1);
  const std::string destination_path = platform.argument(2);

  OpenFile source;
  const Status open_status = platform.open_existing(source_path, source);
  if (open_status == dos_error::access_denied) {
    write_line(platform, read_only_remark);
    write_line(platform, "You must ATTRIB -r " + source_path);
    return exit_status::failure;
  }
  if (open_status != 0) {
    write_line(platform, "Ioresult " + std::to_string(open_status) + " trying to open " + source_path);
    return exit_status::failure;
  }
  write_line(platform, "Source opened...");

  // Asked now by name, so that nobody is asked a question in vain; asked
  // again of the open files below, as the name may change meanwhile.
  if (platform.is_same_file(source, destination_path)) return refuse_same_file(platform);

  if (looks_little_endian(platform, source)) {
    write_line(platform, little_endian_warning);
    if (!ask_yes_no(platform, convert_anyway_prompt, DefaultAnswer::no)) return decline(platform);
  }

  if (path_exists(platform, destination_path) && !ask_yes_no(platform, overwrite_prompt, DefaultAnswer::no)) {
    return decline(platform);
  }

  // An existing file is replaced whole by a new one; one written in place
  // is cut to its new length only after the last write. The name is asked
  // again, as it may have come to mean the source while the question
  // waited; written in place, a destination that may be the source is
  // refused too.
  OpenFile destination;
  const Status destination_status = platform.open_destination(destination_path, destination);
  if (destination_status == dos_error::disk_full) return report_disk_full(platform, false);
  if (destination_status != 0) return refuse_destination(platform);
  const bool in_place = platform.writes_in_place(destination);
  if (platform.is_same_open_file(source, destination) || platform.is_same_file(source, destination_path) ||
      (in_place && !platform.can_tell_apart(source, destination, destination_path))) {
    platform.discard_destination(destination);
    return refuse_same_file(platform);
  }
  const std::int64_t source_size = platform.file_size(source);
  if (platform.reset_destination(source, destination) != 0) {
    platform.discard_destination(destination);
    return refuse_destination(platform);
  }
  write_line(platform, "Destination opened");

  const CopyResult result = swap_copy(platform, source, destination);
  if (result != CopyResult::complete) {
    platform.write_text("\n");
    platform.close_file(source);
    platform.discard_destination(destination);
    return report_disk_full(platform, in_place);
  }
  // A source that shrank under the copy gave neither the image it was nor
  // the one it became: the read fault it is, before any result is named.
  if (platform.file_size(source) < source_size) stop_with(platform, read_fault);
  platform.write_text("\n");
  // Closed before the last line: some file systems report write-back
  // faults only on close, and then the fault report must replace "Finished!".
  platform.close_file(source);
  const Status replace_status = platform.replace_destination(destination);
  if (replace_status != 0) {
    write_line(platform, "Ioresult " + std::to_string(replace_status) + " trying to rename to " + destination_path);
    return exit_status::failure;
  }
  write_line(platform, "Finished!\a");
  return exit_status::success;
}

}  // namespace kelvram
