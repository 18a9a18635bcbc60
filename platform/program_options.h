// The options every program answers alike: --help and --version, with one version string for
// all of them (the project's version, from the build).
#pragma once

#include <optional>
#include <string_view>

namespace platform {

std::string_view version();

// "PROGRAM VERSION" and the licence on standard output.
void print_version(std::string_view program);

// For a program that takes no arguments of its own. -h and --help print HELP (its first line
// is the usage line), --version the version; both give exit code 0. Any other argument is
// refused on standard error with the usage line, exit code 2. Nothing (go on) when there are
// no arguments. Runs before the terminal is taken, so the answers reach a pipe as they are.
std::optional<int> answer_no_argument_options(int argc, char** argv, std::string_view program,
                                              std::string_view help);

}  // namespace platform
