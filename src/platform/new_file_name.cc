#include "platform/new_file_name.h"

namespace kelvram {

std::string new_file_name(const std::string& destination, unsigned long process_id, int attempt) {
  std::string name = destination;
  name += ".kelvram-";
  name += std::to_string(process_id);
  if (attempt > 0) {
    name += '-';
    name += std::to_string(attempt);
  }
  return name;
}

}  // namespace kelvram
