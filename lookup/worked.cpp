#include "lookup/worked.h"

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

bool begins_with(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

// Searches, instead of reading every entry, find what the walks find. They rest on two facts of
// byte order: the keys that begin with a text lie together, and a key that begins with T + "\"
// sorts below T + kAfterSeparator. A key's mode is MODE exactly when the key is P\b\MODE or
// begins with P\b\MODE\, and its band is BAND when it is P\BAND or begins with P\BAND\.

// Whether PREFIX has an entry in MODE: from the first entry of each band, straight to where that
// band's entries in MODE would be, then past the band.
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
    const std::string exact = band_start + std::string(mode);
    const std::string with_more = exact + kSeparator;
    std::string target;
    if (exact > key) {
      target = exact;
    } else if (with_more > key) {
      target = with_more;
    } else {
      target = band_start;
      target.back() = kAfterSeparator;
    }
    if (target.size() > logdb::kLogKeyLength) {  // too long to search for: read on one entry
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
      more = logdb::OK;
    } else {
      more = search(target);
    }
  }
  return false;
}

// Whether PREFIX has an entry on BAND.
bool has_band(std::string_view prefix, std::string_view band) {
  const std::string exact = logdb::worked_prefix_start(prefix).str() + std::string(band);
  if (search(exact) && worked.TEMPKEY == exact) return true;
  const std::string with_more = exact + kSeparator;
  return search(with_more) && begins_with(worked.TEMPKEY.view(), with_more);
}

// Whether PREFIX has any entry.
bool has_entries(std::string_view prefix) {
  return search(logdb::worked_prefix_start(prefix).view()) &&
         split(worked.TEMPKEY.view()).prefix == prefix;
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
  if (!index_open()) return;
  // Searches once or twice per band of the prefix instead of reading its every entry.
  worked.NEEDMODE = !has_mode(PREFIX, MODE);
}

void CHECKNEEDBAND(std::string_view PREFIX, std::string_view BAND) {
  if (!index_open()) return;
  if (has_entries(PREFIX)) worked.NEEDBAND = !has_band(PREFIX, BAND);  // three searches at most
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
