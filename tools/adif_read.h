#pragma once
// Reading the text form of ADIF (.adi) as other programs write it.
//
// A field is <NAME:LENGTH> or <NAME:LENGTH:TYPE> followed by exactly LENGTH bytes of data, which
// may hold '<', '>' and line ends. Names are compared without regard to case (kept here in upper
// case). Anything between fields is ignored. A file may begin with free text and header fields
// ended by <EOH>; without <EOH>, every field belongs to a record. Each record ends with <EOR>.
//
// The reader streams: it holds one buffer of the file and the fields of the record being read,
// whatever the size of the file. A field whose length runs past the end of the file ends the
// reading with an error; the file is never read past its end.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct AdifRecord {
  int number = 0;                                            // 1 for the file's first record
  std::vector<std::pair<std::string, std::string>> fields;  // name (upper case), data
  // The data of the first field of that name; nullptr when there is none.
  const std::string* find(std::string_view name) const;
};

class AdifReader {
 public:
  // Reads from `in`, which the caller keeps open and closes.
  explicit AdifReader(std::FILE* in);

  enum class Next {
    kRecord,     // `record` holds the next record
    kEnd,        // the file ended after the last <EOR>
    kUnended,    // the file ended inside a record that has no <EOR>; `record` holds what came
    kTruncated,  // a field's length runs past the end of the file; `error` says which
  };
  Next next(AdifRecord& record);

  bool saw_header() const { return saw_header_; }
  const std::string& error() const { return error_; }
  uint64_t bytes_read() const { return consumed_ + pos_; }

  // Data longer than this is passed over and kept as its first kMaxKept bytes, so that a
  // declared length of gigabytes cannot make the reader hold the file.
  static constexpr std::size_t kMaxKept = 64 * 1024;

 private:
  bool fill(std::size_t need);  // at least `need` bytes from pos_ unless the file ends first
  int peek();
  std::optional<std::pair<std::string, std::string>> tag();  // at '<': name and length text
  bool skip(uint64_t n);

  std::FILE* in_;
  std::string buf_;
  std::size_t pos_ = 0;
  uint64_t consumed_ = 0;  // bytes dropped from the front of buf_
  bool eof_ = false;
  bool saw_header_ = false;
  bool done_ = false;
  int records_ = 0;
  std::string error_;
};

}  // namespace tools
