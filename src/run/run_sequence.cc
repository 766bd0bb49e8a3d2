#include "run/run_sequence.h"

#include <string>

#include "convert/swap_copy.h"
#include "dialogue/help_screen.h"
#include "dialogue/yes_no_question.h"
#include "platform/error_status.h"

namespace kelvram {
namespace {

void write_line(Platform& platform, std::string_view text) {
  platform.write_text(text);
  platform.write_text("\n");
}

}  // namespace

bool path_exists(Platform& platform, const std::string& path) { return platform.find_entry(path) == 0; }

int run_kelvram(Platform& platform) {
  logo_line_number = 1;
  platform.write_text("\n");

  const std::string source_path = platform.argument(1);
  const std::string destination_path = platform.argument(2);
  if (destination_path.empty()) {
    show_help_screen(platform);
    return exit_status::success;
  }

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

  // Creating the destination would empty the source before a byte is read.
  if (platform.is_same_file(source, destination_path)) {
    write_line(platform, "Source and destination are the same file");
    return exit_status::failure;
  }

  if (path_exists(platform, destination_path) && !ask_yes_no(platform, overwrite_prompt, DefaultAnswer::no)) {
    write_line(platform, "Exiting...");
    return exit_status::success;
  }

  OpenFile destination;
  if (platform.create_file(destination_path, destination) != 0) {
    write_line(platform, "Error creating/resetting destination");
    return exit_status::failure;
  }
  write_line(platform, "Destination opened");

  const CopyResult result = swap_copy(platform, source, destination);
  platform.write_text("\n");
  const bool complete = result == CopyResult::complete;
  write_line(platform, complete ? "Finished!\a" : "Disk full: destination incomplete");

  platform.close_file(source);
  platform.close_file(destination);
  return complete ? exit_status::success : exit_status::failure;
}

}  // namespace kelvram
