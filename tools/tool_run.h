#pragma once
// Tests of the tarvin-db binary: one shell command line run to its end, its standard output and
// error together, and its exit status.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tools::testing {

struct ToolRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
};

inline ToolRun run_shell(const std::string& command) {
  ToolRun run;
  if (std::FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
    const int st = ::pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return run;
}

}  // namespace tools::testing
