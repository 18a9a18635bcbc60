#pragma once
// What tarvin-db import-adif asks of the record-file layer, for those that measure it beside
// another store (bench/).
namespace tools {

// Index pages in memory while importing: about 15 MiB. A QSO changes a leaf of each index and
// reads few pages it does not change (the inner pages, the prefix database), so at three quarters
// changed the pages touched since the last flush still fit and none of them has to be written
// back early.
inline constexpr int kImportCachePages = 8192;
// An import into an empty log changes only the notes index among the indexes, as it builds the
// others at the end: a quarter of the pages serve it, and the build's sort buffers
// (logdb::kBuildSortMemory) fit beside them.
inline constexpr int kBulkCachePages = 2048;

}  // namespace tools
