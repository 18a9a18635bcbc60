// Reading Tarvin.Cfg.
//
// The input is the file's contents. It is split as a line (parse_config_line) and read from a
// file in a scratch directory (read_config), as the logger does at every start. Besides the
// sanitizers' rules: a first line within the bound is read, and gives what splitting its text
// gives; a longer one is refused; the line that the welcome window writes back reads as the
// same nine values, so that a start after a save sees what was saved; and a log name that is
// accepted keeps the log's files in the current directory.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support.h"
#include "logger/config.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();  // first: the defaults name the current directory
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ConfigValues defaults =
      logger::default_config(logger::current_directory(), platform::zone_minutes_east());
  const ConfigValues parsed = logger::parse_config_line(text, defaults);

  const ConfigValues reread =
      logger::parse_config_line(logger::build_config_line(parsed), defaults);
  if (!same(parsed, reread)) fault("the line written back reads as other values");

  fuzz::write_file(std::string(logger::kConfigFileName), std::vector<uint8_t>(data, data + size));
  const logger::ConfigRead r = logger::read_config(".");
  const bool within_bound = text.substr(0, text.find_first_of("\r\n")).size() <= logger::kMaxConfigLine;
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
