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

#include "editors/editor_screen.h"
#include "editors/record_kind.h"
#include "logdb/setlock.h"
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


inline int MENUITEM = 1;
inline bool DONE = false;

// The whole program on `kind`; returns the exit code.
int run_editor(const RecordKind& kind);

// The steps of the program, for the programs' own parts and for tests (run_editor first makes
// its kind the one they work on, use_kind).
// Takes the prefix database's writer lock, opens the files and draws the screen; false when
// another program has a file the program must write (start_refusal says so).
bool SETUP();
const std::string& start_refusal();
// The prefix database's writer lock, held from SETUP to CLEANUP.
logdb::SetLock& reference_lock();
void main_loop();
// Closes the files and gives the whole screen back; runs once per run.
void CLEANUP();
// The files alone, each when it is open (CLEANUP's first step).
void close_files();
void FLUSHLOG();


void ADD();
void FIND();
bool FINDRECORD(int32_t& RECNUM);
void EDITRECORD(EditRecord& rec, int32_t RECNUM);
void DELETERECORD(const EditRecord& rec, int32_t& RECNUM);
void NEXTRECORD(int32_t& RECNUM);
void PREVIOUSRECORD(int32_t& RECNUM);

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
