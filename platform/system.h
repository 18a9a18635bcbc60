#pragma once
// Keyboard, clock, sound, the exit chain and the choice of backend: everything of the machine
// that the programs use besides the console cells (console.h).
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// ---- backends -------------------------------------------------------------------------------
// The terminal backend draws through ncursesw and reads the real keyboard; the headless one
// keeps only the cells, a queue of scripted keys and a virtual clock, for tests.
// Needs a terminal on standard input and output; without one it says so and exits with 1.
void start_terminal();   // also registers the exit hook that restores the terminal
void start_headless();
void stop_backend();     // restores the terminal; safe to call twice
bool is_headless();
bool terminal_has_colours();  // false when the terminal has none or NO_COLOR is set

// ---- keys -----------------------------------------------------------------------------------
// One byte a key: characters as themselves, extended keys as PC scan code + 128 (F1 187 ..
// F10 196, Home 199, Up 200, PgUp 201, Left 203, Right 205, End 207, Down 208, PgDn 209,
// Ins 210, Del 211), Alt-letters as their scan code + 128 (Alt-T 148), control keys as codes.
// Both show the screen first (console.h refresh). While the terminal is smaller than 80 x 25
// no key comes through: a message asks for a larger one and read_key waits.
bool key_pressed();      // a key is waiting; never blocks
// A key is waiting, or came within `ms` milliseconds (headless: virtual ones). For loops that
// poll for keys while they serve something else: they wait without keeping a processor busy.
bool wait_for_key(int ms);
uint8_t read_key();      // waits for a key

// Headless only: keys to be read, in order. When a program waits for a key and the script is
// used up, NoMoreKeys is thrown so that a test never hangs.
struct NoMoreKeys : std::runtime_error {
  NoMoreKeys() : std::runtime_error("headless console: no more scripted keys") {}
};
void push_key(uint8_t code);
void push_keys(std::string_view codes);
// Keys typed `ms` milliseconds of virtual time from now, after every key pushed before: until
// then no key is waiting; a read that waits for one lets the virtual clock run on to it.
void push_keys_later(int ms, std::string_view codes);
std::size_t keys_left();

// ---- clock, delay, sound --------------------------------------------------------------------
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime local_now();
void set_clock(const LocalTime& t);  // from now on the clock runs from t (tests, demo)
void use_real_clock();               // back to the computer's clock
// The system time zone's present offset from UTC in minutes, east positive (TZ as now set).
int zone_minutes_east();
void delay_ms(int ms);               // headless: advances the virtual clock, waits for nothing
void sound(int hz);                  // a tone starts; the terminal can only ring its bell
void no_sound();
int bell_count();                    // how many bells have rung (tests)

// What the program leaves on the operator's terminal once it has given the screen back: a
// terminal restores its own screen at the end, which would hide a last message drawn in cells.
void set_parting_words(std::string_view text);
const std::string& parting_words();

// ---- exit chain -----------------------------------------------------------------------------
// Hooks run once, last registered first, at any end of the program: exit_program, a return
// from main, a fatal error, SIGTERM, SIGHUP, SIGINT. A signal is acted on at the next key read,
// key poll or delay (a second one of them before that ends the program at once, restoring only
// the terminal). A hook may read keys and may call exit_program; the rest of the chain still
// runs, each hook once.
void add_exit_hook(std::function<void()> hook);
void run_exit_hooks();                   // runs the chain now (once); later calls do nothing
[[noreturn]] void exit_program(int code);
void reset_exit_chain();                 // tests: forget every hook

// For a program run without a terminal (a command-line mode): SIGTERM, SIGHUP and SIGINT are
// noted as under the terminal backend and acted on at the next safe point, so that the exit
// chain closes the files. A loop that neither reads keys nor waits calls signal_safe_point.
void catch_termination_signals();
void signal_safe_point();

}  // namespace platform
