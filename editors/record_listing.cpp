#include "editors/record_listing.h"

#include "editors/editor_screen.h"
#include "logdb/taccess.h"
#include "platform/system.h"
#include "toolkit/editln.h"
#include "toolkit/lister.h"
#include "toolkit/windowu.h"

namespace editors {

const toolkit::MENUPROMPTS DEVICEMENU = {3,
                                         {{10, "Screen", "Send list of QSOs to the screen"},
                                          {30, "Printer", "Send list of QSOs to the printer"},
                                          {50, "Exit", "Exit to the previous menu"}}};

const toolkit::MENUPROMPTS SORTMENU = {4,
                                       {{10, "Prefix", "Sort records by Prefix"},
                                        {0, "", ""},
                                        {40, "Unsorted", "List QSOs in order they were entered"},
                                        {58, "Exit", "Exit to the previous menu"}}};

namespace {

constexpr int kUnsortedPauseMs = 200;

// The device and the order, or false when the operator left the menus.
bool choose(int& device, int& order) {
  for (;;) {
    if (!toolkit::select_item(MAINWINDOW, DEVICEMENU, device, toolkit::SCANKEY, toolkit::kEditorMenuColors))
      return false;
    bool chosen = toolkit::select_item(MAINWINDOW, SORTMENU, order, toolkit::SCANKEY, toolkit::kEditorMenuColors);
    // The empty second slot lists nothing: the menu stays until an order or Exit is chosen.
    while (chosen && order == NAMESEARCH) {
      toolkit::DOMENU(MAINWINDOW, SORTMENU, order, toolkit::SCANKEY, toolkit::kEditorMenuColors);
      chosen = order != SORTMENU.NUMITEMS;
    }
    if (chosen) return true;
  }
}

// The next record in key order, or in the order of the data file (records not in use are
// passed over; each fetch then waits a moment).
struct Walk {
  int order = CODESEARCH;
  int32_t d = 0;   // record number reached in file order
  int32_t ld = 0;  // last record number of the file

  bool next(EditRecord& rec) {
    const RecordKind& k = current_kind();
    if (order == CODESEARCH) {
      logdb::TAKEYSTR key;
      int32_t r = 0;
      logdb::NEXTKEY(*k.index, r, key);
      if (!logdb::OK) return false;
      rec = read_record(r);
      return true;
    }
    bool found = false;
    RecordImage image;
    while (d < ld && !found) {
      ++d;
      logdb::GETREC(*k.data, d, image.all());
      found = record_in_use(image.bytes);
    }
    if (found) k.decode(image.bytes, rec);
    platform::delay_ms(kUnsortedPauseMs);
    return found;
  }
};

}  // namespace

void pad_column(std::string& line, std::string_view text, std::size_t width) {
  line += text;
  line.append(text.size() < width ? width - text.size() : 1, ' ');
}

void LIST() {
  const RecordKind& k = current_kind();
  int device = toolkit::SCREENDEV;
  Walk walk;
  if (!choose(device, walk.order)) return;
  logdb::CLEARKEY(*k.index);
  walk.ld = logdb::FILELEN(*k.data) - 1;
  toolkit::ListingLayout layout;
  layout.main_window = &MAINWINDOW;
  layout.list_window = &LISTWINDOW;
  layout.pace_ms = device == toolkit::PRINTERDEV ? 0 : k.screen_pause_ms;
  layout.exit_scan = toolkit::SCANKEY;
  const toolkit::ListingRun run = toolkit::run_listing(layout, device, [&](int dev, std::string& line) {
    EditRecord rec;
    if (!walk.next(rec)) return toolkit::ListStep::kEnd;
    line = dev == toolkit::PRINTERDEV ? k.printer_line(rec) : k.screen_line(rec);
    return toolkit::ListStep::kLine;
  });
  if (!run.printer_failure.empty()) {
    ERROR(MAINWINDOW, "Printer: " + run.printer_failure, true);
    return;
  }
  if (device == toolkit::PRINTERDEV) return;  // the main loop draws the screen again
  toolkit::listing_exit(layout);
  toolkit::ERASEWINDOW(LISTWINDOW);
}

}  // namespace editors
