// tarvin-db dump LOG [--order call|prefix|datetime|record]: the live QSOs as CSV, in the order of
// one of the log's indexes or of the record numbers, each with the note the logger would show.
#include <cstdio>
#include <optional>

#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/setlock.h"
#include "tools/commands.h"

namespace tools {
namespace {

// RFC 4180 quoting, and also for a field with blanks at either end (" 59"), which some
// readers would otherwise trim.
std::string csv_field(std::string_view s) {
  const bool needs = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!needs) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// QSOs read at once: 4.5 MB of records.
constexpr std::size_t kBatch = 65536;

struct Order {
  std::string_view name;
  std::string_view ext;  // empty: record order
};
constexpr Order kOrders[] = {
    {"record", ""},
    {"call", logdb::kCallIndexExt},
    {"prefix", logdb::kWorkedIndexExt},
    {"datetime", logdb::kDateTimeIndexExt},
};

void print_problems(const std::vector<logdb::Problem>& problems) {
  for (const auto& p : problems) std::fprintf(stderr, "%s\n", logdb::describe(p).c_str());
}

}  // namespace

int cmd_dump(const Args& args) {
  std::string log;
  std::string_view order = "record";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--order" && i + 1 < args.size()) {
      order = args[++i];
    } else if (args[i].rfind("--order=", 0) == 0) {
      order = std::string_view(args[i]).substr(8);
    } else if (log.empty() && args[i][0] != '-') {
      log = args[i];
    } else {
      log.clear();
      break;
    }
  }
  const Order* chosen = nullptr;
  for (const Order& o : kOrders)
    if (o.name == order) chosen = &o;
  if (log.empty() || chosen == nullptr) {
    complain("usage: tarvin-db dump LOG [--order call|prefix|datetime|record]");
    return kExitUsage;
  }

  logdb::SetLock lock;
  if (const logdb::LockResult taken = logdb::lock_for_reading(lock, log, "The log " + log);
      taken.outcome != logdb::LockOutcome::kTaken) {
    complain(taken.message);
    return kExitProblems;
  }
  // A reader mends nothing: the files are listed as they are, and the list says what it may lack.
  int status = kExitOk;
  if (lock.indexes_deferred) {
    complain(log + ": the indexes of an import that did not finish are still to be made, so this list may miss "
             "QSOs or be out of order; the next writing open or tarvin-db rebuild " + log + " makes them");
    status = kExitProblems;
  } else if (lock.left_open) {
    complain(log + ": its last writer did not close it cleanly, so this list may miss QSOs or be out of order; "
             "the next writing open or tarvin-db rebuild " + log + " repairs it");
    status = kExitProblems;
  }
  std::vector<logdb::Problem> problems;
  const auto dat = logdb::check_data_file(log + std::string(logdb::kDataExt), logdb::QSOREC::kSize, problems);
  if (!dat) {
    complain(log + std::string(logdb::kDataExt) + ": missing");
    return kExitProblems;
  }
  if (!dat->usable) {
    print_problems(problems);
    complain("cannot dump: " + dat->name + " is damaged");
    return kExitProblems;
  }
  const logdb::EntryVisitor structure_only = [](std::string_view, int32_t) {};
  std::optional<logdb::CheckedIndex> idx;
  if (!chosen->ext.empty()) {
    idx = logdb::check_index_file(log + std::string(chosen->ext), logdb::kLogKeyLength, true, problems, structure_only);
    if (!idx || !idx->usable) {
      print_problems(problems);
      complain("cannot dump in " + std::string(order) + " order: " + log + std::string(chosen->ext) +
               (idx ? " is damaged" : " is missing") + " (tarvin-db rebuild repairs it)");
      return kExitProblems;
    }
  }

  // The note of a QSO is the one with the lowest record number under its notes key.
  std::vector<logdb::Problem> note_problems;
  const auto notes = logdb::check_data_file(log + std::string(logdb::kNotesExt), logdb::NOTESREC::kSize, note_problems);
  const auto nidx = logdb::check_index_file(log + std::string(logdb::kNotesIndexExt), logdb::kLogKeyLength, true,
                                            note_problems, structure_only);
  std::optional<logdb::IndexLookup> note_of;
  if (notes && nidx && notes->usable && nidx->usable) {
    note_of.emplace(*nidx);
  } else {
    complain("notes left out: the notes file or its index is missing or damaged");
    status = kExitProblems;
  }

  std::printf("record,call,date,time,band,mode,rstsent,rstrcvd,qslsent,qslrcvd,prefix,note\n");
  // The QSOs to print, in order, gathered a batch at a time and read in the order of the file:
  // in the order of an index a record at a time would cost a read each.
  std::vector<int32_t> batch;
  std::vector<uint8_t> images;
  const auto print_batch = [&] {
    dat->read_records(batch, images);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      logdb::QSOREC q;
      q.unpack(images.data() + i * logdb::QSOREC::kSize);
      std::string note;
      if (note_of) {
        if (const auto n = note_of->first_ref(logdb::notes_key(q).view()); n && notes->live(*n)) {
          logdb::NOTESREC rec;
          rec.unpack(notes->record(*n));
          note = rec.NOTES.str();
        }
      }
      const std::string_view fields[] = {q.CALL, q.QSODATE, q.QSOTIME, q.BAND, q.MODE, q.RSTSENT,
                                         q.RSTRCVD, q.QSLSENT, q.QSLRCVD, q.PREFIX, note};
      std::string line = std::to_string(batch[i]);
      for (std::string_view f : fields) line.append(",").append(csv_field(f));
      std::printf("%s\n", line.c_str());
    }
    batch.clear();
  };
  const auto print = [&](int32_t r) {
    batch.push_back(r);
    if (batch.size() == kBatch) print_batch();
  };
  if (!idx) {
    dat->for_each_live(print);
    print_batch();
    return status;
  }
  // Every live QSO once, in the order of the index as it is walked: a second entry of a record is
  // passed over, and a QSO that the index lacks follows the others in record order.
  std::vector<bool> listed(static_cast<std::size_t>(dat->numrec), false);
  logdb::walk_entries(*idx, [&](std::string_view, int32_t ref) {
    if (!dat->live(ref)) {
      complain("skipped an entry for record " + std::to_string(ref) + ", which is not a live QSO");
      status = kExitProblems;
      return;
    }
    if (listed[static_cast<std::size_t>(ref)]) {
      complain("record " + std::to_string(ref) + " has more than one entry in " + idx->name + ": listed once");
      status = kExitProblems;
      return;
    }
    listed[static_cast<std::size_t>(ref)] = true;
    print(ref);
  });
  dat->for_each_live([&](int32_t r) {
    if (listed[static_cast<std::size_t>(r)]) return;
    complain("record " + std::to_string(r) + " is not in " + idx->name + ": listed at the end");
    status = kExitProblems;
    print(r);
  });
  print_batch();
  return status;
}

}  // namespace tools
