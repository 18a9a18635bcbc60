#pragma once
// The record-editor template of the side programs: one screen (a frame with the record window
// inside it, the record count, the menu rows and the error line), the main menu (Add, Find,
// List, Quit), the record form with its prompt bar, the find dialogue with Update, Delete and
// Next / Previous with wrap-around, the listing, and the shut-down that is also the exit chain's
// and the record-file layer's hook. A program fills in a RecordKind and calls run_editor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editors/record_kind.h"
#include "toolkit/menus.h"
#include "toolkit/windowu.h"

namespace editors {

// Main menu items.
inline constexpr int SELECTADD = 1;
inline constexpr int SELECTFIND = 2;
inline constexpr int SELECTLIST = 3;
inline constexpr int SELECTQUIT = 4;
// Find menu items.
inline constexpr int UPDATEITEM = 1;
inline constexpr int DELETEITEM = 2;
inline constexpr int NEXTITEM = 3;
inline constexpr int PREVIOUSITEM = 4;
inline constexpr int EXITITEM = 5;

extern const toolkit::MENUPROMPTS MAINMENU;
extern const toolkit::MENUPROMPTS FINDMENU;

inline toolkit::WINDOWREC LISTWINDOW;
inline toolkit::WINDOWREC EDITWINDOW;
inline toolkit::WINDOWREC MAINWINDOW;
inline toolkit::WINDOWREC FRAMEWINDOW;

inline int MENUITEM = 1;
inline bool DONE = false;

// The whole program on `kind`; returns the exit code.
int run_editor(const RecordKind& kind);

// The steps of the program, for the programs' own parts and for tests. `use_kind` makes `kind`
// the one the steps work on (run_editor does it first).
void use_kind(const RecordKind& kind);
const RecordKind& current_kind();
void SETUP();
void main_loop();
// Closes the files and gives the whole screen back; runs once per run.
void CLEANUP();
// The files alone, each when it is open (CLEANUP's first step).
void close_files();
void FLUSHLOG();

void OUTFORM();
void CLEARFORM();
void OUTQSO(const EditRecord& rec);
void UPDATERECCOUNT();
void ERROR(const toolkit::WINDOWREC& CURWINDOW, std::string_view MESSAGE, bool NOISE);
void EDITHELP();
void INPUTQSO(EditRecord& rec, int STARTFIELD, uint8_t& TC);

void ADD();
void FIND();
bool FINDRECORD(int32_t& RECNUM);
void EDITRECORD(EditRecord& rec, int32_t RECNUM);
void DELETERECORD(const EditRecord& rec, int32_t& RECNUM);
void NEXTRECORD(int32_t& RECNUM);
void PREVIOUSRECORD(int32_t& RECNUM);

// A record image whose status word is 0: in use (a freed record holds the free-list link there).
inline bool record_in_use(const uint8_t* image) {
  return image[0] == 0 && image[1] == 0 && image[2] == 0 && image[3] == 0;
}
// Reads record r of the kind's data file.
EditRecord read_record(int32_t r);
// Opens the kind's data file and index, or makes both when the data file is missing. An index
// that is missing beside its data file is rebuilt from the records (making it empty would hide
// every record); the notice says so.
std::vector<std::string> open_or_make(std::string_view data_name, std::string_view index_name,
                                      uint8_t key_length, bool duplicates);

// Whether the kind's index holds `key` (under any record).
bool key_held(std::string_view key);

// Program state back to its start values (tests).
void reset_editor();

}  // namespace editors
