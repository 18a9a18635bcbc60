/*
 * Sounds a short tone, ends the program with a last message on the screen, and folds ASCII letters
 * to capitals.
 */
#include "toolkit/misctool.h"

#include "platform/console.h"
#include "platform/system.h"

namespace toolkit {

namespace {
constexpr int kBeepHz = 220;
constexpr int kBeepMs = 200;
}  // namespace

void BEEP() {
  platform::sound(kBeepHz);
  platform::delay_ms(kBeepMs);
  platform::no_sound();
}

void ABORT(std::string_view M) {
  // The output area becomes the whole screen first, so that the message lands on the real bottom
  // row whatever window was current.
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::set_text_color(15);
  platform::set_background(0);
  platform::set_low_intensity();
  platform::move_cursor(1, platform::kRows);
  platform::write(M);
  platform::clear_to_eol();
  platform::refresh();
  platform::set_parting_words(M);
  platform::exit_program(0);
}

std::string UPCASESTR(std::string_view S) {
  std::string out(S);
  for (char& c : out) c = upcase(c);
  return out;
}

}  // namespace toolkit
