// Importing the country file into the prefix and country database and the translation table.
//
// One PREFIXREC per entity that counts for an award: PREFIXCODE = ACTUALPREFIX = the primary
// prefix (upper case, at most 5 characters), COUNTRY the name (at most 20), LATITUDE and
// LONGITUDE short decimal texts. One PREFIXTRANSREC per alias prefix (INPREFIX the alias,
// OUTPREFIX the primary), so that the shortening of FINDTHEPREFIX lands on the entity; an alias
// that is itself a held prefix gets none, since a held prefix is never translated.
//
// Aliases longer than 5 characters are left out. A translation is found by the first five
// characters of what is looked up, and candidates are at most five characters long, so such an
// alias could only be stored as its first five characters, which would claim every call
// sharing them, while the country file means the few calls under the longer prefix; without
// it those calls resolve by their shorter prefix, as the rest of their block does.
#include <set>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "platform/files.h"
#include "lookup/cty.h"
#include "lookup/locator.h"
#include "lookup/pfxfind.h"
#include "toolkit/misctool.h"

namespace lookup {

namespace {

// The program's progress line (logdb::report_progress) moves on every few entities.
constexpr std::string_view kProgressText = "Importing the country file";
constexpr std::size_t kProgressStep = 16;

// The "USER" record of an existing database, if it has one.
std::optional<logdb::PREFIXREC> read_user_record() {
  logdb::DATAFILE data;
  logdb::INDEXFILE index;
  std::optional<logdb::PREFIXREC> user;
  logdb::OPENFILE(data, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  if (!logdb::OK) return user;
  logdb::OPENINDEX(index, logdb::kPrefixIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  if (logdb::OK) {
    logdb::FXCODESTR key = logdb::prefix_key(kUserPrefix);
    int32_t recnum = 0;
    logdb::FINDKEY(index, recnum, key);
    if (logdb::OK) {
      logdb::PREFIXREC rec;
      logdb::GETREC(data, recnum, rec);
      user = rec;
    }
    logdb::CLOSEINDEX(index);
  }
  logdb::CLOSEFILE(data);
  return user;
}

// A position option as the record's text; empty optional when it is no position.
std::optional<std::string> position_option(const std::string& text, bool is_latitude) {
  const std::optional<double> value = read_operator_position(text, is_latitude);
  if (!value) return std::nullopt;
  return short_decimal_text(*value);
}

}  // namespace

CtyImportReport import_cty(std::string_view text, const CtyImportOptions& options) {
  CtyImportReport report;
  const CtyParse parsed = parse_cty(text);
  report.errors = parsed.errors;
  std::optional<std::string> latitude, longitude;
  if (options.latitude && !(latitude = position_option(*options.latitude, true))) {
    report.errors.push_back("--lat " + *options.latitude + ": not a latitude (-90 to 90, or 0 to 90 with N or S)");
  }
  if (options.longitude && !(longitude = position_option(*options.longitude, false))) {
    report.errors.push_back("--lon " + *options.longitude + ": not a longitude (-180 to 180 west positive, or 0 to 180 with E or W)");
  }
  std::string centre_of;
  if (options.locator) {
    const GridLocator grid = read_grid_locator(*options.locator);
    if (grid.ok) {
      latitude = short_decimal_text(grid.latitude);
      longitude = short_decimal_text(grid.longitude);
      centre_of = " (centre of " + grid.text + ")";
    } else {
      report.errors.push_back("--locator " + *options.locator + ": not a grid locator (" + grid.refusal + ")");
    }
  }
  if (!report.errors.empty()) return report;

  // The station record: kept, then changed by the options.
  std::optional<logdb::PREFIXREC> user = read_user_record();
  report.user_kept = user.has_value();
  if (options.call || latitude || longitude) {
    if (!user) {
      user = logdb::PREFIXREC{};
      user->PREFIXCODE = kUserPrefix;
      user->ACTUALPREFIX = kUserPrefix;
    }
    if (options.call) user->COUNTRY = toolkit::UPCASESTR(*options.call);
    if (latitude) user->LATITUDE = *latitude;
    if (longitude) user->LONGITUDE = *longitude;
    report.user_written = true;
    double lat = 0, lon = 0;
    if (read_position_text(user->LATITUDE.view(), lat) && read_position_text(user->LONGITUDE.view(), lon)) {
      report.user_position = position_as_understood(lat, lon) + centre_of;
    }
  }

  // Which entities are written, and the prefixes the database will hold.
  std::set<std::string> held;
  if (user) held.insert(std::string(kUserPrefix));
  std::vector<const CtyEntity*> written;
  std::vector<std::string> primaries;
  for (const CtyEntity& e : parsed.entities) {
    report.exact_calls_skipped += static_cast<int>(e.exact_calls.size());
    if (!e.award) {
      ++report.entities_skipped;
      continue;
    }
    const std::string primary = STR5(toolkit::UPCASESTR(e.primary)).str();
    if (!held.insert(primary).second) {
      ++report.entities_duplicate;
      continue;
    }
    written.push_back(&e);
    primaries.push_back(primary);
  }

  // The new set is built beside the old one under the writer's lock, reaches the disk, and is
  // then renamed over it: a kill leaves the old set or the new one, never a mixture.
  logdb::SetLock lock;
  const logdb::LockResult taken =
      logdb::lock_for_writing(lock, logdb::kReferenceSetName, "The prefix database");
  if (taken.outcome != logdb::LockOutcome::kTaken) {
    report.errors.push_back(taken.message);
    return report;
  }
  // The set is replaced whole: a change of prefix that atlased left unfinished in it goes with
  // the old files (it is not carried out in the new ones).
  lock.prefix_rename.reset();
  if (!logdb::mark_open(lock)) {
    report.errors.push_back(logdb::mark_refusal(lock, "The prefix database"));
    return report;
  }
  const auto beside = [](std::string_view name) { return std::string(name) + ".new"; };
  logdb::DATAFILE data, trans;
  logdb::INDEXFILE index, trans_index;
  logdb::MAKEFILE(data, beside(logdb::kPrefixDataName), logdb::PREFIXREC::kSize);
  if (!logdb::OK) {
    report.errors.push_back(std::string("cannot create ") + beside(logdb::kPrefixDataName));
    return report;
  }
  logdb::MAKEINDEX(index, beside(logdb::kPrefixIndexName), logdb::kPrefixKeyLength, logdb::DUPLICATES);
  logdb::MAKEFILE(trans, beside(logdb::kTransDataName), logdb::PREFIXTRANSREC::kSize);
  if (!logdb::OK) {
    logdb::CLOSEINDEX(index);
    logdb::CLOSEFILE(data);
    report.errors.push_back(std::string("cannot create ") + beside(logdb::kTransDataName));
    return report;
  }
  logdb::MAKEINDEX(trans_index, beside(logdb::kTransIndexName), logdb::kPrefixKeyLength,
                   logdb::DUPLICATES);

  const auto add_prefix = [&](const logdb::PREFIXREC& rec) {
    int32_t recnum = 0;
    logdb::ADDREC(data, recnum, rec);
    logdb::FXCODESTR key = logdb::prefix_key(rec);
    logdb::ADDKEY(index, recnum, key);
  };
  if (user) add_prefix(*user);

  std::set<std::string> translated;
  const auto total = static_cast<int64_t>(written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (i % kProgressStep == 0) logdb::report_progress(kProgressText, static_cast<int64_t>(i), total);
    const CtyEntity& e = *written[i];
    logdb::PREFIXREC rec;
    rec.PREFIXCODE = primaries[i];
    rec.ACTUALPREFIX = primaries[i];
    rec.COUNTRY = e.name;
    rec.LATITUDE = short_decimal_text(e.latitude);
    rec.LONGITUDE = short_decimal_text(e.longitude);
    add_prefix(rec);
    ++report.prefixes_written;

    for (const std::string& alias_text : e.prefixes) {
      const std::string alias = toolkit::UPCASESTR(alias_text);
      if (alias.size() > STR5::kCapacity) {
        ++report.aliases_too_long;
      } else if (held.count(alias)) {
        ++report.aliases_held;
      } else if (!translated.insert(alias).second) {
        ++report.aliases_duplicate;
      } else {
        logdb::PREFIXTRANSREC t;
        t.INPREFIX = alias;
        t.OUTPREFIX = primaries[i];
        t.PREFIXTRANSCODE = logdb::translation_key(t.INPREFIX.view());
        int32_t recnum = 0;
        logdb::ADDREC(trans, recnum, t);
        logdb::FXTRANSCODESTR key = logdb::translation_key(t);
        logdb::ADDKEY(trans_index, recnum, key);
        ++report.translations_written;
      }
    }
  }
  logdb::report_progress(kProgressText, total, total);
  for (logdb::INDEXFILE* i : {&trans_index, &index}) {
    logdb::FLUSHINDEX(*i);
    logdb::CLOSEINDEX(*i);
  }
  for (logdb::DATAFILE* d : {&trans, &data}) {
    logdb::FLUSHFILE(*d);
    logdb::CLOSEFILE(*d);
  }
  std::vector<std::pair<std::string, std::string>> renames;
  for (std::string_view name : {logdb::kPrefixDataName, logdb::kPrefixIndexName, logdb::kTransDataName,
                                logdb::kTransIndexName})
    renames.emplace_back(beside(name), platform::resolve_path(name));
  std::string failure;
  if (!logdb::replace_files(lock, renames, failure)) {
    report.errors.push_back(failure);
    return report;
  }
  logdb::mark_closed(lock);
  return report;
}

}  // namespace lookup
