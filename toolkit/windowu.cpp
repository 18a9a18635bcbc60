// Window drawing. The frame is drawn cell by cell into the console's cell array in the frame
// colour, so that a window reaching the bottom-right corner of the screen does not scroll the
// screen when its last corner is written; the title goes through the console as ordinary text.
#include "toolkit/windowu.h"

#include "platform/console.h"

namespace toolkit {

namespace {

void put_cell(int x, int y, uint8_t ch) {
  if (x < 1 || x > platform::kCols || y < 1 || y > platform::kRows) return;
  uint8_t* c = platform::display_cell(x, y);
  c[0] = ch;
  c[1] = platform::text_attribute();
}

void set_area(const RECTANGLE& r) { platform::set_output_area(r.X1, r.Y1, r.X2, r.Y2); }

void draw_frame(const RECTANGLE& r) {
  put_cell(r.X1, r.Y1, UPLEFT);
  for (int x = r.X1 + 1; x < r.X2; ++x) put_cell(x, r.Y1, HWALL);
  put_cell(r.X2, r.Y1, UPRIGHT);
  for (int y = r.Y1 + 1; y < r.Y2; ++y) put_cell(r.X2, y, VWALL);
  put_cell(r.X1, r.Y2, LOLEFT);
  for (int x = r.X1 + 1; x < r.X2; ++x) put_cell(x, r.Y2, HWALL);
  put_cell(r.X2, r.Y2, LORIGHT);
  for (int y = r.Y2 - 1; y > r.Y1; --y) put_cell(r.X1, y, VWALL);
}

void BOX(const WINDOWREC& W) {
  WINDOWC = W;
  set_area(W.BORDER);
  platform::set_background(W.BACKCOLOR);
  platform::clear_area();
  platform::set_text_color(W.BORDERCOLOR);
  if (W.BORDERCOLOR != W.BACKCOLOR) {
    platform::set_output_area(1, 1, platform::kCols, platform::kRows);
    draw_frame(W.BORDER);
    set_area(W.BORDER);
    // Centred in the top frame line; a column outside the area leaves the cursor at (1, 1).
    platform::move_cursor(CENTER(static_cast<int>(W.WTITLE.size()) + 2, W.BORDER.X1, W.BORDER.X2),
                          1);
    platform::set_text_color(15);
    platform::write_char(' ');
    platform::write(W.WTITLE.view());
    platform::write_char(' ');
  }
  SETWINDOWCOLOR(W);
}

}  // namespace

void SETCOLOR(uint8_t FORE, uint8_t BACK) {
  platform::set_text_color(FORE);
  platform::set_background(BACK);
}

void SETWINDOWCOLOR(const WINDOWREC& W) {
  WINDOWC = W;
  SETCOLOR(W.FORECOLOR, W.BACKCOLOR);
}

int CENTER(int LEN, int LEFT, int RIGHT) { return (RIGHT - LEFT + 1) / 2 - LEN / 2; }

void DISPLAYWINDOW(const WINDOWREC& W) {
  BOX(W);
  set_area(W.VIS);
}

void ERASEWINDOW(const WINDOWREC& W) {
  set_area(W.BORDER);
  platform::set_normal_attribute();
  platform::clear_area();
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
}

void NEWWINDOW(WINDOWREC& W, std::string_view TITLE, int X1, int Y1, int X2, int Y2, uint8_t FORE,
               uint8_t BACK, uint8_t BORDERC, bool DISPLAY) {
  W = WINDOWREC{};
  const RECTANGLE r{static_cast<uint8_t>(X1), static_cast<uint8_t>(Y1), static_cast<uint8_t>(X2),
                    static_cast<uint8_t>(Y2)};
  W.BORDER = r;
  W.VIS = r;
  if (BORDERC != BACK) {
    W.VIS.X1 = static_cast<uint8_t>(X1 + 2);
    W.VIS.X2 = static_cast<uint8_t>(X2 - 2);
    W.VIS.Y1 = static_cast<uint8_t>(Y1 + 1);
    // A window only three rows high keeps its bottom frame row inside its text area.
    if (W.VIS.Y1 + 1 < W.VIS.Y2) W.VIS.Y2 = static_cast<uint8_t>(Y2 - 1);
  }
  W.FORECOLOR = FORE;
  W.BACKCOLOR = BACK;
  W.BORDERCOLOR = BORDERC;
  W.WTITLE = TITLE;
  if (DISPLAY) DISPLAYWINDOW(W);
}

void SETWINDOW(const WINDOWREC& W) {
  WINDOWC = W;
  set_area(W.VIS);
  SETCOLOR(W.FORECOLOR, W.BACKCOLOR);
}

int text_width(const WINDOWREC& W) { return W.VIS.X2 - W.VIS.X1 + 1; }

void reset_windowu() { WINDOWC = WINDOWREC{}; }

}  // namespace toolkit
