#pragma once
// CONFIG: the station's one-line configuration file Tarvin.Cfg and the welcome window that
// shows it and lets the operator change it.
//
// Tarvin.Cfg holds one line, ended by CR LF, of nine comma-separated fields without blanks or
// quoting, in this order (widths are what is kept of each):
//
//   #  field          width  values
//   1  log name        30    printable text (the form allows 8 characters)
//   2  path            30    a directory ending in a separator
//   3  com port         1    "1".."4" or "D"
//   4  baud rate        5    "300", "1200", "4800", "9600"
//   5  word length      1    "7" or "8"
//   6  stop bits        1    "1"
//   7  parity           1    "N", "O", "E"
//   8  TNC attached     1    "Y" or "N"
//   9  UTC offset       6    "+HH:MM" as typed: what is added to the clock time to give UTC
//
// Fields 1 to 8 are the text before the next comma, field 9 the rest of the line. A missing
// file, and the fields a short line lacks, take the defaults of default_config().
#include <string>
#include <string_view>

#include "logger/settings.h"
#include "toolkit/str.h"

namespace logger {

using toolkit::Str;


inline constexpr std::string_view kConfigFileName = "Tarvin.Cfg";

struct ConfigValues {
  Str<30> log_name;
  Str<30> path;
  Str<1> port;
  Str<5> baud;
  Str<1> word;
  Str<1> stop;
  Str<1> parity;
  Str<1> packet;
  Str<6> utc_offset;
};

// LOGBOOK in `cwd` (with a trailing separator), no TNC, port 1, 1200 baud, N, 8, 1, and the
// offset that turns the time of a zone `zone_minutes_east` of UTC into UTC ("-01:00" for +60).
ConfigValues default_config(std::string_view cwd, int zone_minutes_east);
// The first line of a file's text split into the nine fields; fields the line lacks keep
// their value from `defaults`.
ConfigValues parse_config_line(std::string_view text, const ConfigValues& defaults);
// The nine values in file order, commas between them, CR LF at the end.
std::string build_config_line(const ConfigValues& values);

// The current directory ending in one separator.
std::string current_directory();
// A path that does not end in a separator gets one; an empty path is the current directory.
std::string complete_path(std::string_view typed);

// Why a log name cannot name the log's files, or "" when it can: the files are the name plus
// their extensions in the current directory, so the name may not be empty or hold a NUL byte,
// a path separator or "..".
std::string log_name_fault(std::string_view name);
// The log name as a message may show it: bytes outside 32..126 as '?'.
std::string printable_name(std::string_view name);

// The longest first line read from Tarvin.Cfg (a line the program writes is under 100).
inline constexpr std::size_t kMaxConfigLine = 4096;

enum class ConfigFile { kLoaded, kMissing, kUnreadable };
struct ConfigRead {
  ConfigFile status = ConfigFile::kMissing;
  std::string name;    // the file's name as found in the directory
  std::string reason;  // why it could not be read
  ConfigValues values;
};
// Reads Tarvin.Cfg in `dir`, matching its name without regard to case. Only a regular file is
// read (a FIFO or a device is refused at once, without waiting on it), and only its first line,
// which may be kMaxConfigLine characters long at most.
ConfigRead read_config(const std::string& dir = ".");
// The report on a file read_config could not read, naming it and the reason.
std::string unreadable_config_message(const ConfigRead& r);
// The report on a log name that cannot name the log's files (`fault` from log_name_fault).
std::string log_name_message(std::string_view file_name, std::string_view name, std::string_view fault);

// Which log a program started in `dir` works on: the one the logger opens there, whose files
// are the log name that Tarvin.Cfg holds (LOGBOOK without the file) and an extension, in the
// directory itself (the configured path is only shown). Empty `name` with the reason in
// `problem` when Tarvin.Cfg cannot be read or its name cannot name the files (`unreadable`
// tells the two apart: the welcome window mends a name, not a file it cannot read).
struct ConfiguredLog {
  std::string name;
  std::string problem;
  bool unreadable = false;
};
ConfiguredLog configured_log(const std::string& dir = ".");

// Replaces the file's contents by the one line; false with the reason when it cannot.
bool write_config(const std::string& file_name, const ConfigValues& values, std::string& reason);

// What CONFIGURE tells its caller.
struct ConfigOutcome {
  bool ok = true;       // false: the file cannot be read or names no usable log; start-up stops
  std::string message;  // the report naming the file and the reason
};

// Reads the file into the globals and the five serial settings, then runs CONFIGFORM.
ConfigOutcome CONFIGURE(Str<1>& PORTCHOICE, Str<1>& PARITYCHOICE, Str<1>& WORDCHOICE,
                        Str<1>& STOPCHOICE, Str<5>& BAUDCHOICE);
// The welcome window: shows the parameters, lets the operator change them and, when they were
// changed or the file did not exist yet, writes the file.
void CONFIGFORM(Str<1>& PORTCHOICE, Str<1>& PARITYCHOICE, Str<1>& WORDCHOICE, Str<1>& STOPCHOICE,
                Str<5>& BAUDCHOICE);

// The globals back to their start values (tests).
void reset_config();

}  // namespace logger
