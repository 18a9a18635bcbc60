// The terminal backend: shows the console's cells on the real terminal through ncursesw and
// reads the keyboard. Output goes through curses; input is read from standard input byte by
// byte and decoded by KeyDecoder (curses' own key translation is off), so that every terminal
// family gives the same PC key codes.
//
// The console (console.cpp) stays the truth: this file keeps a copy of what it last showed and
// sends only the cells that changed. The 80 x 25 screen sits at the top left of a larger
// terminal; a smaller one gets a one-line request to enlarge it, no keys come through, and the
// screen is drawn again from the cells once it is large enough.
//
// The terminal is restored at every end: stop() through the exit chain and exit_program, an
// atexit link for a return from main, the signal safe points of system.cpp for SIGTERM, SIGHUP
// and SIGINT, and emergency_restore() (async-signal-safe: write and tcsetattr only) for a
// signal that could not wait and for crashes.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/backend_table.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/system.h"
#include "platform/terminal_type.h"

// curses last: it defines OK, ERR, TRUE and FALSE as macros.
#include <curses.h>

namespace platform {
namespace {

struct TerminalState {
  bool running = false;
  bool gone = false;  // standard input ended: the terminal hung up
  SCREEN* screen = nullptr;
  bool utf8 = true;
  bool colours = false;  // colour pairs in use (the terminal has colours, NO_COLOR unset)
  bool sixteen = false;  // 16 foreground colours; else bright foregrounds are drawn bold
  bool too_small = false;
  // What the terminal shows now.
  uint8_t shown[kCellBytes];
  bool shown_valid = false;
  int shown_x = 0, shown_y = 0, shown_cursor = -1;
  // The last screen asked for, drawn again after a resize.
  const uint8_t* cells = nullptr;
  int x = 1, y = 1;
  bool cursor_visible = true;
  KeyDecoder decoder;
  std::chrono::steady_clock::time_point last_byte{};
  // For the emergency restore.
  termios saved_modes{};
  bool have_saved_modes = false;
  char restore_seq[256] = {};
  size_t restore_len = 0;
};

// Never destroyed: stop() may run from atexit after static destructors have begun.
TerminalState& term() {
  static TerminalState& t = *new TerminalState;
  return t;
}

using Clock = std::chrono::steady_clock;

// PC colour numbers 0..7 (black, blue, green, cyan, red, magenta, brown, grey) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short pair_of(int fg, int bg) {
  return term().sixteen ? static_cast<short>(bg * 16 + fg + 1)
                        : static_cast<short>(bg * 8 + (fg & 7) + 1);
}

void init_colours() {
  auto& t = term();
  const char* no_color = std::getenv("NO_COLOR");
  t.colours = has_colors() && !(no_color != nullptr && no_color[0] != '\0');
  if (!t.colours) return;
  start_color();
  t.sixteen = COLORS >= 16 && COLOR_PAIRS >= 129;
  const int fgs = t.sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fgs; ++fg) {
      const short fc = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair_of(fg, bg), fc, kCursesColour[bg]);
    }
  }
}

// Attribute byte to curses attributes and colour pair.
void curses_attr(uint8_t attr, attr_t& attrs, short& pair) {
  const auto& t = term();
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  attrs = A_NORMAL;
  pair = 0;
  if (attr & 0x80) attrs |= A_BLINK;
  if (t.colours) {
    pair = pair_of(fg, bg);
    if (!t.sixteen && (fg & 8)) attrs |= A_BOLD;
  } else {
    // Monochrome, as the PC's monochrome adapter read the byte: a lit background is reverse
    // video, a bright foreground bold, black on black invisible.
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
    if (bg == 0 && fg == 0) attrs |= A_INVIS;
  }
}

// Without a UTF-8 locale the line-drawing characters come from the terminal's alternate set,
// double lines shown single; anything else beyond ASCII shows as '?'.
chtype ascii_fallback(uint8_t ch) {
  switch (cp437_to_unicode(ch)) {
    case U'─': case U'═': return ACS_HLINE;
    case U'│': case U'║': return ACS_VLINE;
    case U'┌': case U'╔': case U'╒': case U'╓': return ACS_ULCORNER;
    case U'┐': case U'╗': case U'╕': case U'╖': return ACS_URCORNER;
    case U'└': case U'╚': case U'╘': case U'╙': return ACS_LLCORNER;
    case U'┘': case U'╝': case U'╛': case U'╜': return ACS_LRCORNER;
    case U'├': case U'╠': case U'╞': case U'╟': return ACS_LTEE;
    case U'┤': case U'╣': case U'╡': case U'╢': return ACS_RTEE;
    case U'┬': case U'╦': case U'╤': case U'╥': return ACS_TTEE;
    case U'┴': case U'╩': case U'╧': case U'╨': return ACS_BTEE;
    case U'┼': case U'╬': case U'╪': case U'╫': return ACS_PLUS;
    case U'░': case U'▒': case U'▓': return ACS_CKBOARD;
    case U'█': case U'▄': case U'▌': case U'▐': case U'▀': case U'■': return ACS_BLOCK;
    case U'↑': case U'▲': return ACS_UARROW;
    case U'↓': case U'▼': return ACS_DARROW;
    case U'←': case U'◄': return ACS_LARROW;
    case U'→': case U'►': return ACS_RARROW;
    case U'°': return ACS_DEGREE;
    case U'±': return ACS_PLMINUS;
    case U'·': case U'∙': case U'•': return ACS_BULLET;
    default: break;
  }
  const char32_t u = cp437_to_unicode(ch);
  return u < 0x7F ? static_cast<chtype>(u) : static_cast<chtype>('?');
}

