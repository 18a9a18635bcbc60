// The record file: header, free list and records of one fixed length. Record n lies at n * L;
// record 0 is the header (logdb/codec.h). The number of records is the file length divided by L
// and is never stored. A deleted record holds the number of the next free one in its first four
// bytes (-1 ends the list); the list is last in, first out.
//
// The header reaches the disk only through CLOSEFILE, FLUSHFILE and MAKEFILE. Records appended
// one after another are gathered in a small buffer (4 KiB, for at most two files at a time; a
// bulk load gives one file a larger one of its own) and written in one pwrite when it is full,
// when the file appends elsewhere, and before the file is flushed, committed or closed; reads
// and writes of a record still in the buffer are served from it. So a flushed file holds every
// record added before the flush, and a kill can lose only records added since the last flush,
// which no program has acknowledged (the length on disk is then that of the last whole record
// written, and the repair at the next open cuts to it).
#include "logdb/recfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "logdb/cachebytes.h"
#include "logdb/codec.h"
#include "logdb/keytable.h"
#include "logdb/pageheads.h"
#include "logdb/taerror.h"
#include "platform/files.h"

namespace logdb::internal {
namespace {

template <typename Transfer, typename Buffer>
bool transfer_all(Transfer io, int fd, Buffer* p, std::size_t n, off_t offset, int failure, int& code) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t moved = io(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      code = moved < 0 && errno == EBADF ? kInvalidHandle : failure;
      return false;
    }
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

off_t record_offset(const DATAFILE& f, int32_t r) {
  return static_cast<off_t>(r) * static_cast<off_t>(f.ITEMSIZE);
}

// Records appended to one file and not yet written: records first .. first + count - 1.
struct AppendBuffer {
  AppendBuffer(uint8_t* storage = nullptr, std::size_t size = 0) : bytes(storage), capacity(size) {}

  int fd = -1;
  int32_t first = 0;
  int32_t count = 0;
  uint16_t reclen = 0;
  std::string name;
  uint8_t* bytes = nullptr;
  std::size_t capacity = 0;
  std::function<void()> before;  // runs before the records are written

