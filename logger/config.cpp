/*
 * Turns a one-line settings file into global settings, with a form in between where the operator
 * may change them. CONFIGURE reads and parses the line, publishes the values with store_globals
 * and calls CONFIGFORM, which gathers them from the globals again, runs the edit loop on a yes,
 * publishes once more and may write the file. A single State carries the file's name and whether
 * it was missing from the one to the other, so CONFIGURE has to come first. configured_log uses
 * only the reading half and changes neither the globals nor the State.
 */
#include "logger/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logger/outpqso.h"
#include "logger/utcclock.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

// The values index kConfigEntryFields and give the order in which the form visits the fields. The
// file has another order: parity comes before the word length here but after the stop bits there.
enum CONFIGFIELDS { LOGF, PATHF, PACKETF, UTCOFFSETF, PORTCHOICEF, BAUDF, PARITYF, WORDF, STOPF };

// X and Y are the cell where the value starts; the prompt is placed to the left of it by its
// length. MAXLEN limits typing and can be smaller than the string behind it, as with the log name:
// 8 against 30.
struct ConfigEntry {
  uint8_t X, Y, MAXLEN;
  const char* PROMPT;
};

// One row for each CONFIGFIELDS value, in the same order. "Log name:" has 9 characters, so with X
// = 15 it starts in column 15 - 1 - 9 = 5, and its bar covers the 8 + 2 cells from column 14 to
// 23.
constexpr ConfigEntry kConfigEntryFields[] = {
    {15, 3, 8, "Log name:"},
    {18, 4, 30, "Path to Log:"},
    {24, 5, 1, "TNC Attached? Y/N:"},
    {24, 6, 6, "+/- from UTC(+HH:MM)"},
    {28, 7, 1, "Com Port No.(1/2/D):"},
    {28, 8, 5, "Baud Rate:"},
    {28, 9, 1, "Parity (O/E/N):"},
    {28, 10, 1, "Word Length (7/8):"},
    {28, 11, 1, "Stop Bits:"},
};

constexpr std::string_view kQuestion =
    "These are your parameters as they are set.  Would you like to change them? Y/N";

