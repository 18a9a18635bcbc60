/*
 * Keeps the QSO records in DATF and their index entries in step: an index entry is a key built
 * from the record's own fields plus the record number, so taking one out needs the field values it
 * was made from. An add writes the record first, because its number goes into the entries; a
 * delete takes the entries out before the record. The note functions do the same for DATFNOTES and
 * its index. For rebuilding indexes, live_qsos marks the free records once and walk_live_qsos
 * reads the file past those marks.
 */
#include "logdb/logops.h"

#include <vector>

#include "logdb/codec.h"
#include "logdb/recfile.h"
#include "logdb/taerror.h"

namespace logdb {
namespace {

template <std::size_t N>
bool add(INDEXFILE& idx, int32_t r, Str<N> key) {
  // OK is shared by the file calls, so it is returned at once, before another call can overwrite
  // it.
  ADDKEY(idx, r, key);
  return OK;
}
template <std::size_t N>
bool remove(INDEXFILE& idx, int32_t r, Str<N> key) {
  DELETEKEY(idx, r, key);
  return OK;
}

// With QSLSENT "N" a received card queues a reply, but with QSLSENT "P" it does not, so a label
// already printed is not queued again.
bool wants_card_after_change(const QSOREC& q) {
  return q.QSLSENT == "Y" || (q.QSLRCVD == "Y" && q.QSLSENT == "N");
}
bool card_outstanding(const QSOREC& q) { return q.QSLSENT == "P" && q.QSLRCVD == "N"; }

}  // namespace

AddQsoResult add_qso(const QSOREC& q) {
  AddQsoResult res;
  ADDREC(DATF, res.record, q);
  const int32_t r = res.record;
  res.date_time_key = add(DATETIMEINDEXFILE, r, date_time_key(q));
  // Stays true when no card is wanted, so all_ok fails only on a key that was really tried. A
  // received card alone queues nothing here, unlike in change_qso.
  if (q.QSLSENT == "Y") res.qsl_key = add(QSLPRINTINDEXFILE, r, card_to_print_key(q));
  res.call_key = add(CALLINDEXFILE, r, call_sign_key(q));
  res.worked_key = add(WORKPREFIXINDEXFILE, r, worked_prefix_key(q));
  return res;
}

void change_qso(int32_t r, const QSOREC& old, const QSOREC& now, bool date_time) {
  PUTREC(DATF, r, now);
  remove(CALLINDEXFILE, r, call_sign_key(old));
  add(CALLINDEXFILE, r, call_sign_key(now));
  // The result has to be kept: once the entry is out, nothing else tells that the QSO was on the
  // outstanding list.
  const bool was_outstanding = remove(QSLPRINTINDEXFILE, r, card_outstanding_key(old));
  if (!was_outstanding) remove(QSLPRINTINDEXFILE, r, card_to_print_key(old));
  // For example, QSLSENT "P" with QSLRCVD going from "N" to "Y" meets neither condition, so the
  // old outstanding entry goes and none replaces it.
  if (wants_card_after_change(now)) {
    add(QSLPRINTINDEXFILE, r, card_to_print_key(now));
  } else if (was_outstanding && card_outstanding(now)) {
    // An edit of a QSO whose card is still awaited keeps it on the outstanding list; only the
    // card-to-print form would be re-added otherwise, and a typo fix would lose the entry.
    add(QSLPRINTINDEXFILE, r, card_outstanding_key(now));
  }
  remove(WORKPREFIXINDEXFILE, r, worked_prefix_key(old));
  add(WORKPREFIXINDEXFILE, r, worked_prefix_key(now));
  // A caller passing false must leave the fields of the date-time key as they were, or the index
  // keeps an entry that the record no longer gives.
  if (date_time) {
    remove(DATETIMEINDEXFILE, r, date_time_key(old));
    add(DATETIMEINDEXFILE, r, date_time_key(now));
  }
}

void delete_qso(int32_t r, const QSOREC& q) {
  remove(CALLINDEXFILE, r, call_sign_key(q));
  remove(WORKPREFIXINDEXFILE, r, worked_prefix_key(q));
  // Both QSL forms are tried because the record need not tell which one is present; a miss is
  // harmless.
  remove(QSLPRINTINDEXFILE, r, card_to_print_key(q));
  remove(QSLPRINTINDEXFILE, r, card_outstanding_key(q));
  remove(DATETIMEINDEXFILE, r, date_time_key(q));
  DELETEREC(DATF, r);
}

bool remove_qsl_entry(int32_t r, const QSOREC& q) {
  if (remove(QSLPRINTINDEXFILE, r, card_outstanding_key(q))) return true;
  return remove(QSLPRINTINDEXFILE, r, card_to_print_key(q));
}

bool mark_label_printed(int32_t r, QSOREC& q) {
  if (!remove(QSLPRINTINDEXFILE, r, card_to_print_key(q))) return false;
  q.QSLSENT = "P";
  if (q.QSLRCVD == "N") add(QSLPRINTINDEXFILE, r, card_outstanding_key(q));
  PUTREC(DATF, r, q);
  return true;
}

int32_t store_note(const NOTESREC& n, const QSOREC& q) {
  int32_t r = 0;
  ADDREC(DATFNOTES, r, n);
  add(NOTEINDEXFILE, r, notes_key(q));
  notes_changed = true;
  return r;
}

bool remove_note(const QSOREC& q, int32_t notes_record) {
  // The entry must match both key and record number before the note is deleted, so a note filed
  // under another key is left alone.
  if (!remove(NOTEINDEXFILE, notes_record, notes_key(q))) return false;
  DELETEREC(DATFNOTES, notes_record);
  notes_changed = true;
  return true;
}

bool shares_notes_key(const QSOREC& q, int32_t r) {
  // Every QSO of the call lies together in the call-sign index, its entries beginning "CALL\".
  const TARVINCALLBANDMODE start = call_sign_key(q.CALL, "", "");
  // The prefix keeps its closing separator, so a search for AB1 does not run on into the entries
  // of AB12.
  const std::string_view prefix = start.view().substr(0, start.size() - 1);
  TAKEYSTR key = keyops::cut(CALLINDEXFILE, prefix);
  int32_t other = 0;
  // The search and each NEXTKEY put the entry they reach into key and other; the loop ends when OK
  // turns false or the prefix no longer matches.
  SEARCHKEY(CALLINDEXFILE, other, key);
  for (; OK && key.view().substr(0, prefix.size()) == prefix; NEXTKEY(CALLINDEXFILE, other, key)) {
    if (other == r) continue;
    QSOREC them;
    // The notes key cannot be compared from the index entry, so each candidate record is read.
    GETREC(DATF, other, them);
    if (notes_key(them) == notes_key(q)) return true;
  }
  return false;
}

void replace_note(int32_t r, const QSOREC& old, int32_t notes_record, const NOTESREC& note, const QSOREC& now) {
  const bool key_changed = notes_key(old) != notes_key(now);
  // With an unchanged key the old note is always removed and stored afresh below, or just removed
  // when the new text is empty.
  if (notes_record != 0 && !(key_changed && shares_notes_key(old, r))) remove_note(old, notes_record);
  if (!note.NOTES.empty()) store_note(note, now);
  // The walk in shares_notes_key moves the position in this index, so it is reset for whoever uses
  // it next.
  CLEARKEY(CALLINDEXFILE);
}

// The views may point into temporary keys that end with each call, so fn must copy what it keeps.
void derived_keys(const QSOREC& q, const DerivedIndexes& which,
                  const std::function<void(INDEXFILE&, std::string_view)>& fn) {
  if (which.call) fn(CALLINDEXFILE, call_sign_key(q).view());
  if (which.date_time) fn(DATETIMEINDEXFILE, date_time_key(q).view());
  if (which.worked) fn(WORKPREFIXINDEXFILE, worked_prefix_key(q).view());
  if (which.qsl) {
    switch (derived_qsl_entry(q)) {
      case QslEntry::kCardToPrint: fn(QSLPRINTINDEXFILE, card_to_print_key(q).view()); break;
      case QslEntry::kCardOutstanding: fn(QSLPRINTINDEXFILE, card_outstanding_key(q).view()); break;
      case QslEntry::kNone: break;
    }
  }
}

void add_derived_keys(int32_t r, const QSOREC& q, const DerivedIndexes& which) {
  derived_keys(q, which, [r](INDEXFILE& idx, std::string_view key) {
    TAKEYSTR k = keyops::cut(idx, key);
    ADDKEY(idx, r, k);
  });
}

LiveQsos live_qsos() {
  LiveQsos live;
  live.fd = DATF.F;
  live.name = DATF.NAME;
  live.end = FILELEN(DATF);
  const int32_t n = live.end;
  live.is_free.assign(static_cast<std::size_t>(n > 0 ? n : 0), false);
  std::array<uint8_t, QSOREC::kSize> image{};
  int32_t steps = 0;
  // The first four bytes of a free record hold the number of the next one, and -1 ends the list. A
  // list running 5, 9, 5 is caught at the second 5, already marked. The range test comes first
  // because it guards the index into is_free.
  for (int32_t p = DATF.FIRSTFREE; p != -1;) {
    if (p < 1 || p >= n || live.is_free[static_cast<std::size_t>(p)] || ++steps > n)
      fatal_error(100, DATF.NAME, p);
    live.is_free[static_cast<std::size_t>(p)] = true;
    GETREC(DATF, p, std::span<uint8_t>(image));
    p = codec::get_i32(image.data());
  }
  // Records still waiting in the append buffer are read by pread below.
  internal::write_held_records(DATF);
  return live;
}

void walk_live_qsos(const LiveQsos& live, const QsoVisitor& fn, std::size_t piece_bytes) {
  // A record at a time would be a system call each: the records come in large pieces.
  const int32_t per_piece = std::max<int32_t>(1, static_cast<int32_t>(piece_bytes / QSOREC::kSize));
  std::vector<uint8_t> piece(static_cast<std::size_t>(per_piece) * QSOREC::kSize);
  // One QSOREC is reused for the whole walk, so a visitor must copy a record it wants to keep.
  QSOREC q;
  for (int32_t first = 1; first < live.end; first += per_piece) {
    // The last piece may be short: with 100 per piece and end 251, the pieces start at 1, 101 and
    // 201 and hold 100, 100 and 50 records.
    const int32_t count = std::min(per_piece, live.end - first);
    int code = 0;
    if (!internal::read_at(live.fd, piece.data(), static_cast<std::size_t>(count) * QSOREC::kSize,
                           static_cast<off_t>(first) * static_cast<off_t>(QSOREC::kSize), code))
      throw internal::HeldFailure{code, live.name, first, "GetRec"};
    for (int32_t i = 0; i < count; ++i) {
      const int32_t r = first + i;
      if (live.is_free[static_cast<std::size_t>(r)]) continue;
      q.unpack(piece.data() + static_cast<std::size_t>(i) * QSOREC::kSize);
      fn(r, q);
    }
  }
}

void for_each_live_qso(const QsoVisitor& fn) {
  const LiveQsos live = live_qsos();
  try {
    // A failed read is thrown by the walk and reported here, on the calling thread.
    walk_live_qsos(live, fn);
  } catch (const internal::HeldFailure& f) {
    internal::report_held(f);
  }
}

}  // namespace logdb
