#pragma once
// The record-file layer's configuration, handles, shared state and fatal path: what the layer's
// rooms and the programs share. Programs include taccess.h, which adds the operations.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/str.h"

namespace platform {
struct LocalTime;
}

namespace logdb {

// ---- configuration shared by every program ------------------------------------------------
inline constexpr int MAXDATARECSIZE = 68;
inline constexpr int MINDATARECSIZE = 14;
inline constexpr int MAXKEYLEN = 19;
inline constexpr int PAGESIZE = 66;
inline constexpr int ORDER = 33;
inline constexpr int MAXHEIGHT = 4;
inline constexpr int PAGESTACKSIZE = 34;
inline constexpr int FILEHEADERSIZE = 14;
inline constexpr int ITEMOVERHEAD = 9;
inline constexpr int PAGEOVERHEAD = 5;
inline constexpr int NODUPLICATES = 0;
inline constexpr int DUPLICATES = 1;

// Record length of an index file whose keys hold at most `key_length` characters.
constexpr int index_record_length(int key_length) {
  return PAGESIZE * (key_length + ITEMOVERHEAD) + PAGEOVERHEAD;
}

using TAKEYSTR = toolkit::Str<MAXKEYLEN>;

// ---- handles -------------------------------------------------------------------------------
struct DATAFILE {
  int F = -1;               // the open file descriptor; -1 when not open
  int32_t FIRSTFREE = -1;
  int32_t NUMBERFREE = 0;
  int32_t INT1 = 0;
  uint16_t ITEMSIZE = 0;
  int32_t NUMREC = 0;       // records in the file, header included
  std::string NAME;         // the name the file was opened under, for the error report
  bool read_only = false;   // opened for reading only: the file may not be written
  // The header as the file holds it, and whether anything was written since the file was last
  // committed: a flush with nothing new writes and syncs nothing.
  int32_t disk_first_free = -1;
  int32_t disk_number_free = 0;
  int32_t disk_int1 = 0;
  bool uncommitted = false;
};

struct TASEARCHSTEP {
  int32_t PAGEREF = 0;
  int32_t ITEMARRINDEX = 0;
};

struct INDEXFILE {
  DATAFILE DATAF;
  bool ALLOWDUPLKEYS = false;
  uint8_t KEYL = 0;
  int32_t RR = 0;           // root page, 0 = empty tree
  int32_t PP = 0;           // depth of the current position, 0 = none
  TASEARCHSTEP PATH[MAXHEIGHT];
};

struct TAITEM {
  int32_t DATAREF = 0;
  int32_t PAGEREF = 0;
  TAKEYSTR KEY;
};

struct TAPAGE {
  uint8_t ITEMSONPAGE = 0;
  int32_t BCKWPAGEREF = 0;
  TAITEM ITEMARRAY[PAGESIZE];  // 0-based here: item i of the file is ITEMARRAY[i - 1]
};

// ---- shared state --------------------------------------------------------------------------
inline bool OK = true;
inline uint16_t TASTATUS = 0;
inline std::function<void()> TAERRORPROC;  // the fatal-error hook; empty = none
inline bool INHANDLER = false;
inline uint8_t TAERRORLEVEL = 0;
inline toolkit::Str<40> USERPROC;
inline toolkit::Str<40> ERRORPROC;

// ---- the fatal path ------------------------------------------------------------------------
// A failure of the layer, as the program's handler receives it.
struct FatalError {
  int code = 0;           // TASTATUS
  std::string file;       // the name the file was opened under; "" when none
  int32_t record = 0;     // 0 for operations on the whole file
  std::string operation;  // ERRORPROC: the operation in which the error was found
  std::string called;     // USERPROC when that was reached from another operation, else ""

  std::string message() const;  // ": " and the code's message, or "" for codes without one
};

// The message of a TASTATUS code ("" for codes without one).
std::string_view status_message(int code);
// The lines of the report (the text of TACCESS.ERR), stamped with `when`.
std::vector<std::string> report_lines(const FatalError& error, const platform::LocalTime& when);
// The report on standard error, stamped now, after whatever standard output still holds: under
// `heading` with its lines indented, or the lines alone when `heading` is empty.
void print_report(const FatalError& error, const std::string& heading = "");

// The program's handler shows or records the error; the layer then runs TAERRORPROC once and
// ends the program with `exit_code`. Until a program installs one, the report goes to standard
// error and the exit code is 1.
using FatalHandler = std::function<void(const FatalError&)>;
void set_fatal_handler(FatalHandler report, int exit_code);
// The fatal path. `file` is the name of the file involved ("" when none).
[[noreturn]] void fatal_error(int code, std::string_view file, int32_t record);

}  // namespace logdb
