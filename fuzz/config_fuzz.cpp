// Reading Tarvin.Cfg.
//
// The input is the file's contents. It is split as a line (parse_config_line) and read from a
// file in a scratch directory (read_config), as the logger does at every start. Besides the
// sanitizers' rules: a first line within the bound is read, and gives what splitting its text
// gives; a longer one is refused; the line that the welcome window writes back reads as the
// same nine values, so that a start after a save sees what was saved; a log name that is
// accepted keeps the log's files in the current directory; and whatever the UTC offset field
// holds, the entry form's proposal is a real date and time, and an offset the form accepts
// reads the same in its normal form.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "logger/config.h"
#include "logger/utcclock.h"
#include "platform/system.h"

namespace {

using logger::ConfigValues;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "config fuzzer: %s\n", what);
  std::abort();
}

bool same(const ConfigValues& a, const ConfigValues& b) {
  return a.log_name == b.log_name && a.path == b.path && a.port == b.port && a.baud == b.baud &&
         a.word == b.word && a.stop == b.stop && a.parity == b.parity && a.packet == b.packet &&
         a.utc_offset == b.utc_offset;
}

bool digits_within(std::string_view s, std::size_t at, int low, int high) {
  const int v = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return s[at] >= '0' && s[at] <= '9' && s[at + 1] >= '0' && s[at + 1] <= '9' && v >= low &&
         v <= high;
}

void check_offset(std::string_view offset) {
  const int minutes = logger::utc_offset_minutes(offset);
  if (minutes < -(23 * 60 + 59) || minutes > 23 * 60 + 59) fault("an offset of a day or more");
  toolkit::Str<6> normal;
  if (logger::read_utc_offset(offset, normal)) {
    toolkit::Str<6> again;
    if (!logger::read_utc_offset(normal.view(), again) || again != normal)
      fault("the normal form of an accepted offset reads otherwise");
    if (logger::utc_offset_minutes(normal.view()) != minutes)
      fault("an accepted offset and its normal form give other minutes");
  }
  // Around the ends of a day, a month, a leap February and a century.
  constexpr platform::LocalTime kTimes[] = {{2000, 2, 29, 23, 59, 0},
                                            {1999, 12, 31, 23, 30, 0},
                                            {2001, 1, 1, 0, 0, 0},
                                            {1988, 3, 1, 0, 15, 0},
                                            {2049, 12, 31, 12, 0, 0}};
  for (const platform::LocalTime& t : kTimes) {
    const logger::UtcProposal p = logger::propose_utc(t, offset);
    const std::string_view d = p.date.view(), h = p.time.view();
    if (d.size() != 6 || h.size() != 4 || !digits_within(d, 0, 0, 99) ||
        !digits_within(d, 2, 1, 12) || !digits_within(d, 4, 1, 31) || !digits_within(h, 0, 0, 23) ||
        !digits_within(h, 2, 0, 59))
      fault("the proposed UTC date and time are not a date and a time");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();  // first: the defaults name the current directory
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ConfigValues defaults =
      logger::default_config(logger::current_directory(), platform::zone_minutes_east());
  const ConfigValues parsed = logger::parse_config_line(text, defaults);

  check_offset(parsed.utc_offset.view());
  check_offset(text.substr(0, 16));  // longer than the field keeps, as a typed text may be

  const ConfigValues reread =
      logger::parse_config_line(logger::build_config_line(parsed), defaults);
  if (!same(parsed, reread)) fault("the line written back reads as other values");

  fuzz::write_file(std::string(logger::kConfigFileName), std::vector<uint8_t>(data, data + size));
  const logger::ConfigRead r = logger::read_config(".");
  const bool within_bound =
      text.substr(0, text.find_first_of("\r\n")).size() <= logger::kMaxConfigLine;
  if (!within_bound) {
    if (r.status != logger::ConfigFile::kUnreadable) fault("a first line over the bound was read");
    return 0;
  }
  if (r.status != logger::ConfigFile::kLoaded) fault("a first line within the bound was not read");
  if (!same(r.values, parsed)) fault("reading the file gives other values than splitting its text");

  // The log's files are the name and an extension: no separator and no NUL may take them
  // anywhere else.
  const std::string_view name = parsed.log_name.view();
  if (logger::log_name_fault(name).empty() &&
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    fault("an accepted log name leads out of the current directory");
  return 0;
}
