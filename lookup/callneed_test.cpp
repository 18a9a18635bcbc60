#include "lookup/callneed.h"

#include <gtest/gtest.h>

#include <string>

#include "logdb/globvar.h"
#include "logdb/reference_reads.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "lookup/test_files.h"
#include "lookup/worked.h"

namespace lookup {
namespace {

using fixtures::make_log;
using fixtures::make_prefix_db;
using fixtures::make_translations;
using fixtures::ScratchDir;

// DL worked on 14 in both modes, G on 14 in CW only, VK9N confirmed on 21 SSB, VK never.
void make_station() {
  make_prefix_db({{"DL", "DL", "Germany", "51.0", "-10.0"},
                  {"G", "G", "England", "52.0", "1.0"},
                  {"VK", "VK", "Australia", "-25.0", "-135.0"},
                  {"VK9N", "VK9N", "Norfolk Island", "-29.0", "-168.0"}});
  make_translations({});
  make_log({{"DL1ABC", "DL", "14", "CW", "N"}, {"DL2XYZ", "DL", "14", "SSB", "N"},
            {"G3ABC", "G", "14", "CW", "N"}, {"VK9NS", "VK9N", "21", "SSB", "Y"},
            {"VK9NA", "VK9N", "21", "CW", "N"}});
}

TEST(CallNeed, NeededOnTheBandInCwOrSsb) {
  ScratchDir dir;
  make_station();
  struct Case {
    const char *call, *band;
    bool needed;
  };
  const Case cases[] = {
      {"DL5AB", "14", false},   // worked in both modes
      {"DL5AB", "21", true},    // not on this band
      {"G4XYZ", "14", true},    // SSB still needed
      {"VK2ABC", "14", true},   // never worked
      {"VK9NX", "21", false},   // worked in CW, confirmed in SSB
      {"VK9NX", "14", true},
      {"QQ1ABC", "14", false},  // no prefix of the database
      {"", "14", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.band);
    EXPECT_EQ(needed_on_band(c.call, c.band), c.needed);
  }
}

TEST(CallNeed, TheLookupsAreLeftAsTheyWere) {
  ScratchDir dir;
  make_station();
  // A walk of the worked-prefix index half done, and the findings of a status lookup.
  int32_t r = 0;
  logdb::CODESTR key = "DL\\";
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, key);
  std::string status = "G", sent;
  FINDWORKEDPREFIXMODEBAND(status, "CW", "14", "", "", "", sent);
  LOOKUPBANDSCONFIRMED("VK9N");
  const WorkedState before = worked;
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, key);
  logdb::OK = false;

  EXPECT_TRUE(needed_on_band("VK2ABC", "28"));
  EXPECT_FALSE(needed_on_band("DL5AB", "14"));

  EXPECT_FALSE(logdb::OK);
  EXPECT_EQ(worked.NEEDPREFIX, before.NEEDPREFIX);
  EXPECT_EQ(worked.SSB21, before.SSB21);
  EXPECT_EQ(worked.TEMPKEY, before.TEMPKEY);
  logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, key);  // the walk goes on where it stood
  ASSERT_TRUE(logdb::OK);
  EXPECT_EQ(key.str(), "DL\\14\\SSB\\X");
}

TEST(CallNeed, AReferenceIndexOpenedAgainMeanwhileKeepsNoPosition) {
  ScratchDir dir;
  make_station();
  for (logdb::DATAFILE* f : {&logdb::DATFPREFIX, &logdb::TRANSDATF}) logdb::FLUSHFILE(*f);
  for (logdb::INDEXFILE* i : {&logdb::PREFIXINDEXFILE, &logdb::PREFIXTRANSINDEXFILE}) logdb::FLUSHINDEX(*i);
  struct Watched {
    Watched() { logdb::watch_reference_files(true); }
    ~Watched() { logdb::watch_reference_files(false); }
  } watched;
  int32_t r = 0;
  logdb::FXCODESTR at = "G";
  logdb::SEARCHKEY(logdb::PREFIXINDEXFILE, r, at);  // a walk of the prefix index half done
  logdb::CODESTR worked_at = "DL\\";
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, worked_at);
  {
    // Another program adds ZL to the prefix database.
    logdb::SetLock lock;
    ASSERT_EQ(logdb::lock_for_writing(lock, logdb::kReferenceSetName, "The prefix database").outcome,
              logdb::LockOutcome::kTaken);
    logdb::DATAFILE data;
    logdb::INDEXFILE index;
    logdb::OPENFILE(data, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
    logdb::OPENINDEX(index, logdb::kPrefixIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
    logdb::PREFIXREC p;
    p.PREFIXCODE = "ZL";
    p.ACTUALPREFIX = "ZL";
    p.COUNTRY = "New Zealand";
    logdb::ADDREC(data, r, p);
    logdb::FXCODESTR key = logdb::prefix_key(p);
    logdb::ADDKEY(index, r, key);
    logdb::CLOSEFILE(data);
    logdb::CLOSEINDEX(index);
  }
  EXPECT_TRUE(needed_on_band("ZL1ABC", "14")) << "the new prefix is read";
  EXPECT_EQ(logdb::PREFIXINDEXFILE.PP, 0) << "no position into the pages of the file given up";
  logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, worked_at);  // the log's walk goes on where it stood
  ASSERT_TRUE(logdb::OK);
  EXPECT_EQ(worked_at.str(), "DL\\14\\SSB\\X");
}

TEST(CallNeed, NoLogNoNeed) {
  ScratchDir dir;
  EXPECT_FALSE(needed_on_band("VK2ABC", "14"));
}

}  // namespace
}  // namespace lookup
