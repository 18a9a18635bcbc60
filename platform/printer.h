#pragma once
// LPT1: the printer, opened for one run of a report and closed at its end.
//
// TARVIN_LPT1 names where the output goes: a file or device, appended to, or "|command", a
// command run through /bin/sh that gets the output on its standard input (for example
// "|lp -o raw"). Unset or empty, the output is appended to LPT1.PRN in the current directory.
// Bytes go out as they are given (a label's printer control codes included); line() ends a line
// with CR LF as a printer expects. Failures come back as values with the reason; nothing here
// ends the program or draws on the screen.
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kPrinterVariable[] = "TARVIN_LPT1";
inline constexpr char kDefaultPrinterFile[] = "LPT1.PRN";

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer();  // closes, ignoring a late failure: call close() to learn of it

  // Opens the printer TARVIN_LPT1 names; false with failure() set when it cannot be opened.
  bool open();
  // Opens `target` in the form of TARVIN_LPT1 (empty: the default file).
  bool open(std::string_view target);
  // Sends the bytes unchanged; false (and failure() set) once anything has failed.
  bool write(std::string_view bytes);
  // `text` followed by CR LF.
  bool line(std::string_view text);
  // Closes the file, or closes the pipe and waits for the command: a command that fails or
  // ends before it took everything counts as a failure. False when the run failed at any point.
  bool close();

  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return !failure_.empty(); }
  // "LPT1.PRN: Permission denied", "printer command ended with status 1", ...
  const std::string& failure() const { return failure_; }

 private:
  void fail(std::string reason);
  bool open_file(const std::string& path);
  bool open_pipe(const std::string& command);

  int fd_ = -1;
  int child_ = -1;  // the command's process, for a pipe
  std::string target_;
  std::string failure_;
};

}  // namespace platform
