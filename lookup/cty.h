#pragma once
// The operators' standard country file (cty.dat) and the import of it into the prefix and
// country database and the prefix translation table.
//
// Format of the country file, one record per entity, ended by ';':
//
//   Name: CQ zone: ITU zone: continent: latitude: longitude: UTC offset: primary prefix:
//       alias,alias,...,=exactcall,...;
//
// Latitude is positive north, longitude positive WEST (the signs of the prefix database). A
// primary prefix beginning with '*' marks an entity that counts for no DXCC award. An alias
// may carry overrides after it: (CQ zone) [ITU zone] <lat/lon> {continent} ~UTC offset~;
// they are dropped here. An alias beginning with '=' is one exact call sign, not a prefix.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lookup {

struct CtyEntity {
  std::string name;
  std::string primary;  // as written, without the '*'
  bool award = true;    // false when the primary prefix was marked with '*'
  double latitude = 0;
  double longitude = 0;  // west positive
  std::vector<std::string> prefixes;     // aliases without their overrides, as written
  std::vector<std::string> exact_calls;  // the '=' entries, without the '='
  int line = 0;                          // line of the record's first field
};

struct CtyParse {
  std::vector<CtyEntity> entities;
  std::vector<std::string> errors;  // "line N: what"; a record with an error is left out
};

// Parses the whole text of a country file. Never fails as a whole: records that cannot be read
// are reported in `errors` and left out.
CtyParse parse_cty(std::string_view text);

// A number as the short decimal text of the database's 7-character position fields: at most
// two decimals, fewer when the text would be longer than 7 characters.
std::string short_decimal_text(double value);

// ---- import -----------------------------------------------------------------------------------

struct CtyImportOptions {
  std::optional<std::string> call;       // the operator's call sign for the "USER" record
  std::optional<std::string> latitude;   // its position, north and west positive
  std::optional<std::string> longitude;
  std::optional<std::string> locator;    // or the position as a grid locator (JO40, FN31pr)
};

struct CtyImportReport {
  int prefixes_written = 0;       // one per entity
  std::string user_position;       // the station record's position as understood, once set
  int translations_written = 0;   // one per alias that is not itself a held prefix
  int entities_skipped = 0;       // entities counting for no award ('*')
  int entities_duplicate = 0;     // entities whose primary prefix an earlier one has
  int exact_calls_skipped = 0;    // '=' entries
  int aliases_held = 0;           // aliases that are a prefix of the database: no translation
  int aliases_duplicate = 0;      // aliases (or primaries) claimed by an earlier entity
  int aliases_too_long = 0;       // aliases of more than 5 characters (see cty_import.cpp)
  bool user_kept = false;         // a "USER" record was in the database and was kept
  bool user_written = false;      // the "USER" record was created or changed by the options
  std::vector<std::string> errors;  // parse errors and refused options; nothing written then
};

// Builds the prefix and country database ("PFXlOG.DAT", "PFXlog.IXC") and the translation
// table ("PFXTrans.DAT", "PFXTrans.IXC") in the current directory from the text of a country
// file, replacing what they held except the "USER" record. When the text has records that
// cannot be read, or an option is not valid, nothing is written and `errors` says why. The
// program sees how far it has come through logdb::report_progress.
CtyImportReport import_cty(std::string_view text, const CtyImportOptions& options);

}  // namespace lookup
