#pragma once
// Finding a stored QSO by call sign or by date and time, browsing the log both ways with
// wrap-around, and changing, marking and deleting the QSO shown, every index kept in step.
//
// The records and their keys change through the log operations of logdb; a delete removes
// every key it finds and the record in any case.
#include <cstdint>

#include "logdb/globvar.h"
#include "toolkit/str.h"

namespace logger {

// FINDMENU items.
inline constexpr int UPDATEITEM = 1;
inline constexpr int RCVDQSLITEM = 2;
inline constexpr int DELETEITEM = 3;
inline constexpr int NEXTITEM = 4;
inline constexpr int PREVIOUSITEM = 5;
inline constexpr int EXITITEM = 6;

// The QSO shown by the find dialogue.
inline logdb::QSOREC QSO;
// Set by Update, Rcvd/QSL and Delete, for the call UPDATEKEY; cleared by the next step through
// the log. A step puts the index it walks back on the QSO shown (its whole key and its record
// number) in any case, since the update form's own lookups move the call-sign index too.
inline bool UPDATEON = false;
inline toolkit::Str<12> UPDATEKEY;

// The whole find dialogue: search, then the find menu until Exit or an empty log. The order
// comes from CALLSIGNSEQUENCE.
void FIND();
// Asks for a call (CODESEARCH true) or a date and time and puts RECNUM on the nearest QSO in
// that order, the last one when the value sorts after every QSO. False on Esc, and when the
// index holds nothing to show.
bool FINDRECORD(int32_t& RECNUM, bool& CODESEARCH);
// Update: the update form, then the record, its note and its keys written back; Esc restores
// and repaints the QSO and writes nothing.
void EDITRECORD(logdb::QSOREC& qso, int32_t RECNUM);
// Rcvd/QSL: one key Y, N or D at the card-received field, written back with its keys.
void RCVQSL(logdb::QSOREC& qso, int32_t RECNUM);
// Delete, without confirmation: every key of the QSO and then the record; "The database is now
// empty" when it was the last one. The note stays in the notes file.
void DELETERECORD(const logdb::QSOREC& qso, int32_t RECNUM, bool CODESEARCH);
// The next (previous) QSO in the order of the search, wrapping at the end with a message.
void NEXTRECORD(int32_t& RECNUM, bool CODESEARCH);
void PREVIOUSRECORD(int32_t& RECNUM, bool CODESEARCH);

// Puts the index's position on the entry (key, recnum), or, when that entry is not there, on
// the first entry after the place it would have; `found` gets that entry's record number.
// False (and no position) when no entry follows.
bool position_on(logdb::INDEXFILE& index, std::string_view key, int32_t recnum, int32_t& found);

// Program state back to its start values (tests).
void reset_find();

}  // namespace logger
