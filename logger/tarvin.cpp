#include "logger/tarvin.h"

#include <cstdio>
#include <string>

#include "appkit/screen_reports.h"
#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/reference_reads.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "logger/addqso.h"
#include "logger/config.h"
#include "logger/firststart.h"
#include "logger/inputqso.h"
#include "logger/keyscan.h"
#include "logger/loginit.h"
#include "logger/logrecs.h"
#include "logger/menumstr.h"
#include "logger/outpqso.h"
#include "logger/station.h"
#include "logger/transwin.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/menus.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

struct State {
  bool cleaned_up = false;
  void reset() { *this = State{}; }
};
State& state() {
  static State s;
  return s;
}

int to_int(std::string_view s) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Reads the configuration (welcome window included) and opens the serial port; false with the
// report when the configuration cannot be read.
bool GETPACKETINFO(std::string& failure) {
  TEMPBAND = "21";
  TEMPMODE = "CW";
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::clear_area();
  DEFINEEARLYWINDOWS();
  Str<1> port, parity, word, stop;
  Str<5> baud;
  const ConfigOutcome outcome = CONFIGURE(port, parity, word, stop, baud);
  if (!outcome.ok) {
    failure = outcome.message;
    return false;
  }
  DEFINEEARLYWINDOWS();
  const PortSettings s = port_settings(port.view(), baud.view(), parity.view(), word.view());
  // Without a TNC nothing is opened: the device may be another program's.
  if (PACKETON && port_opener.open &&
      !port_opener.open(s.port, s.baud, s.parity, s.word_length, s.stop_bits)) {
    platform::write("**ERROR:Com Port Failed to Open");
    platform::line_feed();
  }
  return true;
}

bool log_empty() { return logdb::USEDRECS(logdb::DATF) <= 0; }

void search(bool by_call) {
  if (log_empty()) {
    ERROR(MAINWINDOW, "Database empty", false);
  } else if (!menu_actions.find) {
    ERROR(MAINWINDOW, "Not available yet", false);
  } else {
    CALLSIGNSEQUENCE = by_call;
    menu_actions.find();
    CLEARFORM();
  }
}

std::string reminder_first_line() { return " \"Always, Always Backup your files: "; }
std::string reminder_second_line() { return "          " + logdb::RADIDEZIFILENAME.str() + ".*\""; }

void quit() {
  toolkit::SETWINDOW(MAINWINDOW);
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::clear_area();
  toolkit::DISPLAYWINDOW(QUITWINDOW);
  platform::write(reminder_first_line());
  platform::line_feed();
  platform::write(reminder_second_line());
  FINALDONE = true;
}

}  // namespace

PortSettings port_settings(std::string_view port, std::string_view baud, std::string_view parity,
                           std::string_view word) {
  PortSettings s{};
  s.port = to_int(port);  // "D" gives 0: the driver opens COM1 for every number but 2
  s.baud = to_int(baud);
  s.parity = parity.empty() ? 'N' : parity[0];
  s.word_length = word == "8" ? 8 : 7;
  s.stop_bits = 1;
  return s;
}

std::string refusal_before_start() {
  const ConfiguredLog log = configured_log(".");
  if (log.unreadable) return log.problem;
  // A name that cannot name the files is the welcome window's to refuse, where it can be mended.
  if (log.name.empty()) return {};
  return logdb::write_refusal(log.name);
}

bool SETUP(std::string& failure) {
  translation_window = TRANSLATEAPREFIX;
  toolkit::GETVIDEOBOARDTYPE();
  if (!GETPACKETINFO(failure)) return false;
  // A replacement of the reference files that a killed import left is finished first: its
  // prefix database is then there.
  logdb::settle_set(logdb::kReferenceSetName);
  const bool station_setup = prefix_database_missing() && offer_station_setup();
  logdb::OPENDATABASE();
  if (!logdb::open_refusal().empty()) {
    // Another program has the log, or its files may not be written: nothing is opened.
    failure = logdb::open_refusal();
    return false;
  }
  // The reference files stay open for the whole run while atlased, transed, an import or a
  // second logger may change them: every lookup reads them as they are on disk.
  logdb::watch_reference_files(true);
  if (station_setup) INITFIND();
  if (port_opener.clear_screen_image) port_opener.clear_screen_image();
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  FG = 15;
  BG = colour ? 2 : 0;
  DEFINEWINDOWS(USERID);
  if (port_opener.station_call) port_opener.station_call(USERID.view());
  OUTFORM();
  if (PACKETON) {
    toolkit::SETWINDOW(PACKETWINDOW);
    platform::line_feed();
    platform::write("To enter Packet Mode Press ALT-T");
    platform::line_feed();
    PACKETWINDOWX = static_cast<uint8_t>(platform::cursor_x());
    PACKETWINDOWY = static_cast<uint8_t>(platform::cursor_y());
  }
  UPDATERECCOUNT();
  MENUITEM = 1;
  FINALDONE = false;
  NOTEFILE.NOTES.clear();
  return true;
}

void CLEANUP() {
  auto& s = state();
  if (s.cleaned_up) return;
  s.cleaned_up = true;
  logdb::watch_reference_files(false);
  logdb::CLEANUPDATABASE();
  if (PACKETON && port_opener.close) port_opener.close();
  platform::set_normal_attribute();
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
}

void main_loop() {
  while (!FINALDONE) {
    toolkit::SETWINDOW(MAINWINDOW);
    MENUITEM = 1;
    toolkit::DOMENU(MAINWINDOW, MAINMENU, MENUITEM, LOGGERSCANKEY);
    switch (MENUITEM) {
      case SELECTADD:
        ADD();
        CLEARFORM();
        break;
      case SELECTFIND:
        search(true);
        break;
      case SELECTFINDDATE:
        search(false);
        break;
      case SELECTLIST:
        if (log_empty()) {
          ERROR(MAINWINDOW, "Database empty", false);
        } else if (!menu_actions.list) {
          ERROR(MAINWINDOW, "Not available yet", false);
        } else {
          menu_actions.list();
          toolkit::DISPLAYWINDOW(MAINWINDOW);
          OUTFORM();
        }
        break;
      case SELECTUTILITIES:
        if (!menu_actions.utilities) {
          ERROR(MAINWINDOW, "Not available yet", false);
        } else {
          menu_actions.utilities();
          OUTFORM();
        }
        break;
      case SELECTQUIT:
        quit();
        break;
      default:
        break;
    }
    if (!FINALDONE) UPDATERECCOUNT();
  }
}

int tarvin_main() {
  logdb::INITTACCESS();
  appkit::install_screen_reports();
  logdb::TAERRORPROC = CLEANUP;
  platform::add_exit_hook(CLEANUP);  // Ctrl-C, signals: the files are closed on every end
  std::string failure;
  if (!SETUP(failure)) {
    platform::stop_backend();
    std::fprintf(stderr, "tarvin: %s\n", failure.c_str());
    return 1;
  }
  main_loop();
  CLEANUP();
  // The terminal gets its own screen back at the end, hiding the quit window: the reminder is
  // left in the shell's scrollback instead.
  platform::set_parting_words(reminder_first_line() + "\n" + reminder_second_line());
  platform::stop_backend();
  return 0;
}

void reset_tarvin() {
  MENUITEM = 1;
  FINALDONE = false;
  CALLSIGNSEQUENCE = true;
  FG = 15;
  BG = 2;
  state().reset();
}

}  // namespace logger
