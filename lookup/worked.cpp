#include "lookup/worked.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logdb/globvar.h"
#include "logdb/rangeset.h"
#include "logdb/readpair.h"

namespace lookup {

namespace {

constexpr char kSeparator = '\\';
// The byte that follows the separator: every key that begins with some text + "\" sorts below
// that text + kAfterSeparator, and nothing else lies between the two.
constexpr char kAfterSeparator = '\\' + 1;
constexpr std::string_view kSeparatorText{&kSeparator, 1};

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

// The texts of the key ranges one question asks, made in a buffer of its own; only texts
// longer than the programs ever hand in take memory from the heap. A text stays where it was
// made for as long as the object lives.
class KeyTexts {
 public:
  KeyTexts() = default;
  KeyTexts(const KeyTexts&) = delete;
  KeyTexts& operator=(const KeyTexts&) = delete;

  // The parts one after another.
  std::string_view join(std::initializer_list<std::string_view> parts) {
    std::size_t n = 0;
    for (const std::string_view part : parts) n += part.size();
    char* const at = room_for(n);
    std::size_t made = 0;
    for (const std::string_view part : parts) {
      if (!part.empty()) std::memcpy(at + made, part.data(), part.size());
      made += part.size();
    }
    return {at, n};
  }
  // The least text above `key`: only the key itself lies between the two.
  std::string_view after(std::string_view key) { return join({key, std::string_view("\0", 1)}); }
  // The text every key that begins with `start` (which ends in the separator) sorts below.
  std::string_view past(std::string_view start) {
    return join({start.substr(0, start.size() - 1), std::string_view(&kAfterSeparator, 1)});
  }

 private:
  char* room_for(std::size_t n) {
    if (n <= sizeof fixed_ - used_) {
      char* const at = fixed_ + used_;
      used_ += n;
      return at;
    }
    spill_.push_back(std::make_unique<char[]>(n + 1));
    return spill_.back().get();
  }

  char fixed_[512];
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> spill_;
};

// Whether the index holds the key itself.
bool holds_exactly(std::string_view key) {
  KeyTexts texts;
  return logdb::any_key_in(logdb::WORKPREFIXINDEXFILE, key, texts.after(key));
}

// Searches, instead of reading every entry, find what the walks find. They rest on two facts of
// byte order: the keys that begin with a text lie together, and a key that begins with T + "\"
// sorts below T + kAfterSeparator. A key's mode is MODE exactly when the key is P\b\MODE or
// begins with P\b\MODE\, and its band is BAND when it is P\BAND or begins with P\BAND\.
//
// Whether a range of keys holds one is asked of the index without moving its position: a range
// that holds many keys (a country worked often) is answered from the pages above the leaves.
// The ranges of one question are asked together, in one walk of the tree.
struct Ranges {
  static constexpr std::size_t kMost = 32;
  logdb::KeyRange range[kMost];
  bool held[kMost];  // filled by ask()
  std::size_t count = 0;

