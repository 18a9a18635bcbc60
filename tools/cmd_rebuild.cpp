// tarvin-db rebuild LOG: makes the derivable indexes (call-sign, date-time, worked-prefix, QSL)
// afresh from the QSO records, bottom-up (logdb/bulkbuild.h), then checks the rest of the set.
// The notes index cannot be derived: a missing one is made empty, a present one is left alone.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "logdb/bulkbuild.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "platform/files.h"
#include "tools/commands.h"

namespace tools {

int check_and_report(const std::string& log, const logdb::CheckScope& scope);

namespace {

constexpr std::size_t kProgressFrom = 20000;

}  // namespace

int cmd_rebuild(const Args& args) {
  if (args.size() != 1) {
    complain("usage: tarvin-db rebuild LOG");
    return kExitUsage;
  }
  const std::string log = args[0];
  logdb::SetLock lock;
  logdb::LockResult taken = logdb::lock_for_writing(lock, log, "The log " + log);
  if (taken.outcome == logdb::LockOutcome::kTaken && lock.left_open) {
    // Its last writer was killed: the repair at open comes first (free lists, notes), then the
    // indexes are made again here as always.
    logdb::release(lock);
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = log;
    logdb::set_log_messages({[](std::string_view text) { std::printf("%.*s\n", static_cast<int>(text.size()), text.data()); }, {}});
    logdb::OPENDATABASE();
    logdb::CLEANUPDATABASE();
    taken = logdb::lock_for_writing(lock, log, "The log " + log);
  }
  if (taken.outcome != logdb::LockOutcome::kTaken) {
    complain(taken.message);
    return kExitProblems;
  }
  const bool was_left_open = lock.left_open;
  std::vector<logdb::Problem> problems;
  const auto dat = logdb::check_data_file(log + std::string(logdb::kDataExt), logdb::QSOREC::kSize, problems);
  if (!dat) {
    complain(log + std::string(logdb::kDataExt) + ": missing");
    return kExitProblems;
  }
  if (!dat->usable) {
    for (const auto& p : problems) std::printf("%s\n", logdb::describe(p).c_str());
    complain("cannot rebuild: the record file " + dat->name + " itself is damaged");
    return kExitProblems;
  }

  const auto live = static_cast<std::size_t>(
      std::count(dat->on_free_list.begin() + 1, dat->on_free_list.end(), false));
  if (live > static_cast<std::size_t>(logdb::kMostBuiltEntries)) {
    complain("cannot rebuild: " + std::to_string(live) + " QSOs are more than an index of " +
             std::to_string(logdb::MAXHEIGHT) + " levels holds");
    return kExitProblems;
  }

  // Failures of the record-file layer from here on are write failures of the new files; they
  // end the command through the handler of tarvin-db.
  if (!logdb::mark_open(lock)) {
    complain(logdb::mark_refusal(lock, "The log " + log));
    return kExitProblems;
  }
  logdb::INITTACCESS();
  logdb::reset_globvar();
  logdb::RADIDEZIFILENAME = log;

  logdb::DerivedIndexes all;
  for (const logdb::DerivedIndex& t : logdb::kDerivedIndexes) {
    logdb::MAKEINDEX(*t.idx, logdb::log_file_name(t.ext) + ".new", logdb::kLogKeyLength, logdb::DUPLICATES);
    all.*t.flag = true;
  }
  // The keys of every live QSO, sorted and written bottom-up into well-filled pages.
  logdb::fill_derived_indexes(all, [&](const logdb::QsoVisitor& visit) {
    std::size_t done = 0;
    logdb::QSOREC q;
    for (int32_t r = 1; r < dat->numrec; ++r) {
      if (!dat->live(r)) continue;
      q.unpack(dat->record(r));
      visit(r, q);
      ++done;
      if (live >= kProgressFrom && done % (live / 10) == 0)
        std::fprintf(stderr, "rebuilding: %zu of %zu QSOs\n", done, live);
    }
  });
  // The new indexes are on the disk before they are renamed over the old ones; the renames are
  // journalled in the lock file, so a kill leaves the old set or the new one.
  std::vector<std::pair<std::string, std::string>> renames;
  for (const logdb::DerivedIndex& t : logdb::kDerivedIndexes) {
    logdb::CLOSEINDEX(*t.idx);
    renames.emplace_back(logdb::log_file_name(t.ext) + ".new", platform::resolve_path(logdb::log_file_name(t.ext)));
  }
  std::string failure;
  if (!logdb::replace_files(lock, renames, failure)) {
    complain("cannot replace the indexes: " + failure);
    return kExitProblems;
  }
  for (const auto& names : renames) std::printf("%s: rebuilt with %zu QSOs\n", names.second.c_str(), live);

  const std::string notes_index = logdb::log_file_name(logdb::kNotesIndexExt);
  if (!std::filesystem::exists(platform::resolve_path(notes_index))) {
    logdb::MAKEINDEX(logdb::NOTEINDEXFILE, notes_index, logdb::kLogKeyLength, logdb::DUPLICATES);
    logdb::CLOSEINDEX(logdb::NOTEINDEXFILE);
    std::printf("%s\n", logdb::empty_notes_index_message(notes_index, logdb::log_file_name(logdb::kNotesExt)).c_str());
  }
  if (!was_left_open) logdb::mark_closed(lock);
  // The closing check: the four indexes were just made from the records read above, so only
  // the rest of the set is read again (the records, the notes, the reference files).
  logdb::CheckScope rest;
  rest.derived_indexes = false;
  const int status = check_and_report(log, rest);
  logdb::release(lock);
  return status;
}

}  // namespace tools
