#pragma once
// LOGINIT: the editor of the operator's own station, the "USER" record of the prefix database
// (call sign in COUNTRY, latitude and longitude as texts), and WHOISUSER, the call sign it
// holds. Several of its routines share names with the entry form's, so they live in a
// namespace of their own.
#include <cstdint>

#include "logdb/globvar.h"
#include "toolkit/str.h"
#include "toolkit/windowu.h"

namespace logger {

inline toolkit::WINDOWREC PREFIXWINDOW;       // "Prefix Record", the form
inline toolkit::WINDOWREC PREFIXFRAMEWINDOW;  // "Prefix Database", the frame around it

// The whole edit: sets up the screen, reads the "USER" record (an empty form when there is
// none), lets the operator edit it and stores it (creating the record when there was none);
// Esc leaves the stored record as it was. Leaves the screen cleared for the caller to redraw.
// While another program writes the prefix database the edit is refused with its message.
void INITFIND();

// The operator's call sign from the "USER" record; empty when there is no such record.
void WHOISUSER(toolkit::Str<20>& USERID);

namespace loginit {

enum FIELDS : int { COUNTRYF = 0, LATITUDEF = 1, LONGITUDEF = 2 };

// The editor's windows, the screen cleared, the form and the record count.
void SETUP();
// PREFIXFRAMEWINDOW and PREFIXWINDOW with the three labels and their bars.
void PREFIXOUTFORM();
// At 57,2 of the main window: the number of records of the prefix database in 5 columns,
// then " record" and "s " (two blanks for one record).
void UPDATERECCOUNT();
// The edit loop over the three fields from STARTFIELD; TC returns the key that ended it.
void INPUTQSO(logdb::PREFIXREC& PREFIX, int STARTFIELD, uint8_t& TC);
// The three values painted into the form.
void OUTQSO(const logdb::PREFIXREC& PREFIX);
// Edits and stores the record at RECNUM (0: a new record, added with its key).
void EDITRECORD(logdb::PREFIXREC& PREFIX, int32_t RECNUM);
// The editor's prompt bar on rows 23 and 24, in its own colours on both kinds of display.
void EDITHELP();

}  // namespace loginit
}  // namespace logger
