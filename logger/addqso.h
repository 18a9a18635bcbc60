#pragma once
// Adding QSOs from the entry form to the log with all their keys (ADD), and the update form
// that the find screens use to change a stored QSO (INPUTUPDATEQSO).
#include <cstdint>

#include "logdb/globvar.h"

namespace logger {

// Runs the entry form again and again, storing each completed QSO, until Esc.
void ADD();

// Stores one QSO: the record, then its date-time key, its card-to-print key when a card is to
// be sent, its call-sign key and its worked-prefix key; then the log is flushed. A key the
// index refuses is reported on the screen and the rest is stored all the same. Returns the
// record number.
int32_t store_new_qso(logdb::QSOREC& QSO);

// Edits a stored QSO that the caller has read and painted, from the band field on; TC returns
// Enter, F2 or Esc. Nothing is stored here. STARTFIELD is not looked at.
void INPUTUPDATEQSO(logdb::QSOREC& QSO, int STARTFIELD, uint8_t& TC);

}  // namespace logger
