// tarvin-db: maintenance of the record files of a log. Works on the files of the current
// directory, like the programs; -C DIR changes to DIR first.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "logdb/taccess.h"
#include "platform/program_options.h"
#include "platform/system.h"
#include "tools/commands.h"

namespace {

// A fatal record-file error ends every command: its report on standard error, exit status 1.
void report_fatal_error(const logdb::FatalError& error) {
  logdb::print_report(error, "tarvin-db: record-file error, the command was stopped:");
}

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: tarvin-db [-C DIR] COMMAND ARGS...\n"
               "       tarvin-db --help | --version\n\n"
               "options:\n"
               "  -C DIR       work in DIR\n"
               "  -h, --help   this text\n"
               "  --version    the version\n\n"
               "commands:\n");
  // The lengths go in as precisions, so these texts need not end in a null character.
  for (const tools::Command& c : tools::commands())
    std::fprintf(out, "  %.*s %.*s\n      %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.usage.size()), c.usage.data(), static_cast<int>(c.summary.size()),
                 c.summary.data());
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the options are read, so that no command can run without it; a fatal error then
  // ends the program with kExitProblems.
  logdb::set_fatal_handler(report_fatal_error, tools::kExitProblems);
  int i = 1;
  // Only words before the command name are read as options here. In "-C logs dump Test --order
  // call" the loop stops at dump, and --order goes to the command.
  while (i < argc && argv[i][0] == '-') {
    const std::string opt = argv[i];
    if (opt == "-h" || opt == "--help") {
      usage(stdout);
      return tools::kExitOk;
    }
    if (opt == "--version") {
      platform::print_version("tarvin-db");
      return tools::kExitOk;
    }
    // The directory changes at once, so a second relative -C starts from the first: "-C a -C b"
    // works in a/b. A -C with no word after it falls through to the report of an unknown option.
    if (opt == "-C" && i + 1 < argc) {
      if (::chdir(argv[i + 1]) != 0) {
        tools::complain(std::string("cannot change to ") + argv[i + 1] + ": " + std::strerror(errno));
        return tools::kExitUsage;
      }
      i += 2;
      continue;
    }
    tools::complain("unknown option " + opt);
    usage(stderr);
    return tools::kExitUsage;
  }
  if (i >= argc) {
    usage(stderr);
    return tools::kExitUsage;
  }
  const std::string name = argv[i];
  for (const tools::Command& c : tools::commands()) {
    // The command gets the words after its name, and its result becomes the exit status.
    if (c.name == name) return c.run(tools::Args(argv + i + 1, argv + argc));
  }
  tools::complain("unknown command " + name);
  usage(stderr);
  return tools::kExitUsage;
}
