#pragma once
// What the fuzzers share: a scratch directory to write their files into, the record-file layer
// started with a fatal-error hook that hands control back to the fuzzer, and the small container
// that turns one fuzzer input into several files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logdb/globvar.h"

namespace fuzz {

// Thrown by the fuzzers' fatal-error handler. The fatal path is how the record-file layer answers damage it
// meets (a page number outside the file, a record length that does not fit): a fuzzer input may
// take it, and the fuzzer then carries on with the next input instead of ending.
struct FatalReached {
  int code = 0;
};

// Run by LLVMFuzzerInitialize, which this library defines for every fuzzer: relative paths among
// the fuzzer's arguments (corpus folders, inputs, -artifact_prefix=, -exact_artifact_path=,
// -dict=) are made absolute, and the artifact prefix, when none is given, names the current
// directory, so that they still mean what the caller meant once the fuzzer works in its scratch
// directory.
void absolute_arguments(int* argc, char*** argv);
// At the start of every input (only the first call does something): a fresh directory under
// $TMPDIR (or /tmp) becomes the current directory and is removed at exit; the headless console
// is started, so nothing is drawn or waited for. Not done in LLVMFuzzerInitialize, since -fork
// and -jobs start the fuzzer again by its relative name from the caller's directory.
void enter_scratch_dir();
// Removes every file of the scratch directory (entered first if need be).
void clear_scratch_dir();

// Starts the record-file layer afresh (page cache dropped, state reset) with the fatal-error
// handler that throws FatalReached and without the log's messages, and forgets the log set's
// handles. Call before each input.
void start_layer();
// After an input, whether it ended normally or on the fatal path: closes every file that the
// log set's handles still hold open, so that no descriptor or mapping is left over.
void close_log_set_files();

// One file of a fuzzer input: `size` bytes, the first of which are `bytes`, the rest zeros (so
// that the empty space at the end of a file costs nothing in a seed).
struct FileImage {
  uint8_t selector = 0;  // which name; the fuzzer maps it to a file name
  uint32_t size = 0;     // at least bytes.size()
  std::vector<uint8_t> bytes;
};

// Container layout, repeated to the end of the input: selector (1 byte), size (3 bytes, little-
// endian, at most kMaxFileSize), count of given bytes (uint16, little-endian), the given bytes.
// A section cut short by the end of the input gives what is there.
inline constexpr uint32_t kMaxFileSize = 1u << 17;
std::vector<FileImage> unpack_files(const uint8_t* data, std::size_t size);
std::vector<uint8_t> pack_files(const std::vector<FileImage>& files);

// The bytes of a file as they are written: the given bytes, then zeros up to the size.
std::vector<uint8_t> expand(const FileImage& f);
// The other way: trailing zeros become the size.
FileImage compact(uint8_t selector, const std::vector<uint8_t>& file);

// Makes the prefix database and the translation table in the current directory with these
// records (each only when it has any), indexed as the editors index them, and closes them.
void make_reference_files(const std::vector<logdb::PREFIXREC>& prefixes,
                          const std::vector<logdb::PREFIXTRANSREC>& translations);

void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& name);

}  // namespace fuzz
