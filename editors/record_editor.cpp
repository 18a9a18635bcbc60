#include "editors/record_editor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "appkit/screen_reports.h"
#include "logdb/bulkbuild.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/repair.h"
#include "logdb/setlock.h"
#include "platform/files.h"
#include "editors/record_listing.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"

namespace editors {

const toolkit::MENUPROMPTS MAINMENU = {4,
                                       {{12, "Add", "Add a new record to the database"},
                                        {28, "Find", "Search for a record on a Prefix"},
                                        {44, "List", "List Prefix records to the screen or the printer"},
                                        {60, "Quit", "Quit the program"}}};

const toolkit::MENUPROMPTS FINDMENU = {5,
                                       {{8, "Update", "Change fields in this record"},
                                        {20, "Delete", "Delete this record"},
                                        {32, "Next", "Retrieve the Next record"},
                                        {44, "Previous", "Retrieve the Previous record"},
                                        {60, "Exit", "Exit to the Previous menu"}}};

namespace {

struct State {
  int changes = 0;
  bool cleaned_up = false;
  std::string refusal;
  logdb::SetLock reference_lock;  // the prefix database and the translation table: one writer
  void reset() {
    logdb::release(reference_lock);
    changes = 0;
    cleaned_up = false;
    refusal.clear();
  }
};
State& state() {
  static State s;
  return s;
}

const RecordKind& kind() { return current_kind(); }

logdb::TAKEYSTR key_text(std::string_view key) { return logdb::TAKEYSTR(key); }

void write_record(int32_t r, const EditRecord& rec) {
  RecordImage image;
  kind().encode(rec, image.bytes);
  logdb::PUTREC(*kind().data, r, image.all());
}

// The index positioned on `key` of record r, so that Next and Previous go on from there.
void position_on(std::string_view key, int32_t r) {
  logdb::TAKEYSTR k = key_text(key);
  const logdb::TAKEYSTR wanted = logdb::keyops::cut(*kind().index, key);
  int32_t found = 0;
  logdb::SEARCHKEY(*kind().index, found, k);
  while (logdb::OK && k == wanted && found != r) logdb::NEXTKEY(*kind().index, found, k);
}

// After a record left the index: the record that followed its key, or the new last one.
void show_after(std::string_view key, int32_t& RECNUM) {
  logdb::TAKEYSTR k = key_text(key);
  logdb::SEARCHKEY(*kind().index, RECNUM, k);
  if (!logdb::OK) logdb::PREVKEY(*kind().index, RECNUM, k);
}

}  // namespace


namespace {

// Whether the index holds exactly the keys of the records in use, read by the checking reader
// (a damaged or stale index gives problems, never the fatal path). A program killed between a
// record and its key, or in the middle of a page, leaves an index that does not.
bool index_in_step(std::string_view data_name, std::string_view index_name, uint8_t key_length,
                   bool duplicates) {
  std::vector<logdb::Problem> problems;
  const auto data = logdb::check_data_file(data_name, kind().record_length, problems);
  const auto index = logdb::check_index_file(index_name, key_length, duplicates, problems);
  if (!data || !index || !data->usable || !index->usable || !problems.empty()) return false;
  std::vector<logdb::IndexEntry> want;
  for (int32_t r : data->live_records()) {
    EditRecord rec;
    kind().decode(data->record(r), rec);
    want.push_back({rec.key.substr(0, key_length), r});
  }
  std::vector<logdb::IndexEntry> have = index->entries;
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  return want == have;
}

// Sort memory of a rebuild: the reference files hold a few thousand records.
constexpr std::size_t kRebuildMemory = 1u << 20;

// Makes the index afresh from the records in use, bottom-up and aside (a kill leaves the old
// file under its name); the number of records left out because their key was held already
// (an index without duplicates keeps the record of a key that comes first in the file).
int rebuild_index(const std::string& index_name, uint8_t key_length, int dups) {
  const RecordKind& k = kind();
  logdb::begin_aside(*k.index, index_name, key_length, dups);
  int refused = 0;
  std::unordered_set<std::string> held;
  logdb::fill_index(
      *k.index,
      [&](const logdb::EntrySink& add) {
        RecordImage image;
        for (int32_t r = 1; r < logdb::FILELEN(*k.data); ++r) {
          logdb::GETREC(*k.data, r, image.all());
          if (!record_in_use(image.bytes)) continue;
          EditRecord rec;
          k.decode(image.bytes, rec);
          if (dups == logdb::NODUPLICATES && !held.insert(std::string(logdb::keyops::cut(*k.index, rec.key))).second) {
            ++refused;
            continue;
          }
          add(rec.key, r);
        }
      },
      kRebuildMemory);
  logdb::finish_aside(*k.index, index_name, key_length, dups);
  return refused;
}

}  // namespace

std::vector<std::string> open_or_make(std::string_view data_name, std::string_view index_name,
                                      uint8_t key_length, bool duplicates) {
  const RecordKind& k = kind();
  const int dups = duplicates ? logdb::DUPLICATES : logdb::NODUPLICATES;
  const auto reclen = static_cast<uint16_t>(k.record_length);
  logdb::OPENFILE(*k.data, data_name, reclen);
  if (!logdb::OK) {
    logdb::MAKEFILE(*k.data, data_name, reclen);
    logdb::MAKEINDEX(*k.index, index_name, key_length, dups);
    return {};
  }
  // Before the index is checked against the records: a kill may have left the header's free
  // list behind the records (the check costs one read of each record, the files are small).
  if (!k.data->read_only) logdb::repair_data_file(*k.data);
  const std::string data_file = k.data->NAME.empty() ? std::string(data_name) : k.data->NAME;
  const std::string index_file = platform::resolve_path(index_name);
  const bool missing = !std::filesystem::exists(index_file);
  if (!missing && index_in_step(data_file, index_file, key_length, duplicates)) {
    logdb::OPENINDEX(*k.index, index_file, key_length, dups);
    return {};
  }
  const int refused = rebuild_index(missing ? std::string(index_name) : index_file, key_length, dups);
  std::string notice = (missing ? std::string(index_name) + " was missing" : index_file + " was out of step") +
                       ": rebuilt from " + std::string(data_name);
  if (refused > 0) notice += ", " + std::to_string(refused) + " records with a key held twice left out";
  return {notice};
}

bool key_held(std::string_view key) {
  // The first key at or after it is the key itself (the empty key included).
  logdb::TAKEYSTR k = key_text(key);
  const logdb::TAKEYSTR wanted = logdb::keyops::cut(*kind().index, key);
  int32_t r = 0;
  logdb::SEARCHKEY(*kind().index, r, k);
  return logdb::OK && k == wanted;
}

void FLUSHLOG() {
  State& s = state();
  if (++s.changes < std::max<int>(1, kind().changes_per_flush)) return;
  logdb::FLUSHFILE(*kind().data);
  logdb::FLUSHINDEX(*kind().index);
  if (kind().flush_others) kind().flush_others();
  s.changes = 0;
}

void ADD() {
  EDITHELP();
  uint8_t tc = 0;
  do {
    EditRecord rec;
    for (;;) {
      INPUTQSO(rec, 0, tc);
      if (tc == toolkit::ESC) break;
      rec.key = kind().key_of(rec);
      // A key the index takes once is checked before anything is written: a record whose key
      // was refused would stay in the data file, reachable through no index.
      if (kind().unique_keys && key_held(rec.key)) {
        ERROR(EDITWINDOW, "Call taken by another record", true);
        continue;
      }
      RecordImage image;
      kind().encode(rec, image.bytes);
      int32_t r = 0;
      logdb::ADDREC(*kind().data, r, image.all());
      logdb::TAKEYSTR key = key_text(rec.key);
      logdb::ADDKEY(*kind().index, r, key);
      if (!logdb::OK) {
        toolkit::SETWINDOW(EDITWINDOW);
        platform::write("KEY NOT ADDED TO FILE PROPERLY");
      }
      FLUSHLOG();
      break;
    }
    UPDATERECCOUNT();
    CLEARFORM();
  } while (tc != toolkit::ESC);
}

bool FINDRECORD(int32_t& RECNUM) {
  toolkit::SETWINDOW(EDITWINDOW);
  toolkit::SETCOLOR(0, 15);  // the field colours
  const FormField& f = kind().fields.front();
  std::string text;
  uint8_t tc = 0;
  toolkit::edit_text(text, kind().find_length, toolkit::EditField{kind().find_length, f.X, f.Y},
                     toolkit::PRINTABLE, toolkit::charset_of({toolkit::CR, toolkit::ESC, toolkit::F2}),
                     tc, toolkit::SCANKEY, false);
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
  if (tc == toolkit::ESC) return false;
  logdb::TAKEYSTR key = key_text(toolkit::UPCASESTR(text));
  logdb::SEARCHKEY(*kind().index, RECNUM, key);
  if (!logdb::OK) logdb::PREVKEY(*kind().index, RECNUM, key);
  if (!logdb::OK) {
    // Records counted but none in the index: nothing can be shown.
    ERROR(MAINWINDOW, "No record is in the index", false);
    return false;
  }
  return true;
}

void NEXTRECORD(int32_t& RECNUM) {
  logdb::TAKEYSTR key;
  logdb::NEXTKEY(*kind().index, RECNUM, key);
  if (!logdb::OK) {
    ERROR(EDITWINDOW, "Last Code in the database, wrap to beginning", false);
    logdb::NEXTKEY(*kind().index, RECNUM, key);
  }
}

void PREVIOUSRECORD(int32_t& RECNUM) {
  logdb::TAKEYSTR key;
  logdb::PREVKEY(*kind().index, RECNUM, key);
  if (!logdb::OK) {
    ERROR(EDITWINDOW, "First code in the database, Wrap to End", false);
    logdb::PREVKEY(*kind().index, RECNUM, key);
  }
}

void DELETERECORD(const EditRecord& rec, int32_t& RECNUM) {
  logdb::TAKEYSTR key = key_text(rec.key);
  int32_t r = RECNUM;
  logdb::DELETEKEY(*kind().index, r, key);
  const bool key_was_there = logdb::OK;
  if (!key_was_there && !kind().delete_without_key) return;
  logdb::DELETEREC(*kind().data, RECNUM);
  FLUSHLOG();
  UPDATERECCOUNT();
  if (!key_was_there)
    ERROR(EDITWINDOW, "The index lacked the key " + rec.key + "; the record is deleted", true);
  if (used_records() == 0) {
    ERROR(EDITWINDOW, "The database is now empty", false);
    return;
  }
  show_after(rec.key, RECNUM);
}

void EDITRECORD(EditRecord& rec, int32_t RECNUM) {
  EDITHELP();
  const EditRecord saved = rec;
  std::string new_key;
  for (;;) {
    uint8_t tc = 0;
    INPUTQSO(rec, 0, tc);
    if (tc == toolkit::ESC) {
      rec = saved;
      OUTQSO(rec);
      return;
    }
    // The key follows the first field: a record whose first field stays keeps the key it is
    // filed under (the station record "USER", say, whose prefix field is not its key).
    new_key = rec.field[0] == saved.field[0] ? saved.key : kind().key_of(rec);
    if (new_key != saved.key && key_held(new_key)) {
      ERROR(EDITWINDOW, "Call taken by another record", true);
      rec.field[0] = saved.field[0];
      OUTQSO(rec);
      continue;
    }
    break;
  }
  rec.key = new_key;
  if (const std::string refusal = kind().before_update ? kind().before_update(saved, rec) : std::string();
      !refusal.empty()) {
    ERROR(EDITWINDOW, refusal, true);
    rec = saved;
    OUTQSO(rec);
    return;
  }
  if (new_key != saved.key) {
    logdb::TAKEYSTR old_key = key_text(saved.key);
    int32_t r = RECNUM;
    logdb::DELETEKEY(*kind().index, r, old_key);
  }
  write_record(RECNUM, rec);
  if (new_key != saved.key) {
    logdb::TAKEYSTR key = key_text(new_key);
    logdb::ADDKEY(*kind().index, RECNUM, key);
  }
  FLUSHLOG();
  if (kind().after_update) kind().after_update(RECNUM, saved, rec);
  position_on(rec.key, RECNUM);
}

void FIND() {
  int32_t recnum = 0;
  if (!FINDRECORD(recnum)) return;
  int item = UPDATEITEM;
  do {
    EditRecord rec = read_record(recnum);
    OUTQSO(rec);
    toolkit::DOMENU(MAINWINDOW, FINDMENU, item, toolkit::SCANKEY, toolkit::kEditorMenuColors);
    switch (item) {
      case UPDATEITEM:
        EDITRECORD(rec, recnum);
        break;
      case DELETEITEM:
        DELETERECORD(rec, recnum);
        break;
      case NEXTITEM:
        NEXTRECORD(recnum);
        break;
      case PREVIOUSITEM:
        PREVIOUSRECORD(recnum);
        break;
      default:
        break;
    }
  } while (item != EXITITEM && used_records() > 0);
}

const std::string& start_refusal() { return state().refusal; }

logdb::SetLock& reference_lock() { return state().reference_lock; }

bool SETUP() {
  State& s = state();
  const logdb::LockResult taken =
      logdb::lock_for_writing(s.reference_lock, logdb::kReferenceSetName, "The prefix database");
  if (taken.outcome != logdb::LockOutcome::kTaken) {
    s.refusal = taken.message;
    return false;
  }
  if (!logdb::mark_open(s.reference_lock)) {
    s.refusal = logdb::mark_refusal(s.reference_lock, "The prefix database");
    logdb::release(s.reference_lock);
    return false;
  }
  const std::vector<std::string> notices = kind().open_database(s.refusal);
  if (!s.refusal.empty()) return false;
  toolkit::NEWWINDOW(LISTWINDOW, kind().list_title, 1, 1, 79, 24, 15, 1, 14, false);
  toolkit::NEWWINDOW(EDITWINDOW, kind().edit_title, 10, 3, 71, 20, 15, 1, 14, false);
  toolkit::NEWWINDOW(MAINWINDOW, "", 1, 1, 80, 25, 15, 0, 0, true);
  toolkit::NEWWINDOW(FRAMEWINDOW, kind().frame_title, 1, 1, 80, 22, 15, 0, 4, false);
  OUTFORM();
  UPDATERECCOUNT();
  for (const std::string& notice : notices) ERROR(MAINWINDOW, notice, false);
  MENUITEM = SELECTADD;
  DONE = false;
  return true;
}

namespace {

// Find and List need a record: without one they say so and the menu starts on Add again.
bool has_records() {
  if (used_records() > 0) return true;
  ERROR(MAINWINDOW, "Database empty", false);
  MENUITEM = SELECTADD;
  return false;
}

}  // namespace

void main_loop() {
  do {
    toolkit::SETWINDOW(MAINWINDOW);
    toolkit::DOMENU(MAINWINDOW, MAINMENU, MENUITEM, toolkit::SCANKEY, toolkit::kEditorMenuColors);
    switch (MENUITEM) {
      case SELECTADD:
        ADD();
        break;
      case SELECTFIND:
        if (has_records()) {
          FIND();
          UPDATERECCOUNT();
          CLEARFORM();
        }
        break;
      case SELECTLIST:
        if (has_records()) {
          LIST();
          toolkit::DISPLAYWINDOW(MAINWINDOW);
          OUTFORM();
        }
        break;
      case SELECTQUIT:
        DONE = true;
        break;
      default:
        break;
    }
    if (!DONE) UPDATERECCOUNT();
  } while (!DONE);
}

void close_files() {
  if (!kind_chosen()) return;
  if (logdb::is_open(*kind().data)) logdb::CLOSEFILE(*kind().data);
  if (logdb::is_open(*kind().index)) logdb::CLOSEINDEX(*kind().index);
  if (kind().close_others) kind().close_others();
  logdb::SetLock& lock = state().reference_lock;
  if (lock.fd >= 0) {
    logdb::mark_closed(lock);
    logdb::release(lock);
  }
}

void CLEANUP() {
  State& s = state();
  if (s.cleaned_up || !kind_chosen()) return;
  s.cleaned_up = true;
  close_files();
  platform::set_normal_attribute();
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::clear_area();
}

int run_editor(const RecordKind& k) {
  use_kind(k);
  state().reset();
  logdb::INITTACCESS();
  appkit::install_screen_reports();  // the fatal error window, as in the logger
  logdb::TAERRORPROC = CLEANUP;
  platform::add_exit_hook(CLEANUP);  // Ctrl-C and signals close the files too
  toolkit::GETVIDEOBOARDTYPE();
  if (!SETUP()) {
    CLEANUP();
    platform::stop_backend();
    std::fprintf(stderr, "%s: %s\n", std::string(k.program_name).c_str(), start_refusal().c_str());
    return 1;
  }
  main_loop();
  CLEANUP();
  platform::stop_backend();
  return 0;
}

void reset_editor() {
  state().reset();
  reset_editor_screen();
  MENUITEM = 1;
  DONE = false;
}

}  // namespace editors
