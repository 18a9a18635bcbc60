// TACCESS: the operations that programs call. Each names itself for the error report and
// hands the work to the rooms of the layer: the record file (recfile), the page cache
// (pagecache), the B-tree (btree) and the position (cursor); failures go to the fatal path
// (taerror).
//
// A damaged file (a page with more than 66 items, a page number outside the file, a tree deeper
// than 4 levels, a cut header) takes the fatal path with code 100; nothing is trusted before
// it has been checked, so damage never leads to a crash or an endless loop.
#include "logdb/taccess.h"

#include <algorithm>
#include <climits>

#include <cerrno>

#include "logdb/cursor.h"
#include "logdb/recfile.h"
#include "logdb/taerror.h"

namespace logdb {

using namespace internal;

namespace {

void check_record_length(int reclen, std::string_view name) {
  if (reclen > MAXDATARECSIZE) fatal_error(kRecordTooLarge, name, 0);
  if (reclen < MINDATARECSIZE) fatal_error(kRecordTooSmall, name, 0);
}

}  // namespace

void INITTACCESS(int page_stack_size) {
  OK = true;
  TASTATUS = 0;
  TAERRORPROC = nullptr;
  INHANDLER = false;
  TAERRORLEVEL = 0;
  USERPROC.clear();
  ERRORPROC.clear();
  reset_cache(page_stack_size);
  drop_held_records();
}

void MAKEFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN) {
  OpScope scope("MakeFile");
  if (!make_data(DATF, FNAME, RECLEN)) {
    OK = false;
    return;
  }
  check_record_length(RECLEN, FNAME);
  write_new_header(DATF);
  OK = true;
}

void OPENFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN) {
  OpScope scope("OpenFile");
  if (!open_data(DATF, FNAME, RECLEN)) {
    OK = false;
    return;
  }
  check_record_length(RECLEN, FNAME);
  if (DATF.ITEMSIZE != RECLEN) fatal_error(kOtherRecordSize, FNAME, 0);
  if (DATF.NUMREC < 1) fatal_error(kDiskReadError, FNAME, 0);
  OK = true;
}

void CLOSEFILE(DATAFILE& DATF) {
  OpScope scope("CloseFile");
  close_data(DATF);
}

void FLUSHFILE(DATAFILE& DATF) {
  OpScope scope("FlushFile");
  if (DATF.F < 0) fatal_error(kFileNotOpen, DATF.NAME, 0);
  flush_data(DATF);
}

bool write_out(DATAFILE& DATF) {
  OpScope scope("FlushFile");
  if (DATF.F < 0) fatal_error(kFileNotOpen, DATF.NAME, 0);
  internal::write_out(DATF);
  return DATF.uncommitted;
}

void ADDREC(DATAFILE& DATF, int32_t& R, std::span<const uint8_t> BUFFER) { add_record(DATF, R, BUFFER, Appended::held); }
void DELETEREC(DATAFILE& DATF, int32_t R) { delete_record(DATF, R); }
void GETREC(DATAFILE& DATF, int32_t R, std::span<uint8_t> BUFFER) { read_record(DATF, R, BUFFER); }
void PUTREC(DATAFILE& DATF, int32_t R, std::span<const uint8_t> BUFFER) { write_record(DATF, R, BUFFER); }
int32_t FILELEN(const DATAFILE& DATF) { return DATF.NUMREC; }
int32_t USEDRECS(const DATAFILE& DATF) {
  // Worked out wide: a damaged header may hold any counts, and the difference must not overflow.
  const int64_t used = int64_t{DATF.NUMREC} - DATF.NUMBERFREE - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(used, INT32_MIN, INT32_MAX));
}

void MAKEINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S) {
  OpScope scope("MakeIndex");
  if (KEYLEN > MAXKEYLEN) fatal_error(kKeyTooLong, FNAME, 0);
  IDXF = INDEXFILE{};
  if (!make_data(IDXF.DATAF, FNAME, static_cast<uint16_t>(index_record_length(KEYLEN)))) {
    const int err = errno;
    IDXF.DATAF.NAME = std::string(FNAME);
    fatal_error(os_code(err, true), FNAME, 0);
  }
  write_new_header(IDXF.DATAF);
  IDXF.ALLOWDUPLKEYS = S != 0;
  IDXF.KEYL = KEYLEN;
  register_index(IDXF);
  OK = true;
}

void OPENINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S) {
  OpScope scope("OpenIndex");
  const int reclen = index_record_length(KEYLEN > MAXKEYLEN ? MAXKEYLEN : KEYLEN);
  IDXF = INDEXFILE{};
  if (!open_data(IDXF.DATAF, FNAME, static_cast<uint16_t>(reclen))) {
    OK = false;
    return;
  }
  if (KEYLEN > MAXKEYLEN) fatal_error(kKeyTooLong, FNAME, 0);
  if (IDXF.DATAF.ITEMSIZE != reclen) fatal_error(kOtherPageSize, FNAME, 0);
  if (IDXF.DATAF.NUMREC < 1) fatal_error(kDiskReadError, FNAME, 0);
  IDXF.ALLOWDUPLKEYS = S != 0;
  IDXF.KEYL = KEYLEN;
  IDXF.RR = IDXF.DATAF.INT1;
  IDXF.PP = 0;
  register_index(IDXF);
  OK = true;
}

void CLOSEINDEX(INDEXFILE& IDXF) {
  OpScope scope("CloseIndex");
  if (IDXF.DATAF.F < 0) return;
  write_pages(IDXF.DATAF.F, true);
  IDXF.DATAF.INT1 = IDXF.RR;
  unregister_index(IDXF.DATAF.F);
  close_data(IDXF.DATAF);
  IDXF.PP = 0;
}

