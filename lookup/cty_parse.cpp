// Reading the country file: a pure function from its text to entities, with no file access, so
// that every oddity of the format is tested without a database.
#include <charconv>
#include <cmath>
#include <string>

#include "lookup/cty.h"

namespace lookup {

namespace {

// Line ends count as blanks, so a record may run over several lines and a file with CR LF ends
// reads the same.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text must be a number: "43.73x" gives nothing. from_chars takes no leading '+', so it
// is removed first, and it does accept "inf" and "nan", which isfinite then turns away.
std::optional<double> read_number(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// An alias without its overrides: everything from the first of ( [ < { ~ on is dropped.
std::string_view strip_overrides(std::string_view alias) {
  // Without an override the search gives npos and the whole alias is kept; "VP8(13)[73]" becomes
  // "VP8".
  const std::size_t cut = alias.find_first_of("([<{~");
  return trim(alias.substr(0, cut));
}

int count_lines(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

std::string error_at(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

std::string short_decimal_text(double value) {
  std::string s;
  // Tries two decimals, then one, then none, until the text fits: 12345.678 gives "12345.68",
  // which is 8 characters, then "12345.7", which is 7.
  for (int decimals = 2; decimals >= 0; --decimals) {
    // Room for the largest double in fixed notation, 309 digits with sign, point and decimals, so
    // the conversion cannot run out of space.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    s.assign(text, r.ptr);
    // A small negative value rounds to a signed zero: -0.001 gives "-0.00", stored as "0.00".
    if (s == "-0" || s == "-0.0" || s == "-0.00") s.erase(0, 1);
    if (s.size() <= 7) return s;
  }
  return s.substr(0, 7);
}

CtyParse parse_cty(std::string_view text) {
  CtyParse result;
  int line = 1;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view record = text.substr(0, end);
    const std::string_view body = trim(record);
    // The line of the record's first non-blank character.
    std::size_t lead = 0;
    while (lead < record.size() && is_blank(record[lead])) ++lead;
    // A record begins right after the previous ';', usually with a line end. Counting the line
    // ends before its first character makes an error name the line where the entity starts.
    const int record_line = line + count_lines(record.substr(0, lead));
    line += count_lines(record);

    if (end == std::string_view::npos) {
      // Blanks after the last ';' are no record and pass without an error.
      if (!body.empty()) result.errors.push_back(error_at(record_line, "record not ended by ';'"));
      break;
    }
    text.remove_prefix(end + 1);
    if (body.empty()) continue;

    std::vector<std::string_view> fields;
    std::string_view rest = body;
    // Stops after the eighth colon; what is left in rest is the alias list.
    for (int i = 0; i < 8; ++i) {
      const std::size_t colon = rest.find(':');
      if (colon == std::string_view::npos) break;
      fields.push_back(trim(rest.substr(0, colon)));
      rest.remove_prefix(colon + 1);
    }
    if (fields.size() < 8) {
      result.errors.push_back(error_at(record_line, "fewer than 8 fields before the prefixes"));
      continue;
    }
    CtyEntity e;
    e.line = record_line;
    e.name = std::string(fields[0]);
    std::string_view primary = fields[7];
    if (!primary.empty() && primary.front() == '*') {
      e.award = false;
      primary.remove_prefix(1);
    }
    e.primary = std::string(trim(primary));
    const auto lat = read_number(fields[4]);
    const auto lon = read_number(fields[5]);
    if (e.name.empty() || e.primary.empty()) {
      result.errors.push_back(error_at(record_line, "entity without a name or primary prefix"));
      continue;
    }
    // Tests the range as well as the form, so a latitude of 91 is refused with the same message.
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) {
      result.errors.push_back(error_at(record_line, "position of " + e.name + " is not a number"));
      continue;
    }
    e.latitude = *lat;
    e.longitude = *lon;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view alias = trim(rest.substr(0, comma));
      // After the last comma rest becomes empty, which ends the loop; empty aliases between commas
      // are passed over.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (alias.empty()) continue;
      if (alias.front() == '=') {
        alias.remove_prefix(1);
        const std::string_view call = strip_overrides(alias);
        if (!call.empty()) e.exact_calls.emplace_back(call);
      } else {
        const std::string_view prefix = strip_overrides(alias);
        if (!prefix.empty()) e.prefixes.emplace_back(prefix);
      }
    }
    result.entities.push_back(std::move(e));
  }
  return result;
}

}  // namespace lookup