struct State {
  std::string file_name{kConfigFileName};  // as found in the directory, or the program's spelling
  bool file_missing = false;
  ConfigValues values;
  void reset() { *this = State{}; }
};
// The static is built on the first call, so it does not depend on the order in which other globals
// are initialised.
State& state() {
  static State s;
  return s;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Leaves the field colours set; draw_form has to switch back to the window's colours before the
// next prompt.
void bar(const ConfigEntry& f) {
  toolkit::SETCOLOR(0, 15);
  platform::move_cursor(f.X - 1, f.Y);
  for (int i = 0; i < f.MAXLEN + 2; ++i) platform::write_char(' ');
}

// Clears nothing first, which is why edit_until blanks the field before it puts back a value that
// may be shorter.
void show_value(CONFIGFIELDS field, std::string_view value) {
  toolkit::SETCOLOR(0, 15);
  platform::move_cursor(kConfigEntryFields[field].X, kConfigEntryFields[field].Y);
  platform::write(value);
}

// Compares whole strings, so an empty entry is refused by each of the lists used here.
bool one_of(std::string_view v, std::initializer_list<std::string_view> accepted) {
  for (auto a : accepted)
    if (v == a) return true;
  return false;
}

// Edits `value` at its field until `valid` accepts it; with `fold` the result is upper-cased
// and shown as stored.
template <std::size_t N, typename Valid>
uint8_t edit_until(CONFIGFIELDS field, Str<N>& value, bool fold, Valid valid) {
  const ConfigEntry& f = kConfigEntryFields[field];
  // Taken once, before the loop: after several refused tries Esc brings back the value the field
  // was entered with, not the previous try.
  const Str<N> before = value;
  uint8_t tc = 0;
  for (;;) {
    toolkit::SETCOLOR(0, 15);
    toolkit::EDITLINEREG(value, f.MAXLEN, f.X, f.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
    // Folding comes before the check, so a typed "y" is accepted as "Y".
    if (fold) {
      value = toolkit::UPCASESTR(value.view());
      show_value(field, value.view());
    }
    // Tested before Esc, so an acceptable value is kept even when Esc ended the edit. With a
    // refused value any key but Esc leads back into the same field, the arrow keys included.
    if (valid(value.view())) return tc;
    if (tc == toolkit::ESC) {  // Esc leaves the form; a refused value is not kept
      value = before;
      toolkit::SETCOLOR(0, 15);
      platform::move_cursor(f.X, f.Y);
      for (int i = 0; i < f.MAXLEN; ++i) platform::write_char(' ');
      show_value(field, value.view());
      return tc;
    }
  }
}

// Prompts and bars are drawn for all fields, but the serial values appear only with a TNC.
void draw_form(const ConfigValues& v) {
  toolkit::DISPLAYWINDOW(INTROWINDOW);
  for (const ConfigEntry& f : kConfigEntryFields) {
    toolkit::SETWINDOWCOLOR(INTROWINDOW);
    const int len = static_cast<int>(std::strlen(f.PROMPT));
    platform::move_cursor(f.X - 1 - len, f.Y);
    platform::write(f.PROMPT);
    bar(f);
    toolkit::SETWINDOWCOLOR(INTROWINDOW);
  }
  show_value(LOGF, v.log_name.view());
  show_value(PATHF, v.path.view());
  show_value(PACKETF, v.packet.view());
  show_value(UTCOFFSETF, v.utc_offset.view());
  // edit_form decides by PACKETON, not by v.packet, whether to pass over the serial fields, so the
  // two must agree before the loop starts.
  PACKETON = v.packet == "Y";
  toolkit::SETWINDOWCOLOR(INTROWINDOW);
  if (PACKETON) {
    show_value(PORTCHOICEF, v.port.view());
    show_value(BAUDF, v.baud.view());
    show_value(PARITYF, v.parity.view());
    show_value(WORDF, v.word.view());
    show_value(STOPF, v.stop.view());
    toolkit::SETWINDOWCOLOR(INTROWINDOW);
    platform::move_cursor(1, 12);
  } else {
    platform::move_cursor(7, 12);
  }
  platform::write(kQuestion);
}

// The edit loop of the welcome window; ends when Enter wraps to the first field, or on F2/Esc.
void edit_form(ConfigValues& v) {
  const std::string checked(v.log_name.view());  // the name checked before the terminal was taken
  int cur = LOGF;
  uint8_t tc = 0;
  do {
    const ConfigEntry& f = kConfigEntryFields[cur];
    toolkit::SETCOLOR(0, 15);
    switch (cur) {
      case LOGF:
        // A name that cannot name the log's files, or another log that could not be opened
        // for writing (another program has it, its lock file cannot be made), is edited again;
        // Esc still leaves the form, and start-up then refuses the name.
        for (;;) {
          toolkit::EDITLINEREG(v.log_name, f.MAXLEN, f.X, f.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
          std::string refusal = log_name_fault(v.log_name.view());
          if (!refusal.empty()) {
            // log_name_fault returns only the end of a sentence, such as "is empty"; the subject
            // is added here.
            refusal = "The log name " + refusal;
          } else if (v.log_name.view() != checked && tc != toolkit::ESC) {
            refusal = logdb::write_refusal(v.log_name.view());
          }
          // Unlike edit_until, Esc leaves the refused name in v. It is published with the rest,
          // and the check at the end of CONFIGURE then finds it.
          if (refusal.empty() || tc == toolkit::ESC) break;
          ERROR(INTROWINDOW, refusal, true);
          toolkit::SETCOLOR(0, 15);
        }
        break;
      case PATHF:
        toolkit::EDITLINEREG(v.path, f.MAXLEN, f.X, f.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
        v.path = complete_path(v.path.view());
        show_value(PATHF, v.path.view());
        break;
      case PACKETF:
        tc = edit_until(PACKETF, v.packet, true, [](std::string_view s) { return one_of(s, {"Y", "N"}); });
        // Set at once because the move after the switch already depends on it: a change to "N"
        // takes effect with the very key that ends this field.
        PACKETON = v.packet == "Y";
        break;
      case UTCOFFSETF:
        // Read as the entry form reads it, so a value it would take for 0 is refused here.
        for (;;) {
          toolkit::EDITLINEREG(v.utc_offset, f.MAXLEN, f.X, f.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
          Str<6> normal;
          if (read_utc_offset(v.utc_offset.view(), normal)) {
            // The spelling handed back by read_utc_offset replaces the typed one, so the form, the
            // globals and the file all get the same text.
            v.utc_offset = normal;
            show_value(UTCOFFSETF, v.utc_offset.view());
            break;
          }
          if (tc == toolkit::ESC) break;
          ERROR(INTROWINDOW, "The offset from UTC is expected as +HH:MM or -HH:MM", true);
          toolkit::SETCOLOR(0, 15);
        }
        break;
      case PORTCHOICEF:
        tc = edit_until(PORTCHOICEF, v.port, true,
                        [](std::string_view s) { return one_of(s, {"1", "2", "3", "4", "D"}); });
        break;
      case BAUDF:
        tc = edit_until(BAUDF, v.baud, false,
                        [](std::string_view s) { return one_of(s, {"9600", "4800", "1200", "300"}); });
        break;
      case PARITYF:
        tc = edit_until(PARITYF, v.parity, true,
                        [](std::string_view s) { return one_of(s, {"N", "O", "E"}); });
        break;
      case WORDF:
        tc = edit_until(WORDF, v.word, false, [](std::string_view s) { return one_of(s, {"7", "8"}); });
        break;
      case STOPF:
        // No key is read here. tc still holds the key that led to this field, so the move below
        // carries on with it.
        v.stop = "1";
        show_value(STOPF, v.stop.view());
        break;
    }
    // The direction must come from the key, since the new field number alone does not show it.
    // Without a TNC, a step forward from the offset (3) to the com port (4) becomes the first
    // field, while a move up that lands among the serial fields goes to the offset.
    const bool forward = tc != toolkit::UPKEY && tc != toolkit::kCtrlE;
    toolkit::move_by_key(cur, tc, STOPF);
    // Without a TNC the serial settings are passed over; the offset is always visited.
    if (!PACKETON && cur >= PORTCHOICEF) cur = forward ? LOGF : UTCOFFSETF;
  } while (!toolkit::form_done(cur, tc));
}

// The five serial settings have no global here and go to the caller's strings. PACKETON is derived
// from the packet value in the same place, so the two cannot drift apart.
void store_globals(const ConfigValues& v, Str<1>& port, Str<1>& parity, Str<1>& word, Str<1>& stop,
                   Str<5>& baud) {
  logdb::RADIDEZIFILENAME = v.log_name;
  PATH = v.path;
  PACKETCHOICE = v.packet;
  PACKETON = v.packet == "Y";
  UTCOFFSET = v.utc_offset;
  port = v.port;
  parity = v.parity;
  word = v.word;
  stop = v.stop;
  baud = v.baud;
}

// Splits off the text before the next comma; the rest stays in `line`. False when no field is left.
bool next_field(std::string_view& line, bool& more, std::string_view& field) {
  // `more` tells a used-up line from an empty last field: "A," yields "A", then an empty field,
  // then false. The fields are views into the caller's text and copy nothing.
  if (!more) return false;
  const auto comma = line.find(',');
  if (comma == std::string_view::npos) {
    field = line;
    more = false;
  } else {
    field = line.substr(0, comma);
    line.remove_prefix(comma + 1);
  }
  return true;
}

// The file's text up to and including the end of its first line (all of it when it has none).
// Opened without blocking, so that a FIFO or a device never holds up the start.
bool read_first_line(const std::string& path, std::string& text, std::string& reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the file read even if the
  // name is changed in between.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    close(fd);
    return false;
  }
  text.clear();
  char buf[512];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    // A signal can interrupt the read before any byte has arrived; that is no failure, and the
    // read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    // Earlier blocks are known to hold no line end, so only the new bytes are searched.
    const std::size_t searched = text.size();
    text.append(buf, static_cast<std::size_t>(n));
    const std::size_t end = text.find_first_of("\r\n", searched);
    if (end != std::string::npos) {
      // Drops what the block brought along from later lines. Of a CR LF pair only the CR stays,
      // which is enough for the parser to see the end.
      text.resize(end + 1);
      break;
    }
    if (text.size() > kMaxConfigLine) break;  // too long already: read no further
  }
  close(fd);
  // Without a line end the search gives npos, and min() turns that into the length of the text.
  // The end itself is not counted: 4096 characters and a CR pass, 4097 are refused.
  if (std::min(text.find_first_of("\r\n"), text.size()) > kMaxConfigLine) {
    reason = "its first line is longer than " + std::to_string(kMaxConfigLine) + " characters";
    return false;
  }
  return true;
}

}  // namespace

// Only the first fault found is named, so "../LOG" is reported for its separator and not for the
// two dots.
std::string log_name_fault(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name.find('\0') != std::string_view::npos) return "holds a NUL byte";
  if (name.find_first_of("/\\") != std::string_view::npos) return "holds a path separator";
  if (name.find("..") != std::string_view::npos) return "holds \"..\"";
  return "";
}

std::string printable_name(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  return shown;
}

// With an error code the failed lookup gives an empty path instead of throwing, and the result is
// then "/". The test of the last character also keeps the root directory from becoming "//".
std::string current_directory() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  if (dir.empty() || !is_separator(dir.back())) dir += '/';
  return dir;
}

