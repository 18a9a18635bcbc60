/*
 * Ties each subcommand's name and help text to its handler in one constant table, which commands()
 * hands out as a view. The handlers are defined in other source files and share one signature, so
 * a new subcommand needs a declaration and a row here.
 */
#include "tools/commands.h"

#include <cstdio>

namespace tools {

int cmd_check(const Args& args);
int cmd_rebuild(const Args& args);
int cmd_dump(const Args& args);
int cmd_import_cty(const Args& args);
int cmd_lookup(const Args& args);
int cmd_export_adif(const Args& args);
int cmd_import_adif(const Args& args);

namespace {
constexpr Command kCommands[] = {
    {"check", "LOG", "check the log set LOG and the reference files; exit 0 only when all is well",
     cmd_check},
    {"rebuild", "LOG", "rebuild the call-sign, date-time, worked-prefix and QSL indexes of LOG, then check",
     cmd_rebuild},
    {"dump", "LOG [--order call|prefix|datetime|record]", "write the live QSOs of LOG as CSV", cmd_dump},
    {"import-cty", "FILE [--call C] [--lat L] [--lon L] [--locator JO40]", "build the prefix database and translation table from a cty.dat country file", cmd_import_cty},
    {"lookup", "[--date YYMMDD] CALL...", "resolve calls as the entry form does (calls on standard input when none given)", cmd_lookup},
    {"export-adif", "LOG [-o FILE] [--since YYYYMMDD]", "write the live QSOs of LOG as ADIF in date-time order", cmd_export_adif},
    {"import-adif", "LOG FILE [--dry-run] [--skip-duplicates]", "add the QSOs of an ADIF file to LOG", cmd_import_adif},
};
}  // namespace

// The view needs no owner: the table has static storage and lasts as long as the program.
std::span<const Command> commands() { return kCommands; }

// A string_view need not end in a null byte, so the length goes along as the precision, which
// printf takes as an int.
void complain(std::string_view message) {
  std::fprintf(stderr, "tarvin-db: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace tools
