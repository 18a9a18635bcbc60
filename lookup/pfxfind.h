#pragma once
// PFXFIND: from a call sign to the prefix record of the prefix and country database.
//
// A call is first reduced to a candidate prefix of at most five characters (GETPREFIX), then
// shortened to the longest beginning that the database holds (FINDTHEPREFIX), consulting the
// prefix translation table on the way. The record found gives the prefix a QSO counts under,
// the country and its position. The files are the reference handles of logdb (DATFPREFIX,
// PREFIXINDEXFILE, TRANSDATF, PREFIXTRANSINDEXFILE); with them not open every lookup finds
// nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logdb/globvar.h"
#include "toolkit/str.h"

namespace lookup {

using STR5 = toolkit::Str<5>;
using STR13 = toolkit::Str<13>;

inline constexpr std::string_view kNoPrefix = "No Px";
inline constexpr std::string_view kPrefixNotInFile = "Prefix not in File";
inline constexpr std::string_view kUserPrefix = "USER";

// The module's state, as the lookups leave it.
struct PfxFindState {
  logdb::PREFIXREC PREFIXRECORD;      // the prefix record read last
  logdb::PREFIXTRANSREC PREFIXTRANS;  // the translation record read or written last
  STR13 STANDARDPREFIX;               // OUTPREFIX + "X" of the last translation found, or ""
  double REALLATITUDE = 0;            // the position read last
  double REALLONGITUDE = 0;
  int16_t CODE = 0;                   // 0 when the last number read was one, else 1
  int32_t RECNUM = 0;                 // the record number found last
  void reset() { *this = PfxFindState{}; }
};
inline PfxFindState pfxfind;

// ---- call sign to candidate prefix ------------------------------------------------------------

// The candidate prefix of a call from its "/" parts and call-area digit alone, without looking
// at the translation table (the contest importer's form of GETPREFIX).
STR5 candidate_prefix(std::string_view call);

// The candidate prefix: the whole call's translation ("standard prefix" + "X") when the
// translation table holds it, else candidate_prefix. When the marked text is itself held in
// the database or translated, the candidate is the standard prefix without the "X", so that
// the search lands on the standard prefix all the same.
void GETPREFIX(STR13 INSTRING, STR5& OUTSTRING);

// ---- the database ---------------------------------------------------------------------------

// Whether the translation table holds UNKNOWNPREFIX (its first five characters); sets
// STANDARDPREFIX and PREFIXTRANS.
void CHECKTRANSLATOR(STR13 UNKNOWNPREFIX, bool& CHECKTRANS);

// Shortens UNKNOWNPREFIX to the longest beginning that the database holds (that record is then
// in PREFIXRECORD), following translations on the way, or makes it "No Px". Each translation
// is followed at most once per lookup: one that leads back to where it was met is passed over
// and the shortening goes on.
void FINDTHEPREFIX(STR13& UNKNOWNPREFIX);

// The position of the record found for INCOMINGPREFIX; latitude 999 (longitude unchanged) when
// there is none or its position texts are not numbers. "USER" is looked up exactly: the
// operator's position is never taken from a country that "USER" happens to shorten to.
void GETLATLONG(STR13 INCOMINGPREFIX, double& COUNTRYLATITUDE, double& COUNTRYLONGITUDE);

// The position of the record in PREFIXRECORD (the one FINDTHEPREFIX found last) as GETLATLONG
// gives it; false, and latitude 999 in REALLATITUDE, when its position texts are not numbers.
bool record_position(double& latitude, double& longitude);

// "No Px" gives ACTUAL "No Px" and CNTRY "Prefix not in File"; any other prefix gives the
// ACTUALPREFIX and COUNTRY of PREFIXRECORD (so it must follow the GETLATLONG of that prefix).
void GETPREFIXCOUNTRY(std::string_view INCOMINGPREFIX, STR5& ACTUAL, std::string& CNTRY);

// The operator's call sign and position from the "USER" record. Without one: an empty call
// sign and latitude 999, longitude 0.
void INITUSER(std::string& USERID, double& USERSLATITUDE, double& USERSLONGITUDE);

// A latitude or longitude text as a number: optional blanks, sign, digits with an optional
// decimal point and exponent. Anything else (an empty text too) is no number.
bool read_position_text(std::string_view text, double& value);

// A position as an operator writes it: a number in the stored convention (latitude positive
// north, longitude positive WEST), or an unsigned number with its hemisphere after it ("50.1N",
// "8.7 E", "95.68w"; N/S for a latitude, E/W for a longitude). The value in the stored
// convention, within 90 or 180 degrees; nothing when the text is no such position.
std::optional<double> read_operator_position(std::string_view text, bool is_latitude);
// A position as understood, hemispheres spelt out: "50.10 N 8.70 E" for 50.1 and -8.7.
std::string position_as_understood(double latitude, double longitude);

// ---- teaching a translation (the storing half of TRANSLATEAPREFIX) ---------------------------

struct TranslationStored {
  bool stored = false;          // false when the received prefix was "END" (any case)
  logdb::PREFIXTRANSREC record;  // as read back from the file
};
// Upper-cases both texts (received up to 13, standard up to 5 characters), adds the record to
// TRANSDATF and its key to PREFIXTRANSINDEXFILE, and reads it back. Does not flush.
TranslationStored add_translation(std::string_view received, std::string_view standard);
// The line the translation window shows after storing.
std::string recalled_text(const logdb::PREFIXTRANSREC& record);

}  // namespace lookup