std::string complete_path(std::string_view typed) {
  std::string path = typed.empty() ? current_directory() : std::string(typed);
  if (!is_separator(path.back())) path += '/';
  return path;
}

ConfigValues default_config(std::string_view cwd, int zone_minutes_east) {
  ConfigValues v;
  v.log_name = "LOGBOOK";
  v.path = complete_path(cwd);
  v.port = "1";
  v.baud = "1200";
  v.word = "8";
  v.stop = "1";
  v.parity = "N";
  v.packet = "N";
  v.utc_offset = format_utc_offset(-zone_minutes_east);
  return v;
}

// Starts from a copy of the defaults and overwrites field by field, so returning early leaves the
// remaining defaults in place. Widths are cut on assignment, but no value is checked here.
ConfigValues parse_config_line(std::string_view text, const ConfigValues& defaults) {
  ConfigValues v = defaults;
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  // Without this test an empty line would count as one empty field and wipe out the default log
  // name.
  if (line.empty()) return v;  // an empty file or first line: nothing but defaults
  bool more = true;
  std::string_view field;
  if (!next_field(line, more, field)) return v;
  v.log_name = field;
  if (!next_field(line, more, field)) return v;
  v.path = field;
  if (!next_field(line, more, field)) return v;
  v.port = field;
  if (!next_field(line, more, field)) return v;
  v.baud = field;
  if (!next_field(line, more, field)) return v;
  v.word = field;
  if (!next_field(line, more, field)) return v;
  v.stop = field;
  if (!next_field(line, more, field)) return v;
  v.parity = field;
  if (!next_field(line, more, field)) return v;
  v.packet = field;
  // Still true only if a comma followed the eighth field: "...,N,Y" keeps the default offset,
  // while "...,N,Y," sets an empty one.
  if (!more) return v;
  v.utc_offset = line;  // the rest of the line
  return v;
}

