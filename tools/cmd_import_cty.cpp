// tarvin-db import-cty FILE [--call CALL] [--lat LATITUDE] [--lon LONGITUDE] [--locator LOC]
//
// Builds the prefix and country database and the translation table of the current directory
// from a country file in the operators' standard format (cty.dat), keeping the station record
// "USER"; --call, --lat and --lon create or set it (north and west positive, or a hemisphere
// after the number: "50.1N", "8.7E"), or --locator (--grid) sets the whole position from a
// grid locator ("JO40", "FN31pr").
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lookup/cty.h"
#include "tools/commands.h"

namespace tools {

int import_cty_command(const std::vector<std::string>& args, std::ostream& out,
                       std::ostream& err) {
  const char* usage =
      "usage: tarvin-db import-cty FILE [--call CALL] [--lat LAT] [--lon LON] [--locator LOC]\n";
  std::string file;
  lookup::CtyImportOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string>* option = a == "--call"                       ? &options.call
                                         : a == "--lat"                      ? &options.latitude
                                         : a == "--lon"                      ? &options.longitude
                                         : a == "--locator" || a == "--grid" ? &options.locator
                                                                             : nullptr;
    if (option) {
      if (i + 1 >= args.size()) {
        err << a << " needs a value\n" << usage;
        return 2;
      }
      *option = args[++i];
    } else if (a.rfind("--", 0) == 0 || !file.empty()) {
      err << "unexpected argument " << a << "\n" << usage;
      return 2;
    } else {
      file = a;
    }
  }
  if (file.empty()) {
    err << usage;
    return 2;
  }
  if (options.locator && (options.latitude || options.longitude)) {
    err << "a grid locator is the whole position: give it or --lat and --lon, not both\n" << usage;
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << "cannot read " << file << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();

  const lookup::CtyImportReport r = lookup::import_cty(text.str(), options);
  if (!r.errors.empty()) {
    for (const std::string& e : r.errors) err << file << ": " << e << "\n";
    err << "nothing written\n";
    return 1;
  }
  out << "prefix records written:      " << r.prefixes_written << "\n"
      << "translation records written: " << r.translations_written << "\n"
      << "station record (USER):       "
      << (r.user_written ? (r.user_kept ? "kept and set" : "created") : r.user_kept ? "kept" : "none")
      << "\n";
  if (!r.user_position.empty()) out << "station position:            " << r.user_position << "\n";
  out << "skipped entities, no award ('*'):       " << r.entities_skipped << "\n"
      << "skipped entities, primary already held: " << r.entities_duplicate << "\n"
      << "skipped exact calls ('='):              " << r.exact_calls_skipped << "\n"
      << "skipped aliases, held as prefixes:      " << r.aliases_held << "\n"
      << "skipped aliases, of an earlier entity:  " << r.aliases_duplicate << "\n"
      << "skipped aliases, longer than 5:         " << r.aliases_too_long << "\n";
  return 0;
}

}  // namespace tools

namespace tools {

int cmd_import_cty(const Args& args) { return import_cty_command(args, std::cout, std::cerr); }

}  // namespace tools
