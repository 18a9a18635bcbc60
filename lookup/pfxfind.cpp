#include "lookup/pfxfind.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "logdb/reference_reads.h"
#include "logdb/taccess.h"
#include "lookup/azsun.h"
#include "toolkit/misctool.h"

namespace lookup {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// Exact lookup of a prefix code; on success the record is in PREFIXRECORD.
bool find_prefix_record(std::string_view code) {
  if (!logdb::is_open(logdb::PREFIXINDEXFILE) || !logdb::is_open(logdb::DATFPREFIX)) return false;
  logdb::FXCODESTR key = logdb::prefix_key(code);
  logdb::FINDKEY(logdb::PREFIXINDEXFILE, pfxfind.RECNUM, key);
  if (!logdb::OK) return false;
  logdb::GETREC(logdb::DATFPREFIX, pfxfind.RECNUM, pfxfind.PREFIXRECORD);
  return true;
}

// The "X" after a whole call's standard prefix is there for the database search to drop. When
// the marked text is itself a prefix of the database or a received prefix of the translation
// table, the search would stop at that record or translate it again instead, and land away from
// the standard prefix (RW0A translated to UA9 while UA9X is itself translated to UA). The
// module's state is left as the translation of the call left it.
bool marker_misleads(const STR5& marked) {
  const PfxFindState kept = pfxfind;
  const bool kept_ok = logdb::OK;
  bool misleads = find_prefix_record(marked.view());
  if (!misleads) CHECKTRANSLATOR(STR13(marked.view()), misleads);
  pfxfind = kept;
  logdb::OK = kept_ok;
  return misleads;
}

}  // namespace

bool record_position(double& latitude, double& longitude) {
  double lat = 0;
  double lon = 0;
  const bool numbers = read_position_text(pfxfind.PREFIXRECORD.LATITUDE.view(), lat) &&
                       read_position_text(pfxfind.PREFIXRECORD.LONGITUDE.view(), lon);
  pfxfind.CODE = numbers ? 0 : 1;
  if (!numbers) {
    pfxfind.REALLATITUDE = kUnknownLatitude;
    return false;
  }
  pfxfind.REALLATITUDE = lat;
  pfxfind.REALLONGITUDE = lon;
  latitude = lat;
  longitude = lon;
  return true;
}

bool read_position_text(std::string_view text, double& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && is_digit(text[i])) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || !is_digit(text[i])) return false;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  if (i != text.size()) return false;
  // from_chars takes no '+' and reads independently of the locale.
  const std::string_view number = text.substr(text[0] == '+' ? 1 : 0);
  double v = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::optional<double> read_operator_position(std::string_view text, bool is_latitude) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const char* hemispheres = is_latitude ? "NS" : "WE";  // the first one is the positive side
  double sign = 0;
  if (!text.empty()) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    if (last == hemispheres[0]) sign = 1;
    if (last == hemispheres[1]) sign = -1;
  }
  if (sign != 0) {
    text.remove_suffix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // With a hemisphere the number carries no sign of its own: "-8.7E" says two things.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos || text[first] == '-' || text[first] == '+') return std::nullopt;
  }
  double value = 0;
  if (!read_position_text(text, value)) return std::nullopt;
  if (sign != 0) value *= sign;
  const double limit = is_latitude ? 90 : 180;
  if (value < -limit || value > limit) return std::nullopt;
  return value;
}

std::string position_as_understood(double latitude, double longitude) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f %c %.2f %c", std::fabs(latitude), latitude < 0 ? 'S' : 'N',
                std::fabs(longitude), longitude > 0 ? 'W' : 'E');
  return text;
}

STR5 candidate_prefix(std::string_view call) {
  STR13 instring = call;
  std::string in = instring.str();
  std::string hold = in;

  // A one-letter portable suffix "/A" or "/P" right after the first "/" is dropped.
  const std::size_t slash = in.find('/');
  if (slash != std::string::npos && in.size() - (slash + 1) == 1 &&
      (in[slash + 1] == 'A' || in[slash + 1] == 'P')) {
    in.erase(slash);
    hold = in;
  }

  STR5 out = std::string_view(in);
  const std::size_t first_slash = hold.find('/');
  if (first_slash != std::string::npos) {
    const std::string first = hold.substr(0, first_slash);
    std::string second = toolkit::Str<19>(std::string_view(hold).substr(first_slash + 1)).str();
    std::string third;
    const std::size_t second_slash = second.find('/');
    if (second_slash != std::string::npos) {
      third = STR13(std::string_view(second).substr(second_slash + 1)).str();
      second.erase(second_slash);
    }
    const std::size_t l1 = first.size(), l2 = second.size(), l3 = third.size();
    out = l1 > l2 ? second : first;
    if (l1 == l2 && l2 == l3) {
      out = third;
    } else if (!third.empty()) {
      if (l1 < l2 && l1 <= l3) out = first;
      if (l2 < l1 && l2 < l3) out = second;
      if (l3 < l1 && l3 <= l2) out = third;
    }
  }

  // A bare call-area digit takes the letters of the call's own prefix in front of it.
  if (all_digits(out.view())) {
    if (in.size() >= 2 && is_digit(in[1])) {
      out = in.substr(0, 1) + out.str();
    } else if (in.size() >= 3 && is_digit(in[2])) {
      out = in.substr(0, 2) + out.str();
    }
  }
  return out;
}

// Each lookup below reads the reference files as they are on disk now (logdb/reference_reads.h).
// When it has to give up on them for now, while another program is half way through a change,
// it answers as it would with the files not open.

