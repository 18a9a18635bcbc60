// resload: adds the QSOs of a contest log to a log of the logger.
#include "importer/resload.h"
#include "platform/system.h"

int main(int argc, char** argv) { platform::exit_program(importer::resload_main(argc, argv)); }
