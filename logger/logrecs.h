#pragma once
// The log's records as the logger's forms read them: a QSO by record number and the note
// stored under a notes key (call and time) with its record number.
#include <cstdint>
#include <string_view>

#include "logdb/globvar.h"

namespace logger {

// The note being typed or shown.
inline logdb::NOTESREC NOTEFILE;
// The call-sign key built last.
inline logdb::TARVINCALLBANDMODE TARVINCALLBANDMODEKEY;

logdb::QSOREC read_qso(int32_t recnum);
// The note stored under the call and time, with its record number (NOTESRECNUM); an empty
// note and 0 when there is none.
struct FoundNote {
  logdb::NOTESREC note;
  int32_t recnum = 0;
};
FoundNote find_note(std::string_view call, std::string_view time);

}  // namespace logger
