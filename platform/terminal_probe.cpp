// A small program for the terminal end-to-end test: draws a double-line frame with a title,
// code page 437 arrows and colours, then echoes the code of every key it reads inside the frame.
// 'q' ends through exit_program, 'x' by returning from main, '!' by a crash (abort); the exit
// hook writes "hooks ran" to the marker file given as the first argument. The second argument
// receives the pid. With a third argument "poll" keys are awaited by polling, as the logger's
// key scan does, instead of a blocking read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/system.h"

namespace {

void put(int x, int y, uint8_t ch) {
  platform::move_cursor(x, y);
  platform::write_char(ch);
}

void draw_frame(int x1, int y1, int x2, int y2) {
  put(x1, y1, 0xC9);
  for (int x = x1 + 1; x < x2; ++x) put(x, y1, 0xCD);
  put(x2, y1, 0xBB);
  for (int y = y1 + 1; y < y2; ++y) {
    put(x1, y, 0xBA);
    put(x2, y, 0xBA);
  }
  put(x1, y2, 0xC8);
  for (int x = x1 + 1; x < x2; ++x) put(x, y2, 0xCD);
  put(x2, y2, 0xBC);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: platform_terminal_probe MARKER PIDFILE\n", stderr);
    return 2;
  }
  const std::string marker = argv[1];
  const bool poll = argc > 3 && std::string(argv[3]) == "poll";
  std::ofstream(argv[2]) << ::getpid() << "\n";

  platform::start_terminal();
  platform::add_exit_hook([marker] { std::ofstream(marker) << "hooks ran\n"; });

  platform::set_text_color(14);
  platform::set_background(1);
  draw_frame(5, 3, 44, 10);
  platform::set_text_color(15);
  platform::move_cursor(20, 3);
  platform::write(" Probe ");
  platform::move_cursor(7, 4);
  platform::write("Arrows \x18\x19\x1A\x1B Enter \x11\xC4\xD9");
  platform::set_text_color(12);
  platform::set_background(7);
  platform::move_cursor(7, 5);
  platform::write(platform::terminal_has_colours() ? "COLOR" : "MONO");
  platform::set_text_color(14 + 128);
  platform::set_background(1);
  platform::write(" BLINK");

  // Row 24 holds a text of its own; 'e' puts a message on the error line (row 25), 'c' clears it,
  // 'p' leaves the cursor on the empty error line until the next key.
  platform::set_text_color(7);
  platform::set_background(0);
  platform::move_cursor(1, 24);
  platform::write("ROW 24 TEXT");

  // Key codes scroll inside the frame.
  platform::set_output_area(7, 6, 42, 9);
  platform::set_text_color(15);
  platform::set_background(1);
  platform::clear_area();
  platform::write("keys:");
  bool prompting = false;
  for (;;) {
    if (poll) {
      while (!platform::wait_for_key(20)) {
      }
    }
    const uint8_t key = platform::read_key();
    if (prompting) {
      platform::set_output_area(7, 6, 42, 9);
      prompting = false;
    }
    platform::write_char(' ');
    platform::write(std::to_string(key));
    if (key == 'q') platform::exit_program(0);
    if (key == 'x') return 0;
    if (key == '!') std::abort();
    if (key == 'e' || key == 'c') {
      platform::set_output_area(1, 1, platform::kCols, platform::kRows);
      platform::move_cursor(1, 25);
      platform::write(key == 'e' ? " Error: ON THE ERROR LINE " : "                          ");
      platform::set_output_area(7, 6, 42, 9);
    }
    if (key == 'p') {  // the cursor waits on the empty error line, as a prompt there does
      platform::set_output_area(1, platform::kRows, platform::kCols, platform::kRows);
      prompting = true;
    }
  }
}
