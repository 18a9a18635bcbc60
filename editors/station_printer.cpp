// The station's printer for the editors' listing: TARVIN_LPT1 names a file or device to append
// to; unset or empty, LPT1.PRN in the current directory. Lines end in CR LF.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "editors/record_listing.h"

namespace editors {
namespace {

class FilePrinter : public PrinterOutput {
 public:
  bool open() override {
    const char* target = std::getenv("TARVIN_LPT1");
    name_ = target && *target ? target : "LPT1.PRN";
    out_.open(name_, std::ios::binary | std::ios::app);
    return check();
  }
  bool line(std::string_view text) override {
    out_ << text << "\r\n";
    return check();
  }
  bool close() override {
    if (out_.is_open()) out_.close();
    return failure_.empty() && check();
  }
  std::string failure() const override { return failure_; }

 private:
  bool check() {
    if (!out_ && failure_.empty()) failure_ = name_ + ": " + std::strerror(errno ? errno : EIO);
    return failure_.empty();
  }
  std::string name_;
  std::ofstream out_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<PrinterOutput> station_printer() { return std::make_unique<FilePrinter>(); }

}  // namespace editors
