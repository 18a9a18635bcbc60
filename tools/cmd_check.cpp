// tarvin-db check LOG: every structural rule of the log set and the reference files, and every
// rule that keeps the indexes in step with the records.
#include <cstdio>

#include "logdb/filecheck.h"
#include "tools/commands.h"

namespace tools {

// Checks the log set and prints what is wrong; shared with rebuild, which ends with a check.
int check_and_report(const std::string& log) {
  const std::vector<logdb::Problem> problems = logdb::check_log_set(log);
  for (const logdb::Problem& p : problems) std::printf("%s\n", logdb::describe(p).c_str());
  if (problems.empty()) {
    std::printf("%s: no problems found\n", log.c_str());
    return kExitOk;
  }
  std::printf("%s: %zu problem%s found\n", log.c_str(), problems.size(), problems.size() == 1 ? "" : "s");
  return kExitProblems;
}

int cmd_check(const Args& args) {
  if (args.size() != 1) {
    complain("usage: tarvin-db check LOG");
    return kExitUsage;
  }
  return check_and_report(args[0]);
}

}  // namespace tools
