#pragma once
// The first start in a directory without the prefix database: without it every call is unknown,
// so the logger offers to set the station up. It makes the prefix database and the translation
// table from the operators' standard country file (the import of `tarvin-db import-cty`), and
// once the files are open the station record editor takes the operator's call and position.
#include <string>
#include <string_view>

namespace logger {

// Debian's hamradio-files package puts the country file here.
inline constexpr std::string_view kStandardCountryFile = "/usr/share/hamradio-files/cty.dat";

// The country file the set-up imports: TARVIN_CTY when set, else the standard one.
std::string country_file();

// True when the directory holds no prefix database (PFXlOG.DAT in any case).
bool prefix_database_missing();

// Before the files are opened: tells the operator that the prefix database is missing and
// offers the set-up, or says what to do when the country file is not installed. On Y the
// country file is imported, with its progress shown; the new files replace nothing until they
// are whole, so a kill or a failure on the way leaves no prefix database at all. True when the
// import made the prefix database: the caller opens the files and then runs the station editor.
// Any other answer, or a failure (shown with its reason), leaves the directory as it was.
bool offer_station_setup();

}  // namespace logger
