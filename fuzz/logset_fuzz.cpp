// Opening and checking a log set from damaged files.
//
// An input is a container of files (support.h) laid out as the log FUZZLOG, its lock file and
// the reference files in a scratch directory; a lock file that says the last writer did not
// close the log makes the open repair it first. Each input is checked as `tarvin-db check` checks
// it, then opened as the logger opens it, every index walked forwards and backwards, and a QSO
// added, changed and deleted, and the log closed. On any input nothing may crash, hang, leak or
// trip a sanitizer; the record-file layer's fatal path is an allowed answer to damage.
//
// A log that the checker passes is held to more: it opens and is worked on without the fatal
// path, every index walks in the order and with the entries the checker read, and after the
// changes and the close the checker still passes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"

namespace {

using namespace logdb;

constexpr std::string_view kLogName = "FUZZLOG";

// The files a selector stands for, in the order of make_seeds.
const std::string kFileNames[] = {
    "FUZZLOG.DAT", "FUZZLOG.NOT", "FUZZLOG.IXC", "FUZZLOG.IXN",  "FUZZLOG.IXQ",  "FUZZLOG.IXW",
    "FUZZLOG.ixt", "PFXlOG.DAT",  "PFXlog.IXC",  "PFXTrans.DAT", "PFXTrans.IXC", "FUZZLOG.LCK",
};
constexpr std::size_t kFileCount = std::size(kFileNames);

[[noreturn]] void fault(const std::string& what, const std::vector<Problem>& problems = {}) {
  std::fprintf(stderr, "logset fuzzer: %s\n", what.c_str());
  for (const Problem& p : problems) std::fprintf(stderr, "  %s\n", describe(p).c_str());
  std::abort();
}

// Walks an index with NEXTKEY and with PREVKEY. For a sound log both walks must give exactly the
// entries the checker read, in its order and in reverse.
void walk(INDEXFILE& idx, const std::string& name, bool sound) {
  std::vector<IndexEntry> expected;
  if (sound) {
    std::vector<Problem> ignored;
    if (auto checked = check_index_file(name, kLogKeyLength, true, ignored))
      expected = checked->entries;
  }
  // A damaged tree can be followed along many paths; past this many steps the walk stops.
  const std::size_t limit = sound ? expected.size() + 1 : 20000;
  auto walk_one_way = [&](bool forward) {
    std::vector<IndexEntry> seen;
    CLEARKEY(idx);
    while (seen.size() <= limit) {
      int32_t ref = 0;
      TAKEYSTR key;
      if (forward)
        NEXTKEY(idx, ref, key);
      else
        PREVKEY(idx, ref, key);
      if (!OK) break;
      seen.push_back({key.str(), ref});
    }
    if (!forward) std::reverse(seen.begin(), seen.end());
    return seen;
  };
  const std::vector<IndexEntry> forward = walk_one_way(true);
  const std::vector<IndexEntry> backward = walk_one_way(false);
  if (!sound) return;
  if (forward != expected) fault(name + ": NEXTKEY walk differs from the entries the checker read");
  if (backward != expected)
    fault(name + ": PREVKEY walk differs from the entries the checker read");
}

QSOREC sample_qso() {
  QSOREC q;
  q.QSOCODE = "K1ABC";
  q.PREFIX = "K";
  q.CALL = "K1ABC";
  q.QSODATE = "881225";
  q.QSOTIME = "1200";
  q.BAND = "14";
  q.MODE = "CW";
  q.RSTSENT = "599";
  q.RSTRCVD = "579";
  q.QSLSENT = "Y";
  q.QSLRCVD = "N";
  return q;
}

void open_and_work(bool sound) {
  RADIDEZIFILENAME = kLogName;
  OPENDATABASE();
  walk(CALLINDEXFILE, "FUZZLOG.IXC", sound);
  walk(NOTEINDEXFILE, "FUZZLOG.IXN", sound);
  walk(QSLPRINTINDEXFILE, "FUZZLOG.IXQ", sound);
  walk(WORKPREFIXINDEXFILE, "FUZZLOG.IXW", sound);
  walk(DATETIMEINDEXFILE, "FUZZLOG.ixt", sound);

  // The first QSO in call-sign order, as the logger's find reaches it.
  int32_t first = 0;
  TAKEYSTR key;
  CLEARKEY(CALLINDEXFILE);
  NEXTKEY(CALLINDEXFILE, first, key);
  const bool have_first = OK;

  const QSOREC added = sample_qso();
  const AddQsoResult res = add_qso(added);
  if (sound && !res.all_ok()) fault("adding a QSO to a sound log was refused by an index");
  NOTESREC note;
  note.NOTES = "fuzz";
  store_note(note, added);
  FLUSHLOG();

  if (have_first) {
    QSOREC old;
    GETREC(DATF, first, old);
    QSOREC now = old;
    now.QSLRCVD = "Y";
    change_qso(first, old, now, false);
    FLUSHLOG();
    delete_qso(first, now);
    FLUSHLOG();
  }
  CLEANUPDATABASE();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();
  for (const fuzz::FileImage& f : fuzz::unpack_files(data, size))
    fuzz::write_file(kFileNames[f.selector % kFileCount], fuzz::expand(f));

  fuzz::start_layer();
  const std::vector<Problem> before = check_log_set(kLogName);
  // A lock file that names an unfinished change of prefix has the open move QSOs to the new
  // prefix, and one that says the derivable indexes were deferred has it make all four from the
  // records (a card sent and not received gets its outstanding entry): the walks then differ
  // from what the checker read, rightly.
  SetLock lock;
  lock_for_reading(lock, kLogName, "The log");
  const bool sound = before.empty() && !lock.prefix_rename && !lock.indexes_deferred;
  release(lock);
  bool fatal = false;
  int code = 0;
  try {
    open_and_work(sound);
  } catch (const fuzz::FatalReached& e) {
    fatal = true;
    code = e.code;
  }
  fuzz::close_log_set_files();
  if (sound && fatal)
    fault("a log that passes the check took the fatal path, code " + std::to_string(code));
  if (sound) {
    const std::vector<Problem> after = check_log_set(kLogName);
    if (!after.empty())
      fault("a sound log fails the check after an add, a change and a delete", after);
  }
  return 0;
}
