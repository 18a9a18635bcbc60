// The listing's printer is the station's printer device (TARVIN_LPT1, or LPT1.PRN).
#include "editors/record_listing.h"
#include "platform/printer.h"

namespace editors {
namespace {

class StationPrinter : public PrinterOutput {
 public:
  bool open() override { return printer_.open(); }
  bool line(std::string_view text) override { return printer_.line(text); }
  bool close() override { return printer_.close(); }
  std::string failure() const override { return printer_.failure(); }

 private:
  platform::Printer printer_;
};

}  // namespace

std::unique_ptr<PrinterOutput> station_printer() { return std::make_unique<StationPrinter>(); }

}  // namespace editors
