#pragma once
// The listing template every list of the programs is built on (the log listing, the unanswered
// QSL list, the editors' listings): a device menu and an order menu at the bottom of the main
// window, then lines run by in a window, paced, to the screen or to the printer as well, with
// Space pausing and resuming and Esc stopping, and the closing "Hit any key to continue".
//
// The list itself only says what its next line is; the template owns the keys, the prompt
// line, the printer and the pacing.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "toolkit/editln.h"
#include "toolkit/menus.h"
#include "toolkit/windowu.h"

namespace toolkit {

// A report field padded to `width`: the text as it is, then blanks up to the width, at least
// one; a field is never cut.
void pad_field(std::string& line, std::string_view text, int width);
// The parts one after another (report texts are built of many short pieces).
std::string joined(std::initializer_list<std::string_view> parts);
// A field right-aligned in `width`: blanks up to the width before it; never cut.
void right_field(std::string& line, std::string_view text, int width);

// Items of every device menu (Screen, Printer, Exit).
inline constexpr int SCREENDEV = 1;
inline constexpr int PRINTERDEV = 2;

// The device or order menu: the highlight starts on item 1; false when the menu's last item
// (Exit, in every such menu) was chosen.
bool select_item(const WINDOWREC& MAINWINDOW, const MENUPROMPTS& menu, int& item, KeyScan scan);
// The same menu in the given colours (the side programs' editors).
bool select_item(const WINDOWREC& MAINWINDOW, const MENUPROMPTS& menu, int& item, KeyScan scan,
                 const MenuColors& colors);

// What the next step of a list gave.
enum class ListStep {
  kLine,  // `line` holds the next line (the printer line when the device is the printer)
  kSkip,  // an entry that is not listed: nothing is shown, the list goes on
  kEnd,   // the list is complete
};
using ListSource = std::function<ListStep(int device, std::string& line)>;

struct ListingLayout {
  const WINDOWREC* main_window = nullptr;  // cleared at the start; prompts on its last row
  const WINDOWREC* list_window = nullptr;  // shown at the start
  // Where the lines run (list_window when empty); the heading, when there is one, is written
  // at the top of list_window whenever the prompt line is drawn.
  const WINDOWREC* lines_window = nullptr;
  std::string_view heading;
  int pace_ms = 0;  // the wait before each line
  // Del pressed during the list (the QSL list's removal dialogue); ignored when empty.
  std::function<void()> on_del;
  // The closing prompt: its colours on a monochrome display, and the key read that waits.
  SCRCOLOR exit_mono_colors{0, 15};
  KeyScan exit_scan = read_key_code;
};

struct ListingRun {
  bool stopped = false;         // Esc
  std::string printer_failure;  // why the printer failed; empty when it did not
};

// One run: for the printer, the printer is opened first (a printer that cannot be opened ends
// the run before anything is drawn). Then the main window is erased, the list window shown,
// the running prompt drawn, and `next` asked for lines until it ends, Esc is pressed or the
// printer fails. Keys are read straight from the keyboard: Esc stops, Space pauses and resumes,
// Del calls on_del, every other key is ignored. Each line is written to the printer (CR LF)
// and at the cursor of the lines window, which scrolls; one that fills the window's width takes
// one row, not a second empty one.
ListingRun run_listing(const ListingLayout& layout, int device, const ListSource& next);

// Writes a line at the cursor of the current window, which is `window`, and ends it; a line
// exactly as wide as the window has already wrapped and gets no second line end.
void write_window_line(const WINDOWREC& window, std::string_view line);

// The prompt line on the main window's last row: " SPACE - pause " (running) or
// " SPACE - continue " (paused) in black on white, then " Esc - Exit "; the heading is drawn
// again and the lines window made current with the cursor where it was.
void draw_listing_prompt(const ListingLayout& layout, bool paused);

// "Hit any key to continue" on the main window's last row over a bar of blanks one short of
// its width; waits for one key and ignores it.
void listing_exit(const ListingLayout& layout);

}  // namespace toolkit