// The order must match parse_config_line, which tells the fields apart by position alone.
std::string build_config_line(const ConfigValues& v) {
  std::string line;
  for (std::string_view f : {v.log_name.view(), v.path.view(), v.port.view(), v.baud.view(),
                             v.word.view(), v.stop.view(), v.parity.view(), v.packet.view()}) {
    line += f;
    line += ',';
  }
  line += v.utc_offset.view();
  line += "\r\n";
  return line;
}

// The defaults are filled in first, so `values` is complete for a missing or unreadable file too;
// the status tells the cases apart.
ConfigRead read_config(const std::string& dir) {
  ConfigRead r;
  r.values = default_config(current_directory(), platform::zone_minutes_east());
  const std::string name = platform::spelling_in(dir, kConfigFileName);
  r.name = name.empty() ? std::string(kConfigFileName) : name;
  if (name.empty()) {
    r.status = ConfigFile::kMissing;
    return r;
  }
  const std::string path = dir + "/" + name;
  std::string text;
  if (!read_first_line(path, text, r.reason)) {
    r.status = ConfigFile::kUnreadable;
    return r;
  }
  r.status = ConfigFile::kLoaded;
  r.values = parse_config_line(text, r.values);
  return r;
}

std::string unreadable_config_message(const ConfigRead& r) {
  return "Cannot read the configuration file " + r.name + ": " + r.reason;
}

std::string log_name_message(std::string_view file_name, std::string_view name, std::string_view fault) {
  // The name comes from a file or the keyboard, so control bytes are replaced before it reaches
  // the terminal.
  return std::string(file_name) + ": the log name \"" + printable_name(name) + "\" " + std::string(fault) +
         " (the log's files are the name and an extension, in the current directory)";
}