  bool holds(int32_t r) const { return r >= first && r < first + count; }
  uint8_t* at(int32_t r) { return bytes + static_cast<std::size_t>(r - first) * reclen; }
};

// Two files may append at once (the log's QSOs and its notes) without writing each other's out.
static_assert(kAppendBuffers == 2, "the buffer used least lately is the other one");
alignas(8) uint8_t g_append_bytes[kAppendBuffers][kAppendBufferBytes];
AppendBuffer g_appends[kAppendBuffers] = {{g_append_bytes[0], kAppendBufferBytes}, {g_append_bytes[1], kAppendBufferBytes}};
int g_last_append = 0;
// A bulk load's larger buffer for one file, apart from the two.
AppendBuffer g_bulk_appends;
std::vector<uint8_t> g_bulk_append_bytes;

AppendBuffer* append_buffer_of(int fd) {
  if (fd < 0) return nullptr;
  for (auto& b : g_appends)
    if (b.fd == fd) return &b;
  return g_bulk_appends.fd == fd ? &g_bulk_appends : nullptr;
}

void write_appends(AppendBuffer& b) {
  if (b.count == 0) return;
  if (b.before) b.before();
  const int32_t first = b.first;
  const std::size_t n = static_cast<std::size_t>(b.count) * b.reclen;
  b.count = 0;
  int code = 0;
  if (!write_at(b.fd, b.bytes, n, static_cast<off_t>(first) * b.reclen, code)) fatal_error(code, b.name, first);
}

// The bytes of record r while it waits in the append buffer, else null.
uint8_t* held_record(const DATAFILE& f, int32_t r) {
  AppendBuffer* b = append_buffer_of(f.F);
  return b != nullptr && b->holds(r) ? b->at(r) : nullptr;
}

// Record r, appended as the file's last record, into the buffer.
void hold_appended(DATAFILE& f, int32_t r, std::span<const uint8_t> buf) {
  AppendBuffer* b = append_buffer_of(f.F);
  if (b != nullptr && (b->first + b->count != r || static_cast<std::size_t>(b->count + 1) * f.ITEMSIZE > b->capacity))
    write_appends(*b);
  if (b == nullptr) {
    // The buffer used least lately changes hands.
    g_last_append ^= 1;
    b = &g_appends[g_last_append];
    write_appends(*b);
    b->fd = f.F;
    b->reclen = f.ITEMSIZE;
    b->name = f.NAME;
  } else if (b != &g_bulk_appends) {
    g_last_append = static_cast<int>(b - g_appends);
  }
  if (b->count == 0) b->first = r;
  std::memcpy(b->at(r), buf.data(), buf.size());
  b->count += 1;
}

// A record moves only through a buffer of the file's own record length.
void check_buffer(const DATAFILE& f, std::size_t size, int32_t r) {
  if (size != f.ITEMSIZE) fatal_error(kOtherRecordSize, f.NAME, r);
}

// A file opened for reading only is never written: the system's "File access denied".
void check_writable(const DATAFILE& f, int32_t r) {
  if (f.read_only) fatal_error(kFileAccessDenied, f.NAME, r);
}

codec::FileHeader header_of(const DATAFILE& f) { return {f.FIRSTFREE, f.NUMBERFREE, f.INT1, f.ITEMSIZE}; }

// Records read in ascending order (a walk of an index whose records were added in its order,
// an index's leaves read one after the other) come from a window of the file read ahead of
// them, so that a walk costs one read per window instead of one per record. A few files at a
// time have one; any write to a file, its truncation or its closing drops its window, so a
// window only ever holds what the file holds, and a read that does not go on with the run drops
// it as well. The window grows as the run goes on, so a short run reads little more than its
// records.
class ReadAhead {
 public:
  // The n bytes at `offset` into buf; false (nothing read) when they must be read plainly.
  bool read(int fd, void* buf, std::size_t n, off_t offset) {
    Stream& s = stream_of(fd);
    // Only the run that read the window reads from it: a file another program may change
    // (the reference files) is read afresh by anything else.
    if (s.covers(offset, n) && offset + static_cast<off_t>(n) >= s.next) {
      std::memcpy(buf, s.bytes.get() + (offset - s.start), n);
      s.next = offset + static_cast<off_t>(n);
      return true;
    }
    s.size = 0;
    const bool ascending = s.next >= 0 && offset >= s.next && offset - s.next <= kGapRecords * static_cast<off_t>(n);
    s.run = ascending ? s.run + 1 : 0;
    s.next = offset + static_cast<off_t>(n);
    if (s.run < kRunBeforeWindow) return false;
    const std::size_t want = std::min(kWindowBytes, n << std::min(s.run, 16)) / n * n;
    if (!s.bytes) s.bytes = std::make_unique<uint8_t[]>(kWindowBytes);
    s.start = offset;
    s.size = 0;
    while (s.size < want) {
      const ssize_t got = ::pread(fd, s.bytes.get() + s.size, want - s.size, offset + static_cast<off_t>(s.size));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      s.size += static_cast<std::size_t>(got);
    }
    if (!s.covers(offset, n)) {
      s.size = 0;
      return false;  // the plain read says what went wrong
    }
    std::memcpy(buf, s.bytes.get(), n);
    return true;
  }

  void forget(int fd) {
    for (Stream& s : streams_)
      if (s.fd == fd) s = Stream{-1, 0, 0, -1, 0, std::move(s.bytes)};
  }

 private:
  static constexpr std::size_t kWindowBytes = kReadAheadWindowBytes;
  static constexpr int kRunBeforeWindow = 2;  // ascending reads in a row before a window is read
  static constexpr off_t kGapRecords = 8;     // records that may be passed over and still ascend

  struct Stream {
    int fd = -1;
    off_t start = 0;   // file offset of bytes[0]
    std::size_t size = 0;
    off_t next = -1;   // just past the last read of this file
    int run = 0;       // ascending reads in a row
    std::unique_ptr<uint8_t[]> bytes = {};

    bool covers(off_t offset, std::size_t n) const {
      return size != 0 && offset >= start && offset + static_cast<off_t>(n) <= start + static_cast<off_t>(size);
    }
  };

  // The file's stream, or the one used least recently given to it.
  Stream& stream_of(int fd) {
    for (std::size_t i = 0; i < kStreams; ++i) {
      if (streams_[i].fd != fd) continue;
      std::rotate(streams_, streams_ + i, streams_ + i + 1);
      return streams_[0];
    }
    std::rotate(streams_, streams_ + kStreams - 1, streams_ + kStreams);
    streams_[0] = Stream{fd, 0, 0, -1, 0, std::move(streams_[0].bytes)};
    return streams_[0];
  }

