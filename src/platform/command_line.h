// The command line as a host hands it over, split into words.
#pragma once

#include <string>
#include <vector>

namespace kelvram {

struct CommandLine {
  std::vector<std::string> words;  // the program name, then the arguments

  // The n-th argument, counted from 1; empty when absent.
  std::string argument(int n) const;
  // How many arguments follow the program name; an empty one counts.
  int argument_count() const;
};

}  // namespace kelvram
