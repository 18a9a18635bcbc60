// The log side of a rename on a log of a few hundred QSOs: every QSO of the old prefix moves
// with its keys, prefixes that share its first characters stay, and the log still passes the
// maintenance check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "editors/editor_fixture.h"
#include "editors/atlased.h"
#include "editors/prefix_rename.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "logger/config.h"

namespace editors::testing {
namespace {

class RenameWalkTest : public EditorTest {};

TEST_F(RenameWalkTest, MovesEveryQsoOfThePrefixAndNoOther) {
  std::vector<QsoRow> rows;
  const char* prefixes[] = {"AB", "AB1", "AB12", "AB1A", "AC1"};
  const char* bands[] = {"14", "7", "21"};
  for (int i = 0; i < 300; ++i) {
    QsoRow q;
    q.prefix = prefixes[i % 5];
    q.call = q.prefix + std::to_string(i);
    q.band = bands[i % 3];
    q.mode = i % 2 ? "CW" : "SSB";
    q.sent = std::string(1, i % 4 == 0 ? 'Y' : 'N');
    q.rcvd = std::string(1, i % 7 == 0 ? 'Y' : 'N');
    rows.push_back(q);
  }
  make_log(rows);
  logdb::OPENFILE(logdb::DATF, "TESTLOG.DAT", logdb::QSOREC::kSize);
  logdb::OPENINDEX(logdb::WORKPREFIXINDEXFILE, "TESTLOG.IXW", 19, logdb::DUPLICATES);
  logdb::OPENINDEX(logdb::QSLPRINTINDEXFILE, "TESTLOG.IXQ", 19, logdb::DUPLICATES);
  int lines = 0;
  const int moved = logdb::move_log_prefix("AB1", "ZZ9", trace_watch([&](std::string_view) { ++lines; }));
  logdb::CLOSEFILE(logdb::DATF);
  logdb::CLOSEINDEX(logdb::WORKPREFIXINDEXFILE);
  logdb::CLOSEINDEX(logdb::QSLPRINTINDEXFILE);

  EXPECT_EQ(moved, 60);
  EXPECT_EQ(lines, 1 + 4 * 60);
  std::map<std::string, int> per_prefix;
  for (const auto& q : qsos()) ++per_prefix[q.PREFIX.str()];
  EXPECT_EQ(per_prefix, (std::map<std::string, int>{{"AB", 60}, {"AB12", 60}, {"AB1A", 60}, {"AC1", 60}, {"ZZ9", 60}}));
  expect_check_passes();
}

}  // namespace
}  // namespace editors::testing

namespace editors::testing {
namespace {

class LogLocationTest : public EditorTest {};

// atlased moves the log the logger opens: the name Tarvin.Cfg holds in the current directory
// (the configured path is only shown), LOGBOOK without the file, and nothing for a name that
// cannot name the files or a file that cannot be read.
TEST_F(LogLocationTest, TheRenameMovesTheLogTheLoggerOpens) {
  struct Case {
    const char* config;  // nullptr: no Tarvin.Cfg
    const char* log;     // "" when no log can be named
    const char* problem;
  };
  for (const Case& c : {Case{"TESTLOG,/nowhere/radio/,1,1200,8,1,N,N,+00:00\r\n", "TESTLOG", ""},
                        Case{"TESTLOG\r\n", "TESTLOG", ""},
                        Case{nullptr, "LOGBOOK", "no log LOGBOOK"},
                        Case{"..,/data/,1\r\n", "", "holds \"..\""},
                        Case{"MY/LOG,/data/,1\r\n", "", "holds a path separator"},
                        Case{",/data/,1\r\n", "", "is empty"}}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    make_prefixes({{"AB1", "AB1", "Some Land", "1.0", "2.0"}});
    make_translations({});
    make_log({{"AB1XY", "AB1", "14", "CW"}});
    std::filesystem::remove(dir / "Tarvin.Cfg");
    if (c.config) write_file("tarvin.cfg", c.config);  // the name matches without regard to case
    const logger::ConfiguredLog logger_log = logger::configured_log(".");
    EXPECT_EQ(logger_log.name, c.log) << c.config;
    run(prefix_kind(), std::string("Fab1\rU") + "ab2" + kF2 + "\r");
    EXPECT_EQ(atlas_files().log_base, logger_log.name);
    EXPECT_NE(atlas_files().log_problem.find(c.problem), std::string::npos) << atlas_files().log_problem;
    if (*c.problem) {
      EXPECT_EQ(error_line().find(" Error: Prefix changed, not in step: "), 0u) << error_line();
    }
    EXPECT_EQ(qsos()[0].PREFIX, std::string(c.log) == "TESTLOG" ? "AB2" : "AB1") << c.config;
    expect_check_passes();
  }
  std::filesystem::remove(dir / "tarvin.cfg");
  ASSERT_EQ(mkfifo((dir / "Tarvin.Cfg").c_str(), 0600), 0);  // would hang a plain read
  const logger::ConfiguredLog fifo = logger::configured_log(".");
  EXPECT_EQ(fifo.name, "");
  EXPECT_TRUE(fifo.unreadable);
  EXPECT_NE(fifo.problem.find("not a regular file"), std::string::npos) << fifo.problem;
}

}  // namespace
}  // namespace editors::testing
