// transed: the editor of the prefix translation table, run in the station's directory.
#include "editors/transed.h"
#include "platform/system.h"

int main() {
  platform::start_terminal();
  platform::exit_program(editors::transed_main());
}