  static constexpr std::size_t kStreams = kReadAheadWindows;
  Stream streams_[kStreams];
};

ReadAhead g_read_ahead;

// Records a caller keeps at hand (the index pages above the leaves, which every search passes
// through and which are few), up to a fixed number of bytes, so that each is read from its file
// once. A write of a whole kept record brings its copy up to date, any other write over it drops
// it, and a file truncated, closed or opened anew loses all of them: a copy always holds what
// the file holds.
class KeptRecords {
 public:
  // The copy of record r and its search form (both null when there is no copy).
  KeptRecord find(int fd, int32_t r, std::size_t len) {
    if (!has_any(fd)) return {nullptr, nullptr};
    const File& file = files_[static_cast<std::size_t>(fd)];
    if (file.reclen != len) return {nullptr, nullptr};
    uint8_t* const* at = index_.find(key(fd, r));
    return at != nullptr ? KeptRecord{*at, heads(file, *at)} : KeptRecord{nullptr, nullptr};
  }

  bool read(int fd, int32_t r, std::span<uint8_t> buf) {
    const uint8_t* at = find(fd, r, buf.size()).bytes;
    if (at == nullptr) return false;
    std::memcpy(buf.data(), at, buf.size());
    return true;
  }

  // True when a copy of the record is held afterwards.
  bool keep(int fd, int32_t r, std::span<const uint8_t> bytes) {
    if (fd < 0 || bytes.empty()) return false;
    if (has_any(fd) && files_[static_cast<std::size_t>(fd)].reclen != bytes.size()) return false;
    if (has_any(fd) && kept_.contains(key(fd, r))) return true;
    const int keyl = key_length_of_page(bytes.size());
    const std::size_t size = keyl > 0 ? bytes_with_heads(bytes.size(), kSlack) : bytes.size() + kSlack;
    if (bytes_ + size > kKeptBytes) return false;
    const auto at = kept_.try_emplace(key(fd, r), size, uint8_t{0}).first;
    if (static_cast<std::size_t>(fd) >= files_.size()) files_.resize(static_cast<std::size_t>(fd) + 1);
    File& file = files_[static_cast<std::size_t>(fd)];
    file.reclen = bytes.size();
    file.keyl = keyl;
    file.count += 1;
    fill(file, at->second, bytes.data());
    index_.insert(at->first, at->second.data());
    bytes_ += at->second.size();
    return true;
  }

  void written(int fd, const void* buf, std::size_t n, off_t offset) {
    if (!has_any(fd) || n == 0) return;
    const File& file = files_[static_cast<std::size_t>(fd)];
    const auto len = static_cast<off_t>(file.reclen);
    for (off_t r = offset / len; r <= (offset + static_cast<off_t>(n) - 1) / len; ++r) {
      const auto at = kept_.find(key(fd, static_cast<int32_t>(r)));
      if (at == kept_.end()) continue;
      if (offset == r * len && static_cast<off_t>(n) == len)
        fill(file, at->second, static_cast<const uint8_t*>(buf));
      else
        drop(at, fd);
    }
  }

  void forget(int fd) {
    if (!has_any(fd)) return;
    for (auto at = kept_.begin(); at != kept_.end();) {
      if (static_cast<int>(at->first >> 32) == fd) drop(at++, fd); else ++at;
    }
  }

 private:
  // Zero bytes after each copy: a page is read where it is kept, and its last key may be
  // compared eight bytes at a time.
  static constexpr std::size_t kSlack = 16;
  static constexpr std::size_t kKeptBytes = kKeptPageBytes;

  struct File {
    std::size_t reclen = 0;
    int keyl = -1;  // the key length when the records are index pages (their copies carry a search form)
    int count = 0;
  };
  using Map = std::unordered_map<uint64_t, std::vector<uint8_t>>;

  static uint64_t key(int fd, int32_t r) { return KeyTable<uint8_t*>::key(fd, r); }
  // The search form kept after the copy `kept` of a record of `file`, or null.
  static const PageHeads* heads(const File& file, uint8_t* kept) {
    return file.keyl > 0 ? heads_in(kept, file.reclen, kSlack) : nullptr;
  }
  bool has_any(int fd) const {
    return fd >= 0 && static_cast<std::size_t>(fd) < files_.size() && files_[static_cast<std::size_t>(fd)].count > 0;
  }
  // The copy of a record, and its search form when it has one, from the record's bytes.
  static void fill(const File& file, std::vector<uint8_t>& copy, const uint8_t* bytes) {
    std::memcpy(copy.data(), bytes, file.reclen);
    if (file.keyl > 0)
      make_heads(copy.data(), file.keyl, *heads_in(copy.data(), file.reclen, kSlack));
  }
  void drop(Map::iterator at, int fd) {
    index_.erase(at->first);
    bytes_ -= at->second.size();
    files_[static_cast<std::size_t>(fd)].count -= 1;
    kept_.erase(at);
  }

