// atlased: the editor of the prefix and country database, run in the station's directory.
#include "editors/atlased.h"
#include "platform/system.h"

int main() {
  platform::start_terminal();
  platform::exit_program(editors::atlased_main());
}
