/*
 * Opens a data file with its index, judged by logdb's shared OK flag, and spaces out progress
 * lines.
 */
#include "tools/session.h"

#include "logdb/taccess.h"

namespace tools {

bool open_with_index(logdb::DATAFILE& data, std::string_view data_name, uint16_t record_length,
                     logdb::INDEXFILE& index, std::string_view index_name, uint8_t key_length) {
  logdb::OPENFILE(data, data_name, record_length);
  if (logdb::OK) logdb::OPENINDEX(index, index_name, key_length, logdb::DUPLICATES);
  const bool both = logdb::OK;
  // A failed open must not linger in the shared flag for later callers.
  logdb::OK = true;
  return both;
}

bool ProgressClock::due() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::seconds(1)) return false;
  last_ = now;
  return true;
}

}  // namespace tools
