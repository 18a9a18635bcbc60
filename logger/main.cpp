// tarvin: the station logbook.
#include "logger/tarvin.h"
#include "platform/system.h"

int main() {
  platform::start_terminal();
  platform::exit_program(logger::tarvin_main());
}
