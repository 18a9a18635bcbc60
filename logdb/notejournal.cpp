/*
 * Keeps a file of (note record, QSO record) pairs, appended through one process-wide Journal.
 * Pairs gather in memory, go to the file a piece at a time, and are durable only after
 * sync_note_journal or close_note_journal. Pairs may be added only between start_note_journal and
 * the close or removal. read_note_journal opens the file by name and so does not see pairs still
 * in memory.
 */
#include "logdb/notejournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "logdb/codec.h"
#include "logdb/globvar.h"
#include "logdb/recfile.h"
#include "logdb/taerror.h"
#include "platform/files.h"

namespace logdb {
namespace {

constexpr std::size_t kPairBytes = 8;
// A multiple of kPairBytes, 65536 / 8 = 8192 pairs, so a full read never splits a pair.
constexpr std::size_t kPieceBytes = 64u << 10;  // pairs waiting before they are written

struct Journal {
  int fd = -1;
  std::string name;
  off_t written = 0;        // bytes of the file written
  bool unsynced = false;    // written since the last fdatasync
  std::vector<uint8_t> waiting;
};

Journal& journal() {
  static Journal j;
  return j;
}

void write_waiting(Journal& j) {
  if (j.waiting.empty()) return;
  internal::OpScope scope("PutRec");
  int code = 0;
  if (!internal::write_at(j.fd, j.waiting.data(), j.waiting.size(), j.written, code)) fatal_error(code, j.name, 0);
  // Moves on only after the write, as it is the offset at which the next piece goes.
  j.written += static_cast<off_t>(j.waiting.size());
  j.waiting.clear();
  j.unsynced = true;
}

}  // namespace

bool start_note_journal() {
  remove_note_journal();
  Journal& j = journal();
  j.name = log_file_name(kNoteJournalExt);
  const std::string path = platform::resolve_path(j.name);
  j.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (j.fd < 0) return false;
  // Syncing the directory makes the new file's name survive a crash, which syncing the file alone
  // need not do.
  internal::sync_directory_of(path);
  j.written = 0;
  j.unsynced = false;
  j.waiting.reserve(kPieceBytes);
  return true;
}

bool note_journal_open() { return journal().fd >= 0; }

void journal_note(int32_t note_record, int32_t qso_record) {
  Journal& j = journal();
  uint8_t pair[kPairBytes];
  codec::put_i32(pair, note_record);
  codec::put_i32(pair + 4, qso_record);
  j.waiting.insert(j.waiting.end(), pair, pair + kPairBytes);
  if (j.waiting.size() >= kPieceBytes) write_waiting(j);
}

void write_note_journal() {
  Journal& j = journal();
  if (j.fd >= 0) write_waiting(j);
}

void sync_note_journal() {
  Journal& j = journal();
  if (j.fd < 0) return;
  write_waiting(j);
  // Nothing written since the last sync means no disk flush, so repeated calls are cheap.
  if (!j.unsynced) return;
  internal::OpScope scope("FlushFile");
  if (::fdatasync(j.fd) != 0) fatal_error(internal::kDiskWriteError, j.name, 0);
  j.unsynced = false;
}

void close_note_journal() {
  Journal& j = journal();
  if (j.fd < 0) return;
  // Has to run while fd is still open, since it writes the waiting pairs as well.
  sync_note_journal();
  ::close(j.fd);
  j.fd = -1;
  j.waiting = {};
}

void remove_note_journal() {
  Journal& j = journal();
  if (j.fd >= 0) {
    ::close(j.fd);
    // Unlike close_note_journal, this drops the waiting pairs unwritten.
    j.fd = -1;
    j.waiting = {};
  }
  // Gone on disk too: pairs of an earlier load must never come back under a later one's mark.
  const std::string path = platform::resolve_path(log_file_name(kNoteJournalExt));
  if (::unlink(path.c_str()) == 0) internal::sync_directory_of(path);
}

std::vector<std::pair<int32_t, int32_t>> read_note_journal() {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  const std::string name = log_file_name(kNoteJournalExt);
  const int fd = ::open(platform::resolve_path(name).c_str(), O_RDONLY | O_CLOEXEC);
  // A journal that cannot be opened gives the same empty result as one without pairs.
  if (fd < 0) return pairs;
  // Read in pieces: only the pairs are held, not the file's bytes beside them.
  std::vector<uint8_t> piece(kPieceBytes);
  for (off_t at = 0;;) {
    ssize_t got = ::pread(fd, piece.data(), piece.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      fatal_error(internal::os_code(errno, false), name, 0);
    }
    // Only whole pairs count: 20 bytes give 16, two pairs; the next read starts at 16, gets 4
    // bytes, and ends the loop.
    const std::size_t whole = static_cast<std::size_t>(got) / kPairBytes * kPairBytes;
    for (std::size_t i = 0; i < whole; i += kPairBytes)
      pairs.emplace_back(codec::get_i32(piece.data() + i), codec::get_i32(piece.data() + i + 4));
    if (whole == 0) break;  // the end, or a part of a pair before it
    at += static_cast<off_t>(whole);
  }
  ::close(fd);
  return pairs;
}

}  // namespace logdb
