#include "editors/atlased.h"

#include <filesystem>
#include <string>
#include <vector>

#include "editors/prefix_rename.h"
#include "editors/record_editor.h"
#include "editors/record_listing.h"
#include "editors/transed.h"
#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "logger/config.h"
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

void close_log() { logdb::close_log_files(); }

void close_translations() {
  if (logdb::is_open(logdb::TRANSDATF)) logdb::CLOSEFILE(logdb::TRANSDATF);
  if (logdb::is_open(logdb::PREFIXTRANSINDEXFILE)) logdb::CLOSEINDEX(logdb::PREFIXTRANSINDEXFILE);
}

// The log a rename moves: the one the logger opens in this directory, opened as the logger
// opens it (under its writer lock, repaired when its last writer did not close it, a change of
// prefix left half done finished), but without the reference files, which the template keeps.
// Another program writing the log, or a file of it that may not be written, refuses the start;
// a log that is not there is not made.
void open_log(AtlasFiles& f, std::string& refusal, std::vector<std::string>& notices) {
  const logger::ConfiguredLog where = logger::configured_log(".");
  f.log_base = where.name;
  f.log_problem = where.problem;
  if (where.name.empty()) return;
  const std::string& name = where.name;
  if (!std::filesystem::exists(platform::resolve_path(name + std::string(logdb::kDataExt)))) {
    f.log_problem = "no log " + name + " (" + name + std::string(logdb::kDataExt) + ")";
    return;
  }
  logdb::RADIDEZIFILENAME = name;
  logdb::set_log_messages({[&](std::string_view text) { notices.emplace_back(text); }, {}});
  logdb::open_log_files();
  logdb::set_log_messages({});
  if (!logdb::open_refusal().empty()) {
    refusal = logdb::open_refusal();
    return;
  }
  f.log = logdb::is_open(logdb::DATF) && logdb::is_open(logdb::WORKPREFIXINDEXFILE) &&
          logdb::is_open(logdb::QSLPRINTINDEXFILE);
  if (!f.log) {
    close_log();
    f.log_problem = "the log " + name + " could not be opened";
  }
}

void flush_prefix_files() {
  logdb::FLUSHFILE(*prefix_kind().data);
  logdb::FLUSHINDEX(*prefix_kind().index);
  if (files().translations) {
    logdb::FLUSHFILE(logdb::TRANSDATF);
    logdb::FLUSHINDEX(logdb::PREFIXTRANSINDEXFILE);
  }
}

// The reference files' part of a change of prefix (the prefix record itself is the template's):
// translations, then the files on disk.
void rename_in_reference_files(const std::string& old_prefix, const std::string& new_prefix) {
  if (files().translations) {
    drop_translation_of(new_prefix);
    redirect_translations(old_prefix, new_prefix);
  }
  flush_prefix_files();
}

// The log's part. The prefix database's journal names the change until the log's own names it,
// so a kill anywhere leaves one of them naming it; the log's is finished by whichever program
// opens the log next (the reference files agree by then), the prefix database's by atlased.
// When the log's lock file cannot name it, the log is left as it is and the prefix database's
// journal goes on naming the change, so the next start of atlased moves the log's QSOs; what
// was not done is returned for the operator ("" when everything was).
std::string rename_in_log(const std::string& old_prefix, const std::string& new_prefix, const TraceLine& trace) {
  const logdb::PrefixRename rename{old_prefix, new_prefix};
  if (files().log && !logdb::begin_prefix_rename(logdb::log_lock(), rename))
    return "the log " + files().log_base + "'s lock file not written";
  logdb::end_prefix_rename(reference_lock());
  if (!files().log) return {};
  if (trace) trace("fx 769 temp=" + old_prefix);
  logdb::move_log_prefix(old_prefix, new_prefix, trace ? trace_watch(trace) : logdb::PrefixMoveWatch{});
  logdb::FLUSHFILE(logdb::DATF);
  logdb::FLUSHINDEX(logdb::WORKPREFIXINDEXFILE);
  logdb::FLUSHINDEX(logdb::QSLPRINTINDEXFILE);
  logdb::end_prefix_rename(logdb::log_lock());
  return {};
}

