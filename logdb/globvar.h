#pragma once
// GLOBVAR: the record types of the log and the reference files with their exact byte images,
// the global file handles every program works with, and the one builder of each key form.
//
// Record images (little-endian; a text of N characters takes N + 1 bytes, length byte first):
//
//   QSOREC (68)            NOTESREC (41)           PREFIXREC (53)          PREFIXTRANSREC (30)
//   0  int32 QSOSTATUS     0  int32 NOTESSTATUS    0  int32 PREFIXSTATUS   0  int32 PREFIXTRANSSTATUS
//   4  text12 QSOCODE      4  text25 NOTES         4  text5 PREFIXCODE     4  text5 PREFIXTRANSCODE
//   17 text5 PREFIX        30 text10 QSLMANAGER    10 text5 ACTUALPREFIX   10 text13 INPREFIX
//   23 text12 CALL                                 16 text20 COUNTRY       24 text5 OUTPREFIX
//   36 text6 QSODATE                               37 text7 LATITUDE
//   43 text4 QSOTIME                               45 text7 LONGITUDE
//   48 text3 BAND
//   52 text3 MODE
//   56 text3 RSTSENT
//   60 text3 RSTRCVD
//   64 text1 QSLSENT
//   66 text1 QSLRCVD
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "logdb/taccess.h"
#include "toolkit/str.h"

namespace logdb {

using toolkit::Str;

// Key texts.
using CODESTR = Str<19>;
using MAXKEYTYPE = CODESTR;
using PREFIXMODEBANDSTR = CODESTR;
using FXCODESTR = Str<5>;
using FXTRANSCODESTR = Str<5>;
using TARVINCALLBANDMODE = Str<22>;

struct QSOREC {
  static constexpr std::size_t kSize = 68;
  int32_t QSOSTATUS = 0;
  Str<12> QSOCODE;
  Str<5> PREFIX;
  Str<12> CALL;
  Str<6> QSODATE;
  Str<4> QSOTIME;
  Str<3> BAND;
  Str<3> MODE;
  Str<3> RSTSENT;
  Str<3> RSTRCVD;
  Str<1> QSLSENT;
  Str<1> QSLRCVD;

  void pack(uint8_t* out) const;
  void unpack(const uint8_t* in);
};
using MAXDATATYPE = QSOREC;

struct NOTESREC {
  static constexpr std::size_t kSize = 41;
  int32_t NOTESSTATUS = 0;
  Str<25> NOTES;
  Str<10> QSLMANAGER;

  void pack(uint8_t* out) const;
  void unpack(const uint8_t* in);
};

struct PREFIXREC {
  static constexpr std::size_t kSize = 53;
  int32_t PREFIXSTATUS = 0;
  Str<5> PREFIXCODE;
  Str<5> ACTUALPREFIX;
  Str<20> COUNTRY;
  Str<7> LATITUDE;
  Str<7> LONGITUDE;

  void pack(uint8_t* out) const;
  void unpack(const uint8_t* in);
};

struct PREFIXTRANSREC {
  static constexpr std::size_t kSize = 30;
  int32_t PREFIXTRANSSTATUS = 0;
  Str<5> PREFIXTRANSCODE;
  Str<13> INPREFIX;
  Str<5> OUTPREFIX;

