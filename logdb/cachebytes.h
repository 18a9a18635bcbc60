#pragma once
// What the record-file layer holds of the files' contents beside the page cache (INITTACCESS's
// pages), each part bounded: a program's memory for file contents is its page cache plus
// cache_bytes_beside_pages() at most.
#include <cstddef>

namespace logdb {

// Copies of index pages above the leaves with their search forms (logdb/pageheads.h); the logger
// stays under 8 MiB with them.
inline constexpr std::size_t kKeptPageBytes = 3u << 19;
// Windows read ahead of ascending record reads, one file each.
inline constexpr std::size_t kReadAheadWindows = 4;
inline constexpr std::size_t kReadAheadWindowBytes = 32768;
// Buffers of appended records not yet written (the log's QSOs and its notes at once).
inline constexpr std::size_t kAppendBuffers = 2;
inline constexpr std::size_t kAppendBufferBytes = 4096;

// A bulk load's buffer of appended QSOs (logdb/bulkload.h), while it adds only: beside the above,
// and freed before its closing build takes its sort buffers (kBuildSortMemory).
inline constexpr std::size_t kBulkAppendBufferBytes = 256u << 10;

constexpr std::size_t cache_bytes_beside_pages() {
  return kKeptPageBytes + kReadAheadWindows * kReadAheadWindowBytes + kAppendBuffers * kAppendBufferBytes;
}

}  // namespace logdb
