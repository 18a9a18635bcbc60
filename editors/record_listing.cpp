#include "editors/record_listing.h"

#include "editors/editor_screen.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/editln.h"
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

constexpr int kDeviceExit = 3;
constexpr int kOrderExit = 4;
constexpr int kUnsortedPauseMs = 200;
constexpr int kPausedPollMs = 100;

std::unique_ptr<PrinterOutput>& printer_slot() {
  static std::unique_ptr<PrinterOutput> p;
  return p;
}

struct Run {
  bool done = false;
  bool pause = true;
  int order = CODESEARCH;
  int32_t d = 0;   // record number reached in file order
  int32_t ld = 0;  // last record number of the file
};

void LISTPROMPT(Run& run) {
  const int x = platform::cursor_x(), y = platform::cursor_y();
  toolkit::SETWINDOW(MAINWINDOW);
  platform::move_cursor(1, 25);
  platform::clear_to_eol();
  run.pause = !run.pause;
  toolkit::SETCOLOR(0, 15);
  platform::write(run.pause ? " SPACE - continue " : " SPACE - pause ");
  toolkit::SETCOLOR(15, 4);
  platform::write(" Esc - Exit ");
  toolkit::SETWINDOW(LISTWINDOW);
  platform::move_cursor(x, y);
}

void act_on(Run& run, uint8_t key) {
  if (key == toolkit::ESC) run.done = true;
  else if (key == toolkit::SPACE) LISTPROMPT(run);
}

// A key waiting is read straight from the keyboard; while paused the run waits for one.
void KEYCHECK(Run& run) {
  if (run.pause) {
    while (!platform::wait_for_key(kPausedPollMs)) {
    }
    act_on(run, toolkit::read_key_code());
  } else if (platform::key_pressed()) {
    act_on(run, toolkit::read_key_code());
  }
}

bool GETNEXTRECORD(Run& run, EditRecord& rec) {
  const RecordKind& k = current_kind();
  if (run.order == CODESEARCH) {
    logdb::TAKEYSTR key;
    int32_t r = 0;
    logdb::NEXTKEY(*k.index, r, key);
    if (!logdb::OK) return false;
    rec = read_record(r);
    return true;
  }
  bool found = false;
  uint8_t image[logdb::MAXDATARECSIZE] = {};
  while (run.d < run.ld && !found) {
    ++run.d;
    logdb::GETREC(*k.data, run.d, static_cast<void*>(image));
    found = record_in_use(image);
  }
  if (found) k.decode(image, rec);
  platform::delay_ms(kUnsortedPauseMs);
  return found;
}

void LISTEXIT() {
  toolkit::SETWINDOW(MAINWINDOW);
  toolkit::SETCOLOR(15, 4);
  platform::move_cursor(1, 25);
  for (int i = 0; i < 79; ++i) platform::write_char(' ');
  platform::move_cursor(1, 25);
  platform::write("Hit any key to continue");
  toolkit::SCANKEY();
  toolkit::ERASEWINDOW(LISTWINDOW);
}

// The device and the order, or false when the operator left the menus.
bool choose(int& device, int& order) {
  for (;;) {
    device = SCREENDEV;
    toolkit::DOMENU(MAINWINDOW, DEVICEMENU, device, toolkit::SCANKEY, toolkit::kEditorMenuColors);
    if (device == kDeviceExit) return false;
    order = CODESEARCH;
    // The empty second slot lists nothing: the menu stays until an order or Exit is chosen.
    do {
      toolkit::DOMENU(MAINWINDOW, SORTMENU, order, toolkit::SCANKEY, toolkit::kEditorMenuColors);
    } while (order == NAMESEARCH);
    if (order != kOrderExit) return true;
  }
}

}  // namespace

void pad_column(std::string& line, std::string_view text, std::size_t width) {
  line += text;
  line.append(text.size() < width ? width - text.size() : 1, ' ');
}

void set_printer(std::unique_ptr<PrinterOutput> printer) { printer_slot() = std::move(printer); }

void LIST() {
  const RecordKind& k = current_kind();
  Run run;
  int device = SCREENDEV;
  if (!choose(device, run.order)) return;
  std::unique_ptr<PrinterOutput> printer;
  if (device == PRINTERDEV) {
    printer = printer_slot() ? std::move(printer_slot()) : station_printer();
    if (!printer->open()) {
      ERROR(MAINWINDOW, "Printer: " + printer->failure(), true);
      return;
    }
  }
  toolkit::ERASEWINDOW(MAINWINDOW);
  toolkit::DISPLAYWINDOW(LISTWINDOW);
  platform::move_cursor(1, 1);
  LISTPROMPT(run);
  logdb::CLEARKEY(*k.index);
  run.ld = logdb::FILELEN(*k.data) - 1;
  bool printer_ok = true;
  EditRecord rec;
  for (;;) {
    KEYCHECK(run);
    if (run.done) break;
    if (run.pause) continue;
    if (!GETNEXTRECORD(run, rec)) break;
    if (printer) {
      printer_ok = printer->line(k.printer_line(rec));
      if (!printer_ok) break;
    } else {
      platform::write(k.screen_line(rec));
      platform::line_feed();
      platform::delay_ms(k.screen_pause_ms);
    }
  }
  if (printer) {
    printer_ok = printer->close() && printer_ok;
    if (!printer_ok) ERROR(MAINWINDOW, "Printer: " + printer->failure(), true);
    return;
  }
  LISTEXIT();
}

}  // namespace editors