  void pack(uint8_t* out) const;
  void unpack(const uint8_t* in);
};

template <class Rec>
concept RecordType = requires(Rec rec, const Rec crec, uint8_t* out, const uint8_t* in) {
  { Rec::kSize } -> std::convertible_to<std::size_t>;
  crec.pack(out);
  rec.unpack(in);
};

// The record image as bytes, and back.
template <RecordType Rec>
std::array<uint8_t, Rec::kSize> to_bytes(const Rec& rec) {
  std::array<uint8_t, Rec::kSize> out{};
  rec.pack(out.data());
  return out;
}

// Typed record operations: the record's image, of exactly its type's size, through the
// operations of TACCESS, which end the program (1003) when the file's record length differs.
template <RecordType Rec>
void GETREC(DATAFILE& file, int32_t R, Rec& rec) {
  std::array<uint8_t, Rec::kSize> image{};
  GETREC(file, R, std::span<uint8_t>(image));
  rec.unpack(image.data());
}
template <RecordType Rec>
void PUTREC(DATAFILE& file, int32_t R, const Rec& rec) {
  PUTREC(file, R, std::span<const uint8_t>(to_bytes(rec)));
}
template <RecordType Rec>
void ADDREC(DATAFILE& file, int32_t& R, const Rec& rec) {
  ADDREC(file, R, std::span<const uint8_t>(to_bytes(rec)));
}

// ---- the global file handles ---------------------------------------------------------------
inline DATAFILE DATF;                    // log name + ".DAT": the QSOs
inline DATAFILE DATFNOTES;               // log name + ".NOT": the notes
inline INDEXFILE CALLINDEXFILE;          // ".IXC": call-sign key of every QSO
inline INDEXFILE NOTEINDEXFILE;          // ".IXN": notes key of every note
inline INDEXFILE QSLPRINTINDEXFILE;      // ".IXQ": card-to-print or card-outstanding key
inline INDEXFILE WORKPREFIXINDEXFILE;    // ".IXW": worked-prefix key of every QSO
inline INDEXFILE DATETIMEINDEXFILE;      // ".ixt": date-time key of every QSO
inline DATAFILE DATFPREFIX;              // "PFXlOG.DAT"
inline INDEXFILE PREFIXINDEXFILE;        // "PFXlog.IXC"
inline DATAFILE TRANSDATF;               // "PFXTrans.DAT"
inline INDEXFILE PREFIXTRANSINDEXFILE;   // "PFXTrans.IXC"

inline Str<30> RADIDEZIFILENAME;         // the log's name, without extension
inline uint8_t CHANGES = 0;              // changes since the last flush of the log
inline uint8_t CHANGESPERFLUSH = 1;
inline bool notes_changed = false;       // a note stored or removed since the last FLUSHLOG

// File names and record / key lengths of the set.
inline constexpr std::string_view kDataExt = ".DAT";
inline constexpr std::string_view kNotesExt = ".NOT";
inline constexpr std::string_view kCallIndexExt = ".IXC";
inline constexpr std::string_view kNotesIndexExt = ".IXN";
inline constexpr std::string_view kQslIndexExt = ".IXQ";
inline constexpr std::string_view kWorkedIndexExt = ".IXW";
inline constexpr std::string_view kDateTimeIndexExt = ".ixt";
inline constexpr std::string_view kPrefixDataName = "PFXlOG.DAT";
inline constexpr std::string_view kPrefixIndexName = "PFXlog.IXC";
inline constexpr std::string_view kTransDataName = "PFXTrans.DAT";
inline constexpr std::string_view kTransIndexName = "PFXTrans.IXC";
// The reference files are one set for locking: its lock file is "PFXlog.LCK".
inline constexpr std::string_view kReferenceSetName = "PFXlog";
inline constexpr uint8_t kLogKeyLength = 19;
inline constexpr uint8_t kPrefixKeyLength = 5;

// RADIDEZIFILENAME + ext: the name of a file of the log's set.
std::string log_file_name(std::string_view ext);

// Restores the handles and counters above to their start values (tests). Closes nothing.
void reset_globvar();

// ---- key builders: every key of the system is spelled here and only here -------------------
// Call-sign key: CALL + "\" + BAND + "\" + MODE (up to 20 characters; the index keeps 19).
TARVINCALLBANDMODE call_sign_key(std::string_view call, std::string_view band, std::string_view mode);
TARVINCALLBANDMODE call_sign_key(const QSOREC& q);
// Date-time key: QSODATE + QSOTIME (YYMMDDHHMM).
CODESTR date_time_key(std::string_view date, std::string_view time);
CODESTR date_time_key(const QSOREC& q);
// Worked-prefix key: PREFIX + "\" + BAND + "\" + MODE + "\C" (card received) or "\X".
CODESTR worked_prefix_key(std::string_view prefix, std::string_view band, std::string_view mode,
                          bool confirmed);
CODESTR worked_prefix_key(const QSOREC& q);
// The beginning shared by every worked-prefix key of a prefix: PREFIX + "\".
CODESTR worked_prefix_start(std::string_view prefix);
// Card-to-print key: "SEND" + PREFIX + CALL (up to 21 characters; the index keeps 19).
TARVINCALLBANDMODE card_to_print_key(const QSOREC& q);
inline constexpr std::string_view kCardToPrintMark = "SEND";
// Card-outstanding key: CALL + MODE + BAND.
CODESTR card_outstanding_key(const QSOREC& q);
// Notes key: CALL + QSOTIME of the QSO the note belongs to.
CODESTR notes_key(std::string_view call, std::string_view time);
CODESTR notes_key(const QSOREC& q);
// Prefix key: PREFIXCODE.
FXCODESTR prefix_key(std::string_view prefix_code);
FXCODESTR prefix_key(const PREFIXREC& p);
// Translation key: the first five characters of INPREFIX; an editor stores it in the record's
// PREFIXTRANSCODE, and the record version returns that stored field, the key it is indexed under.
FXTRANSCODESTR translation_key(std::string_view in_prefix);
FXTRANSCODESTR translation_key(const PREFIXTRANSREC& t);

// Which QSL entry a QSO should have when its keys are derived from the record alone.
enum class QslEntry { kNone, kCardToPrint, kCardOutstanding };
QslEntry derived_qsl_entry(const QSOREC& q);

}  // namespace logdb
