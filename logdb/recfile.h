#pragma once
// Inside the record-file layer: the data file itself (its header, its free list, its records),
// read and written with pread and pwrite. Index files are data files too; their pages come
// through here on their way in and out of the page cache. Failures take the fatal path.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "logdb/pageheads.h"
#include "logdb/tabase.h"

namespace logdb::internal {

// The whole of n bytes at `offset`; false with the report's code on a failure or a short transfer.
bool read_at(int fd, void* buf, std::size_t n, off_t offset, int& code);
bool write_at(int fd, const void* buf, std::size_t n, off_t offset, int& code);
// Called after every write of a file (tests look at the files as a kill right there would leave
// them); null for none.
using WriteWatch = void (*)(int fd);
void set_write_watch(WriteWatch watch);
// write_at for a file the layer holds no copy of and reads nothing ahead in (a scratch file, an
// index being built): it touches no state of the layer (nor tells the write watch), so any
// thread may call it. The caller says forget_copies afterwards if the file may have been read
// through the layer before.
bool write_unseen(int fd, const void* buf, std::size_t n, off_t offset, int& code);
void forget_copies(int fd);

// Record r of `f` to or from `buf`, which must be ITEMSIZE bytes long (else fatal 1003, as a
// file of another record size); a record outside the file is fatal 100 or 101. A caller that
// has just found no kept copy of the record (kept_record) says so, and the read does not look
// for one again.
enum class KeptCopy { maybe, none };
void read_record(DATAFILE& f, int32_t r, std::span<uint8_t> buf, KeptCopy kept = KeptCopy::maybe);
void write_record(DATAFILE& f, int32_t r, std::span<const uint8_t> buf);
// Records first .. first + bufs.size() - 1 (at most 8), ITEMSIZE bytes each, into `bufs` with
// one read of the file. False when one of them waits in the append buffer or lies outside the
// file, or the read fails or comes short (the buffers then hold nothing to use): the caller
// reads them one by one, which reports what is wrong.
bool read_adjacent_records(const DATAFILE& f, int32_t first, std::span<uint8_t* const> bufs);
// Keeps a copy of record r (as the file holds it) for the reads that follow, as far as a fixed
// budget allows; every write of the file keeps the copy true to it. True when a copy is held.
bool keep_record(const DATAFILE& f, int32_t r, std::span<const uint8_t> bytes);
// The kept copy of record r (null when there is none) and, for an index page, its search form;
// both hold until the next write or closing of the file.
struct KeptRecord {
  const uint8_t* bytes;
  const PageHeads* heads;
};
KeptRecord kept_record(const DATAFILE& f, int32_t r);
// ADDREC: the head of the free list, or a record appended at the end. An appended record is
// written at once, or (`held`) gathered with the records appended after it and written with
// them before anything flushes, commits or closes the file (see recfile.cpp).
enum class Appended { written, held };
void add_record(DATAFILE& f, int32_t& r, std::span<const uint8_t> buf, Appended appended = Appended::written);
// DELETEREC: r becomes the head of the free list.
void delete_record(DATAFILE& f, int32_t r);

// Opens `name` (its existing spelling, whatever the case) and reads the header into `f`; a file
// that may not be written is opened for reading (`read_only`). False when it cannot be opened
// at all (errno tells why).
bool open_data(DATAFILE& f, std::string_view name, uint16_t reclen);
// Creates or replaces `name` with the header alone; false when it cannot be created.
bool make_data(DATAFILE& f, std::string_view name, uint16_t reclen);
// The header of a new file (FIRSTFREE -1, NUMBERFREE 0, INT1 0, zero filler); NUMREC 1.
void write_new_header(DATAFILE& f);
void write_header(DATAFILE& f);
// Drops bytes after the last whole record (an append cut by a kill: a write that crosses a
// memory page boundary can be stopped half way).
void cut_to_whole_records(DATAFILE& f);
void close_data(DATAFILE& f);
// Writes the records of `f` still waiting in the append buffer.
void write_held_records(const DATAFILE& f);
// Forgets every waiting record without writing it (the layer starts over: INITTACCESS).
void drop_held_records();
// A bulk load's appends to `f` gather in a buffer of `bytes` of their own until
// end_bulk_appends (which writes them and frees it), and `before` runs before each write of
// them: the load writes what must reach the file before those records (logdb/bulkload.h).
void begin_bulk_appends(const DATAFILE& f, std::size_t bytes, std::function<void()> before);
void end_bulk_appends();
// The file's contents and length on disk (fdatasync).
void commit(DATAFILE& f);
// FLUSHFILE's work: the header written when it changed, the file committed when anything was
// written since its last commit; nothing at all when nothing changed. write_out is the first
// half: the waiting records and the header written, `uncommitted` left for a commit to come.
void flush_data(DATAFILE& f);
void write_out(DATAFILE& f);
// fsync of the directory holding `path`, so that a new or renamed name survives a crash.
void sync_directory_of(const std::string& path);

}  // namespace logdb::internal
