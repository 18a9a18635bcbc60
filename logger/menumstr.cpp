// Constant data of the logger's menus and prompt bars. In a prompt text "\x02" starts a key
// (drawn in the key colours) and "\x05" ends it.
#include "logger/menumstr.h"

namespace logger {

using toolkit::HELPREC;
using toolkit::MENUPROMPTS;

// The order fixes the item numbers SELECTADD (1) to SELECTQUIT (6), so an entry can't move without
// its constant. A label is drawn from its column with a blank on either side: "Call/Find" at 17
// fills 17 to 27, clear of the next at 32.
const MENUPROMPTS MAINMENU = {6,
                              {{6, "Add", "Add new QSOs to the database"},
                               {17, "Call/Find", "Search for an entry by Callsign"},
                               {32, "Date/Find", "Search for an entry by Date and Time of QSO"},
                               {47, "List", "List QSOs to the screen or the printer"},
                               {58, "Utilities", "Select Logger Utilities"},
                               {71, "Quit", "Quit the program"}}};

// First letters serve as hot keys, so a new label needs an initial other than U, R, D, N, P and E.
const MENUPROMPTS FINDMENU = {6,
                              {{2, "Update", "Change fields in this entry"},
                               {15, "Rcvd/QSL", "Change Rcvd QSL field only"},
                               {30, "Delete", "Delete this entry"},
                               {43, "Next", "Retrieve the Next Entry"},
                               {54, "Previous", "Retrieve the Previous Entry"},
                               {69, "Exit", "Exit to the Previous menu"}}};

const MENUPROMPTS DEVICEMENU = {3,
                                {{10, "Screen", "Send list of QSOs to the screen"},
                                 {30, "Printer", "Send list of QSOs to the printer"},
                                 {50, "Exit", "Exit to the previous menu"}}};

// Same labels, columns and order as DEVICEMENU, so an item number means the same choice in both;
// only the hint texts differ.
const MENUPROMPTS QSLDEVICEMENU = {3,
                                   {{10, "Screen", "Send list of Unanswered QSLs to the screen"},
                                    {30, "Printer", "Send list of Unanswered QSLs to the printer"},
                                    {50, "Exit", "Exit to the previous menu"}}};

const MENUPROMPTS SORTMENU = {5,
                              {{10, "Call", "Sort records by Call"},
                               {20, "Prefix", "Sort Records by Prefix"},
                               {35, "Date/Time", "List QSOs in cronological order"},
                               {50, "Unsorted", "List QSOs in order they were entered"},
                               {70, "Exit", "Exit to the previous menu"}}};

// White on green. The first three texts fill row 23 and the last two row 24. The literals are
// split before ESC and DEL because E and D are hex digits and would otherwise be read as part of
// the \x02 escape.
const HELPREC MENUHELP = {
    {15, 2},
    {"     \x02\x11\xC4\xD9\x05-Next Field",
     "   \x02" "ESC\x05-Exit",
     "   \x02\x19\x05-Next  \x02\x18\x05-Previous",
     "     \x02\x1B\x05-Cursor Left    \x02\x1A\x05-Cursor Right",
     "    \x02" "DEL\x05-Delete Char"}};

}  // namespace logger
