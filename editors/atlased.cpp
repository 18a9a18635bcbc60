#include "editors/atlased.h"

#include <filesystem>
#include <string>
#include <vector>

#include "editors/log_location.h"
#include "editors/prefix_rename.h"
#include "editors/record_editor.h"
#include "editors/record_listing.h"
#include "logdb/globvar.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/files.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace editors {
namespace {

AtlasFiles& files() {
  static AtlasFiles f;
  return f;
}

// The log a rename moves is written under its set's writer lock.
logdb::SetLock& log_lock() {
  static logdb::SetLock lock;
  return lock;
}


void decode(const uint8_t* image, EditRecord& rec) {
  logdb::PREFIXREC p;
  p.unpack(image);
  rec.field = {p.ACTUALPREFIX.str(), p.COUNTRY.str(), p.LATITUDE.str(), p.LONGITUDE.str()};
  rec.key = p.PREFIXCODE.str();  // the key the record is filed under
}

void encode(const EditRecord& rec, uint8_t* image) {
  logdb::PREFIXREC p;
  p.ACTUALPREFIX = rec.field[0];
  p.COUNTRY = rec.field[1];
  p.LATITUDE = rec.field[2];
  p.LONGITUDE = rec.field[3];
  p.PREFIXCODE = rec.key;
  p.pack(image);
}

std::string screen_line(const EditRecord& rec) {
  std::string line;
  pad_column(line, rec.field[0], 8);
  pad_column(line, rec.field[1], 25);
  pad_column(line, rec.field[2], 7);
  pad_column(line, rec.field[3], 7);
  return line;
}

std::string printer_line(const EditRecord& rec) {
  std::string line(5, ' ');
  pad_column(line, rec.field[0], 5);
  pad_column(line, rec.field[1], 20);
  pad_column(line, rec.field[2], 7);
  pad_column(line, rec.field[3], 7);
  return line;
}

void close_log() {
  if (logdb::is_open(logdb::DATF)) logdb::CLOSEFILE(logdb::DATF);
  if (logdb::is_open(logdb::WORKPREFIXINDEXFILE)) logdb::CLOSEINDEX(logdb::WORKPREFIXINDEXFILE);
  if (logdb::is_open(logdb::QSLPRINTINDEXFILE)) logdb::CLOSEINDEX(logdb::QSLPRINTINDEXFILE);
  if (log_lock().fd >= 0) {
    if (!log_lock().left_open) logdb::mark_closed(log_lock());
    logdb::release(log_lock());
  }
}

void close_translations() {
  if (logdb::is_open(logdb::TRANSDATF)) logdb::CLOSEFILE(logdb::TRANSDATF);
  if (logdb::is_open(logdb::PREFIXTRANSINDEXFILE)) logdb::CLOSEINDEX(logdb::PREFIXTRANSINDEXFILE);
}

// The log a rename moves: its QSOs, their worked-prefix keys and their card-to-print keys. All
// three or none, so a rename never changes a log halfway. Another program writing the log
// refuses the start; a log its last writer left open is not touched (the logger repairs it).
void open_log(AtlasFiles& f, std::string& refusal) {
  const LogLocation where = configured_log();
  f.log_base = where.base;
  f.log_problem = where.problem;
  if (where.base.empty()) return;
  const std::string base = where.base;
  if (!std::filesystem::exists(platform::resolve_path(base + std::string(logdb::kDataExt)))) {
    f.log_problem = "no log " + base + " (.DAT, .IXW, .IXQ)";
    return;
  }
  const logdb::LockResult taken = logdb::lock_for_writing(log_lock(), base, "The log " + base);
  if (taken.outcome != logdb::LockOutcome::kTaken) {
    refusal = taken.message;
    return;
  }
  if (log_lock().left_open) {
    f.log_problem = "the log " + base + " was not closed cleanly: start the logger once to repair it";
    logdb::release(log_lock());
    return;
  }
  logdb::mark_open(log_lock());
  logdb::OPENFILE(logdb::DATF, base + std::string(logdb::kDataExt), logdb::QSOREC::kSize);
  if (logdb::OK) logdb::OPENINDEX(logdb::WORKPREFIXINDEXFILE, base + std::string(logdb::kWorkedIndexExt),
                                  logdb::kLogKeyLength, logdb::DUPLICATES);
  if (logdb::OK) logdb::OPENINDEX(logdb::QSLPRINTINDEXFILE, base + std::string(logdb::kQslIndexExt),
                                  logdb::kLogKeyLength, logdb::DUPLICATES);
  f.log = logdb::OK;
  if (!f.log) {
    close_log();
    f.log_problem = "no log " + base + " (.DAT, .IXW, .IXQ)";
  }
}

std::vector<std::string> OPENDATABASE(std::string& refusal) {
  AtlasFiles& f = files();
  f = AtlasFiles{};
  open_log(f, refusal);
  if (!refusal.empty()) return {};
  std::vector<std::string> notices = open_or_make(logdb::kPrefixDataName, logdb::kPrefixIndexName,
                                                  logdb::kPrefixKeyLength, false);
  logdb::OPENFILE(logdb::TRANSDATF, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  if (logdb::OK) logdb::OPENINDEX(logdb::PREFIXTRANSINDEXFILE, logdb::kTransIndexName,
                                  logdb::kPrefixKeyLength, logdb::DUPLICATES);
  f.translations = logdb::OK;
  if (!f.translations) close_translations();
  FLUSHLOG();
  return notices;
}

void flush_others() {
  if (files().translations) {
    logdb::FLUSHFILE(logdb::TRANSDATF);
    logdb::FLUSHINDEX(logdb::PREFIXTRANSINDEXFILE);
  }
}

// Every file a rename changed reaches the disk before the operator is asked anything.
void flush_rename() {
  logdb::FLUSHFILE(*prefix_kind().data);
  logdb::FLUSHINDEX(*prefix_kind().index);
  flush_others();
  if (files().log) {
    logdb::FLUSHFILE(logdb::DATF);
    logdb::FLUSHINDEX(logdb::WORKPREFIXINDEXFILE);
    logdb::FLUSHINDEX(logdb::QSLPRINTINDEXFILE);
  }
}

void trace_line(std::string_view line) {
  platform::write(line);
  platform::line_feed();
}

// One line typed by the operator, echoed, ended by Enter.
std::string read_operator_line() {
  std::string line;
  for (;;) {
    const uint8_t k = toolkit::SCANKEY();
    if (k == toolkit::CR) break;
    if (k == toolkit::BS) {
      if (!line.empty()) {
        line.pop_back();
        platform::write("\b \b");
      }
    } else if (k >= 32 && k < 128) {
      line += static_cast<char>(k);
      platform::write_char(k);
    }
  }
  platform::line_feed();
  return line;
}

void after_update(int32_t, const EditRecord& old, const EditRecord& now) {
  const AtlasFiles& f = files();
  const std::string& old_prefix = old.field[0];
  const std::string& new_prefix = now.field[0];
  // A prefix the database holds is no longer translated (also when the prefix stayed).
  if (f.translations && drop_translation_of(new_prefix)) FLUSHLOG();
  if (old_prefix == new_prefix) return;
  std::vector<std::string> not_done;
  if (f.translations) {
    redirect_translations(old_prefix, new_prefix);
    FLUSHLOG();
  } else {
    not_done.push_back("no translation table");
  }
  toolkit::SETWINDOW(EDITWINDOW);
  platform::move_cursor(1, 5);
  if (f.log) {
    move_log_prefix(old_prefix, new_prefix, trace_line);
  } else {
    not_done.push_back(f.log_problem.empty() ? "no log" : f.log_problem);
  }
  flush_rename();
  trace_line("fx Now");
  if (read_operator_line() == "XXX" && f.log) {
    list_worked_keys(trace_line);
    // The form is drawn again next: the list stays until the operator has read it.
    toolkit::SETWINDOW(MAINWINDOW);
    toolkit::SETCOLOR(15, 4);
    platform::move_cursor(1, 25);
    platform::write("Hit any key to continue");
    toolkit::SCANKEY();
    toolkit::SETWINDOWCOLOR(MAINWINDOW);
    platform::move_cursor(1, 25);
    platform::clear_to_eol();
  }
  FLUSHLOG();
  // The trace scrolled the form away.
  OUTFORM();
  UPDATERECCOUNT();
  EDITHELP();
  if (!not_done.empty()) {
    std::string message = "Prefix changed, not in step: ";
    for (std::size_t i = 0; i < not_done.size(); ++i) message += (i ? "; " : "") + not_done[i];
    ERROR(EDITWINDOW, message, true);
  }
}

RecordKind make_kind() {
  RecordKind k;
  k.program_name = "atlased";
  k.list_title = "Prefix Listing ";
  k.edit_title = "Prefix Record";
  k.frame_title = "Prefix Database";
  k.fields = {{20, 1, 5, "Prefix: ", true},
              {20, 2, 20, "Country: ", false},
              {20, 3, 7, "Latitude: ", false},
              {20, 4, 7, "Longitude: ", false}};
  k.find_length = 5;
  k.changes_per_flush = 1;
  k.unique_keys = true;
  k.delete_without_key = false;
  k.record_length = logdb::PREFIXREC::kSize;
  k.data = &logdb::DATFPREFIX;
  k.index = &logdb::PREFIXINDEXFILE;
  k.decode = decode;
  k.encode = encode;
  k.key_of = [](const EditRecord& rec) { return rec.field[0]; };
  k.screen_line = screen_line;
  k.printer_line = printer_line;
  k.screen_pause_ms = 50;
  k.open_database = OPENDATABASE;
  k.flush_others = flush_others;
  k.close_others = [] {
    close_translations();
    close_log();
  };
  k.after_update = after_update;
  return k;
}

}  // namespace

const RecordKind& prefix_kind() {
  static const RecordKind k = make_kind();
  return k;
}

const AtlasFiles& atlas_files() { return files(); }

int atlased_main() { return run_editor(prefix_kind()); }

}  // namespace editors
