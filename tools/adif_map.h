#pragma once
// How a QSO of the log and an ADIF record map onto each other. The rules are the table at the
// top of adif_map.cpp (and the README's "ADIF" section); every reader and writer of ADIF in
// this project goes through these functions.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logdb/globvar.h"
#include "tools/adif_read.h"

namespace tools {

// The log's band text for an ADIF BAND ("20m", any case) or FREQ (MHz); nullopt for other bands.
std::optional<std::string_view> band_from_adif(std::string_view band);
std::optional<std::string_view> band_from_frequency(std::string_view mhz);
// "14" -> "20m"; "" for a band text that is not one of the nine.
std::string_view band_to_adif(std::string_view band);

// The log's mode for an ADIF MODE (any case); nullopt when no class fits.
std::optional<std::string_view> mode_from_adif(std::string_view mode);
// "ASK" -> "RTTY"; other modes as they are.
std::string_view mode_to_adif(std::string_view mode);

// QSLSENT / QSLRCVD to QSL_SENT / QSL_RCVD and back.
std::string_view qsl_sent_to_adif(std::string_view qslsent);
std::string_view qsl_rcvd_to_adif(std::string_view qslrcvd);
std::string_view qsl_sent_from_adif(std::string_view qsl_sent);
std::string_view qsl_rcvd_from_adif(std::string_view qsl_rcvd);

// A text of the log (code page 437, as the screen shows it) as printable ASCII, which is all an
// .adi String may hold: accented letters lose their accent, other characters become '?'.
std::string ascii_text(std::string_view cp437);
// A text from an ADIF file as code page 437: UTF-8 where it is valid UTF-8, else Latin-1;
// characters the code page lacks become '?', control characters blanks.
std::string cp437_text(std::string_view adif);

// The fields of one exported record, in the order they are written.
struct ExportExtras {
  std::string note;     // the QSO's note, as the logger shows it
  std::string country;  // from the prefix database; "" when not known
  int dxcc = 0;         // entity number; 0 when not known
};
std::vector<std::pair<std::string_view, std::string>> qso_to_adif(const logdb::QSOREC& q,
                                                                   const ExportExtras& extras);

// Why a QSO of the log cannot be written as valid ADIF (a damaged date, time, band, mode or
// call); empty when it can.
std::string export_problem(const logdb::QSOREC& q);

// One ADIF record as a QSO of the log, before its prefix is looked up (PREFIX is left empty).
struct Imported {
  logdb::QSOREC qso;
  std::string note;    // code page 437, at most 25 characters
  std::string reason;  // why the record cannot be stored; empty when it can
};
Imported qso_from_adif(const AdifRecord& record);

// One field as it is written: <NAME:LENGTH>DATA, LENGTH the bytes of DATA.
std::string adif_field(std::string_view name, std::string_view data);

}  // namespace tools