// A change of prefix that the prefix database's lock file names as not finished (atlased was
// killed during it): done again from where it stopped, each step finding what is left.
void finish_reference_rename(std::vector<std::string>& notices) {
  if (!reference_lock().prefix_rename) return;
  const logdb::PrefixRename rename = *reference_lock().prefix_rename;
  rekey_prefix_record(rename.from, rename.to);
  rename_in_reference_files(rename.from, rename.to);
  const std::string log_left = rename_in_log(rename.from, rename.to, {});
  notices.push_back("The change of prefix " + rename.from + " to " + rename.to +
                    " had not been finished: done now" +
                    (!log_left.empty() ? " in the prefix database; " + log_left
                     : files().log   ? " in the prefix database and the log " + files().log_base
                                     : ""));
}

std::vector<std::string> OPENDATABASE(std::string& refusal) {
  AtlasFiles& f = files();
  f = AtlasFiles{};
  std::vector<std::string> notices;
  open_log(f, refusal, notices);
  if (!refusal.empty()) return {};
  for (std::string& n : open_or_make(logdb::kPrefixDataName, logdb::kPrefixIndexName, logdb::kPrefixKeyLength, false))
    notices.push_back(std::move(n));
  // The translation table as transed opens it: an index that a kill left out of step with its
  // records is rebuilt before a change of prefix is finished in it. atlased never makes the table.
  if (std::filesystem::exists(platform::resolve_path(logdb::kTransDataName))) {
    use_kind(translation_kind());
    for (std::string& n : open_or_make(logdb::kTransDataName, logdb::kTransIndexName, logdb::kPrefixKeyLength, true))
      notices.push_back(std::move(n));
    use_kind(prefix_kind());
  }
  f.translations = logdb::is_open(logdb::TRANSDATF) && logdb::is_open(logdb::PREFIXTRANSINDEXFILE);
  if (!f.translations) close_translations();
  finish_reference_rename(notices);
  FLUSHLOG();
  return notices;
}

void flush_others() {
  if (files().translations) {
    logdb::FLUSHFILE(logdb::TRANSDATF);
    logdb::FLUSHINDEX(logdb::PREFIXTRANSINDEXFILE);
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

// A change of prefix is named in the prefix database's lock file before the first write; not
// named there, it is not made (a kill half way would leave it unfinished for good). While that
// file still names an earlier change whose log part was left to the next start, no other change
// is begun: naming it would put the earlier one out of the file, and its QSOs would never move.
std::string before_update(const EditRecord& old, const EditRecord& now) {
  if (old.field[0] == now.field[0]) return {};
  if (reference_lock().prefix_rename)
    return "Nothing written: log " + files().log_base + " not yet in step; start atlased again";
  if (logdb::begin_prefix_rename(reference_lock(), {old.field[0], now.field[0]})) return {};
  return "Nothing written: cannot write the lock file (" + reference_lock().mark_failure + ")";
}

void after_update(int32_t, const EditRecord& old, const EditRecord& now) {
  const AtlasFiles& f = files();
  const std::string& old_prefix = old.field[0];
  const std::string& new_prefix = now.field[0];
  if (old_prefix == new_prefix) {
    // A prefix the database holds is no longer translated (also when the prefix stayed).
    if (f.translations && drop_translation_of(new_prefix)) FLUSHLOG();
    return;
  }
  std::vector<std::string> not_done;
  if (!f.translations) not_done.push_back("no translation table");
  rename_in_reference_files(old_prefix, new_prefix);
  toolkit::SETWINDOW(EDITWINDOW);
  platform::move_cursor(1, 5);
  if (std::string log_left = rename_in_log(old_prefix, new_prefix, trace_line); !log_left.empty())
    not_done.push_back(std::move(log_left));
  if (!f.log) not_done.push_back(f.log_problem.empty() ? "no log" : f.log_problem);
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
  k.before_update = before_update;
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
