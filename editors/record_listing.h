#pragma once
// The editors' listing: the device menu (screen or printer), the order menu (key order or the
// order of the data file), the run with its pause and Esc, and the closing prompt on the screen.
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/menus.h"

namespace editors {

inline constexpr int SCREENDEV = 1;
inline constexpr int PRINTERDEV = 2;
inline constexpr int CODESEARCH = 1;
inline constexpr int NAMESEARCH = 2;  // an empty slot: no listing has this order
inline constexpr int UNSORTED = 3;

extern const toolkit::MENUPROMPTS DEVICEMENU;
extern const toolkit::MENUPROMPTS SORTMENU;

// Where the printer lines go. The listing opens it for one run and closes it at the end; a
// failure ends the run with the reason on the error line.
class PrinterOutput {
 public:
  virtual ~PrinterOutput() = default;
  virtual bool open() = 0;
  virtual bool line(std::string_view text) = 0;  // the text and a line end
  virtual bool close() = 0;
  virtual std::string failure() const = 0;
};
// The printer LIST uses; by default the station's printer (TARVIN_LPT1).
void set_printer(std::unique_ptr<PrinterOutput> printer);
std::unique_ptr<PrinterOutput> station_printer();

void LIST();

// A listing line's column: the text, then blanks up to `width` columns, at least one.
void pad_column(std::string& line, std::string_view text, std::size_t width);

}  // namespace editors
