#pragma once
// The subcommands of tarvin-db. Each lives in its own file (cmd_<name>.cpp) and is one line of
// the table in commands.cpp.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The words after the subcommand's name.
using Args = std::vector<std::string>;
// Exit status: 0 all is well, 1 the files have problems or the work failed, 2 wrong usage.
using CommandFn = int (*)(const Args& args);

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

struct Command {
  std::string_view name;
  std::string_view usage;  // the arguments, for the help text
  std::string_view summary;
  CommandFn run;
};

std::span<const Command> commands();

// Prints "tarvin-db: <message>" on standard error.
void complain(std::string_view message);

}  // namespace tools
