// atlased: the editor of the prefix and country database, run in the station's directory.
#include "editors/atlased.h"
#include "platform/program_options.h"
#include "platform/system.h"

namespace {

// Answers the help and version options first and returns their exit code at once. Otherwise the
// terminal is started, the editor runs to its end, and its result goes to exit_program as the exit
// code.
constexpr std::string_view kHelp =
    "usage: atlased [--help | --version]\n"
    "\n"
    "The editor of the prefix and country database (PFXlOG.DAT and its index),\n"
    "run in the station directory. It needs a terminal of at least 80 x 24.\n"
    "A prefix renamed here is carried into the translation table and into the log that\n"
    "Tarvin.Cfg names.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "TARVIN_LPT1 names the printer of the listing: a file or device, or |COMMAND\n"
    "(default LPT1.PRN). See atlased(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // A value here means an option was answered; returning before start_terminal leaves the screen
  // alone.
  if (const auto code = platform::answer_no_argument_options(argc, argv, "atlased", kHelp)) return *code;
  platform::start_terminal();
  platform::exit_program(editors::atlased_main());
}
