#pragma once
// A report written to a text file (the labels' .QSL, the log sheets' .LOG): created afresh
// (an existing file of that name is emptied), lines ending in a Linux line end. Failures come
// back as a reason; the caller shows it and gives the run up.
#include <string>
#include <string_view>

namespace platform {

class ReportFile {
 public:
  ReportFile() = default;
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  ~ReportFile();

  bool create(const std::string& name);
  bool write(std::string_view bytes);
  bool line(std::string_view text);  // text and "\n"
  bool close();                      // false when anything failed

  bool is_open() const { return fd_ >= 0; }
  const std::string& failure() const { return failure_; }

 private:
  void fail(int err);
  int fd_ = -1;
  std::string name_;
  std::string failure_;
};

}  // namespace platform
