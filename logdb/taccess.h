#pragma once
// TACCESS: keyed record files. A data file holds fixed-length records numbered from 1 (record 0
// is the header); an index file is a data file whose records are the pages of a B-tree (order
// 33, pages of 33 to 66 items) pairing key texts with data record numbers. The byte formats are
// described at the top of taccess.cpp.
//
// Results come back through the by-reference arguments and the layer's `OK` flag. A missing
// file and a key not found are ordinary results; every other failure ends the program through
// the fatal-error path (TACCESS.ERR, an error window, one key, the hook TAERRORPROC, exit 0).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "toolkit/str.h"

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
void INITTACCESS(int page_stack_size = PAGESTACKSIZE);

void MAKEFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN);
void OPENFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN);
void CLOSEFILE(DATAFILE& DATF);
void FLUSHFILE(DATAFILE& DATF);
void ADDREC(DATAFILE& DATF, int32_t& R, const void* BUFFER);
void DELETEREC(DATAFILE& DATF, int32_t R);
void GETREC(DATAFILE& DATF, int32_t R, void* BUFFER);
void PUTREC(DATAFILE& DATF, int32_t R, const void* BUFFER);
int32_t FILELEN(const DATAFILE& DATF);
int32_t USEDRECS(const DATAFILE& DATF);

void MAKEINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S);
void OPENINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S);
void CLOSEINDEX(INDEXFILE& IDXF);
void FLUSHINDEX(INDEXFILE& IDXF);
void CLEARKEY(INDEXFILE& IDXF);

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
  TAKEYSTR k = PROCKEY;
  keyops::next_key(IDXF, DATARECNUM, k);
  PROCKEY = k;
}
template <std::size_t N>
void PREVKEY(INDEXFILE& IDXF, int32_t& DATARECNUM, toolkit::Str<N>& PROCKEY) {
  TAKEYSTR k = PROCKEY;
  keyops::prev_key(IDXF, DATARECNUM, k);
  PROCKEY = k;
}

// ---- file names ----------------------------------------------------------------------------
// The name of an existing file that matches `name` without regard to case (in the directory
// part of `name`, or the current directory); `name` itself when none does. An exact match wins.
std::string resolve_file_name(std::string_view name);

// ---- the fatal path ------------------------------------------------------------------------
// The message of a TASTATUS code ("" for codes without one).
std::string_view status_message(int code);
// Writes TACCESS.ERR, shows the error window, waits for a key, calls TAERRORPROC once and ends
// the program with exit code 0. `file` is the name of the file involved ("" when none).
[[noreturn]] void fatal_error(int code, std::string_view file, int32_t record);

// ---- tests and tools -----------------------------------------------------------------------
// Pages currently cached and how many of them are changed and not yet written.
int cached_pages();
int changed_pages();
// Reads page `page` of an open index through the cache (the layout in memory).
TAPAGE read_page(INDEXFILE& IDXF, int32_t page);

}  // namespace logdb
