// tarvin: the station logbook.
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

}  // namespace

int main() {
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