ConfiguredLog configured_log(const std::string& dir) {
  const ConfigRead r = read_config(dir);
  if (r.status == ConfigFile::kUnreadable) return {"", unreadable_config_message(r), true};
  const std::string_view name = r.values.log_name.view();
  if (const std::string fault = log_name_fault(name); !fault.empty())
    return {"", log_name_message(r.name, name, fault), false};
  // `name` is a view into r, which ends with this function, so the result needs its own copy.
  return {std::string(name), "", false};
}

bool write_config(const std::string& file_name, const ConfigValues& values, std::string& reason) {
  std::FILE* f = std::fopen(file_name.c_str(), "wb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  const std::string line = build_config_line(values);
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  // Saved at once, because the fclose below can change errno.
  const int err = errno;
  // A line this short usually waits in the stream's buffer until the close, so a full disk may
  // show up only here. The close is made after a failed write as well, which releases the stream.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    reason = std::strerror(written ? errno : err);
    return false;
  }
  return true;
}

ConfigOutcome CONFIGURE(Str<1>& PORTCHOICE, Str<1>& PARITYCHOICE, Str<1>& WORDCHOICE,
                        Str<1>& STOPCHOICE, Str<5>& BAUDCHOICE) {
  ConfigRead r = read_config(".");
  // Returns before any window is defined, so the caller can still report the message on a plain
  // screen.
  if (r.status == ConfigFile::kUnreadable) return {false, unreadable_config_message(r)};
  DEFINEEARLYWINDOWS();
  auto& s = state();
  s.file_name = r.name;
  s.file_missing = r.status == ConfigFile::kMissing;
  s.values = r.values;
  // CONFIGFORM takes its values from the globals and the five strings, so they must be filled
  // before it is called.
  store_globals(r.values, PORTCHOICE, PARITYCHOICE, WORDCHOICE, STOPCHOICE, BAUDCHOICE);
  CONFIGFORM(PORTCHOICE, PARITYCHOICE, WORDCHOICE, STOPCHOICE, BAUDCHOICE);
  // Checked after the form and not before it, so that the operator has the chance to correct a bad
  // name from the file.
  const std::string fault = log_name_fault(logdb::RADIDEZIFILENAME.view());
  if (!fault.empty()) {
    return {false, log_name_message(s.file_name, logdb::RADIDEZIFILENAME.view(), fault)};
  }
  return {};
}

void CONFIGFORM(Str<1>& PORTCHOICE, Str<1>& PARITYCHOICE, Str<1>& WORDCHOICE, Str<1>& STOPCHOICE,
                Str<5>& BAUDCHOICE) {
  auto& s = state();
  ConfigValues& v = s.values;
  // Gathered afresh from the globals, so the form shows the settings now in force rather than
  // those last read from the file.
  v.log_name = logdb::RADIDEZIFILENAME;
  v.path = PATH;
  v.packet = PACKETCHOICE;
  v.utc_offset = UTCOFFSET;
  v.port = PORTCHOICE;
  v.parity = PARITYCHOICE;
  v.word = WORDCHOICE;
  v.stop = STOPCHOICE;
  v.baud = BAUDCHOICE;

  draw_form(v);
  platform::set_cursor_visible(true);
  const uint8_t answer = toolkit::upcase(platform::read_key());
  const bool change = answer == 'Y';
  if (change) edit_form(v);
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
  store_globals(v, PORTCHOICE, PARITYCHOICE, WORDCHOICE, STOPCHOICE, BAUDCHOICE);
  // Only the answer counts as a change: after "Y" the file is written even if the form was left
  // with Esc or nothing was altered.
  if (!change && !s.file_missing) return;
  std::string reason;
  if (write_config(s.file_name, v, reason)) {
    // The file exists from now on, so a later pass through the form without changes writes
    // nothing.
    s.file_missing = false;
    return;
  }
  // The run goes on with the values shown; the operator learns that they were not kept.
  ERROR(EDITWINDOW, s.file_name + " not written: " + reason, true);
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void reset_config() {
  PATH.clear();
  PACKETCHOICE.clear();
  PACKETON = false;
  UTCOFFSET.clear();
  // Also forgets the file's spelling and the missing flag, which would otherwise carry over into
  // the next test.
  state().reset();
}

}  // namespace logger
