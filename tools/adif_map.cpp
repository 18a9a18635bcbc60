// The mapping between the log's QSOs and ADIF records: one table, read by export and import.
//
//   log field   ADIF field          export                         import
//   ---------   ----------          ------                         ------
//   CALL        CALL                as stored                      upper case; A-Z 0-9 "/" only,
//                                                                  at most 12, else skipped
//   QSODATE     QSO_DATE            YYMMDD read in the window      YYYYMMDD in 1950-2049, else
//                                   1950-2049 -> YYYYMMDD          skipped
//   QSOTIME     TIME_ON             HHMM                           HHMM or HHMMSS -> HHMM
//   BAND        BAND (FREQ)         kBands below                   BAND, or FREQ when BAND is
//                                                                  missing; other bands skipped
//   MODE        MODE                CW, SSB; ASK -> RTTY           kModes below; others skipped
//   RSTSENT     RST_SENT            blanks at either end dropped   cut to 3; two characters get
//   RSTRCVD     RST_RCVD                                           a blank in front (" 59")
//   QSLSENT     QSL_SENT            Y -> Q, P -> Y, N -> N         Y -> P; Q, R -> Y (label
//                                                                  queued); else N
//   QSLRCVD     QSL_RCVD            Y -> Y, N -> N, D -> I         Y, V -> Y; I -> D; else N
//   note        COMMENT             as ASCII (see ascii_text)      code page 437, cut to 25
//   PREFIX      COUNTRY, DXCC       from the prefix database and   looked up anew from the call
//                                   the country file's cty.csv     as the entry form does
//
// What a round trip loses: characters of a note outside ASCII (accents dropped, others "?"),
// blanks around a report other than the one in front of a two-character report, the stored
// prefix (looked up again), and a QSO taken off the outstanding list by hand (an imported QSO
// with its card sent and none received goes on the list, as the label run puts it there).
#include "tools/adif_map.h"

#include <charconv>
#include <cstdint>
#include <span>

#include "platform/cp437.h"
#include "toolkit/yearwin.h"