void draw_cell(int col, int row, uint8_t ch, uint8_t attr) {
  attr_t attrs;
  short pair;
  curses_attr(attr, attrs, pair);
  if (term().utf8) {
    const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
  } else {
    mvwaddch(stdscr, row, col, ascii_fallback(ch) | attrs | COLOR_PAIR(pair));
  }
}

void draw_too_small() {
  char msg[160];
  std::snprintf(msg, sizeof msg,
                "Please enlarge the terminal to 80 x 24 (it is %d x %d now; q ends).", COLS, LINES);
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  mvwaddnstr(stdscr, 0, 0, msg, COLS);
  curs_set(0);
  term().shown_cursor = -1;
  wrefresh(stdscr);
}

// A SIGWINCH came: learn the new size and redraw everything.
void follow_resize() {
  auto& t = term();
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  t.too_small = LINES < kRows - 1 || COLS < kCols;
  t.shown_valid = false;
  werase(stdscr);
  clearok(curscr, TRUE);
}

void show_now() {
  auto& t = term();
  if (take_resize_signal()) follow_resize();
  if (t.too_small) {
    draw_too_small();
    return;
  }
  if (t.cells == nullptr) return;
  // On 24 rows, rows 1 to 23 show as they are and the last row shows the error line (row 25)
  // whenever it holds a message or a visible cursor stands on it (a prompt there waiting for
  // its first key), else row 24.
  const uint8_t* cells = t.cells;
  int y = t.y;
  static uint8_t view[kCellBytes];
  if (LINES < kRows) {
    constexpr int kRowBytes = kCols * 2;
    const uint8_t* error_line = t.cells + (kRows - 1) * kRowBytes;
    bool show_error_line = t.cursor_visible && y == kRows;
    for (int i = 0; i < kRowBytes - 2; i += 2) show_error_line |= error_line[i] != ' ';
    std::memcpy(view, t.cells, kCellBytes);
    if (show_error_line) std::memcpy(view + (kRows - 2) * kRowBytes, error_line, kRowBytes);
    cells = view;
    if (y == kRows) y = kRows - 1;
  }
  const int cursor = t.cursor_visible ? 1 : 0;
  if (t.shown_valid && t.shown_x == t.x && t.shown_y == y && t.shown_cursor == cursor &&
      std::memcmp(t.shown, cells, kCellBytes) == 0)
    return;
  const int shown_bytes = std::min(LINES, kRows) * kCols * 2;
  for (int i = 0; i < shown_bytes; i += 2) {
    if (t.shown_valid && t.shown[i] == cells[i] && t.shown[i + 1] == cells[i + 1]) continue;
    draw_cell((i / 2) % kCols, (i / 2) / kCols, cells[i], cells[i + 1]);
  }
  std::memcpy(t.shown, cells, kCellBytes);
  t.shown_valid = true;
  if (cursor != t.shown_cursor) curs_set(cursor);
  t.shown_cursor = cursor;
  t.shown_x = t.x;
  t.shown_y = y;
  wmove(stdscr, y - 1, t.x - 1);
  wrefresh(stdscr);
}

void terminal_show(const uint8_t* cells, int x, int y, bool cursor_visible) {
  auto& t = term();
  if (!t.running) return;
  t.cells = cells;
  t.x = x;
  t.y = y;
  t.cursor_visible = cursor_visible;
  show_now();
}

void terminal_bell() {
  if (term().running) beep();
}

// The signal pipe woke us: act on a termination signal (does not return) or a resize.
void serve_wake_pipe() {
  drain_signal_wake_fd();
  handle_pending_signals();
  show_now();
}

// Reads what standard input has. False when the terminal is gone (end of file, hang-up).
bool read_input() {
  auto& t = term();
  uint8_t buf[64];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) t.decoder.feed(buf[i]);
    t.last_byte = Clock::now();
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  return false;
}

int escape_wait_left_ms() {
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - term().last_byte);
  const long long left = kEscapeDelayMs - waited.count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// No keys come through while the terminal is too small to show the screen, but the way out
// stays open: Ctrl-C, q or Esc end the program there, through the exit chain.
bool key_ready() {
  auto& t = term();
  if (t.too_small) {
    while (t.decoder.has_key()) {
      const uint8_t key = t.decoder.take_key();
      if (key == 3 || key == 'q' || key == 'Q' || key == kKeyEsc) {
        set_parting_words("Ended while the terminal was smaller than 80 x 24.");
        exit_program(0);
      }
    }
    return false;
  }
  return t.decoder.has_key();
}

