#pragma once
// Indexes built bottom-up from their entries instead of one insertion at a time: the entries are
// sorted in bounded memory (logdb/entrysort.h), then the pages are written in one sequential
// pass, each page after the pages below it and the root last. The tree keeps every rule of the
// format, so that the B-tree code and the checker cannot tell it from one grown by insertions,
// and insertions and deletions go on in it as in any other:
//
//   - the fewest levels that hold the entries (at most 4); every page but the root holds 33 to
//     66 items, all leaves lie at one depth, the free list is empty;
//   - a page's items are shared out among its children as evenly as they go, each child as
//     full as the count allows, so leaves are nearly full whatever order the keys came in (a
//     date-time index grown by insertions in date order leaves its leaves half full).
//
// An index of 4 levels built this way holds up to 67^4 - 1 entries, more than insertions could
// ever put in it (those may leave pages a half full).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logdb/logops.h"

namespace logdb {

inline constexpr int64_t kMostBuiltEntries = 67LL * 67 * 67 * 67 - 1;
// Memory for the sort buffers of a whole build, shared by the indexes built together. Beside
// it a build holds a quarter of a megabyte for writing pages and one for reading records (the
// second only in remake_derived_indexes) for each index.
inline constexpr std::size_t kBuildSortMemory = 16u << 20;

// `idx`, open and empty (just made), filled with the entries that `each_entry` hands to the
// sink it is given (each pair of key and record number once, in any order), and flushed: on
// disk when this returns. False when they would need more than 4 levels; `idx` stays empty.
using EntrySink = std::function<void(std::string_view key, int32_t ref)>;
bool fill_index(INDEXFILE& idx, const std::function<void(const EntrySink&)>& each_entry,
                std::size_t memory = kBuildSortMemory);

// The chosen derivable indexes of GLOBVAR, each open and empty, filled with the keys of the QSOs
// that `each_qso` hands to the visitor it is given (in the calling thread), and flushed. The
// indexes are then sorted, merged and written at once, each in a thread of its own. False as
// fill_index.
bool fill_derived_indexes(const DerivedIndexes& which, const std::function<void(const QsoVisitor&)>& each_qso,
                          std::size_t memory = kBuildSortMemory);

// An index made again without ever leaving a half-built file under its name: begin_aside makes
// `idx` empty as "NAME.new" (closing it first when open), the caller fills it, and finish_aside
// renames it over NAME (the spelling on disk) and opens it there. A kill before the rename
// leaves NAME as it was. `duplicates` is the index's own rule (DUPLICATES or NODUPLICATES),
// the same for both calls: the handle is opened with it.
void begin_aside(INDEXFILE& idx, const std::string& name, uint8_t key_length, int duplicates);
void finish_aside(INDEXFILE& idx, const std::string& name, uint8_t key_length, int duplicates);

// The chosen derivable indexes of the open log made again from the live QSOs of DATF, each
// aside and renamed into place. Each index is built in a thread of its own that reads the
// records itself; the calling thread does every call of the layer, before and after, and
// reports a failure of any of them through the fatal path once all have ended. `progress` hears
// how many QSOs are done now and then (in the calling thread); `meanwhile` is work of the
// calling thread's own, done once while the threads build (it must not take the fatal path).
bool remake_derived_indexes(const DerivedIndexes& which,
                            const std::function<void(int64_t done, int64_t total)>& progress = {},
                            const std::function<void()>& meanwhile = {});

namespace internal {
class EntrySorter;
// `idx`, open and empty, gets the sorted entries of `entries` as its tree, then is flushed.
// False, with nothing written, when they are more than kMostBuiltEntries.
bool write_tree(INDEXFILE& idx, EntrySorter& entries);
}  // namespace internal

}  // namespace logdb
