// tarvin: the station logbook.
#include <cstdio>
#include <string>

#include "logger/find.h"
#include "logger/inputqso.h"
#include "logger/keyscan.h"
#include "logger/tarvin.h"
#include "logger/windodef.h"
#include "lookup/callneed.h"
#include "packet/async.h"
#include "packet/netline.h"
#include "packet/rig.h"
#include "packet/vxpacket.h"
#include "platform/program_options.h"
#include "platform/system.h"
#include "reports/listing.h"
#include "reports/vxutil.h"

namespace {

// The logger's windows, the small window's cursor and the received-text colours, lent to the
// packet terminal for the whole run.
// A spot stands out when its country is needed on its band, as the entry form would say.
const packet::LoggerSide kPacketSide{logger::PACKETWINDOW,  logger::MAINWINDOW, logger::PACKETWINDOWX,
                                     logger::PACKETWINDOWY, logger::FG,         logger::BG,
                                     lookup::needed_on_band};

constexpr std::string_view kHelp =
    "usage: tarvin [--help | --version]\n"
    "\n"
    "The station logbook. Run it in the station directory: it opens the log that Tarvin.Cfg\n"
    "names (the welcome window shows the configuration and lets you change it), the prefix\n"
    "database and the translation table beside it. It needs a terminal of at least 80 x 24.\n"
    "Without a prefix database it offers to make one from the standard country file and\n"
    "then asks for your call sign and position.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Environment:\n"
    "  TARVIN_COM1, TARVIN_COM2  the TNC's serial ports (a device, or tcp:HOST:PORT for a\n"
    "                            DX cluster); default /dev/ttyS0 and /dev/ttyS1\n"
    "  TARVIN_RIG                the rig daemon (rigctld) as HOST:PORT\n"
    "  TARVIN_LPT1               the printer: a file or device, or |COMMAND (default LPT1.PRN)\n"
    "  TARVIN_CTY                the country file of the first-start set-up\n"
    "                            (default /usr/share/hamradio-files/cty.dat)\n"
    "\n"
    "See tarvin(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto code = platform::answer_no_argument_options(argc, argv, "tarvin", kHelp)) return *code;
  // A log that cannot be written is refused before anything is drawn.
  if (const std::string refusal = logger::refusal_before_start(); !refusal.empty()) {
    std::fprintf(stderr, "tarvin: %s\n", refusal.c_str());
    return 1;
  }
  platform::start_terminal();
  logger::menu_actions.find = logger::FIND;  // Call/Find and Date/Find
  logger::menu_actions.list = reports::LIST;
  logger::menu_actions.utilities = reports::VXUTILITIES;
  logger::port_opener = {packet::open_port, packet::ASYNC_CLOSE, packet::CLEARLOGICALPACKETSCREEN,
                         packet::set_login_call};
  logger::packet_link = {[] { packet::drain_into_window(kPacketSide); },
                         [] { packet::enter_from_key_scan(kPacketSide); }};
  if (!packet::rig_setting().empty()) {
    logger::rig_proposal = [] {
      const packet::RigReading r = packet::read_rig();
      return logger::RigProposal{r.answered, r.band, r.mode, r.failure};
    };
  }
  platform::exit_program(logger::tarvin_main());
}
