#include "logdb/bulkload.h"

#include "logdb/bulkbuild.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"

namespace logdb {

bool begin_bulk_load() {
  SetLock& lock = log_lock();
  if (lock.fd < 0 || !lock.exclusive || !is_open(DATF) || USEDRECS(DATF) != 0) return false;
  for (const DerivedIndex& d : kDerivedIndexes)
    if (!is_open(*d.idx) || d.idx->RR != 0) return false;
  return begin_deferred_indexes(lock);
}

bool bulk_load_active() {
  const SetLock& lock = log_lock();
  return lock.fd >= 0 && lock.indexes_deferred;
}

int32_t bulk_add_qso(const QSOREC& q) {
  int32_t r = 0;
  ADDREC(DATF, r, q);
  return r;
}

void finish_bulk_load(const std::function<void(int64_t done, int64_t total)>& progress) {
  if (!bulk_load_active()) return;
  // The build reads the records from the file, those still waiting in the append buffer too;
  // with the notes on disk as well, a kill during the build loses nothing that was added.
  FLUSHFILE(DATF);
  if (notes_changed) {
    FLUSHFILE(DATFNOTES);
    FLUSHINDEX(NOTEINDEXFILE);
    notes_changed = false;
  }
  DerivedIndexes all;
  all.call = all.date_time = all.worked = all.qsl = true;
  remake_derived_indexes(all, progress);
  end_deferred_indexes(log_lock());
}

}  // namespace logdb
