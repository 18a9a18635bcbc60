#pragma once
// OPENLOG: opens, flushes and closes the log's file set and the reference files as a whole.
#include <string>
#include <string_view>

#include "logdb/globvar.h"

namespace logdb {

// Opens the log named RADIDEZIFILENAME and the reference files into the handles of GLOBVAR.
// A new log name gets its seven files made empty. When the log's data file exists, a missing
// index is never made afresh over the stored QSOs: the call-sign, date-time, worked-prefix and
// QSL indexes are rebuilt from the records, and a missing notes index is made empty (the notes
// file is left as it is), each with a message. Messages go to the cursor of the current window,
// each on its own line and followed by a pause of 2000 ms.
void OPENDATABASE();

// Counts a change; at CHANGESPERFLUSH writes and commits DATF's header and QSLPRINTINDEXFILE.
void FLUSHLOG();

// Closes the eleven files, each only when it is open.
void CLEANUPDATABASE();

// RADIDEZIFILENAME + ext.
std::string log_file_name(std::string_view ext);

// The messages of OPENDATABASE.
inline constexpr std::string_view kCreateFailedMessage =
    "Failed to create or open at least one RivOdovu.xxx file";
inline constexpr std::string_view kPrefixFailedMessage = "At least one PFXlog.xxx file failed to open";
inline constexpr std::string_view kTransFailedMessage = "At least one PFXTrans.xxx file failed to open";
std::string rebuilt_index_message(std::string_view index_name);
std::string empty_notes_index_message(std::string_view index_name, std::string_view notes_name);
std::string empty_notes_file_message(std::string_view notes_name);

}  // namespace logdb
