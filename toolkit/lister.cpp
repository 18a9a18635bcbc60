/*
 * Runs a listing: a caller's source supplies lines one at a time, which go to a window and, for
 * the printer device, to the printer as well. Between lines run_listing looks at the keyboard, so
 * Esc stops it, Space pauses it and Del calls the layout's hook if there is one. The current
 * window and its cursor are shared state, so a step that goes elsewhere must select the lines
 * window again before the next line is written.
 */
#include "toolkit/lister.h"

#include "platform/console.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "toolkit/video.h"

namespace toolkit {
namespace {

// While paused the keyboard is still watched, without keeping the processor busy.
constexpr int kPausedPollMs = 20;

// Without a window of their own the lines share the one that shows the heading.
const WINDOWREC& lines_of(const ListingLayout& layout) {
  return layout.lines_window ? *layout.lines_window : *layout.list_window;
}

// Rows count from the window's top: edges 3 and 20 give row 18.
void go_to_last_row(const WINDOWREC& main) {
  SETWINDOW(main);
  platform::move_cursor(1, main.VIS.Y2 - main.VIS.Y1 + 1);
}

}  // namespace

// At least one blank always follows, so neighbouring columns never touch: "ABC" in width 8 gets
// five, a text of 8 or more gets one.
void pad_field(std::string& line, std::string_view text, int width) {
  line += text;
  const int blanks = width - static_cast<int>(text.size());
  line.append(static_cast<std::size_t>(blanks > 1 ? blanks : 1), ' ');
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// Unlike pad_field it adds no blank when the text fills the width.
void right_field(std::string& line, std::string_view text, int width) {
  const int blanks = width - static_cast<int>(text.size());
  if (blanks > 0) line.append(static_cast<std::size_t>(blanks), ' ');
  line += text;
}

bool select_item(const WINDOWREC& MAINWINDOW, const MENUPROMPTS& menu, int& item, KeyScan scan) {
  return select_item(MAINWINDOW, menu, item, scan, display_menu_colors());
}

bool select_item(const WINDOWREC& MAINWINDOW, const MENUPROMPTS& menu, int& item, KeyScan scan,
                 const MenuColors& colors) {
  item = 1;
  DOMENU(MAINWINDOW, menu, item, scan, colors);
  // Choosing the menu's last item gives false.
  return item != menu.NUMITEMS;
}

// Call it with the lines window current: the cursor position read here is put back in that window.
void draw_listing_prompt(const ListingLayout& layout, bool paused) {
  const int x = platform::cursor_x();
  const int y = platform::cursor_y();
  go_to_last_row(*layout.main_window);
  platform::clear_to_eol();
  SETCOLOR(0, 15);
  platform::write(paused ? " SPACE - continue " : " SPACE - pause ");
  if (STYPE == COLOR) {
    SETCOLOR(15, 4);
  } else {
    SETCOLOR(15, 0);
  }
  platform::write(" Esc - Exit ");
  if (!layout.heading.empty()) {
    SETWINDOW(*layout.list_window);
    platform::write(layout.heading);
  }
  SETWINDOW(lines_of(layout));
  platform::move_cursor(x, y);
}

ListingRun run_listing(const ListingLayout& layout, int device, const ListSource& next) {
  ListingRun run;
  platform::Printer printer;
  const bool to_printer = device == PRINTERDEV;
  // Opened before anything is drawn, so a failure leaves the screen as it was.
  if (to_printer && !printer.open()) {
    run.printer_failure = printer.failure();
    return run;
  }
  ERASEWINDOW(*layout.main_window);
  DISPLAYWINDOW(*layout.list_window);
  SETWINDOW(lines_of(layout));
  bool paused = false;
  draw_listing_prompt(layout, paused);

  ListStep step = ListStep::kSkip;
  std::string line;
  while (!run.stopped && step != ListStep::kEnd) {
    // Running, it only looks for a key and does not wait; paused, it waits up to 20 ms a round.
    const bool waiting = paused ? platform::wait_for_key(kPausedPollMs) : platform::key_pressed();
    if (waiting) {
      const uint8_t ch = platform::read_key();
      if (ch == ESC) {
        run.stopped = true;
      } else if (ch == SPACE) {
        paused = !paused;
        draw_listing_prompt(layout, paused);
      } else if (ch == DELKEY && layout.on_del) {
        layout.on_del();
        // The hook may have selected another window.
        SETWINDOW(lines_of(layout));
      }
    }
    if (paused || run.stopped) continue;
    line.clear();
    step = next(device, line);
    // A skipped step costs no delay and prints nothing.
    if (step != ListStep::kLine) continue;
    platform::delay_ms(layout.pace_ms);
    if (to_printer && !printer.line(line)) break;
    write_window_line(lines_of(layout), line);
  }
  if (to_printer && !printer.close()) run.printer_failure = printer.failure();
  return run;
}

void write_window_line(const WINDOWREC& window, std::string_view line) {
  platform::write(line);
  // A line that fills the window's width has already moved the cursor to the next line.
  const auto width = static_cast<std::size_t>(text_width(window));
  // In width 80 a line of 80 or 160 needs no line feed, one of 81 does. An empty line also leaves
  // remainder 0, so it is tested apart; width 0 must not reach the division.
  if (line.empty() || width == 0 || line.size() % width != 0) platform::line_feed();
}

void listing_exit(const ListingLayout& layout) {
  const WINDOWREC& main = *layout.main_window;
  go_to_last_row(main);
  if (STYPE == COLOR) {
    SETCOLOR(15, 4);
  } else {
    SETCOLOR(layout.exit_mono_colors.FORE, layout.exit_mono_colors.BACK);
  }
  // One blank short of the width, since filling the last cell would move the cursor on to the next
  // line.
  for (int i = 1; i < text_width(main); ++i) platform::write_char(' ');
  platform::move_cursor(1, main.VIS.Y2 - main.VIS.Y1 + 1);
  platform::write("Hit any key to continue");
  layout.exit_scan();
}

}  // namespace toolkit
