#pragma once
// TACCESS: keyed record files. A data file holds fixed-length records numbered from 1 (record 0
// is the header); an index file is a data file whose records are the pages of a B-tree (order
// 33, pages of 33 to 66 items) pairing key texts with data record numbers. The byte formats are
// described where they are implemented: the header in codec.h, the data file in recfile.cpp,
// the index page in pagecache.h, the tree in btree.h, the position in cursor.h.
//
// Results come back through the by-reference arguments and the layer's `OK` flag. A missing
// file and a key not found are ordinary results; every other failure is fatal: the layer hands
// a FatalError to the handler that the program installed (set_fatal_handler), runs the hook
// TAERRORPROC once and ends the program with the handler's exit code. The layer itself never
// draws, reads a key or writes a report file.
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

// ---- operations ----------------------------------------------------------------------------
// Once at program start. `page_stack_size` pages are cached (the contest importer uses 5).
// Also resets the layer's state and drops the page cache, so a test can start clean with it.
// The fatal handler stays as the program installed it.
void INITTACCESS(int page_stack_size = PAGESTACKSIZE);

// Creates FNAME (replacing a file of that name) holding the header alone; NUMREC 1. OK false
// and nothing else when it cannot be created; RECLEN above 68 is fatal 1000, below 14 fatal 1001.
void MAKEFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN);
// Opens an existing file. OK false when there is none; else the length checks of MAKEFILE, and
// a header whose ITEMSIZE is not RECLEN is fatal 1003.
void OPENFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN);
// Writes the header and closes the file. FLUSHFILE writes the header and commits the file.
void CLOSEFILE(DATAFILE& DATF);
void FLUSHFILE(DATAFILE& DATF);
// Records go in and out of buffers of exactly the file's record length: a buffer of another
// size is fatal 1003, as a file of another record size is. GETREC past the end: fatal 100.
// ADDREC takes the head of the free list or appends; R is the record's number. OK is not set.
void ADDREC(DATAFILE& DATF, int32_t& R, std::span<const uint8_t> BUFFER);
void DELETEREC(DATAFILE& DATF, int32_t R);
void GETREC(DATAFILE& DATF, int32_t R, std::span<uint8_t> BUFFER);
void PUTREC(DATAFILE& DATF, int32_t R, std::span<const uint8_t> BUFFER);
int32_t FILELEN(const DATAFILE& DATF);   // NUMREC, the header included
int32_t USEDRECS(const DATAFILE& DATF);  // live records

// Creates an empty index (replacing a file of that name) for keys of up to KEYLEN characters,
// with duplicates when S is not 0. A file that cannot be created is fatal with the system's
// code; KEYLEN above 19 fatal 1002. OK true.
void MAKEINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S);
// Opens an existing index; OK false when there is none. KEYLEN above 19: fatal 1002; a record
// length that is not that of KEYLEN: fatal 1004. No position.
void OPENINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S);
// Writes the changed cached pages and the root into the file and closes it; FLUSHINDEX does
// the same and commits the file, leaving it open.
void CLOSEINDEX(INDEXFILE& IDXF);
void FLUSHINDEX(INDEXFILE& IDXF);
// No position.
void CLEARKEY(INDEXFILE& IDXF);

// The key operations, as programs call them (the templates below):
//
//   ADDKEY     OK false and nothing changed when the entry is there already (the key, in an
//              index without duplicates; the key with this record number, with duplicates),
//              and when the entry would need a fifth level of the tree. No position after.
//   DELETEKEY  OK false and nothing changed when the entry is not there. Without duplicates
//              DATARECNUM returns the record number of the entry removed. No position after.
//   FINDKEY    exact search. Found: OK, DATARECNUM (the lowest record number of the key), the
//              position on it. Not found, without duplicates: OK false, key and number
//              unchanged, the position on the last smaller entry (none when there is none);
//              with duplicates: OK false, the position, key and number on the next greater
//              entry when there is one, else unchanged and no position.
//   SEARCHKEY  the first entry not below the key (lowest record number first): OK, PROCKEY
//              its key, DATARECNUM its number, the position on it. None: OK false, both
//              unchanged, no position.
//   NEXTKEY    the next entry (the first when there is no position): OK, key and number.
//   PREVKEY    the previous one (the last when there is no position). Off either end: OK
//              false, key and number unchanged, no position, so the next call starts over.
//
// A key handed in is first cut to the index's key length in the caller's own variable.

bool is_open(const DATAFILE& DATF);
bool is_open(const INDEXFILE& IDXF);

// The key operations on plain texts; the templates below are what programs call.
namespace keyops {
void add_key(INDEXFILE& IDXF, int32_t DATARECNUM, std::string_view key);
void delete_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key);
// Both return the key of the entry they moved to (or `key` itself when nothing moved).
TAKEYSTR find_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key);
TAKEYSTR search_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key);
void next_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key);
void prev_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key);
// The caller's key cut to the index's key length (an index never opened cuts to 19).
std::string_view cut(const INDEXFILE& IDXF, std::string_view key);
}  // namespace keyops

// Every key handed in is first cut to the index's key length in the caller's own variable.
template <std::size_t N>
void ADDKEY(INDEXFILE& IDXF, int32_t DATARECNUM, toolkit::Str<N>& PROCKEY) {
  PROCKEY = keyops::cut(IDXF, PROCKEY.view());
  keyops::add_key(IDXF, DATARECNUM, PROCKEY.view());
}
template <std::size_t N>
void DELETEKEY(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY) {
  PROCKEY = keyops::cut(IDXF, PROCKEY.view());
  keyops::delete_key(IDXF, DATARECNUM, PROCKEY.view());
}
template <std::size_t N>
void FINDKEY(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY) {
  PROCKEY = keyops::cut(IDXF, PROCKEY.view());
  PROCKEY = keyops::find_key(IDXF, DATARECNUM, PROCKEY.view()).view();
}
template <std::size_t N>
void SEARCHKEY(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY) {
  PROCKEY = keyops::cut(IDXF, PROCKEY.view());
  PROCKEY = keyops::search_key(IDXF, DATARECNUM, PROCKEY.view()).view();
}
// PROCKEY should have room for 19 characters; a shorter variable keeps what fits.
template <std::size_t N>
void NEXTKEY(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY) {
  TAKEYSTR stored = PROCKEY;
  keyops::next_key(IDXF, DATARECNUM, stored);
  PROCKEY = stored;
}
template <std::size_t N>
void PREVKEY(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY) {
  TAKEYSTR stored = PROCKEY;
  keyops::prev_key(IDXF, DATARECNUM, stored);
  PROCKEY = stored;
}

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

// The program's handler shows or records the error; the layer then runs TAERRORPROC once and
// ends the program with `exit_code`. Until a program installs one, the report goes to standard
// error and the exit code is 1.
using FatalHandler = std::function<void(const FatalError&)>;
void set_fatal_handler(FatalHandler report, int exit_code);
// The fatal path. `file` is the name of the file involved ("" when none).
[[noreturn]] void fatal_error(int code, std::string_view file, int32_t record);

// ---- tests and tools -----------------------------------------------------------------------
// Pages currently cached and how many of them are changed and not yet written.
int cached_pages();
int changed_pages();
// Reads page `page` of an open index through the cache (the layout in memory).
TAPAGE read_page(INDEXFILE& IDXF, int32_t page);

}  // namespace logdb
