#pragma once
// The logger program: start-up, the main menu loop, Quit with the backup reminder, and the
// shut-down that also serves as the record-file layer's fatal-error hook.
#include <functional>
#include <string>

#include "toolkit/str.h"

namespace logger {

inline int MENUITEM = 1;
inline bool FINALDONE = false;
inline bool CALLSIGNSEQUENCE = true;  // FIND searches by call sign (true) or by date and time
inline uint8_t FG = 15, BG = 2;       // colours of received packet text

// The main menu's entries whose modules plug in from outside; an entry left empty shows
// "Not available yet" on the error line.
struct MenuActions {
  std::function<void()> find;       // FIND; CALLSIGNSEQUENCE says which order
  std::function<void()> list;       // LIST
  std::function<void()> utilities;  // VXUTILITIES
};
inline MenuActions menu_actions;

// The serial side of start-up, plugged in by the packet module: opens the port with the
// configured settings and says whether it opened.
struct PortOpener {
  std::function<bool(int port, int baud, char parity, int word_length, int stop_bits)> open;
  std::function<void()> close;
  std::function<void()> clear_screen_image;  // CLEARLOGICALPACKETSCREEN
  std::function<void(std::string_view call)> station_call;  // once read: a cluster's login
};
inline PortOpener port_opener;

// The port settings GETPACKETINFO opens the line with.
struct PortSettings {
  int port, baud;
  char parity;
  int word_length, stop_bits;
};
PortSettings port_settings(std::string_view port, std::string_view baud, std::string_view parity,
                           std::string_view word);

// What ends the program before the terminal is taken, or "" to go on: a Tarvin.Cfg that cannot
// be read, or a log it names (LOGBOOK without one) that cannot be opened for writing (read-only
// files or directory, another program writing it). A name changed in the welcome window is
// still checked when the log is opened.
std::string refusal_before_start();
// Start-up up to the first drawing of the form; false (with the report) when Tarvin.Cfg
// cannot be read.
bool SETUP(std::string& failure);
// Closes the files and the serial port and gives the whole screen back; runs once per run.
void CLEANUP();
// The main menu until Quit.
void main_loop();
// The whole program; returns the exit code.
int tarvin_main();

// Program state back to its start values (tests).
void reset_tarvin();

}  // namespace logger
