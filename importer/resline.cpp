/*
 * Turns one line of a contest log into a ParsedLine by pure text work, with no state kept between
 * calls. parse_result_line cuts fixed columns out of the line; parse_cabrillo_line splits it into
 * words. Both check the fields one after another and leave through skip at the first unusable one,
 * so a kQso result has passed the checks of its format. The helpers hand out views into the
 * caller's line or into literals, so the line must stay alive while it is parsed.
 */
#include "importer/resline.h"

#include <algorithm>
#include <array>
#include <vector>

#include "toolkit/misctool.h"

namespace importer {
namespace {

// Empty texts are spelt "" here, never {}: a text copied from a view without characters must
// still get a pointer to copy from.

constexpr std::size_t kMsgLength = 255;  // a line is read into a text of 255 characters
constexpr std::size_t kCallLength = 12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// Checks nothing itself: the caller must have passed the text through all_digits and kept it
// short, or v overflows. The longest input here is the six digits of a frequency.
int number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Columns from..from+count-1 (from 1), as much of them as the line has.
std::string_view columns(std::string_view line, std::size_t from, std::size_t count) {
  // substr throws when it starts past the end. A line that stops after the time, 13 characters
  // long, gives "" for columns 20-22 and so a skip for its band.
  if (line.size() < from) return "";
  return line.substr(from - 1, count);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string two_digits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

std::string quoted(std::string_view s) {
  std::string q(1, '"');
  q += s;
  q += '"';
  return q;
}

ParsedLine skip(std::string reason) {
  ParsedLine p;
  p.kind = LineKind::kSkip;
  p.reason = std::move(reason);
  return p;
}

// "HHMM" with hours 00-23 and minutes 00-59.
bool is_time(std::string_view t) {
  return t.size() == 4 && all_digits(t) && number(t.substr(0, 2)) <= 23 && number(t.substr(2)) <= 59;
}

bool valid_day(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

// Month, day and two-digit year as YYMMDD, each part with its leading zero.
bool result_date(std::string_view field, std::string& out) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = field.find('/', start);
    // The last part has no slash after it and takes the rest. "11/26" gives two parts; "1//89"
    // gives three with an empty one, which all_digits refuses.
    parts.push_back(field.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() != 3) return false;
  const std::string_view m = parts[0], d = parts[1], y = parts[2];
  if (!all_digits(m) || m.size() > 2 || !all_digits(d) || d.size() > 2 || !all_digits(y) ||
      y.size() != 2)
    return false;
  if (!valid_day(number(m), number(d))) return false;
  // 1/05/89 becomes "89" + "01" + "05", that is 890105.
  out = two_digits(number(y)) + two_digits(number(m)) + two_digits(number(d));
  return true;
}

std::string_view band_of_metres(std::string_view metres) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kBands{{
      {"10", "28"}, {"15", "21"}, {"20", "14"}, {"40", "7"}, {"80", "3.5"}, {"160", "1.8"}}};
  for (const auto& [m, band] : kBands)
    if (m == metres) return band;
  return "";
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave start at the end; without this test they would add an
    // empty word and upset the word count in parse_cabrillo_line.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool starts_with_tag(std::string_view line, std::string_view tag) {
  return line.size() >= tag.size() && toolkit::UPCASESTR(line.substr(0, tag.size())) == tag;
}

}  // namespace

// Expects a stored mode such as "SSB"; a raw "PH" would get "599".
std::string_view report_sent(std::string_view mode) { return mode == "SSB" ? "59" : "599"; }

ParsedLine parse_result_line(std::string_view msg) {
  // Cut before the search: a first blank beyond column 255 counts as no blank and ends the import.
  msg = msg.substr(0, std::min(msg.size(), kMsgLength));
  const std::size_t blank = msg.find(' ');
  if (blank == std::string_view::npos) return ParsedLine{LineKind::kEnd, {}, {}};

  ParsedLine p;
  logdb::QSOREC& q = p.qso;
  const std::string_view date = msg.substr(0, blank);
  std::string yymmdd;
  // A line that begins with a blank has an empty date and is skipped here; it does not end the
  // import.
  if (date.find('/') == std::string_view::npos) return skip("date " + quoted(date) + " has no \"/\"");
  if (!result_date(date, yymmdd)) return skip("date " + quoted(date) + " is not month/day/year");
  q.QSODATE = yymmdd;

  const std::string_view time = columns(msg, 10, 4);
  if (!is_time(time)) return skip("time " + quoted(time) + " in columns 10-13 is not four digits HHMM");
  q.QSOTIME = time;

  const std::string_view metres = columns(msg, 20, 3);
  const std::string_view band = band_of_metres(trim(metres));
  if (band.empty()) return skip("band " + quoted(metres) + " in columns 20-22 is not 10, 15, 20, 40, 80 or 160");
  q.BAND = band;

  // Taken to the end of the line, then cut at the first blank. A blank in column 24 itself leaves
  // nothing, which is a skip.
  std::string_view call = columns(msg, 24, kMsgLength);
  call = call.substr(0, call.find(' '));
  if (call.empty()) return skip("no call sign in column 24");
  q.CALL = call.substr(0, kCallLength);

  // A report above "59 " by character codes ("599", "5NN") is a CW report; anything else
  // ("59 ", "579", "589") a phone report.
  q.RSTRCVD = columns(msg, 39, 3);
  // The first differing character decides: "599" has '9' against the blank and "5NN" has 'N'
  // against '9', both higher; "579" has '7' against '9', lower. "59" alone ranks below because it
  // is shorter, and so does an empty report.
  q.MODE = q.RSTRCVD.view() > std::string_view("59 ") ? "CW" : "SSB";
  q.RSTSENT = report_sent(q.MODE.view());
  p.kind = LineKind::kQso;
  return p;
}

bool is_cabrillo(std::string_view first_line) {
  if (first_line.substr(0, 3) == "\xEF\xBB\xBF") first_line.remove_prefix(3);  // a UTF-8 mark
  return starts_with_tag(first_line, "START-OF-LOG:");
}

std::string_view cabrillo_mode(std::string_view mode) {
  static constexpr std::string_view kPhone[] = {"PH", "SSB", "USB", "LSB", "AM", "FM"};
  static constexpr std::string_view kData[] = {"RY",   "DG",    "RTTY",  "DIG",   "DATA", "PSK",
                                               "PSK31", "PSK63", "BPSK", "FT8",   "FT4",  "JT65",
                                               "JT9",   "MFSK",  "OLIVIA", "PKT", "PACKET", "HELL"};
  const std::string m = toolkit::UPCASESTR(mode);
  if (m == "CW") return "CW";
  for (std::string_view p : kPhone)
    if (m == p) return "SSB";
  for (std::string_view d : kData)
    if (m == d) return "ASK";
  return "";
}

std::string_view band_of_khz(std::string_view frequency) {
  // Whole kilohertz; a fraction after a decimal point does not change the band.
  const std::string_view whole = frequency.substr(0, frequency.find('.'));
  // A sign is no digit, so "-14025" has no band; the limit of six digits keeps number from
  // overflowing.
  if (!all_digits(whole) || whole.size() > 6) return "";
  const int khz = number(whole);
  struct Range {
    int low, high;
    std::string_view band;
  };
  // Both ends belong to the band, and the ranges do not overlap, so their order does not matter.
  static constexpr Range kBands[] = {{1800, 2000, "1.8"},     {3500, 4000, "3.5"},   {7000, 7300, "7"},
                                     {10100, 10150, "10"},    {14000, 14350, "14"},  {18068, 18168, "18"},
                                     {21000, 21450, "21"},    {24890, 24990, "24"},  {28000, 29700, "28"}};
  for (const Range& r : kBands)
    if (khz >= r.low && khz <= r.high) return r.band;
  return "";
}

ParsedLine parse_cabrillo_line(std::string_view line) {
  if (starts_with_tag(line, "END-OF-LOG:")) return ParsedLine{LineKind::kEnd, {}, {}};
  if (!starts_with_tag(line, "QSO:")) return ParsedLine{};
  std::vector<std::string_view> w = words(line.substr(4));
  // freq mode date time, then the sent call and exchange and the received call and exchange,
  // both of the same length, and perhaps a transmitter number.
  if (w.size() < 6) return skip("a QSO: line needs frequency, mode, date, time and two calls");
  std::vector<std::string_view> rest(w.begin() + 4, w.end());
  // "N0CALL 599 05 DL1ABC 599 14 1" has seven words: the 1 goes, half is 3 and rest[3] is DL1ABC.
  // At least two words remain, as w has six or more, so rest[half] exists.
  if (rest.size() % 2 == 1) rest.pop_back();
  const std::string_view freq = w[0], mode = w[1], date = w[2], time = w[3];

  ParsedLine p;
  logdb::QSOREC& q = p.qso;
  q.BAND = band_of_khz(freq);
  if (q.BAND.empty()) return skip("frequency " + quoted(freq) + " is not on one of the nine bands 1.8 to 28 MHz");
  q.MODE = cabrillo_mode(mode);
  if (q.MODE.empty()) return skip("mode " + quoted(mode) + " is not CW, phone or data");
  if (!(date.size() == 10 && date[4] == '-' && date[7] == '-' && all_digits(date.substr(0, 4)) &&
        all_digits(date.substr(5, 2)) && all_digits(date.substr(8, 2)) &&
        valid_day(number(date.substr(5, 2)), number(date.substr(8, 2)))))
    return skip("date " + quoted(date) + " is not YYYY-MM-DD");
  q.QSODATE = std::string(date.substr(2, 2)) + std::string(date.substr(5, 2)) + std::string(date.substr(8, 2));
  if (!is_time(time)) return skip("time " + quoted(time) + " is not four digits HHMM");
  q.QSOTIME = time;
  const std::size_t half = rest.size() / 2;
  q.CALL = toolkit::UPCASESTR(rest[half].substr(0, kCallLength));
  // Empty when the line has just the two calls: half is 1 and no word follows the received call.
  q.RSTRCVD = half + 1 < rest.size() ? rest[half + 1] : std::string_view("");
  q.RSTSENT = report_sent(q.MODE.view());
  p.kind = LineKind::kQso;
  return p;
}

}  // namespace importer
