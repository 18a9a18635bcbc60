/*
 * Answers help and version requests on standard output and refuses other arguments on standard
 * error, handing back an exit code, or no value when argv holds nothing beyond the program name.
 */
#include "platform/program_options.h"

#include <cstdio>
#include <string>

namespace platform {

void print_version(std::string_view program) {
  std::printf("%.*s %.*s\n", static_cast<int>(program.size()), program.data(),
              static_cast<int>(version().size()), version().data());
  std::printf(
      "Licence GPL-3.0-or-later: GNU General Public License version 3 or later.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n");
}

std::optional<int> answer_no_argument_options(int argc, char** argv, std::string_view program,
                                              std::string_view help) {
  if (argc < 2) return std::nullopt;
  const std::string first = argv[1];
  if (argc == 2 && (first == "-h" || first == "--help")) {
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    print_version(program);
    return 0;
  }
  // Without a newline in the help text, find() gives npos and substr() takes all of it.
  const std::string_view usage_line = help.substr(0, help.find('\n'));
  // A lone "-" has size 1 and so counts as an argument, not an option; given a and b, the message
  // shows "a ...".
  std::fprintf(stderr, "%.*s: %s %s\n%.*s\n", static_cast<int>(program.size()), program.data(),
               first.size() > 1 && first[0] == '-' ? "unknown option" : "takes no arguments:",
               argc == 2 ? first.c_str() : (first + " ...").c_str(),
               static_cast<int>(usage_line.size()), usage_line.data());
  return 2;
}

}  // namespace platform