// Waits up to timeout_ms (-1: for ever) for input or a signal and deals with what came.
// Returns false when the terminal is gone.
bool wait_for_input(int timeout_ms) {
  auto& t = term();
  // A wake descriptor of -1 (no pipe) is skipped by poll.
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeout_ms);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) {
    if (t.decoder.pending()) t.decoder.timeout();
    return true;
  }
  if (fds[1].revents & POLLIN) serve_wake_pipe();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return read_input();
  return true;
}

// The terminal went away under a key read: the program ends as on SIGHUP. When the exit chain
// already runs (a hook waiting for a key), that hook gets Esc and the chain goes on.
uint8_t terminal_gone() {
  term().gone = true;
  end_by_signal(SIGHUP);
  return kKeyEsc;
}

bool terminal_key_pressed() {
  auto& t = term();
  if (!t.running) return false;
  if (t.gone) return true;  // read_key answers Esc at once
  if (key_ready()) return true;
  if (!wait_for_input(0)) {
    terminal_gone();
    return true;
  }
  if (t.decoder.pending() && escape_wait_left_ms() == 0) t.decoder.timeout();
  return key_ready();
}

bool terminal_wait_key(int ms) {
  auto& t = term();
  if (!t.running || t.gone) return t.gone;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!key_ready()) {
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return terminal_key_pressed();
    if (t.decoder.pending() && escape_wait_left_ms() < left) left = escape_wait_left_ms();
    if (!wait_for_input(static_cast<int>(left))) {
      terminal_gone();
      return true;
    }
  }
  return true;
}

uint8_t terminal_read_key() {
  auto& t = term();
  if (!t.running || t.gone) return kKeyEsc;
  while (!key_ready()) {
    const int timeout = t.decoder.pending() ? escape_wait_left_ms() : -1;
    if (!wait_for_input(timeout)) return terminal_gone();
  }
  return t.decoder.take_key();
}

void terminal_delay(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd fd{signal_wake_fd(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left)) > 0) serve_wake_pipe();
  }
}

void terminal_stop() {
  auto& t = term();
  if (!t.running) return;
  t.running = false;
  set_emergency_restore(nullptr);
  endwin();
  if (!parting_words().empty()) std::fputs((parting_words() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

bool terminal_colours() { return term().colours; }

// Async-signal-safe: only write and tcsetattr, with what start_terminal prepared.
void emergency_restore() {
  auto& t = term();
  if (t.restore_len > 0) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, t.restore_seq, t.restore_len);
  }
  if (t.have_saved_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &t.saved_modes);
}

void append_capability(const char* name) {
  auto& t = term();
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  const size_t n = std::strlen(s);
  if (t.restore_len + n >= sizeof t.restore_seq) return;
  std::memcpy(t.restore_seq + t.restore_len, s, n);
  t.restore_len += n;
}

}  // namespace

void start_terminal() {
  auto& t = term();
  if (t.running) return;
  if (t.screen != nullptr) {  // started before and stopped: curses resumes where it was
    t.running = true;
    t.shown_valid = false;
    set_emergency_restore(emergency_restore);
    add_exit_hook([] { terminal_stop(); });
    show_now();
    return;
  }
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fputs("This program needs a terminal (standard input and output).\n", stderr);
    std::exit(1);
  }
  if (const auto problem = terminal_type_problem()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    std::exit(1);
  }
  // Only the character type: numbers and dates keep the C locale's forms.
  std::setlocale(LC_CTYPE, "");
  t.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  t.have_saved_modes = ::tcgetattr(STDIN_FILENO, &t.saved_modes) == 0;
  t.screen = newterm(nullptr, stdout, stdin);
  if (t.screen == nullptr) {
    const char* name = std::getenv("TERM");
    std::fprintf(stderr, "Cannot use the terminal type \"%s\".\n", name ? name : "");
    std::exit(1);
  }
  set_term(t.screen);
  raw();  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys
  noecho();
  nonl();  // Enter arrives as 13
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // KeyDecoder reads the sequences
  meta(stdscr, TRUE);
  typeahead(-1);  // curses must not peek at the input we read ourselves
  set_escdelay(kEscapeDelayMs);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  init_colours();

  append_capability("sgr0");
  append_capability("cnorm");
  append_capability("rmcup");

  t.decoder.reset();
  t.shown_valid = false;
  t.shown_cursor = -1;
  t.too_small = LINES < kRows - 1 || COLS < kCols;
  t.running = true;
  t.cells = display_memory();

  backend() = BackendTable{false,
                           terminal_show,
                           terminal_bell,
                           terminal_key_pressed,
                           terminal_wait_key,
                           terminal_read_key,
                           terminal_delay,
                           terminal_stop,
                           terminal_colours};
  set_emergency_restore(emergency_restore);
  install_signal_handlers();
  install_crash_handlers();
  link_normal_exit();
  add_exit_hook([] { terminal_stop(); });
  show_now();
}

}  // namespace platform