  std::size_t add(std::string_view from, std::optional<std::string_view> below) {
    assert(count < kMost);
    range[count] = {from, below};
    return count++;
  }
  std::size_t exactly(KeyTexts& texts, std::string_view key) { return add(key, texts.after(key)); }
  // A key that begins with `start`, which ends in the separator.
  std::size_t under(KeyTexts& texts, std::string_view start) { return add(start, texts.past(start)); }
  void ask() {
    logdb::any_keys_in(logdb::WORKPREFIXINDEXFILE, std::span<const logdb::KeyRange>(range, count),
                       std::span<bool>(held, count));
  }
};

// Whether a key begins with EXACT + "\" (asked with the ranges of the question), else whether
// the key EXACT itself is there (asked after them when they leave it open: such a key is seldom
// there, and only a leaf tells that it is not).
struct UnderOrExact {
  std::string_view exact;
  std::size_t under;
  bool held(const Ranges& r) const { return r.held[under] || holds_exactly(exact); }
};
UnderOrExact under_or_exact(Ranges& r, KeyTexts& texts, std::string_view exact) {
  return {exact, r.under(texts, texts.join({exact, kSeparatorText}))};
}
// A key of band `band_start` (P\b\) in MODE, both ranges asked in the walk: where the band's
// leaves are read anyway, the key itself costs no more.
struct UnderAndExact {
  std::size_t under;
  std::size_t exact;
  bool held(const Ranges& r) const { return r.held[under] || r.held[exact]; }
};
UnderAndExact mode_ranges_at_once(Ranges& r, KeyTexts& texts, std::string_view band_start, std::string_view mode) {
  const std::string_view exact = texts.join({band_start, mode});
  return {r.under(texts, texts.join({exact, kSeparatorText})), r.exactly(texts, exact)};
}
// The same, the key itself asked only when the walk leaves it open.
UnderOrExact mode_ranges(Ranges& r, KeyTexts& texts, std::string_view band_start, std::string_view mode) {
  return under_or_exact(r, texts, texts.join({band_start, mode}));
}
// A key of PREFIX on BAND.
UnderOrExact band_ranges(Ranges& r, KeyTexts& texts, std::string_view prefix, std::string_view band) {
  return under_or_exact(r, texts, texts.join({prefix, kSeparatorText, band}));
}

// The range of every key of PREFIX.
std::size_t prefix_range(Ranges& r, KeyTexts& texts, std::string_view prefix) {
  return r.under(texts, texts.join({prefix, kSeparatorText}));
}

// The key of a QSO of PREFIX on BAND in MODE with its card received, as the index keeps it.
std::string_view confirmed_key(KeyTexts& texts, std::string_view prefix, std::string_view band,
                               std::string_view mode) {
  const logdb::CODESTR key = logdb::worked_prefix_key(prefix, band, mode, true);
  return texts.join({logdb::keyops::cut(logdb::WORKPREFIXINDEXFILE, key.view())});
}

// Whether PREFIX has an entry in MODE: from the first entry of each band, a look at that band's
// entries in MODE, then on past the band. It leaves TEMPKEY, RECNUM and the index's position at
// the last band start it searched for.
bool walk_for_mode(std::string_view prefix, std::string_view mode) {
  const std::string start = logdb::worked_prefix_start(prefix).str();
  bool more = search(start);
  while (more) {
    const logdb::TAKEYSTR key = worked.TEMPKEY;
    const KeyParts parts = split(key.view());
    if (parts.prefix != prefix) return false;
    if (parts.mode == mode) return true;
    if (!parts.band_ended) {
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
      more = logdb::OK;
      continue;
    }
    KeyTexts texts;
    const std::string_view band_start = texts.join({start, parts.band, kSeparatorText});
    // Both ranges at once: they lie side by side, and the band's first entry was just read, so
    // the leaf that tells about the key P\b\MODE itself is mostly at hand.
    Ranges r;
    const UnderAndExact in_mode = mode_ranges_at_once(r, texts, band_start, mode);
    r.ask();
    if (in_mode.held(r)) return true;
    const std::string_view past = texts.past(band_start);
    if (past.size() > logdb::kLogKeyLength) {  // too long to search for: read on one entry
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, worked.RECNUM, worked.TEMPKEY);
      more = logdb::OK;
    } else {
      more = search(past);
    }
  }
  return false;
}

// The bands of kBands in byte order, the order of their keys, and the longest band text.
constexpr std::array<std::string_view, std::size(kBands)> bands_in_key_order() {
  std::array<std::string_view, std::size(kBands)> bands{};
  for (std::size_t b = 0; b < bands.size(); ++b) bands[b] = kBands[b].band;
  std::sort(bands.begin(), bands.end());
  return bands;
}
constexpr auto kBandsInKeyOrder = bands_in_key_order();
constexpr std::size_t kLongestBand =
    std::max_element(std::begin(kBands), std::end(kBands), [](const BandSlot& a, const BandSlot& b) {
      return a.band.size() < b.band.size();
    })->band.size();

// The same answer from one walk of the index when every key of PREFIX is on one of the nine
// bands (as a log of the programs' own has it): whether a band has keys in MODE, and whether any
// key of the prefix lies outside the bands. Then one search leaves TEMPKEY, RECNUM and the
// position where the band walk leaves them: the walk's last search lands on the first key of
// the band where it finds the mode, else on the first key past the prefix, and with no key
// outside the bands a search for that band's start or for the prefix's end lands there too.
// Nothing when a key lies outside the bands, nothing follows the prefix (a search that finds
// nothing leaves its own text in TEMPKEY), or a text is one the walk treats apart.
std::optional<bool> mode_on_known_bands(std::string_view prefix, std::string_view mode) {
  const std::string start = logdb::worked_prefix_start(prefix).str();
  const bool plain = !prefix.empty() && !mode.empty() && start.size() == prefix.size() + 1 &&
                     prefix.find(kSeparator) == std::string_view::npos &&
                     mode.find(kSeparator) == std::string_view::npos &&
                     start.size() + kLongestBand + 1 + mode.size() + 2 <= logdb::kLogKeyLength;
  if (!plain) return std::nullopt;
  constexpr std::size_t kCount = std::size(kBandsInKeyOrder);
  KeyTexts texts;
  Ranges r;
  UnderAndExact in_mode[kCount];
  std::size_t gap_at[kCount + 1];
  std::string_view band_start[kCount];
  std::string_view gap_from = start;  // from the prefix's first key on up to the band
  for (std::size_t b = 0; b < kCount; ++b) {
    band_start[b] = texts.join({start, kBandsInKeyOrder[b], kSeparatorText});
    gap_at[b] = r.add(gap_from, band_start[b]);
    in_mode[b] = mode_ranges_at_once(r, texts, band_start[b], mode);
    gap_from = texts.past(band_start[b]);
  }
  const std::string_view end = texts.past(start);
  gap_at[kCount] = r.add(gap_from, end);
  r.ask();
  for (const std::size_t g : gap_at)
    if (r.held[g]) return std::nullopt;
  for (std::size_t b = 0; b < kCount; ++b) {
    if (in_mode[b].held(r)) {
      search(band_start[b]);
      return true;
    }
  }
  if (!search(end)) return std::nullopt;
  return false;
}

// Whether PREFIX has an entry in MODE.
bool has_mode(std::string_view prefix, std::string_view mode) {
  if (const std::optional<bool> found = mode_on_known_bands(prefix, mode)) return *found;
  return walk_for_mode(prefix, mode);
}

// The part of a call-sign key before its first "\".
std::string_view call_of(std::string_view key) { return key.substr(0, key.find(kSeparator)); }

}  // namespace

