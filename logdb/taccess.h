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
#include <optional>
#include <span>
#include <string_view>

#include "logdb/tabase.h"

namespace logdb {

// ---- operations ----------------------------------------------------------------------------
// Once at program start. `page_stack_size` pages are cached (the contest importer uses 5; fewer
// are taken as 5, the least that keeps the write order of one insertion).
// Also resets the layer's state and drops the page cache, so a test can start clean with it.
// The fatal handler stays as the program installed it.
void INITTACCESS(int page_stack_size = PAGESTACKSIZE);

// Creates FNAME (replacing a file of that name) holding the header alone; NUMREC 1. OK false
// and nothing else when it cannot be created; RECLEN above 68 is fatal 1000, below 14 fatal 1001.
void MAKEFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN);
// Opens an existing file (for reading only, `read_only`, when it may not be written; writing
// it is then fatal 5). OK false when there is none; else the length checks of MAKEFILE, and
// a header whose ITEMSIZE is not RECLEN is fatal 1003.
void OPENFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN);
// Writes the header and closes the file. FLUSHFILE writes the header and commits the file; when
// nothing changed since the last flush there is nothing to write and nothing is synced.
void CLOSEFILE(DATAFILE& DATF);
void FLUSHFILE(DATAFILE& DATF);
// Records go in and out of buffers of exactly the file's record length: a buffer of another
// size is fatal 1003, as a file of another record size is. GETREC past the end: fatal 100.
// ADDREC takes the head of the free list or appends; R is the record's number. OK is not set.
// Appended records reach the file in runs, at the latest when it is flushed or closed; until
// then GETREC and PUTREC find them as any other record.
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
// the same and commits the file, leaving it open (nothing to write or sync when nothing changed).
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

// Whether the index holds an entry whose key is at least `from` and below `below` (no upper
// bound when `below` is empty), in the order of entries; neither text is cut. The position, OK
// and the caller's texts stay as they are. It reads the tree only as deep as it must, so a
// range that holds many entries is answered from the pages above the leaves. An index that is
// not open holds nothing.
bool any_key_in(INDEXFILE& IDXF, std::string_view from, std::optional<std::string_view> below);

// The key operations on plain texts; the templates below are what programs call.
namespace keyops {
void add_key(INDEXFILE& IDXF, int32_t DATARECNUM, std::string_view key);
void delete_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key);
// Both return the key of the entry they moved to (or `key` itself when nothing moved). `then`:
// the key of a search that follows (logdb/readpair.h).
TAKEYSTR find_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key,
                  std::optional<std::string_view> then = std::nullopt);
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

// FLUSHFILE and FLUSHINDEX in two halves, so that their fdatasyncs can run beside other work:
// write_out writes everything the flush would (waiting records, changed pages, the header) and
// says whether the file is due a commit; that commit is fdatasync of its descriptor (from any
// thread), after which the caller clears DATAFILE::uncommitted.
bool write_out(DATAFILE& DATF);
bool write_out(INDEXFILE& IDXF);

// ---- tests and tools -----------------------------------------------------------------------
// Pages currently cached and how many of them are changed and not yet written.
int cached_pages();
int changed_pages();
// Reads page `page` of an open index through the cache (the layout in memory).
TAPAGE read_page(INDEXFILE& IDXF, int32_t page);

}  // namespace logdb
