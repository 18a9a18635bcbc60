#pragma once
// Inside the record-file layer: the codes it raises, the names of the operations for the report,
// and the one way out of a failure. Programs include taccess.h; this is for the layer's rooms.
#include <cstdint>
#include <string>
#include <string_view>

#include "logdb/tabase.h"

namespace logdb::internal {

inline constexpr int kFileAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kRecordTooLarge = 1000;
inline constexpr int kRecordTooSmall = 1001;
inline constexpr int kKeyTooLong = 1002;
inline constexpr int kOtherRecordSize = 1003;
inline constexpr int kOtherPageSize = 1004;

// The names of the operations, innermost in ERRORPROC, outermost in USERPROC.
class OpScope {
 public:
  explicit OpScope(const char* name) : saved_(ERRORPROC) {
    ++TAERRORLEVEL;
    if (TAERRORLEVEL == 1) USERPROC = name;
    ERRORPROC = name;
  }
  ~OpScope() {
    --TAERRORLEVEL;
    ERRORPROC = saved_;
  }
  OpScope(const OpScope&) = delete;
  OpScope& operator=(const OpScope&) = delete;

 private:
  toolkit::Str<40> saved_;
};

// While a FatalDiversion lives, a failure in a file that its `diverts` accepts does not end the
// program: fatal_error throws it as a DivertedFailure to the code that set the diversion up,
// which decides what it means (the reads of the reference files, which another program may be
// changing under them: reference_reads.cpp). The layer's code unwinds cleanly, as the fuzzers'
// throwing handlers rely on as well.
struct DivertedFailure {
  int code = 0;
  std::string file;
  int32_t record = 0;
};
class FatalDiversion {
 public:
  explicit FatalDiversion(bool (*diverts)(std::string_view file));
  ~FatalDiversion();
  FatalDiversion(const FatalDiversion&) = delete;
  FatalDiversion& operator=(const FatalDiversion&) = delete;

 private:
  bool (*saved_)(std::string_view file);
};

// An operating-system error number as a code of the report.
int os_code(int err, bool creating);

// A failure met where the fatal path may not be taken (a thread of an index build, which must
// not touch the layer's globals): kept as a value, thrown up to the top of that work, and
// reported by the calling thread afterwards, with the report the operation would have given.
struct HeldFailure {
  int code = 0;
  std::string file;
  int32_t record = 0;
  const char* operation = nullptr;  // the OpScope it would have been under, if any
};
// The fatal path for a held failure, in the calling thread.
void report_held(const HeldFailure& f);

}  // namespace logdb::internal