namespace tools {

namespace {

struct BandRow {
  std::string_view log;   // the log's band text
  std::string_view adif;  // ADIF BAND
  double low_mhz;         // ADIF band edges, for FREQ
  double high_mhz;
};
constexpr BandRow kBands[] = {
    {"1.8", "160m", 1.8, 2.0},    {"3.5", "80m", 3.5, 4.0},     {"7", "40m", 7.0, 7.3},
    {"10", "30m", 10.1, 10.15},   {"14", "20m", 14.0, 14.35},   {"18", "17m", 18.068, 18.168},
    {"21", "15m", 21.0, 21.45},   {"24", "12m", 24.89, 24.99},  {"28", "10m", 28.0, 29.7},
};

// ADIF MODE -> the log's mode class. A name ending in '*' stands for every mode beginning so.
struct ModeRow {
  std::string_view adif;
  std::string_view log;
};
constexpr ModeRow kModes[] = {
    {"CW", "CW"},
    {"SSB", "SSB"}, {"USB", "SSB"}, {"LSB", "SSB"}, {"AM", "SSB"}, {"FM", "SSB"},
    // RTTY and the keyed-data modes count in the RTTY/digital award class, the log's ASK.
    {"RTTY", "ASK"}, {"RTTYM", "ASK"}, {"ASK", "ASK"}, {"FT8", "ASK"}, {"FT4", "ASK"},
    {"FST4*", "ASK"}, {"MFSK", "ASK"}, {"PSK*", "ASK"}, {"QPSK*", "ASK"}, {"JT*", "ASK"},
    {"JS8", "ASK"}, {"MSK144", "ASK"}, {"FSK*", "ASK"}, {"ISCAT", "ASK"}, {"OLIVIA", "ASK"},
    {"CONTESTI", "ASK"}, {"DOMINO", "ASK"}, {"HELL*", "ASK"}, {"THOR", "ASK"}, {"THRB", "ASK"},
    {"MT63", "ASK"}, {"PKT", "ASK"}, {"PAC*", "ASK"}, {"PAX", "ASK"}, {"TOR", "ASK"},
    {"AMTOR", "ASK"}, {"ARDOP", "ASK"}, {"WINMOR", "ASK"}, {"VARA*", "ASK"}, {"CHIP", "ASK"},
    {"CLO", "ASK"}, {"OPERA", "ASK"}, {"Q15", "ASK"}, {"QRA64", "ASK"}, {"ROS", "ASK"},
    {"WSPR", "ASK"}, {"T10", "ASK"}, {"V4", "ASK"},
};
constexpr ModeRow kModesOut[] = {{"CW", "CW"}, {"SSB", "SSB"}, {"ASK", "RTTY"}};

struct QslRow {
  std::string_view from;
  std::string_view to;
};
constexpr QslRow kQslSentOut[] = {{"Y", "Q"}, {"P", "Y"}, {"N", "N"}};
constexpr QslRow kQslRcvdOut[] = {{"Y", "Y"}, {"N", "N"}, {"D", "I"}};
constexpr QslRow kQslSentIn[] = {{"Y", "P"}, {"Q", "Y"}, {"R", "Y"}};  // anything else N
constexpr QslRow kQslRcvdIn[] = {{"Y", "Y"}, {"V", "Y"}, {"I", "D"}};  // anything else N

// Code page 437 bytes from 0x80 as ASCII: the letter without its accent. Bytes past the table
// (box drawing, Greek, signs) have no ASCII form and become '?'.
constexpr std::string_view kCp437Ascii = "CueaaaaceeeiiiAA" "E??ooouuyOUc?Y?f" "aiounNao";

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string_view lookup(std::span<const QslRow> rows, std::string_view key, std::string_view otherwise) {
  for (const QslRow& r : rows)
    if (r.from == key) return r.to;
  return otherwise;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

int number(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

bool valid_full_date(std::string_view d) {
  if (d.size() != 8 || !digits(d)) return false;
  const int year = number(d.substr(0, 4)), month = number(d.substr(4, 2)), day = number(d.substr(6, 2));
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

bool valid_time(std::string_view t) {
  return t.size() == 4 && digits(t) && number(t.substr(0, 2)) <= 23 && number(t.substr(2, 2)) <= 59;
}

bool valid_call(std::string_view call) {
  for (char c : call)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/')) return false;
  return !call.empty();
}

// The code page 437 byte of a Unicode character; '?' when the code page has none.
char to_cp437(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<char>(u);
  if (u < 0x20 || u == 0x7F) return ' ';
  for (int b = 0x80; b <= 0xFF; ++b)
    if (platform::cp437_to_unicode(static_cast<uint8_t>(b)) == u) return static_cast<char>(b);
  return '?';
}

// Decodes UTF-8; nullopt when the text is not valid UTF-8.
std::optional<std::u32string> utf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) return std::nullopt;
    char32_t u = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 2) return std::nullopt;
      u = (u << 6) | (c & 0x3F);
    }
    out += u;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::optional<std::string_view> band_from_adif(std::string_view band) {
  const std::string b = upper(trim(band));
  for (const BandRow& r : kBands)
    if (upper(r.adif) == b) return r.log;
  return std::nullopt;
}

std::optional<std::string_view> band_from_frequency(std::string_view mhz) {
  const std::string_view t = trim(mhz);
  double f = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  for (const BandRow& r : kBands)
    if (f >= r.low_mhz && f <= r.high_mhz) return r.log;
  return std::nullopt;
}

std::string_view band_to_adif(std::string_view band) {
  for (const BandRow& r : kBands)
    if (r.log == band) return r.adif;
  return "";
}

std::optional<std::string_view> mode_from_adif(std::string_view mode) {
  const std::string m = upper(trim(mode));
  for (const ModeRow& r : kModes) {
    if (r.adif.back() == '*' ? m.starts_with(r.adif.substr(0, r.adif.size() - 1)) : m == r.adif)
      return r.log;
  }
  return std::nullopt;
}

std::string_view mode_to_adif(std::string_view mode) {
  for (const ModeRow& r : kModesOut)
    if (r.adif == mode) return r.log;
  return "";
}

std::string_view qsl_sent_to_adif(std::string_view s) { return lookup(kQslSentOut, s, ""); }
std::string_view qsl_rcvd_to_adif(std::string_view s) { return lookup(kQslRcvdOut, s, ""); }
std::string_view qsl_sent_from_adif(std::string_view s) { return lookup(kQslSentIn, upper(trim(s)), "N"); }
std::string_view qsl_rcvd_from_adif(std::string_view s) { return lookup(kQslRcvdIn, upper(trim(s)), "N"); }

std::string ascii_text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80)
      out += b - 0x80u < kCp437Ascii.size() ? kCp437Ascii[b - 0x80] : '?';
    else
      out += (b < 0x20 || b == 0x7F) ? '?' : ch;
  }
  return out;
}

std::string cp437_text(std::string_view adif) {
  std::string out;
  if (const auto u = utf8(adif)) {
    for (char32_t c : *u) out += to_cp437(c);
  } else {
    for (char c : adif) out += to_cp437(static_cast<unsigned char>(c));  // Latin-1
  }
  return out;
}

std::string adif_field(std::string_view name, std::string_view data) {
  const std::string length = std::to_string(data.size());
  std::string out;
  out.reserve(name.size() + length.size() + data.size() + 3);
  out.append(1, '<').append(name).append(1, ':').append(length).append(1, '>').append(data);
  return out;
}

