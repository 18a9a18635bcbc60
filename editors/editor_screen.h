#pragma once
// The record-editor template's screen: its four windows, the form with its fields, the record
// count, the error line and the prompt bar; and the kind of record the program edits, which
// every step of the template works on.
#include <cstdint>
#include <span>
#include <string_view>

#include "editors/record_kind.h"
#include "logdb/taccess.h"
#include "toolkit/windowu.h"

namespace editors {

inline toolkit::WINDOWREC LISTWINDOW;
inline toolkit::WINDOWREC EDITWINDOW;
inline toolkit::WINDOWREC MAINWINDOW;
inline toolkit::WINDOWREC FRAMEWINDOW;

// The kind of record the program edits; chosen once at start.
void use_kind(const RecordKind& kind);
bool kind_chosen();
const RecordKind& current_kind();

// A record image whose status word is 0: in use (a freed record holds the free-list link there).
inline bool record_in_use(const uint8_t* image) {
  return image[0] == 0 && image[1] == 0 && image[2] == 0 && image[3] == 0;
}
// A record image of the kind's data file, and its bytes as the record-file layer takes them.
struct RecordImage {
  uint8_t bytes[logdb::MAXDATARECSIZE] = {};
  std::span<uint8_t> all();
};
// Reads record r of the kind's data file; the records in use.
EditRecord read_record(int32_t r);
int32_t used_records();

// Draws the frame, the record window and the empty form / blanks the fields / shows a record.
void OUTFORM();
void CLEARFORM();
void OUTQSO(const EditRecord& rec);
// " " + the count right-aligned in 5 + " record" + "s " (two blanks for exactly one) at 57,2.
void UPDATERECCOUNT();
// " Error: MESSAGE " on row 25 in white on red, a beep when NOISE, one key, then the row is
// blanked and CURWINDOW is current again.
void ERROR(const toolkit::WINDOWREC& CURWINDOW, std::string_view MESSAGE, bool NOISE);
// The prompt bar on rows 23 and 24; the record window is current afterwards.
void EDITHELP();
// Edits the fields from STARTFIELD until the form ends; TC is the key that ended it.
void INPUTQSO(EditRecord& rec, int STARTFIELD, uint8_t& TC);

// The kind and the windows back to none (tests).
void reset_editor_screen();

}  // namespace editors
