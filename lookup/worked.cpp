#include "lookup/worked.h"

#include <optional>
#include <string>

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
  BandFlag WorkedState::*cw;
  BandFlag WorkedState::*ssb;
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
  bool band_ended = false;  // the band is followed by a "\"
};

KeyParts split(std::string_view key) {
  KeyParts p;
  const std::size_t s1 = key.find(kSeparator);
  p.prefix = key.substr(0, s1);
  if (s1 == std::string_view::npos) return p;
  const std::size_t s2 = key.find(kSeparator, s1 + 1);
  p.band = key.substr(s1 + 1, s2 == std::string_view::npos ? std::string_view::npos : s2 - s1 - 1);
  if (s2 == std::string_view::npos) return p;
  p.band_ended = true;
  const std::size_t s3 = key.find(kSeparator, s2 + 1);
  p.mode = key.substr(s2 + 1, s3 == std::string_view::npos ? std::string_view::npos : s3 - s2 - 1);
  return p;
}

bool index_open() { return logdb::is_open(logdb::WORKPREFIXINDEXFILE); }

// The first key at or after `from`, into TEMPKEY; false when there is none. A search text longer
// than the index keeps could land before where it means to, so it is never searched for.
bool search(std::string_view from) {
  if (from.size() > logdb::kLogKeyLength) return false;
  worked.TEMPKEY = from;
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
  return logdb::OK;
}

// Searches, instead of reading every entry, find what the walks find. They rest on two facts of
// byte order: the keys that begin with a text lie together, and a key that begins with T + "\"
// sorts below T + kAfterSeparator. A key's mode is MODE exactly when the key is P\b\MODE or
// begins with P\b\MODE\, and its band is BAND when it is P\BAND or begins with P\BAND\.
//
// Whether a range of keys holds one is asked of the index without moving its position: a range
// that holds many keys (a country worked often) is answered from the pages above the leaves.
bool holds(std::string_view from, std::optional<std::string_view> below) {
  return logdb::any_key_in(logdb::WORKPREFIXINDEXFILE, from, below);
}
bool holds_exactly(std::string_view key) {
  std::string after(key);
  after += '\0';  // the least text above the key: only the key itself lies between
  return holds(key, after);
}
// A key that begins with `start`, which ends in the separator.
bool holds_under(std::string_view start) {
  std::string after(start);
  after.back() = kAfterSeparator;
  return holds(start, after);
}
// A key of band `band_start` (P\b\) in MODE.
bool holds_band_mode(const std::string& band_start, std::string_view mode) {
  const std::string exact = band_start + std::string(mode);
  return holds_under(exact + kSeparator) || holds_exactly(exact);
}

// Whether PREFIX has an entry in MODE: from the first entry of each band, a look at that band's
// entries in MODE, then on past the band.
bool has_mode(std::string_view prefix, std::string_view mode) {
  const std::string start = logdb::worked_prefix_start(prefix).str();
  bool more = search(start);
  while (more) {
    const std::string key = worked.TEMPKEY.str();
    const KeyParts parts = split(key);
    if (parts.prefix != prefix) return false;
    if (parts.mode == mode) return true;
    if (!parts.band_ended) {
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
      more = logdb::OK;
      continue;
    }
    const std::string band_start = start + std::string(parts.band) + kSeparator;
    if (holds_band_mode(band_start, mode)) return true;
    std::string past = band_start;
    past.back() = kAfterSeparator;
    if (past.size() > logdb::kLogKeyLength) {  // too long to search for: read on one entry
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
      more = logdb::OK;
    } else {
      more = search(past);
    }
  }
  return false;
}

// Whether PREFIX has an entry on BAND.
bool has_band(std::string_view prefix, std::string_view band) {
  const std::string exact = std::string(prefix) + kSeparator + std::string(band);
  return holds_under(exact + kSeparator) || holds_exactly(exact);
}

// Whether PREFIX has any entry.
bool has_entries(std::string_view prefix) { return holds_under(std::string(prefix) + kSeparator); }

bool confirmed(std::string_view prefix, std::string_view band, std::string_view mode) {
  if (!index_open()) return false;
  const logdb::CODESTR key = logdb::worked_prefix_key(prefix, band, mode, true);
  return holds_exactly(logdb::keyops::cut(logdb::WORKPREFIXINDEXFILE, key.view()));
}

// The part of a call-sign key before its first "\".
std::string_view call_of(std::string_view key) { return key.substr(0, key.find(kSeparator)); }

}  // namespace

void LOOKUPBANDSCONFIRMED(std::string_view PREFIX) {
  const bool worked_at_all = index_open() && has_entries(PREFIX);  // else no card either
  for (const BandSlot& slot : kBands) {
    if (!worked_at_all) {
      worked.*slot.cw = "";
      worked.*slot.ssb = "";
      continue;
    }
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
  if (!index_open()) return;
  // A search and a look at one range per band of the prefix instead of reading its every entry.
  worked.NEEDMODE = !has_mode(PREFIX, MODE);
}

void CHECKNEEDBAND(std::string_view PREFIX, std::string_view BAND) {
  if (!index_open()) return;
  if (has_entries(PREFIX)) worked.NEEDBAND = !has_band(PREFIX, BAND);
}

void FINDWORKEDPREFIXMODEBAND(std::string& PREFIX, std::string_view MODE, std::string_view BAND,
                              std::string_view, std::string_view, std::string_view,
                              std::string& SENTRCVD) {
  const std::string prefix = PREFIX;
  worked.NEEDBAND = true;
  const logdb::CODESTR start = logdb::worked_prefix_start(prefix);
  // The first key at or after PREFIX\ is the prefix's own when the prefix has any.
  const bool own = index_open() && has_entries(prefix);
  if (!own && (!index_open() || !holds(logdb::keyops::cut(logdb::WORKPREFIXINDEXFILE, start.view()), std::nullopt))) {
    SENTRCVD = kNone;
    PREFIX = kNeedMixed;
    worked.NEEDPREFIX = true;
    return;
  }
  worked.NEEDPREFIX = !own;

  worked.BANDMODECONFIRMED = confirmed(prefix, BAND, MODE);
  // A QSO on this band in this mode: neither is needed, as the walks would find. (A band or mode
  // holding the separator reads differently in a key, so it goes the whole way.)
  const bool plain = BAND.find(kSeparator) == std::string_view::npos && MODE.find(kSeparator) == std::string_view::npos;
  if (plain && (worked.BANDMODECONFIRMED ||
                holds_band_mode(std::string(start.view()) + std::string(BAND) + kSeparator, MODE))) {
    worked.NEEDMODE = false;
    worked.NEEDBAND = false;
  } else {
    if (worked.BANDMODECONFIRMED) worked.NEEDBAND = false;
    CHECKNEEDMODE(prefix, MODE);
    CHECKNEEDBAND(prefix, BAND);
  }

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
