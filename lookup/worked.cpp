#include "lookup/worked.h"

#include <functional>

#include "logdb/globvar.h"

namespace lookup {

namespace {

constexpr char kSeparator = '\\';
// The byte that follows the separator: every key that begins with some text + "\" sorts below
// that text + kAfterSeparator, and nothing else lies between the two.
constexpr char kAfterSeparator = '\\' + 1;

// The nine bands in the order the confirmed-band lookup reads them, with their flags and columns.
struct BandSlot {
  std::string_view band;
  BANDFLAG WorkedState::*cw;
  BANDFLAG WorkedState::*ssb;
  int cw_column;
  int ssb_column;
};
constexpr BandSlot kBands[] = {
    {"1.8", &WorkedState::CW18, &WorkedState::SSB18, 10, 43},
    {"3.5", &WorkedState::CW35, &WorkedState::SSB35, 14, 47},
    {"7", &WorkedState::CW70, &WorkedState::SSB70, 18, 51},
    {"14", &WorkedState::CW14, &WorkedState::SSB14, 23, 56},
    {"21", &WorkedState::CW21, &WorkedState::SSB21, 29, 62},
    {"28", &WorkedState::CW28, &WorkedState::SSB28, 35, 68},
    {"10", &WorkedState::CW10, &WorkedState::SSB10, 20, 53},
    {"18", &WorkedState::CW17, &WorkedState::SSB17, 26, 59},
    {"24", &WorkedState::CW24, &WorkedState::SSB24, 32, 65},
};

// A worked-prefix key cut into the parts the walks look at.
struct KeyParts {
  std::string_view prefix;  // up to the first "\" (the whole key when it has none)
  std::string_view band;    // between the first and the second "\"
  std::string_view mode;    // after the second "\" up to the next one
  std::size_t group_end = 0;  // length of prefix\band\mode\ when the key has that third "\"
};

KeyParts split(std::string_view key) {
  KeyParts p;
  const std::size_t s1 = key.find(kSeparator);
  p.prefix = key.substr(0, s1);
  if (s1 == std::string_view::npos) return p;
  const std::size_t s2 = key.find(kSeparator, s1 + 1);
  p.band = key.substr(s1 + 1, s2 == std::string_view::npos ? std::string_view::npos : s2 - s1 - 1);
  if (s2 == std::string_view::npos) return p;
  const std::size_t s3 = key.find(kSeparator, s2 + 1);
  p.mode = key.substr(s2 + 1, s3 == std::string_view::npos ? std::string_view::npos : s3 - s2 - 1);
  if (s3 != std::string_view::npos) p.group_end = s3 + 1;
  return p;
}

bool index_open() { return logdb::is_open(logdb::WORKPREFIXINDEXFILE); }

// Visits the entries of PREFIX in key order until `visit` returns true. Reading every entry,
// or, by default, only the first of each run of entries that share prefix\band\mode\ (those
// differ in nothing the walks look at): after one is seen the search goes on past the run.
void walk_prefix(std::string_view prefix,
                 const std::function<bool(std::string_view band, std::string_view mode)>& visit) {
  if (!index_open()) return;
  worked.TEMPKEY = logdb::worked_prefix_start(prefix);
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
  while (logdb::OK) {
    const KeyParts parts = split(worked.TEMPKEY.view());
    if (parts.prefix != prefix) return;
    if (visit(parts.band, parts.mode)) return;
    if (!worked.read_every_entry && parts.group_end != 0) {
      std::string past(worked.TEMPKEY.view().substr(0, parts.group_end));
      past.back() = kAfterSeparator;
      worked.TEMPKEY = past;
      logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
    } else {
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
    }
  }
}

bool confirmed(std::string_view prefix, std::string_view band, std::string_view mode) {
  if (!index_open()) return false;
  worked.TEMPKEY = logdb::worked_prefix_key(prefix, band, mode, true);
  logdb::FINDKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
  return logdb::OK;
}

// The part of a call-sign key before its first "\".
std::string_view call_of(std::string_view key) { return key.substr(0, key.find(kSeparator)); }

}  // namespace

void LOOKUPBANDSCONFIRMED(std::string_view PREFIX) {
  for (const BandSlot& slot : kBands) {
    worked.*slot.cw = confirmed(PREFIX, slot.band, "CW") ? slot.band : "";
    worked.*slot.ssb = confirmed(PREFIX, slot.band, "SSB") ? slot.band : "";
  }
}

std::vector<ConfirmedCell> confirmed_row() {
  std::vector<ConfirmedCell> cells;
  for (const BandSlot& slot : kBands) {
    if (!(worked.*slot.cw).empty()) cells.push_back({slot.cw_column, (worked.*slot.cw).str()});
  }
  for (const BandSlot& slot : kBands) {
    if (!(worked.*slot.ssb).empty()) cells.push_back({slot.ssb_column, (worked.*slot.ssb).str()});
  }
  return cells;
}

void CHECKNEEDMODE(std::string_view PREFIX, std::string_view MODE) {
  worked.NEEDMODE = true;
  walk_prefix(PREFIX, [&](std::string_view, std::string_view mode) {
    if (mode == MODE) worked.NEEDMODE = false;
    return !worked.NEEDMODE;
  });
}

void CHECKNEEDBAND(std::string_view PREFIX, std::string_view BAND) {
  walk_prefix(PREFIX, [&](std::string_view band, std::string_view) {
    worked.NEEDBAND = band != BAND;
    return !worked.NEEDBAND;
  });
}

void FINDWORKEDPREFIXMODEBAND(std::string& PREFIX, std::string_view MODE, std::string_view BAND,
                              std::string_view, std::string_view, std::string_view,
                              std::string& SENTRCVD) {
  const std::string prefix = PREFIX;
  worked.NEEDBAND = true;
  bool any_key = false;
  if (index_open()) {
    worked.TEMPKEY = logdb::worked_prefix_start(prefix);
    logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
    any_key = logdb::OK;
  }
  if (!any_key) {
    SENTRCVD = kNone;
    PREFIX = kNeedMixed;
    worked.NEEDPREFIX = true;
    return;
  }
  worked.NEEDPREFIX = split(worked.TEMPKEY.view()).prefix != prefix;

  worked.BANDMODECONFIRMED = confirmed(prefix, BAND, MODE);
  if (worked.BANDMODECONFIRMED) worked.NEEDBAND = false;

  CHECKNEEDMODE(prefix, MODE);
  CHECKNEEDBAND(prefix, BAND);

  if (worked.NEEDBAND && !worked.NEEDMODE) PREFIX = kNeedBand;
  if (worked.NEEDBAND && worked.NEEDMODE) PREFIX = kNeedBandAndMode;
  if (worked.NEEDMODE && !worked.NEEDBAND) PREFIX = kNeedMode;
  if (worked.NEEDPREFIX) PREFIX = kNeedMixed;
  if (worked.BANDMODECONFIRMED) PREFIX = kConfirmed;
}

bool is_needed(std::string_view status) {
  return status == kNeedMixed || status == kNeedBandAndMode || status == kNeedBand ||
         status == kNeedMode;
}

std::string shown_status(std::string_view status, std::string_view prefix) {
  if (status == prefix && !is_needed(status) && status != kConfirmed) return "Worked";
  return std::string(status);
}

WorkedBefore find_worked_before(std::string_view call, std::string_view band,
                                std::string_view mode) {
  WorkedBefore result;
  if (!logdb::is_open(logdb::CALLINDEXFILE)) return result;
  logdb::TARVINCALLBANDMODE key = logdb::call_sign_key(call, band, mode);
  logdb::FINDKEY(logdb::CALLINDEXFILE, result.recnum, key);
  if (logdb::OK) {
    result.found = true;
    return result;
  }
  // From the call and band on, then from the call's first entry: the first key there counts
  // when it belongs to this call. The second search starts at call + "\" rather than at the
  // bare call, whose first key at or after may be a longer call (W1AWX sorts before W1AW\).
  const std::string own = std::string(call) + kSeparator;
  for (const std::string& start : {own + std::string(band), own}) {
    key = start;
    int32_t recnum = 0;
    logdb::SEARCHKEY(logdb::CALLINDEXFILE, recnum, key);
    if (logdb::OK && call_of(key.view()) == call) {
      result.found = true;
      result.recnum = recnum;
      return result;
    }
  }
  return result;
}

}  // namespace lookup
