#include "logdb/openlog.h"

#include <vector>

#include <cstdio>

#include "logdb/logops.h"

namespace logdb {
namespace {

LogMessages& messages() {
  static LogMessages m;
  return m;
}

void say(std::string_view message) {
  if (messages().say) {
    messages().say(message);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
}

void make_log_index(INDEXFILE& idx, std::string_view ext) {
  MAKEINDEX(idx, log_file_name(ext), kLogKeyLength, DUPLICATES);
}

void create_new_log() {
  MAKEFILE(DATFNOTES, log_file_name(kNotesExt), NOTESREC::kSize);
  if (OK) make_log_index(NOTEINDEXFILE, kNotesIndexExt);
  MAKEFILE(DATF, log_file_name(kDataExt), QSOREC::kSize);
  if (!OK) {
    say(kCreateFailedMessage);
    return;
  }
  make_log_index(CALLINDEXFILE, kCallIndexExt);
  make_log_index(QSLPRINTINDEXFILE, kQslIndexExt);
  make_log_index(WORKPREFIXINDEXFILE, kWorkedIndexExt);
  make_log_index(DATETIMEINDEXFILE, kDateTimeIndexExt);
}

// The log's data file is open: open the rest of the set in the order of the set (notes file,
// then the call-sign, notes, QSL, worked-prefix and date-time indexes), making good what is
// missing without ever touching the stored QSOs or notes.
void open_existing_log() {
  OPENFILE(DATFNOTES, log_file_name(kNotesExt), NOTESREC::kSize);
  bool notes_made = false;
  if (!OK) {
    MAKEFILE(DATFNOTES, log_file_name(kNotesExt), NOTESREC::kSize);
    if (OK) {
      notes_made = true;
      say(empty_notes_file_message(log_file_name(kNotesExt)));
    }
  }

  DerivedIndexes missing;
  bool any = false;
  auto open_derived = [&](INDEXFILE& idx, std::string_view ext, bool DerivedIndexes::*flag) {
    OPENINDEX(idx, log_file_name(ext), kLogKeyLength, DUPLICATES);
    if (OK) return;
    say(rebuilt_index_message(log_file_name(ext)));
    make_log_index(idx, ext);
    missing.*flag = true;
    any = true;
  };
  auto open_notes_index = [&] {
    if (!notes_made) OPENINDEX(NOTEINDEXFILE, log_file_name(kNotesIndexExt), kLogKeyLength, DUPLICATES);
    if (notes_made || !OK) {
      make_log_index(NOTEINDEXFILE, kNotesIndexExt);
      if (!notes_made)
        say(empty_notes_index_message(log_file_name(kNotesIndexExt), log_file_name(kNotesExt)));
    }
  };

  open_derived(CALLINDEXFILE, kCallIndexExt, &DerivedIndexes::call);
  open_notes_index();
  open_derived(QSLPRINTINDEXFILE, kQslIndexExt, &DerivedIndexes::qsl);
  open_derived(WORKPREFIXINDEXFILE, kWorkedIndexExt, &DerivedIndexes::worked);
  open_derived(DATETIMEINDEXFILE, kDateTimeIndexExt, &DerivedIndexes::date_time);
  if (any) for_each_live_qso([&](int32_t r, const QSOREC& q) { add_derived_keys(r, q, missing); });
}

}  // namespace

void set_log_messages(LogMessages sink) { messages() = std::move(sink); }

void report_progress(std::string_view what, int64_t done, int64_t total) {
  if (messages().progress) messages().progress(what, done, total);
}

std::string log_file_name(std::string_view ext) { return RADIDEZIFILENAME.str() + std::string(ext); }

std::string rebuilt_index_message(std::string_view index_name) {
  return "Index " + std::string(index_name) + " could not be opened: rebuilding it from the QSOs";
}
std::string empty_notes_index_message(std::string_view index_name, std::string_view notes_name) {
  return "Notes index " + std::string(index_name) + " could not be opened: made a new empty one, " +
         std::string(notes_name) + " left untouched";
}
std::string empty_notes_file_message(std::string_view notes_name) {
  return "Notes file " + std::string(notes_name) + " could not be opened: made a new empty one";
}

void OPENDATABASE() {
  OPENFILE(DATF, log_file_name(kDataExt), QSOREC::kSize);
  if (OK) {
    open_existing_log();
  } else {
    create_new_log();
  }

  OPENFILE(DATFPREFIX, kPrefixDataName, PREFIXREC::kSize);
  if (OK) OPENINDEX(PREFIXINDEXFILE, kPrefixIndexName, kPrefixKeyLength, DUPLICATES);
  if (!OK) say(kPrefixFailedMessage);

  OPENFILE(TRANSDATF, kTransDataName, PREFIXTRANSREC::kSize);
  if (OK) OPENINDEX(PREFIXTRANSINDEXFILE, kTransIndexName, kPrefixKeyLength, DUPLICATES);
  if (!OK) say(kTransFailedMessage);
}

void FLUSHLOG() {
  CHANGES += 1;
  if (CHANGES < CHANGESPERFLUSH) return;
  if (is_open(DATF)) FLUSHFILE(DATF);
  if (is_open(QSLPRINTINDEXFILE)) FLUSHINDEX(QSLPRINTINDEXFILE);
  CHANGES = 0;
}

void CLEANUPDATABASE() {
  for (DATAFILE* d : {&DATF, &DATFNOTES})
    if (is_open(*d)) CLOSEFILE(*d);
  for (INDEXFILE* i : {&CALLINDEXFILE, &NOTEINDEXFILE, &QSLPRINTINDEXFILE, &WORKPREFIXINDEXFILE,
                       &DATETIMEINDEXFILE})
    if (is_open(*i)) CLOSEINDEX(*i);
  for (DATAFILE* d : {&DATFPREFIX, &TRANSDATF})
    if (is_open(*d)) CLOSEFILE(*d);
  for (INDEXFILE* i : {&PREFIXINDEXFILE, &PREFIXTRANSINDEXFILE})
    if (is_open(*i)) CLOSEINDEX(*i);
}

}  // namespace logdb