  Map kept_;
  KeyTable<uint8_t*> index_;  // where each copy's bytes are, found without the map's hashing
  std::vector<File> files_;
  std::size_t bytes_ = 0;
};

KeptRecords g_kept;

// What the file holds changed, or the number now stands for another file: no copy may outlive it.
void file_written(int fd, const void* buf, std::size_t n, off_t offset) {
  g_read_ahead.forget(fd);
  g_kept.written(fd, buf, n, offset);
}
void file_gone(int fd) {
  g_read_ahead.forget(fd);
  g_kept.forget(fd);
}

}  // namespace

bool read_at(int fd, void* buf, std::size_t n, off_t offset, int& code) {
  return transfer_all(::pread, fd, static_cast<uint8_t*>(buf), n, offset, kDiskReadError, code);
}

namespace {
WriteWatch g_write_watch = nullptr;
}  // namespace

void set_write_watch(WriteWatch watch) { g_write_watch = watch; }

bool write_at(int fd, const void* buf, std::size_t n, off_t offset, int& code) {
  file_written(fd, buf, n, offset);
  const bool ok = write_unseen(fd, buf, n, offset, code);
  if (g_write_watch != nullptr) g_write_watch(fd);
  return ok;
}

bool write_unseen(int fd, const void* buf, std::size_t n, off_t offset, int& code) {
  return transfer_all(::pwrite, fd, static_cast<const uint8_t*>(buf), n, offset, kDiskWriteError, code);
}

void forget_copies(int fd) { file_gone(fd); }

void remember_header(DATAFILE& f) {
  f.disk_first_free = f.FIRSTFREE;
  f.disk_number_free = f.NUMBERFREE;
  f.disk_int1 = f.INT1;
}

bool header_changed(const DATAFILE& f) {
  return f.FIRSTFREE != f.disk_first_free || f.NUMBERFREE != f.disk_number_free || f.INT1 != f.disk_int1;
}

void write_header(DATAFILE& f) {
  check_writable(f, 0);
  uint8_t h[codec::kHeaderBytes];
  header_of(f).pack(h);
  int code = 0;
  if (!write_at(f.F, h, sizeof h, 0, code)) fatal_error(code, f.NAME, 0);
  remember_header(f);
  f.uncommitted = true;
}

void read_record(DATAFILE& f, int32_t r, std::span<uint8_t> buf, KeptCopy kept) {
  // A record of a window, a kept one or one waiting to be written needs no more than the
  // checks; anything else goes the long way. (Windows and copies hold only what the file
  // holds, never a waiting record.)
  if (f.F >= 0 && buf.size() == f.ITEMSIZE && r >= 0 && r < f.NUMREC) {
    if (const uint8_t* held = held_record(f, r)) {
      std::memcpy(buf.data(), held, f.ITEMSIZE);
      return;
    }
    if ((kept == KeptCopy::maybe && g_kept.read(f.F, r, buf)) ||
        g_read_ahead.read(f.F, buf.data(), f.ITEMSIZE, record_offset(f, r)))
      return;
  }
  OpScope scope("GetRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, r);
  check_buffer(f, buf.size(), r);
  if (r < 0 || r >= f.NUMREC) fatal_error(kDiskReadError, f.NAME, r);
  int code = 0;
  if (!read_at(f.F, buf.data(), f.ITEMSIZE, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
}

bool read_adjacent_records(const DATAFILE& f, int32_t first, std::span<uint8_t* const> bufs) {
  constexpr std::size_t kMostRecords = 8;
  const auto n = static_cast<int32_t>(bufs.size());
  if (f.F < 0 || bufs.empty() || bufs.size() > kMostRecords || first < 1 || first > f.NUMREC - n) return false;
  for (int32_t r = first; r < first + n; ++r)
    if (held_record(f, r) != nullptr) return false;
  iovec parts[kMostRecords];
  for (std::size_t i = 0; i < bufs.size(); ++i) parts[i] = {bufs[i], f.ITEMSIZE};
  const auto want = static_cast<ssize_t>(bufs.size()) * f.ITEMSIZE;
  ssize_t got;
  do got = ::preadv(f.F, parts, static_cast<int>(bufs.size()), record_offset(f, first));
  while (got < 0 && errno == EINTR);
  return got == want;
}

bool keep_record(const DATAFILE& f, int32_t r, std::span<const uint8_t> bytes) { return g_kept.keep(f.F, r, bytes); }
KeptRecord kept_record(const DATAFILE& f, int32_t r) { return g_kept.find(f.F, r, f.ITEMSIZE); }

void write_record(DATAFILE& f, int32_t r, std::span<const uint8_t> buf) {
  OpScope scope("PutRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, r);
  check_writable(f, r);
  check_buffer(f, buf.size(), r);
  if (r < 0 || r >= f.NUMREC) fatal_error(kDiskWriteError, f.NAME, r);
  f.uncommitted = true;
  if (uint8_t* held = held_record(f, r)) {
    std::memcpy(held, buf.data(), f.ITEMSIZE);
    return;
  }
  int code = 0;
  if (!write_at(f.F, buf.data(), f.ITEMSIZE, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
}

// ADDREC's choice of record: the head of the free list (true), or a new record at the end.
bool take_record(DATAFILE& f, int32_t& r) {
  if (f.FIRSTFREE == -1) {
    r = f.NUMREC;
    f.NUMREC += 1;
    return false;
  }
  const int32_t head = f.FIRSTFREE;
  // A free-list head outside the file is damage: never write over the header or past the end.
  if (head < 1 || head >= f.NUMREC) fatal_error(kDiskReadError, f.NAME, head);
  uint8_t link[4];
  if (const uint8_t* held = held_record(f, head)) {
    std::memcpy(link, held, sizeof link);
  } else {
    int code = 0;
    if (!read_at(f.F, link, sizeof link, record_offset(f, head), code)) fatal_error(code, f.NAME, head);
  }
  f.FIRSTFREE = codec::get_i32(link);
  f.NUMBERFREE -= 1;
  r = head;
  return true;
}

void add_record(DATAFILE& f, int32_t& r, std::span<const uint8_t> buf, Appended appended) {
  OpScope scope("AddRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, 0);
  check_writable(f, 0);
  check_buffer(f, buf.size(), 0);
  f.uncommitted = true;
  const bool reused = take_record(f, r);
  if (!reused && appended == Appended::held) {
    hold_appended(f, r, buf);
    return;
  }
  if (uint8_t* held = held_record(f, r)) {
    std::memcpy(held, buf.data(), f.ITEMSIZE);
    return;
  }
  int code = 0;
  if (!write_at(f.F, buf.data(), f.ITEMSIZE, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
}

void delete_record(DATAFILE& f, int32_t r) {
  OpScope scope("DeleteRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, r);
  check_writable(f, r);
  if (r < 1 || r >= f.NUMREC) fatal_error(kDiskWriteError, f.NAME, r);
  uint8_t link[4];
  codec::put_i32(link, f.FIRSTFREE);
  if (uint8_t* held = held_record(f, r)) {
    std::memcpy(held, link, sizeof link);
  } else {
    int code = 0;
    if (!write_at(f.F, link, sizeof link, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
  }
  f.FIRSTFREE = r;
  f.NUMBERFREE += 1;
  f.uncommitted = true;
}

bool open_data(DATAFILE& f, std::string_view name, uint16_t reclen) {
  const std::string path = platform::resolve_path(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  bool read_only = false;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A file copied from old media, or on a read-only disk: readable, never written.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    read_only = fd >= 0;
  }
  if (fd < 0) return false;
  // Reads leave the access time alone: a probe reads a page with one pread, and the time's
  // bookkeeping cost that read about a twentieth more. Only the file's owner may ask; anyone
  // else reads as before.
  (void)::fcntl(fd, F_SETFL, O_NOATIME);
  file_gone(fd);  // a number a closed file had
  f = DATAFILE{};
  f.F = fd;
  f.NAME = std::string(name);
  f.read_only = read_only;
  struct stat sb {};
  if (::fstat(fd, &sb) != 0) fatal_error(kDiskReadError, f.NAME, 0);
  uint8_t h[codec::kHeaderBytes];
  int code = 0;
  if (!read_at(fd, h, sizeof h, 0, code)) fatal_error(code, f.NAME, 0);
  const codec::FileHeader header = codec::FileHeader::unpack(h);
  f.FIRSTFREE = header.first_free;
  f.NUMBERFREE = header.number_free;
  f.INT1 = header.int1;
  f.ITEMSIZE = header.item_size;
  f.NUMREC = static_cast<int32_t>(sb.st_size / (reclen ? reclen : 1));
  remember_header(f);
  return true;
}

void sync_directory_of(const std::string& path) {
  // Best effort: some file systems refuse an fsync of a directory.
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

bool make_data(DATAFILE& f, std::string_view name, uint16_t reclen) {
  const std::string path = platform::resolve_path(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file_gone(fd);
  sync_directory_of(path);
  f = DATAFILE{};
  f.F = fd;
  f.NAME = std::string(name);
  f.ITEMSIZE = reclen;
  return true;
}

void write_new_header(DATAFILE& f) {
  std::vector<uint8_t> rec(f.ITEMSIZE, 0);
  codec::FileHeader{-1, 0, 0, f.ITEMSIZE}.pack(rec.data());
  int code = 0;
  if (!write_at(f.F, rec.data(), rec.size(), 0, code)) fatal_error(code, f.NAME, 0);
  f.FIRSTFREE = -1;
  f.NUMBERFREE = 0;
  f.INT1 = 0;
  f.NUMREC = 1;
  remember_header(f);
  f.uncommitted = true;
}

void write_held_records(const DATAFILE& f) {
  if (AppendBuffer* b = append_buffer_of(f.F)) write_appends(*b);
}

void drop_held_records() {
  for (auto& b : g_appends) {
    b.fd = -1;
    b.count = 0;
  }
  g_bulk_appends.fd = -1;
  g_bulk_appends.count = 0;
  g_bulk_appends.before = {};
}

void begin_bulk_appends(const DATAFILE& f, std::size_t bytes, std::function<void()> before) {
  end_bulk_appends();
  write_held_records(f);
  if (AppendBuffer* b = append_buffer_of(f.F)) b->fd = -1;
  g_bulk_append_bytes.assign(std::max<std::size_t>(bytes, f.ITEMSIZE), 0);
  g_bulk_appends.fd = f.F;
  g_bulk_appends.reclen = f.ITEMSIZE;
  g_bulk_appends.name = f.NAME;
  g_bulk_appends.bytes = g_bulk_append_bytes.data();
  g_bulk_appends.capacity = g_bulk_append_bytes.size();
  g_bulk_appends.before = std::move(before);
}

void end_bulk_appends() {
  if (g_bulk_appends.fd >= 0) write_appends(g_bulk_appends);
  g_bulk_appends.fd = -1;
  g_bulk_appends.count = 0;
  g_bulk_appends.before = {};
  g_bulk_appends.bytes = nullptr;
  g_bulk_appends.capacity = 0;
  g_bulk_append_bytes = {};
}

void cut_to_whole_records(DATAFILE& f) {
  write_held_records(f);
  struct stat sb {};
  if (::fstat(f.F, &sb) != 0) fatal_error(kDiskReadError, f.NAME, 0);
  const off_t whole = record_offset(f, f.NUMREC);
  file_gone(f.F);
  if (sb.st_size > whole && ::ftruncate(f.F, whole) != 0) fatal_error(kDiskWriteError, f.NAME, f.NUMREC);
}

void close_data(DATAFILE& f) {
  if (f.F < 0) return;
  if (AppendBuffer* b = append_buffer_of(f.F)) {
    write_appends(*b);
    b->fd = -1;
  }
  // An unchanged header is not written: another program may have changed the file since it was read.
  if (!f.read_only && header_changed(f)) write_header(f);
  file_gone(f.F);
  ::close(f.F);
  f.F = -1;
}

void commit(DATAFILE& f) {
  // The data and the length that reads them: fdatasync commits both, the times are not needed.
  write_held_records(f);
  if (::fdatasync(f.F) != 0) fatal_error(kDiskWriteError, f.NAME, 0);
  f.uncommitted = false;
}

void write_out(DATAFILE& f) {
  write_held_records(f);
  if (header_changed(f)) write_header(f);
}

void flush_data(DATAFILE& f) {
  write_out(f);
  if (f.uncommitted) commit(f);
}

}  // namespace logdb::internal
