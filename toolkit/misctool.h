#pragma once
// MISCTOOL: the beep, the emergency exit and upper-casing, used by every program.
#include <string>
#include <string_view>

namespace toolkit {

// 220 Hz for 200 milliseconds (on a terminal: one bell, then the pause).
void BEEP();

// Shows M on the bottom line in light grey on black and ends the program with exit code 0.
// The exit chain runs, so whatever the program registered there (files, serial port,
// terminal) is closed on this path too.
[[noreturn]] void ABORT(std::string_view M);

// S with "a".."z" changed to "A".."Z"; every other byte unchanged.
std::string UPCASESTR(std::string_view S);

// S without its leading and trailing blanks.
constexpr std::string_view trim_blanks(std::string_view S) {
  const auto first = S.find_first_not_of(' ');
  if (first == std::string_view::npos) return S.substr(S.size());
  return S.substr(first, S.find_last_not_of(' ') - first + 1);
}

// The same fold for one character or key code.
constexpr char upcase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr unsigned char upcase(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

}  // namespace toolkit
