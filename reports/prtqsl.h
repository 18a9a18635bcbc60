#pragma once
// PRTQSL: labels for the QSL cards queued in the log (QSOs stored with "Send QSL" Y), to the
// printer, a .QSL file or the screen only, with the printer's alignment pattern and the bureau
// label; afterwards the queue is kept, or emptied, which marks the QSOs sent and puts every
// card not yet in on the outstanding list.
#include <string>
#include <vector>

#include "logdb/globvar.h"

namespace reports {

inline bool PRINTON = false;    // labels to the printer
inline bool FILEON = false;     // labels to a file
inline bool FORMATTED = false;  // the file gets the printer's layout
inline std::string QSLFILENAME;  // as typed, without ".QSL"

// The whole run, from the device question to the choice of what to do with the queue.
void PRINTQSLLABELSNOW();

// The texts of one label (they are what the printer, the file and the screen get).
std::string label_closing(const logdb::QSOREC& QSO);
std::vector<std::string> printer_label(const logdb::QSOREC& QSO);  // six lines, ESC/P codes
std::string unformatted_label(const logdb::QSOREC& QSO);
std::vector<std::string> screen_label(const logdb::QSOREC& QSO);   // five lines
const std::vector<std::string>& bureau_label();                    // seven lines
const std::vector<std::string>& alignment_pattern();               // twelve lines

}  // namespace reports
