#pragma once
// The need status read the long way, for the tests and the benchmark only: every worked-prefix
// entry of the prefix is read in key order, as the status is defined. WORKED answers the same
// questions with a few searches; worked_test checks that both always agree.
#include <string>
#include <string_view>

#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "lookup/worked.h"

namespace lookup::reference {

struct Needs {
  bool prefix = true;  // no entry of the prefix at all
  bool band = true;    // no entry on the band
  bool mode = true;    // no entry in the mode, on any band
  bool confirmed = false;
  bool any_key = false;  // the index holds a key at or after PREFIX + "\"
};

// Reads the entries of PREFIX one by one.
inline Needs read_needs(std::string_view prefix, std::string_view band, std::string_view mode) {
  Needs n;
  if (!logdb::is_open(logdb::WORKPREFIXINDEXFILE)) return n;
  logdb::CODESTR key = logdb::worked_prefix_start(prefix);
  int32_t recnum = 0;
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, recnum, key);
  n.any_key = logdb::OK;
  while (logdb::OK) {
    const std::string k = key.str();
    const std::size_t s1 = k.find('\\');
    if (k.substr(0, s1) != prefix) break;
    n.prefix = false;
    const std::size_t s2 = k.find('\\', s1 + 1);
    const std::string entry_band = k.substr(s1 + 1, s2 == std::string::npos ? s2 : s2 - s1 - 1);
    if (entry_band == band) n.band = false;
    std::string entry_mode;  // empty when the key ends before its mode
    if (s2 != std::string::npos) {
      const std::size_t s3 = k.find('\\', s2 + 1);
      entry_mode = k.substr(s2 + 1, s3 == std::string::npos ? s3 : s3 - s2 - 1);
    }
    if (entry_mode == mode) n.mode = false;
    logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, recnum, key);
  }
  logdb::CODESTR card = logdb::worked_prefix_key(prefix, band, mode, true);
  logdb::FINDKEY(logdb::WORKPREFIXINDEXFILE, recnum, card);
  n.confirmed = logdb::OK;
  return n;
}

// The status text FINDWORKEDPREFIXMODEBAND gives, from the entries read one by one.
inline std::string status(std::string_view prefix, std::string_view band, std::string_view mode) {
  const Needs n = read_needs(prefix, band, mode);
  if (!n.any_key || n.prefix) return std::string(kNeedMixed);
  if (n.confirmed) return std::string(kConfirmed);
  if (n.band) return std::string(n.mode ? kNeedBandAndMode : kNeedBand);
  if (n.mode) return std::string(kNeedMode);
  return std::string(prefix);
}

}  // namespace lookup::reference
