// The log side of a rename on a log of a few hundred QSOs: every QSO of the old prefix moves
// with its keys, prefixes that share its first characters stay, and the log still passes the
// maintenance check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "editors/editor_fixture.h"
#include "editors/log_location.h"
#include "editors/prefix_rename.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/taccess.h"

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
  const int moved = move_log_prefix("AB1", "ZZ9", [&](std::string_view) { ++lines; });
  logdb::CLOSEFILE(logdb::DATF);
  logdb::CLOSEINDEX(logdb::WORKPREFIXINDEXFILE);
  logdb::CLOSEINDEX(logdb::QSLPRINTINDEXFILE);

  EXPECT_EQ(moved, 60);
  EXPECT_EQ(lines, 2 + 4 * 60);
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

TEST_F(LogLocationTest, TheConfiguredLogOrRivodovuAndNothingThatLeadsElsewhere) {
  EXPECT_EQ(configured_log().base, "Rivodovu");
  struct Case {
    const char* line;
    const char* base;  // "" when refused
  };
  for (const Case& c : {Case{"MYLOG,/data/radio/,1,1200,8,1,N,N,+00:00\r\n", "/data/radio/MYLOG"},
                        Case{"MYLOG,/data/radio,1\r\n", "/data/radio/MYLOG"},
                        Case{"MYLOG\r\n", "MYLOG"},
                        Case{"../MYLOG,/data/,1\r\n", ""},
                        Case{"MY/LOG,/data/,1\r\n", ""},
                        Case{",/data/,1\r\n", ""}}) {
    write_file("tarvin.cfg", c.line);  // the name matches without regard to case
    const LogLocation where = configured_log();
    EXPECT_EQ(where.base, c.base) << c.line;
    EXPECT_EQ(where.problem.empty(), *c.base != '\0') << c.line;
  }
  std::filesystem::remove(dir / "tarvin.cfg");
  ASSERT_EQ(mkfifo((dir / "Tarvin.Cfg").c_str(), 0600), 0);  // would hang a plain read
  const LogLocation fifo = configured_log();
  EXPECT_EQ(fifo.base, "");
  EXPECT_NE(fifo.problem.find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace editors::testing
