// transed: the editor of the prefix translation table, run in the station's directory.
#include "editors/transed.h"
#include "platform/program_options.h"
#include "platform/system.h"

namespace {

constexpr std::string_view kHelp =
    "usage: transed [--help | --version]\n"
    "\n"
    "The editor of the prefix translation table (PFXTrans.DAT and its index),\n"
    "run in the station directory. It needs a terminal of at least 80 x 24.\n"
    "A translation maps a received prefix (or a whole call) to the standard prefix.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "TARVIN_LPT1 names the printer of the listing: a file or device, or |COMMAND\n"
    "(default LPT1.PRN). See transed(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // An option that is answered here ends the program before the terminal is started, so the help
  // text can be had without the screen the editor needs.
  if (const auto code = platform::answer_no_argument_options(argc, argv, "transed", kHelp)) return *code;
  platform::start_terminal();
  // The editor's exit code leaves through the platform's exit routine and not by a return from
  // main.
  platform::exit_program(editors::transed_main());
}