void GETPREFIX(STR13 INSTRING, STR5& OUTSTRING) {
  STR5 out;
  const bool read = logdb::read_reference_files([&] {
    bool translated = false;
    CHECKTRANSLATOR(INSTRING, translated);
    out = translated ? STR5(pfxfind.STANDARDPREFIX.view()) : candidate_prefix(INSTRING.view());
    if (translated && out != pfxfind.PREFIXTRANS.OUTPREFIX && marker_misleads(out)) out = pfxfind.PREFIXTRANS.OUTPREFIX;
  });
  OUTSTRING = read ? out : candidate_prefix(INSTRING.view());
}

void CHECKTRANSLATOR(STR13 UNKNOWNPREFIX, bool& CHECKTRANS) {
  pfxfind.STANDARDPREFIX.clear();
  CHECKTRANS = false;
  logdb::OK = false;
  bool held = false;
  const bool read = logdb::read_reference_files([&] {
    held = false;
    if (!logdb::is_open(logdb::PREFIXTRANSINDEXFILE) || !logdb::is_open(logdb::TRANSDATF)) return;
    logdb::FXTRANSCODESTR key = logdb::translation_key(UNKNOWNPREFIX.view());
    logdb::FINDKEY(logdb::PREFIXTRANSINDEXFILE, pfxfind.RECNUM, key);
    if (!logdb::OK) return;
    logdb::GETREC(logdb::TRANSDATF, pfxfind.RECNUM, pfxfind.PREFIXTRANS);
    held = true;
  });
  if (!read || !held) {
    logdb::OK = false;
    return;
  }
  pfxfind.STANDARDPREFIX = pfxfind.PREFIXTRANS.OUTPREFIX.str() + "X";
  CHECKTRANS = true;
}

void FINDTHEPREFIX(STR13& UNKNOWNPREFIX) {
  const STR13 asked = UNKNOWNPREFIX;
  STR13 prefix;
  const bool read = logdb::read_reference_files([&] {
    prefix = asked;
    std::vector<int32_t> followed;  // translation records already followed in this lookup
    while (!prefix.empty()) {
      if (find_prefix_record(prefix.view())) return;
      bool translated = false;
      CHECKTRANSLATOR(prefix, translated);
      if (translated && std::find(followed.begin(), followed.end(), pfxfind.RECNUM) == followed.end()) {
        followed.push_back(pfxfind.RECNUM);
        prefix = pfxfind.STANDARDPREFIX;
      }
      prefix = prefix.view().substr(0, prefix.size() - 1);
    }
    prefix = kNoPrefix;
  });
  UNKNOWNPREFIX = read ? prefix : STR13(kNoPrefix);
}

void GETLATLONG(STR13 INCOMINGPREFIX, double& COUNTRYLATITUDE, double& COUNTRYLONGITUDE) {
  bool found = false;
  const bool read = logdb::read_reference_files([&] {
    if (INCOMINGPREFIX == kUserPrefix) {
      found = find_prefix_record(kUserPrefix);
    } else {
      STR13 prefix = INCOMINGPREFIX;
      FINDTHEPREFIX(prefix);
      found = prefix != kNoPrefix;
    }
  });
  if (!read || !found || !record_position(COUNTRYLATITUDE, COUNTRYLONGITUDE)) {
    COUNTRYLATITUDE = kUnknownLatitude;
  }
}

void GETPREFIXCOUNTRY(std::string_view INCOMINGPREFIX, STR5& ACTUAL, std::string& CNTRY) {
  if (INCOMINGPREFIX == kNoPrefix) {  // compared before ACTUAL, which may be the same text
    ACTUAL = kNoPrefix;
    CNTRY = kPrefixNotInFile;
    return;
  }
  ACTUAL = pfxfind.PREFIXRECORD.ACTUALPREFIX;
  CNTRY = pfxfind.PREFIXRECORD.COUNTRY.str();
}

void INITUSER(std::string& USERID, double& USERSLATITUDE, double& USERSLONGITUDE) {
  USERID.clear();
  USERSLATITUDE = kUnknownLatitude;
  USERSLONGITUDE = 0;
  bool found = false;
  if (!logdb::read_reference_files([&] { found = find_prefix_record(kUserPrefix); }) || !found) return;
  USERID = pfxfind.PREFIXRECORD.COUNTRY.str();
  if (!record_position(USERSLATITUDE, USERSLONGITUDE)) {
    USERSLATITUDE = kUnknownLatitude;
    USERSLONGITUDE = 0;
  }
}

TranslationStored add_translation(std::string_view received, std::string_view standard) {
  TranslationStored result;
  result.record.INPREFIX = toolkit::UPCASESTR(STR13(received).view());
  result.record.OUTPREFIX = toolkit::UPCASESTR(STR5(standard).view());
  if (result.record.INPREFIX == "END") return result;
  if (!logdb::is_open(logdb::TRANSDATF) || !logdb::is_open(logdb::PREFIXTRANSINDEXFILE)) {
    return result;
  }
  result.record.PREFIXTRANSCODE = logdb::translation_key(result.record.INPREFIX.view());
  int32_t recnum = 0;
  logdb::ADDREC(logdb::TRANSDATF, recnum, result.record);
  logdb::FXTRANSCODESTR key = logdb::translation_key(result.record);
  logdb::ADDKEY(logdb::PREFIXTRANSINDEXFILE, recnum, key);
  logdb::GETREC(logdb::TRANSDATF, recnum, pfxfind.PREFIXTRANS);
  pfxfind.RECNUM = recnum;
  result.record = pfxfind.PREFIXTRANS;
  result.stored = true;
  return result;
}

std::string recalled_text(const logdb::PREFIXTRANSREC& record) {
  return "Menu 334 Recalled data:" + record.INPREFIX.str() + "  " + record.OUTPREFIX.str();
}

}  // namespace lookup
