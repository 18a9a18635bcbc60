// tarvin-db check LOG: every structural rule of the log set and the reference files, and every
// rule that keeps the indexes in step with the records.
#include <cstdio>

#include <tuple>

#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/setlock.h"
#include "tools/commands.h"

namespace tools {

// Checks the log set and prints what is wrong; shared with rebuild, which ends with a check.
int check_and_report(const std::string& log, const logdb::CheckScope& scope) {
  // Each problem is printed as it is found: a badly damaged log may have very many.
  const std::size_t count =
      logdb::check_log_set(log, [](const logdb::Problem& p) { std::printf("%s\n", logdb::describe(p).c_str()); }, scope);
  if (count == 0) {
    std::printf("%s: no problems found\n", log.c_str());
    return kExitOk;
  }
  std::printf("%s: %zu problem%s found\n", log.c_str(), count, count == 1 ? "" : "s");
  return kExitProblems;
}

int cmd_check(const Args& args) {
  if (args.size() != 1) {
    complain("usage: tarvin-db check LOG");
    return kExitUsage;
  }
  // A reader's lock on both sets: no writer starts while they are read, and one at work is said.
  logdb::SetLock log_lock, reference_lock;
  for (auto [lock, set, what] : {std::tuple{&log_lock, std::string_view(args[0]), "The log " + args[0]},
                                 std::tuple{&reference_lock, logdb::kReferenceSetName, std::string("The prefix database")}}) {
    const logdb::LockResult taken = logdb::lock_for_reading(*lock, set, what);
    if (taken.outcome != logdb::LockOutcome::kTaken) {
      complain(taken.message);
      return kExitProblems;
    }
  }
  if (log_lock.left_open) {
    std::printf("%s: its last writer did not close it cleanly; the next writing open repairs it\n",
                args[0].c_str());
    check_and_report(args[0], {});
    return kExitProblems;
  }
  return check_and_report(args[0], {});
}

}  // namespace tools