void FLUSHINDEX(INDEXFILE& IDXF) {
  OpScope scope("FlushIndex");
  if (write_out(IDXF)) commit(IDXF.DATAF);
}

bool write_out(INDEXFILE& IDXF) {
  OpScope scope("FlushIndex");
  if (IDXF.DATAF.F < 0) fatal_error(kFileNotOpen, IDXF.DATAF.NAME, 0);
  if (write_pages(IDXF.DATAF.F, false) > 0) IDXF.DATAF.uncommitted = true;
  IDXF.DATAF.INT1 = IDXF.RR;
  internal::write_out(IDXF.DATAF);
  return IDXF.DATAF.uncommitted;
}

void CLEARKEY(INDEXFILE& IDXF) { IDXF.PP = 0; }

bool is_open(const DATAFILE& DATF) { return DATF.F >= 0; }
bool is_open(const INDEXFILE& IDXF) { return IDXF.DATAF.F >= 0; }

bool any_key_in(INDEXFILE& IDXF, std::string_view from, std::optional<std::string_view> below) {
  OpScope scope("SearchKey");
  return is_open(IDXF) && any_in_range(IDXF, lowest_for(IDXF, from), below);
}

namespace keyops {

std::string_view cut(const INDEXFILE& IDXF, std::string_view key) {
  const std::size_t k = is_open(IDXF) ? IDXF.KEYL : static_cast<std::size_t>(MAXKEYLEN);
  return key.substr(0, std::min(key.size(), k));
}

void add_key(INDEXFILE& IDXF, int32_t DATARECNUM, std::string_view key) {
  OpScope scope("AddKey");
  if (!is_open(IDXF)) fatal_error(kFileNotOpen, IDXF.DATAF.NAME, 0);
  if (IDXF.DATAF.read_only) fatal_error(kFileAccessDenied, IDXF.DATAF.NAME, 0);
  IDXF.PP = 0;
  const Target x = target_for(IDXF, key, DATARECNUM);
  if (IDXF.RR != 0 && page_view(IDXF, IDXF.RR).count() == PAGESIZE && tree_would_overflow(IDXF, x)) {
    // A fifth level has no room in the position path: the entry is refused, nothing changes.
    OK = false;
    return;
  }
  bool present = false;
  OK = insert_entry(IDXF, x, present);
}

void delete_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key) {
  OpScope scope("DeleteKey");
  if (!is_open(IDXF)) fatal_error(kFileNotOpen, IDXF.DATAF.NAME, 0);
  if (IDXF.DATAF.read_only) fatal_error(kFileAccessDenied, IDXF.DATAF.NAME, 0);
  IDXF.PP = 0;
  int32_t ref = DATARECNUM;
  const bool found = remove_entry(IDXF, target_for(IDXF, key, DATARECNUM), ref);
  OK = found;
  if (found && !IDXF.ALLOWDUPLKEYS) DATARECNUM = ref;
}

TAKEYSTR find_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key, std::optional<std::string_view> then) {
  OpScope scope("FindKey");
  OK = false;
  if (!is_open(IDXF)) return key;
  const std::optional<Target> next_search = then ? std::optional(lowest_for(IDXF, cut(IDXF, *then))) : std::nullopt;
  if (!lower_bound(IDXF, lowest_for(IDXF, key), next_search ? &*next_search : nullptr)) {
    // Nothing at or above the key.
    if (!IDXF.ALLOWDUPLKEYS) {
      IDXF.PP = 0;
      if (!step_prev(IDXF)) IDXF.PP = 0;
    }
    return key;
  }
  const Entry here = current(IDXF);
  if (here.key == key) {
    OK = true;
    DATARECNUM = here.ref;
    return key;
  }
  if (IDXF.ALLOWDUPLKEYS) {
    DATARECNUM = here.ref;
    return TAKEYSTR(here.key);
  }
  if (!step_prev(IDXF)) IDXF.PP = 0;
  return key;
}

TAKEYSTR search_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key) {
  OpScope scope("SearchKey");
  OK = false;
  // Often right after a FINDKEY of a longer key with this beginning: from the position.
  if (!is_open(IDXF) || !lower_bound_near(IDXF, lowest_for(IDXF, key))) {
    IDXF.PP = 0;
    return key;
  }
  const Entry here = current(IDXF);
  OK = true;
  DATARECNUM = here.ref;
  return TAKEYSTR(here.key);
}

namespace {

// NEXTKEY and PREVKEY: one step in either direction; off the end there is no position.
void step_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key, const char* name,
              bool (*one_step)(INDEXFILE&)) {
  OpScope scope(name);
  OK = false;
  if (!is_open(IDXF)) return;
  if (!one_step(IDXF)) {
    IDXF.PP = 0;
    return;
  }
  const Entry here = current(IDXF);
  OK = true;
  DATARECNUM = here.ref;
  key = here.key;
}

}  // namespace

void next_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key) {
  step_key(IDXF, DATARECNUM, key, "NextKey", step_next);
}

void prev_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key) {
  step_key(IDXF, DATARECNUM, key, "PrevKey", step_prev);
}

}  // namespace keyops

int cached_pages() { return cached_page_count(); }
int changed_pages() { return changed_page_count(); }

TAPAGE read_page(INDEXFILE& IDXF, int32_t page) {
  const PageView pg = page_view(IDXF, page);
  TAPAGE out;
  out.ITEMSONPAGE = static_cast<uint8_t>(pg.count());
  out.BCKWPAGEREF = pg.back();
  for (int i = 1; i <= pg.count(); ++i) {
    TAITEM& it = out.ITEMARRAY[i - 1];
    it.DATAREF = pg.dataref(i);
    it.PAGEREF = pg.pageref(i);
    it.KEY = pg.key(i);
  }
  return out;
}

}  // namespace logdb