std::vector<std::pair<std::string_view, std::string>> qso_to_adif(const logdb::QSOREC& q,
                                                                   const ExportExtras& extras) {
  std::vector<std::pair<std::string_view, std::string>> f;
  const auto put = [&](std::string_view name, std::string_view value) {
    if (!value.empty()) f.emplace_back(name, std::string(value));
  };
  put("CALL", ascii_text(q.CALL.view()));
  put("QSO_DATE", toolkit::chronological_key(q.QSODATE.view()));
  put("TIME_ON", q.QSOTIME.view());
  put("BAND", band_to_adif(q.BAND.view()));
  put("MODE", mode_to_adif(q.MODE.view()));
  put("RST_SENT", ascii_text(trim(q.RSTSENT.view())));
  put("RST_RCVD", ascii_text(trim(q.RSTRCVD.view())));
  put("QSL_SENT", qsl_sent_to_adif(q.QSLSENT.view()));
  put("QSL_RCVD", qsl_rcvd_to_adif(q.QSLRCVD.view()));
  put("COUNTRY", ascii_text(extras.country));
  if (extras.dxcc > 0) put("DXCC", std::to_string(extras.dxcc));
  put("COMMENT", ascii_text(extras.note));
  return f;
}

std::string export_problem(const logdb::QSOREC& q) {
  const std::string date = toolkit::chronological_key(q.QSODATE.view());
  if (!valid_full_date(date)) return "date " + q.QSODATE.str() + " is not a date";
  if (!valid_time(q.QSOTIME.view())) return "time " + q.QSOTIME.str() + " is not a time";
  if (band_to_adif(q.BAND.view()).empty()) return "band " + q.BAND.str() + " is not one of the nine";
  if (mode_to_adif(q.MODE.view()).empty()) return "mode " + q.MODE.str() + " is not CW, SSB or ASK";
  if (!valid_call(ascii_text(q.CALL.view()))) return "call " + ascii_text(q.CALL.view()) + " is not a call sign";
  return "";
}

Imported qso_from_adif(const AdifRecord& record) {
  Imported in;
  logdb::QSOREC& q = in.qso;
  const auto skip = [&](std::string reason) {
    in.reason = std::move(reason);
    return in;
  };
  const auto field = [&](std::string_view name) -> std::string_view {
    const std::string* v = record.find(name);
    return v ? trim(*v) : std::string_view();
  };

  const std::string call = upper(field("CALL"));
  if (call.empty()) return skip("no CALL");
  if (!valid_call(call)) return skip("CALL " + ascii_text(call) + " is not a call sign");
  if (call.size() > 12) return skip("CALL " + call + " is longer than 12 characters");
  q.CALL = call;

  const std::string_view date = field("QSO_DATE");
  if (date.empty()) return skip("no QSO_DATE");
  if (!valid_full_date(date)) return skip("QSO_DATE " + ascii_text(date) + " is not a date");
  const auto stored = toolkit::window_date(date);
  if (!stored)
    return skip("QSO_DATE " + std::string(date) + " lies outside " +
                       std::to_string(toolkit::kWindowFirstYear) + "-" + std::to_string(toolkit::kWindowLastYear));
  q.QSODATE = *stored;

  const std::string_view time = field("TIME_ON");
  if (time.empty()) return skip("no TIME_ON");
  if (!(time.size() == 4 || (time.size() == 6 && digits(time.substr(4)) && number(time.substr(4)) <= 59)) ||
      !valid_time(time.substr(0, 4)))
    return skip("TIME_ON " + ascii_text(time) + " is not a time");
  q.QSOTIME = time.substr(0, 4);

  const std::string_view band = field("BAND");
  const std::string_view freq = field("FREQ");
  std::optional<std::string_view> b;
  if (!band.empty()) {
    b = band_from_adif(band);
    if (!b) return skip("band " + ascii_text(band) + " is not one of the nine");
  } else if (!freq.empty()) {
    b = band_from_frequency(freq);
    if (!b) return skip("FREQ " + ascii_text(freq) + " lies on none of the nine bands");
  } else {
    return skip("no BAND or FREQ");
  }
  q.BAND = *b;

  std::string_view mode = field("MODE");
  if (mode.empty()) mode = field("SUBMODE");
  if (mode.empty()) return skip("no MODE");
  const auto m = mode_from_adif(mode);
  if (!m) return skip("mode " + ascii_text(mode) + " has no class in the log (CW, SSB, ASK)");
  q.MODE = *m;

  for (auto [name, rst] : {std::pair{"RST_SENT", &q.RSTSENT}, std::pair{"RST_RCVD", &q.RSTRCVD}}) {
    std::string r = cp437_text(field(name));
    if (r.size() == 2) r = " " + r;
    *rst = r;
  }
  q.QSLSENT = qsl_sent_from_adif(field("QSL_SENT"));
  q.QSLRCVD = qsl_rcvd_from_adif(field("QSL_RCVD"));
  const std::string note = cp437_text(field("COMMENT"));
  in.note = note.substr(0, logdb::NOTESREC{}.NOTES.kCapacity);
  return in;
}

}  // namespace tools
