/*
 * Turns the log's record structs into their fixed byte images and back, spells the index keys, and
 * resets the global handles. Each record's pack and unpack run the same chain of fields through a
 * Writer or a Reader, so the order of the calls is the file layout. The key builders join fields
 * into a text of fixed capacity; those that take a record hand its fields to the same joining, or
 * return a stored key.
 */
#include "logdb/globvar.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "logdb/codec.h"

namespace logdb {
namespace {

// Lays fields end to end, each at the offset where the previous one stopped.
class Writer {
 public:
  // Nothing checks the end of the buffer: the caller must supply the record's full kSize bytes.
  explicit Writer(uint8_t* out) : p_(out) {}
  Writer& i32(int32_t v) {
    codec::put_i32(p_, v);
    p_ += 4;
    return *this;
  }
  template <std::size_t N>
  Writer& text(const Str<N>& s) {
    s.pack(p_);
    // Steps over the whole field however short the text is: in a QSOREC the status takes 4 bytes
    // and QSOCODE 13, so PREFIX starts at 17.
    p_ += N + 1;
    return *this;
  }

 private:
  uint8_t* p_;
};

class Reader {
 public:
  explicit Reader(const uint8_t* in) : p_(in) {}
  Reader& i32(int32_t& v) {
    v = codec::get_i32(p_);
    p_ += 4;
    return *this;
  }
  template <std::size_t N>
  Reader& text(Str<N>& s) {
    s.unpack(p_);
    p_ += N + 1;
    return *this;
  }

