/*
 * Offers to build the prefix database when the station starts without one, talking to the operator
 * in a single window. The country file's path comes from the environment or a built-in default;
 * its text is read whole into memory, handed to the importer, and the outcome is reported on
 * screen. The offer returns true only after an import without errors; a missing file, a refusal or
 * a failure returns false. Output is measured against the shared window record, so the window has
 * to be opened before anything is said.
 */
#include "logger/firststart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "logdb/globvar.h"
#include "logger/keyscan.h"
#include "lookup/cty.h"
#include "platform/console.h"
#include "platform/files.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

toolkit::WINDOWREC setup_window;

// Keeps a long list of import errors from scrolling the window: with 6 errors, four are printed
// and then "and 2 more".
constexpr std::size_t kErrorsShown = 4;

void show_window() {
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  toolkit::NEWWINDOW(setup_window, "Setting up the Station", 4, 4, 77, 21, 15, colour ? 1 : 0,
                     colour ? 14 : 15, true);
}

// One line of the window, cut short of its width: a line that fills it would wrap.
void say(std::string_view text) {
  platform::write(text.substr(0, static_cast<std::size_t>(toolkit::text_width(setup_window) - 1)));
  platform::line_feed();
}

// A file name on lines of its own, indented, as many as it takes.
void say_file(std::string_view name) {
  // Two columns of indent plus this width come to exactly what say() keeps, so no character of the
  // name is cut. With a text width of 70, pieces of 67 make lines of 69.
  const auto width = static_cast<std::size_t>(toolkit::text_width(setup_window) - 3);
  for (std::size_t at = 0; at < name.size(); at += width) say("  " + std::string(name.substr(at, width)));
}

// Folded to upper case, so the caller compares with one letter only.
uint8_t answer() { return toolkit::upcase(wait_logger_key()); }

// What opening the files has to say comes on the next line.
void wait_to_go_on() {
  platform::write("Press any key to go on without a prefix database.");
  wait_logger_key();
  platform::line_feed();
}

void say_what_to_do(const std::string& file) {
  say("The standard country file");
  say_file(file.empty() ? kStandardCountryFile : file);
  say("is not installed. Install it with  apt-get install hamradio-files");
  say("(as root) and start again, or make the prefix database from a");
  say("country file of your own, in this directory, with");
  say("  tarvin-db import-cty FILE --call YOURCALL --lat LAT --lon LON");
  say("(or --locator JO40 for the position).");
  platform::line_feed();
  wait_to_go_on();
}

// The whole file; false with the reason when it cannot be read.
bool read_country_file(const std::string& file, std::string& text, std::string& reason) {
  // The error code overload reports a failed lookup as false instead of throwing. A directory is
  // turned away here too, though it passes the caller's existence test.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    reason = "not a file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  // Only a real read error counts. An empty file sets the fail bit on the string stream, not bad
  // on the input, so it goes on to the importer as empty text.
  if (in.bad()) {
    reason = std::strerror(errno);
    return false;
  }
  text = std::move(all).str();
  return true;
}

void say_import_failed(const std::vector<std::string>& errors) {
  say("The country file could not be imported, and nothing was written:");
  for (std::size_t i = 0; i < errors.size() && i < kErrorsShown; ++i) say("  " + errors[i]);
  if (errors.size() > kErrorsShown) say("  and " + std::to_string(errors.size() - kErrorsShown) + " more");
  platform::line_feed();
  wait_to_go_on();
}

}  // namespace

std::string country_file() {
  // A variable that is set but empty yields an empty name, not the default; the offer then treats
  // the file as not installed.
  if (const char* setting = std::getenv("TARVIN_CTY")) return setting;
  return std::string(kStandardCountryFile);
}

bool prefix_database_missing() { return platform::spelling_in(".", logdb::kPrefixDataName).empty(); }

bool offer_station_setup() {
  const std::string file = country_file();
  show_window();
  say("There is no prefix database (PFXlOG.DAT) in this directory: without");
  say("it no call is resolved to its country, bearing and distance.");
  platform::line_feed();
  std::error_code ec;
  // An error while looking counts as not there, and the operator gets the installation advice.
  if (file.empty() || !std::filesystem::exists(file, ec)) {
    say_what_to_do(file);
    return false;
  }
  say("The country file");
  say_file(file);
  say("can be made the prefix database, and then the station record takes");
  say("your call sign and position (in degrees, or a grid locator: JO40).");
  if (!platform::spelling_in(".", logdb::kTransDataName).empty())
    say("The translation table PFXTrans.DAT is made afresh from it as well.");
  platform::line_feed();
  platform::write("Set up the station now? Y/N ");
  // Any key but Y or y declines, Enter and Esc included.
  const bool yes = answer() == 'Y';
  platform::line_feed();
  if (!yes) return false;
  platform::line_feed();

  std::string text, reason;
  if (!read_country_file(file, text, reason)) {
    // A read failure is shown in the same form as import errors, as a list of one; the importer
    // has not run yet.
    say_import_failed({file + ": " + reason});
    return false;
  }
  const lookup::CtyImportReport report = lookup::import_cty(text, {});
  if (!report.errors.empty()) {
    say_import_failed(report.errors);
    return false;
  }
  say("The prefix database holds " + std::to_string(report.prefixes_written) + " countries, the translation");
  say("table " + std::to_string(report.translations_written) + " prefixes.");
  platform::line_feed();
  platform::write("Press any key for your station record: call sign and position.");
  // Holds the counts on screen until a key is pressed, before the caller learns of the success.
  wait_logger_key();
  return true;
}

}  // namespace logger