void LOOKUPBANDSCONFIRMED(std::string_view PREFIX) {
  Ranges r;
  std::size_t confirmed_at[std::size(kBands)][2] = {};
  bool worked_at_all = false;  // else no card either
  if (index_open()) {
    KeyTexts texts;
    const std::size_t all = prefix_range(r, texts, PREFIX);
    for (std::size_t b = 0; b < std::size(kBands); ++b) {
      confirmed_at[b][0] = r.exactly(texts, confirmed_key(texts, PREFIX, kBands[b].band, "CW"));
      confirmed_at[b][1] = r.exactly(texts, confirmed_key(texts, PREFIX, kBands[b].band, "SSB"));
    }
    r.ask();
    worked_at_all = r.held[all];
  }
  for (std::size_t b = 0; b < std::size(kBands); ++b) {
    const BandSlot& slot = kBands[b];
    worked.*slot.cw = worked_at_all && r.held[confirmed_at[b][0]] ? slot.band : "";
    worked.*slot.ssb = worked_at_all && r.held[confirmed_at[b][1]] ? slot.band : "";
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
  KeyTexts texts;
  Ranges r;
  const std::size_t all = prefix_range(r, texts, PREFIX);
  const UnderOrExact on_band = band_ranges(r, texts, PREFIX, BAND);
  r.ask();
  if (r.held[all]) worked.NEEDBAND = !on_band.held(r);
}

void FINDWORKEDPREFIXMODEBAND(std::string& PREFIX, std::string_view MODE, std::string_view BAND,
                              std::string_view, std::string_view, std::string_view,
                              std::string& SENTRCVD) {
  const std::string prefix = PREFIX;
  worked.NEEDBAND = true;
  if (!index_open()) {
    SENTRCVD = kNone;
    PREFIX = kNeedMixed;
    worked.NEEDPREFIX = true;
    return;
  }
  // The ranges the answer needs in any case, in one walk: the prefix's own keys, any key at or
  // after PREFIX\, the card on this band and mode, the keys of this band in this mode. (A range
  // asked only when the ones before it leave the answer open is asked after them: a range
  // that holds nothing is answered only in a leaf.)
  const logdb::CODESTR start = logdb::worked_prefix_start(prefix);
  KeyTexts texts;
  Ranges r;
  const std::size_t own_at = prefix_range(r, texts, prefix);
  const std::size_t after_at = r.add(logdb::keyops::cut(logdb::WORKPREFIXINDEXFILE, start.view()), std::nullopt);
  const std::size_t card_at = r.exactly(texts, confirmed_key(texts, prefix, BAND, MODE));
  const std::string_view band_start = texts.join({start.view(), BAND, kSeparatorText});
  const UnderOrExact in_band_mode = mode_ranges(r, texts, band_start, MODE);
  r.ask();

  // The first key at or after PREFIX\ is the prefix's own when the prefix has any.
  const bool own = r.held[own_at];
  if (!own && !r.held[after_at]) {
    SENTRCVD = kNone;
    PREFIX = kNeedMixed;
    worked.NEEDPREFIX = true;
    return;
  }
  worked.NEEDPREFIX = !own;

  worked.BANDMODECONFIRMED = r.held[card_at];
  // A QSO on this band in this mode: neither is needed, as the walks would find. (A band or mode
  // holding the separator reads differently in a key, so it goes the whole way.)
  const bool plain = BAND.find(kSeparator) == std::string_view::npos && MODE.find(kSeparator) == std::string_view::npos;
  if (plain && (worked.BANDMODECONFIRMED || in_band_mode.held(r))) {
    worked.NEEDMODE = false;
    worked.NEEDBAND = false;
  } else if (!own) {
    // No key of the prefix: no mode or band of it either. The mode's walk would have made only
    // the search for the prefix's start.
    worked.NEEDMODE = true;
    search(start.view());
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
  // From the call and band on, then from the call's first entry: the first key there counts
  // when it belongs to this call. The second search starts at call + "\" rather than at the
  // bare call, whose first key at or after may be a longer call (W1AWX sorts before W1AW\).
  // The call's entries often begin in the leaf before the key's: both leaves come in at once.
  const std::string own = std::string(call) + kSeparator;
  logdb::find_key_before_search(logdb::CALLINDEXFILE, result.recnum, key, own);
  if (logdb::OK) {
    result.found = true;
    return result;
  }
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
