/*
 * Decides whether a call's country is still needed on a band by finding its prefix, resolving that
 * in the prefix database and asking for the worked status in each mode. The lookups overwrite
 * shared state and index positions, so a KeptLookupState is made before the first of them and puts
 * things back on whichever return is taken.
 */
#include "lookup/callneed.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "logdb/globvar.h"
#include "logdb/reference_reads.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "lookup/pfxfind.h"
#include "lookup/worked.h"

namespace lookup {
namespace {

// One index's place in a walk: its depth (PP) and the path of steps down to it, both needed to go
// on with NEXTKEY.
struct IndexPosition {
  logdb::INDEXFILE* index;
  int32_t depth;
  logdb::TASEARCHSTEP path[logdb::MAXHEIGHT];
};

// Everything the lookups change, put back when it goes out of scope.
class KeptLookupState {
 public:
  KeptLookupState()
      : worked_(worked), pfxfind_(pfxfind), ok_(logdb::OK), status_(logdb::TASTATUS),
        reopenings_(logdb::reference_reopenings()) {
    for (logdb::INDEXFILE* i :
         {&logdb::WORKPREFIXINDEXFILE, &logdb::PREFIXINDEXFILE, &logdb::PREFIXTRANSINDEXFILE}) {
      IndexPosition& p = positions_[count_++];
      p.index = i;
      p.depth = i->PP;
      std::copy(std::begin(i->PATH), std::end(i->PATH), p.path);
    }
  }
  ~KeptLookupState() {
    // A reference index opened again meanwhile is left without a position: one in the old file
    // would point into other pages.
    const bool reopened = logdb::reference_reopenings() != reopenings_;
    for (int n = 0; n < count_; ++n) {
      const IndexPosition& p = positions_[n];
      // One count serves both reference indexes, so a reopening clears the depth of both, while
      // the log's own index is restored either way.
      if (reopened && p.index != &logdb::WORKPREFIXINDEXFILE) {
        p.index->PP = 0;
        continue;
      }
      p.index->PP = p.depth;
      std::copy(std::begin(p.path), std::end(p.path), p.index->PATH);
    }
    worked = worked_;
    pfxfind = pfxfind_;
    logdb::OK = ok_;
    logdb::TASTATUS = status_;
  }
  KeptLookupState(const KeptLookupState&) = delete;
  KeptLookupState& operator=(const KeptLookupState&) = delete;

 private:
  WorkedState worked_;
  PfxFindState pfxfind_;
  bool ok_;
  uint16_t status_;
  uint64_t reopenings_;
  // Must have room for each index listed in the constructor.
  IndexPosition positions_[3];
  int count_ = 0;
};

}  // namespace

bool needed_on_band(std::string_view call, std::string_view band) {
  if (!logdb::is_open(logdb::WORKPREFIXINDEXFILE)) return false;
  const KeptLookupState kept;
  STR5 candidate;
  GETPREFIX(STR13(call), candidate);
  if (candidate == kNoPrefix) return false;
  const PrefixView station = resolve_prefix(candidate.view());
  if (!station.found) return false;
  for (std::string_view mode : {"CW", "SSB"}) {
    // status goes in as the prefix and comes back as the status, so it is filled afresh for each
    // mode.
    std::string status = station.prefix.str(), sent;
    FINDWORKEDPREFIXMODEBAND(status, mode, band, "", "", "", sent);
    if (is_needed(status)) return true;
  }
  return false;
}

}  // namespace lookup
