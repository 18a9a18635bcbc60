#pragma once
// What the commands of tarvin-db share: files opened in pairs without making any, and a clock
// that says when a progress line is due.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "logdb/taccess.h"

namespace tools {

// Opens a data file and, when that worked, its index (duplicates allowed); true when both are
// open. Nothing is made: a missing file is simply not opened.
bool open_with_index(logdb::DATAFILE& data, std::string_view data_name, uint16_t record_length,
                     logdb::INDEXFILE& index, std::string_view index_name, uint8_t key_length);

// True at most once a second, and never in the first second.
class ProgressClock {
 public:
  bool due();

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace tools