 private:
  const uint8_t* p_;
};

// Joins texts with nothing between them into a text of N characters (cut as every assignment).
template <std::size_t N>
Str<N> join(std::initializer_list<std::string_view> parts) {
  char buf[N];
  std::size_t n = 0;
  for (auto p : parts) {
    // Once the buffer is full, take is 0 and later parts are dropped.
    const std::size_t take = std::min(p.size(), N - n);
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (take != 0) std::memcpy(buf + n, p.data(), take);
    n += take;
  }
  return Str<N>(std::string_view(buf, n));
}

}  // namespace

// The fields add up to 4+13+6+13+7+5+4+4+4+4+2+2 = 68 bytes, which must stay equal to kSize; a
// field moved here must move in unpack too.
void QSOREC::pack(uint8_t* out) const {
  Writer(out).i32(QSOSTATUS).text(QSOCODE).text(PREFIX).text(CALL).text(QSODATE).text(QSOTIME)
      .text(BAND).text(MODE).text(RSTSENT).text(RSTRCVD).text(QSLSENT).text(QSLRCVD);
}
void QSOREC::unpack(const uint8_t* in) {
  Reader(in).i32(QSOSTATUS).text(QSOCODE).text(PREFIX).text(CALL).text(QSODATE).text(QSOTIME)
      .text(BAND).text(MODE).text(RSTSENT).text(RSTRCVD).text(QSLSENT).text(QSLRCVD);
}
void NOTESREC::pack(uint8_t* out) const { Writer(out).i32(NOTESSTATUS).text(NOTES).text(QSLMANAGER); }
void NOTESREC::unpack(const uint8_t* in) { Reader(in).i32(NOTESSTATUS).text(NOTES).text(QSLMANAGER); }
void PREFIXREC::pack(uint8_t* out) const {
  Writer(out).i32(PREFIXSTATUS).text(PREFIXCODE).text(ACTUALPREFIX).text(COUNTRY).text(LATITUDE)
      .text(LONGITUDE);
}
void PREFIXREC::unpack(const uint8_t* in) {
  Reader(in).i32(PREFIXSTATUS).text(PREFIXCODE).text(ACTUALPREFIX).text(COUNTRY).text(LATITUDE)
      .text(LONGITUDE);
}
void PREFIXTRANSREC::pack(uint8_t* out) const {
  Writer(out).i32(PREFIXTRANSSTATUS).text(PREFIXTRANSCODE).text(INPREFIX).text(OUTPREFIX);
}
void PREFIXTRANSREC::unpack(const uint8_t* in) {
  Reader(in).i32(PREFIXTRANSSTATUS).text(PREFIXTRANSCODE).text(INPREFIX).text(OUTPREFIX);
}

std::string log_file_name(std::string_view ext) { return RADIDEZIFILENAME.str() + std::string(ext); }

void reset_globvar() {
  for (DATAFILE* d : {&DATF, &DATFNOTES, &DATFPREFIX, &TRANSDATF}) *d = DATAFILE{};
  for (INDEXFILE* i : {&CALLINDEXFILE, &NOTEINDEXFILE, &QSLPRINTINDEXFILE, &WORKPREFIXINDEXFILE,
                       &DATETIMEINDEXFILE, &PREFIXINDEXFILE, &PREFIXTRANSINDEXFILE})
    *i = INDEXFILE{};
  RADIDEZIFILENAME.clear();
  CHANGES = 0;
  CHANGESPERFLUSH = 1;
  notes_changed = false;
}

TARVINCALLBANDMODE call_sign_key(std::string_view call, std::string_view band, std::string_view mode) {
  return join<22>({call, "\\", band, "\\", mode});
}
TARVINCALLBANDMODE call_sign_key(const QSOREC& q) { return call_sign_key(q.CALL, q.BAND, q.MODE); }

// With both parts at full width, byte order is time order within a century: "890305" and "1047"
// give "8903051047".
CODESTR date_time_key(std::string_view date, std::string_view time) { return join<19>({date, time}); }
CODESTR date_time_key(const QSOREC& q) { return date_time_key(q.QSODATE, q.QSOTIME); }

CODESTR worked_prefix_key(std::string_view prefix, std::string_view band, std::string_view mode,
                          bool confirmed) {
  return join<19>({prefix, "\\", band, "\\", mode, confirmed ? "\\C" : "\\X"});
}
CODESTR worked_prefix_key(const QSOREC& q) {
  // Only exactly "Y" counts as confirmed, so changing QSLRCVD to or from "Y" changes the key the
  // record is indexed under.
  return worked_prefix_key(q.PREFIX, q.BAND, q.MODE, q.QSLRCVD == "Y");
}
// The closing backslash keeps a search for "DL" from also matching keys of a longer prefix such as
// "DL1".
CODESTR worked_prefix_start(std::string_view prefix) { return join<19>({prefix, "\\"}); }

TARVINCALLBANDMODE card_to_print_key(const QSOREC& q) {
  return join<22>({kCardToPrintMark, q.PREFIX, q.CALL});
}
// Mode comes before band and there are no separators, unlike the call-sign key: DL2AB, CW, 7 gives
// "DL2ABCW7".
CODESTR card_outstanding_key(const QSOREC& q) { return join<19>({q.CALL, q.MODE, q.BAND}); }

// The date is not part of the key, so QSOs with the same call and time share it.
CODESTR notes_key(std::string_view call, std::string_view time) { return join<19>({call, time}); }
CODESTR notes_key(const QSOREC& q) { return notes_key(q.CALL, q.QSOTIME); }

FXCODESTR prefix_key(std::string_view prefix_code) { return prefix_code; }
FXCODESTR prefix_key(const PREFIXREC& p) { return prefix_key(p.PREFIXCODE); }

FXTRANSCODESTR translation_key(std::string_view in_prefix) { return in_prefix.substr(0, 5); }
FXTRANSCODESTR translation_key(const PREFIXTRANSREC& t) { return t.PREFIXTRANSCODE; }

QslEntry derived_qsl_entry(const QSOREC& q) {
  // A "Y" here decides alone, whatever QSLRCVD holds; "P" counts only while QSLRCVD is "N", so "P"
  // with "Y" gives no entry.
  if (q.QSLSENT == "Y") return QslEntry::kCardToPrint;
  if (q.QSLSENT == "P" && q.QSLRCVD == "N") return QslEntry::kCardOutstanding;
  return QslEntry::kNone;
}

}  // namespace logdb
