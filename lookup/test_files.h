#pragma once
// Test helpers of the lookup module: a fresh working directory per test, and small prefix
// databases, translation tables and logs built through the record-file layer from readable
// rows, left open in logdb's global handles.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "logdb/testutil.h"
#include "lookup/pfxfind.h"
#include "lookup/worked.h"

namespace lookup::fixtures {

// A fresh empty directory that is the working directory for the object's lifetime; the layer's
// state and the module state are reset on entry, and every handle is closed on exit.
class ScratchDir {
 public:
  ScratchDir() : entered_(logdb::testing::EnteredDirectory::unique(std::filesystem::temp_directory_path(), "lookup")) {
    logdb::INITTACCESS();
    logdb::reset_globvar();
    pfxfind.reset();
    worked.reset();
  }
  ~ScratchDir() { close_all(); }  // before the directory goes
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return entered_.path(); }

  static void close_all() {
    for (logdb::DATAFILE* f : {&logdb::DATF, &logdb::DATFPREFIX, &logdb::TRANSDATF}) {
      if (logdb::is_open(*f)) logdb::CLOSEFILE(*f);
    }
    for (logdb::INDEXFILE* i : {&logdb::CALLINDEXFILE, &logdb::WORKPREFIXINDEXFILE,
                                &logdb::PREFIXINDEXFILE, &logdb::PREFIXTRANSINDEXFILE}) {
      if (logdb::is_open(*i)) logdb::CLOSEINDEX(*i);
    }
  }

 private:
  logdb::testing::EnteredDirectory entered_;
};

struct PrefixRow {
  const char* code;
  const char* actual;
  const char* country;
  const char* latitude;
  const char* longitude;
};

// Creates the prefix database with these rows and leaves it open.
inline void make_prefix_db(const std::vector<PrefixRow>& rows) {
  logdb::MAKEFILE(logdb::DATFPREFIX, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  logdb::MAKEINDEX(logdb::PREFIXINDEXFILE, logdb::kPrefixIndexName, logdb::kPrefixKeyLength,
                   logdb::DUPLICATES);
  for (const PrefixRow& row : rows) {
    logdb::PREFIXREC p;
    p.PREFIXCODE = row.code;
    p.ACTUALPREFIX = row.actual;
    p.COUNTRY = row.country;
    p.LATITUDE = row.latitude;
    p.LONGITUDE = row.longitude;
    int32_t r = 0;
    logdb::ADDREC(logdb::DATFPREFIX, r, p);
    logdb::FXCODESTR key = logdb::prefix_key(p);
    logdb::ADDKEY(logdb::PREFIXINDEXFILE, r, key);
  }
}

// Creates the translation table with these (received, standard) pairs and leaves it open.
inline void make_translations(const std::vector<std::pair<const char*, const char*>>& rows) {
  logdb::MAKEFILE(logdb::TRANSDATF, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  logdb::MAKEINDEX(logdb::PREFIXTRANSINDEXFILE, logdb::kTransIndexName, logdb::kPrefixKeyLength,
                   logdb::DUPLICATES);
  for (const auto& [in, out] : rows) {
    logdb::PREFIXTRANSREC t;
    t.INPREFIX = in;
    t.OUTPREFIX = out;
    t.PREFIXTRANSCODE = logdb::translation_key(t.INPREFIX.view());
    int32_t r = 0;
    logdb::ADDREC(logdb::TRANSDATF, r, t);
    logdb::FXTRANSCODESTR key = logdb::translation_key(t);
    logdb::ADDKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  }
}

struct QsoRow {
  const char* call;
  const char* prefix;
  const char* band;
  const char* mode;
  const char* qsl_received;  // "Y" confirmed
  const char* date = "880101";
};

// Creates a log (data file, call-sign and worked-prefix indexes) holding these QSOs, left open.
inline void make_log(const std::vector<QsoRow>& rows) {
  logdb::MAKEFILE(logdb::DATF, "TEST.DAT", logdb::QSOREC::kSize);
  logdb::MAKEINDEX(logdb::CALLINDEXFILE, "TEST.IXC", logdb::kLogKeyLength, logdb::DUPLICATES);
  logdb::MAKEINDEX(logdb::WORKPREFIXINDEXFILE, "TEST.IXW", logdb::kLogKeyLength,
                   logdb::DUPLICATES);
  for (const QsoRow& row : rows) {
    logdb::QSOREC q;
    q.CALL = row.call;
    q.PREFIX = row.prefix;
    q.BAND = row.band;
    q.MODE = row.mode;
    q.QSLRCVD = row.qsl_received;
    q.QSLSENT = "N";
    q.QSODATE = row.date;
    q.QSOTIME = "1200";
    int32_t r = 0;
    logdb::ADDREC(logdb::DATF, r, q);
    logdb::TARVINCALLBANDMODE call_key = logdb::call_sign_key(q);
    logdb::ADDKEY(logdb::CALLINDEXFILE, r, call_key);
    logdb::CODESTR worked_key = logdb::worked_prefix_key(q);
    logdb::ADDKEY(logdb::WORKPREFIXINDEXFILE, r, worked_key);
  }
}

// The working directory the test program started in.
inline const std::filesystem::path kStartDir = std::filesystem::current_path();

// A file of testdata/: from TARVIN_SOURCE when it is set, else the first testdata/ found going
// up from the start directory (build directories sit inside the source tree).
inline std::filesystem::path fixture_path(const char* name) {
  if (const char* root = std::getenv("TARVIN_SOURCE")) {
    return std::filesystem::path(root) / "testdata" / name;
  }
  for (auto p = kStartDir; p != p.parent_path(); p = p.parent_path()) {
    if (std::filesystem::exists(p / "testdata" / name)) return p / "testdata" / name;
  }
  return std::filesystem::path("testdata") / name;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace lookup::fixtures
